#pragma once

#include "Support/Problems/ProblemCode.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class DiagnosticsReportPosting;
class DiagnosticsSettings;
class ProblemReporting;

// Decides whether a problem report leaves the machine: only with the user's diagnostics
// consent, at most three per run, and once per code, detail and application version
// (remembered across launches in "reportedProblemKeys", newest 200). The report carries the
// code, the reporting site and at most one detail word from a fixed vocabulary.
// Lives on the main thread.
class ProblemReporter : public QObject
{
    Q_OBJECT
public:
    using VersionProvider = std::function<QString()>;

    static constexpr int maxReportsPerRun = 3;
    static constexpr int maxRememberedKeys = 200;

    // `settings` and `poster` must outlive the reporter. `version` gives the running
    // application's version (AppVersion::currentVersion by default).
    ProblemReporter(DiagnosticsSettings& settings, DiagnosticsReportPosting& poster, VersionProvider version = {},
                    QObject* parent = nullptr);
    ~ProblemReporter() override;

    // Files one report under the rules above. The decision (consent, limit, key) is taken
    // before the first suspension, so reports started together cannot pass the limit or
    // send one key twice. Never throws.
    QCoro::Task<void> reportProblem(ProblemCode code, QString detail, QString where);

    // The report of a stalled catalogue load: sent when consent is on or the user approved
    // it; it bypasses the limit, the keys and the detail filter. True exactly when the
    // endpoint answered 200...299.
    QCoro::Task<bool> reportCatalogLoadStall(QString details, bool userApproved);

    // Reports accepted in this run.
    int reportsSentThisRun() const { return m_reportsSent; }

    // A sink for the services that report: a QueuedProblemReporting whose reports this
    // reporter files on the main thread. It may outlive the reporter and then drops what
    // arrives later.
    std::shared_ptr<ProblemReporting> makeSink();

    // The detail word when it belongs to the vocabulary, else the empty text.
    static QString filterDetail(const QString& detail);
    // "<code>|<token>|<version>".
    static QString deduplicationKey(ProblemCode code, const QString& token, const QString& version);
    // "Problem: <code>\nWhere: <where>[\nVariant: <token>]".
    static QString reportText(ProblemCode code, const QString& where, const QString& token);

private:
    DiagnosticsSettings& m_settings;
    DiagnosticsReportPosting& m_poster;
    VersionProvider m_version;
    int m_reportsSent = 0;
};
