#pragma once

#include "Diagnostics/PendingCrashReport.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class DiagnosticsReportPosting;
class DiagnosticsSettings;

// Sends the application's own crash reports of the last 14 days, once each, when the user
// consents to diagnostics. A report is reduced to a short summary first (the exception type
// and the crashing thread's frames, each value checked against a strict character set);
// nothing else of it (paths, process and user names, identifiers, registers, library
// lists) leaves the machine.
//
// A report that the endpoint accepted (2xx) or refused for good (403) is remembered by its
// file name in "reportedCrashFiles" (newest 200) and never read again; any other outcome
// leaves it for the next launch. Lives on the main thread; the scan runs on a worker.
class CrashReportSubmitter : public QObject
{
    Q_OBJECT
public:
    // The names a crash report of this application carries.
    struct ApplicationNames
    {
        QString displayName = QStringLiteral("Veltrane");
        QString executableName = QStringLiteral("Veltrane");
        // The language runtime's library image, whose frames the text summary keeps too.
        QString runtimeImage = QStringLiteral("libstdc++.so.6");

        // The display name with every space replaced by an underscore.
        QString moduleName() const;
    };

    struct Options
    {
        // The folder scanned; empty: defaultFolder().
        QString folder;
        // None: the current time.
        std::function<QDateTime()> now;
        ApplicationNames names;
    };

    static constexpr qint64 ageLimitSeconds = 1209600; // 14 days
    static constexpr int maxSettledNames = 200;
    static constexpr qsizetype maxCharacters = 200000;
    static constexpr int maxTextLines = 400;
    static constexpr int maxFrames = 40;
    static constexpr qsizetype maxFieldLength = 240;

    // `settings` and `poster` must outlive the submitter.
    CrashReportSubmitter(DiagnosticsSettings& settings, DiagnosticsReportPosting& poster, Options options,
                         QObject* parent = nullptr);

    // "Library/Logs/DiagnosticReports" in the home folder.
    static QString defaultFolder();

    // One pass: nothing without consent; otherwise the pending reports, newest first, each
    // sent as a report of kind "crash" while consent stays on. Never throws.
    QCoro::Task<void> submitCrashReports();

    // The crash reports in `folder` (direct regular files, hidden ones skipped) named for the
    // application, with the extension "ips" or "crash" in any case, modified at or after
    // `now` minus 14 days, readable as UTF-8 and not in `excluding` (those are not read at
    // all); newest first. A folder that cannot be listed has none. Touches no shared state.
    static QList<PendingCrashReport> pendingCrashReports(const QSet<QString>& excluding, const QString& folder,
                                                         const QDateTime& now, const ApplicationNames& names);
    static QList<PendingCrashReport> pendingCrashReports(const QSet<QString>& excluding, const QString& folder,
                                                         const QDateTime& now);

    // The summary of one crash report: of its JSON form (the whole text, or everything after
    // its first line) when it has one, else of the exception and frame lines of its text.
    static QString crashSummary(const QString& text, const ApplicationNames& names);
    static QString crashSummary(const QString& text);

    // The value as text when it is a string of at most 240 characters made only of
    // letters, digits, spaces and "_$.:<>+()-"; none otherwise.
    static std::optional<QString> safeCrashField(const QJsonValue& value);

    // `settled` with `added` appended, keeping the newest maxSettledNames.
    static QStringList appendSettled(QStringList settled, const QStringList& added);

private:
    DiagnosticsSettings& m_settings;
    DiagnosticsReportPosting& m_poster;
    Options m_options;
};
