#pragma once

#include "Support/Problems/AppError.h"

#include <QString>

// Why the installer cannot put an update image's application in place of the running one.
// Only the cases that describe the image itself are reported to the maker; the ones that
// depend on the user's installation (where the application lies, its folder, its path, the
// copy) are never reported.
class AppUpdateInstallError : public AppError
{
public:
    enum class Case {
        notInstalledInApplications, // text: the running bundle's path (read-only volume)
        destinationNotWritable,     // text: the folder holding the running bundle
        ambiguousImageContents,     // count: applications found on the volume
        signatureRejected,          // text: reason
        notNewer,                   // text: the version found, "?" when empty
        stagingFailed,              // text: reason
        couldNotMount,
        noAppInImage,
        wrongBundleIdentifier,
        unsupportedPath, // a path the swap script must quote holds a single quote
    };

    static AppUpdateInstallError notInstalledInApplications(QString path);
    static AppUpdateInstallError destinationNotWritable(QString path);
    static AppUpdateInstallError ambiguousImageContents(qint64 count);
    static AppUpdateInstallError signatureRejected(QString reason);
    static AppUpdateInstallError notNewer(QString found);
    static AppUpdateInstallError stagingFailed(QString reason);
    static AppUpdateInstallError couldNotMount() { return AppUpdateInstallError(Case::couldNotMount); }
    static AppUpdateInstallError noAppInImage() { return AppUpdateInstallError(Case::noAppInImage); }
    static AppUpdateInstallError wrongBundleIdentifier() { return AppUpdateInstallError(Case::wrongBundleIdentifier); }
    static AppUpdateInstallError unsupportedPath() { return AppUpdateInstallError(Case::unsupportedPath); }

    Case errorCase() const { return m_case; }
    const QString& text() const { return m_text; }
    qint64 count() const { return m_count; }

    // "update.install.error.location %@", ... with the payload as its one argument.
    L10n::LocalizedString description() const override;
    std::optional<ProblemCode> problemCode() const override;
    QString problemDetail() const override { return {}; }

    friend bool operator==(const AppUpdateInstallError& a, const AppUpdateInstallError& b)
    {
        return a.m_case == b.m_case && a.m_text == b.m_text && a.m_count == b.m_count;
    }

private:
    explicit AppUpdateInstallError(Case errorCase, QString text = {}, qint64 count = 0);

    Case m_case;
    QString m_text;
    qint64 m_count;
};
