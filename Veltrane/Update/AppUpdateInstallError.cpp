/*
 * Builds the errors an update installation can end with and turns each into a localizable message
 * and, for some cases, a problem code. A factory sets the case and at most one payload, a text or
 * a count; description() and problemCode() later switch on that case, so a new case needs an entry
 * in both.
 */
#include "Update/AppUpdateInstallError.h"

AppUpdateInstallError::AppUpdateInstallError(Case errorCase, QString text, qint64 count)
    : m_case(errorCase), m_text(std::move(text)), m_count(count)
{
    // Runs in this constructor's body, when the three fields hold their values and virtual calls
    // already reach this class's overrides; from a base constructor they would not.
    refreshWhat();
}

AppUpdateInstallError AppUpdateInstallError::notInstalledInApplications(QString path)
{
    return AppUpdateInstallError(Case::notInstalledInApplications, std::move(path));
}

AppUpdateInstallError AppUpdateInstallError::destinationNotWritable(QString path)
{
    return AppUpdateInstallError(Case::destinationNotWritable, std::move(path));
}

AppUpdateInstallError AppUpdateInstallError::ambiguousImageContents(qint64 count)
{
    return AppUpdateInstallError(Case::ambiguousImageContents, {}, count);
}

AppUpdateInstallError AppUpdateInstallError::signatureRejected(QString reason)
{
    return AppUpdateInstallError(Case::signatureRejected, std::move(reason));
}

AppUpdateInstallError AppUpdateInstallError::notNewer(QString found)
{
    // An image without a version string arrives here as an empty text, and the message then shows
    // "?" instead of a gap.
    return AppUpdateInstallError(Case::notNewer, found.isEmpty() ? QStringLiteral("?") : std::move(found));
}

AppUpdateInstallError AppUpdateInstallError::stagingFailed(QString reason)
{
    return AppUpdateInstallError(Case::stagingFailed, std::move(reason));
}

L10n::LocalizedString AppUpdateInstallError::description() const
{
    switch (m_case) {
    case Case::notInstalledInApplications: return {QStringLiteral("update.install.error.location %@"), {m_text}};
    case Case::destinationNotWritable: return {QStringLiteral("update.install.error.not_writable %@"), {m_text}};
    // The one case with a number: its key ends in %lld, so the argument is an integer and not
    // m_text. Two applications on the volume give the argument 2.
    case Case::ambiguousImageContents:
        return {QStringLiteral("update.install.error.ambiguous %lld"), {QVariant(qlonglong(m_count))}};
    case Case::signatureRejected: return {QStringLiteral("update.install.error.signature %@"), {m_text}};
    case Case::notNewer: return {QStringLiteral("update.install.error.not_newer %@"), {m_text}};
    case Case::stagingFailed: return {QStringLiteral("update.install.error.staging %@"), {m_text}};
    case Case::couldNotMount: return {QStringLiteral("update.install.error.mount"), {}};
    case Case::noAppInImage: return {QStringLiteral("update.install.error.no_app"), {}};
    case Case::wrongBundleIdentifier: return {QStringLiteral("update.install.error.identifier"), {}};
    case Case::unsupportedPath: return {QStringLiteral("update.install.error.path"), {}};
    }
    return {};
}

std::optional<ProblemCode> AppUpdateInstallError::problemCode() const
{
    switch (m_case) {
    case Case::ambiguousImageContents:
    case Case::signatureRejected:
    case Case::couldNotMount:
    case Case::noAppInImage:
    case Case::wrongBundleIdentifier: return ProblemCode::updateInstallerRejected;
    // Counted against the manifest, not the image: the version found was neither the announced one
    // nor newer than the running one.
    case Case::notNewer: return ProblemCode::updateManifestInvalid;
    case Case::notInstalledInApplications:
    case Case::destinationNotWritable:
    case Case::stagingFailed:
    case Case::unsupportedPath: return std::nullopt;
    }
    return std::nullopt;
}
