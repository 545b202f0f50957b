#pragma once

#include "Library/FirmwareFileVerifying.h"
#include "Library/LibraryAuditFinding.h"
#include "Library/LibraryAuditSummary.h"
#include "Model/IPSWDevice.h"
#include "Model/IPSWFirmware.h"
#include "Model/LocalFirmwareRecord.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/TaskHandle.h"
#include "Support/Json/Date.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

// Re-verifies every file of the library against what the catalogue knows about it (size,
// SHA-256 or SHA-1 digest, signing) and publishes its progress, findings and totals. It
// only reads files. The library page makes one and owns it.
//
// Main thread. A run examines the records one after another, in the order given; the
// hashing runs on the verifier's threads, and the live auditor reads the next file while
// the current one is hashed (see the constructors). Each run has a generation: start() bumps it, and
// a run publishes only while it holds the current one, so the findings always belong to
// the newest run even when an older one is between two awaits when it is superseded. The
// run reaches the auditor through a QPointer between files; destroying the auditor ends
// the run silently and stops the check under way (nothing would see its result).
class FirmwareLibraryAuditor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(int completedCount READ completedCount NOTIFY completedCountChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    Q_PROPERTY(std::optional<QString> currentFileName READ currentFileName NOTIFY currentFileNameChanged)
    Q_PROPERTY(QList<LibraryAuditFinding> findings READ findings NOTIFY findingsChanged)
    Q_PROPERTY(std::optional<LibraryAuditSummary> summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(std::optional<Date> finishedAt READ finishedAt NOTIFY finishedAtChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QList<LibraryAuditFinding> problemFindings READ problemFindings NOTIFY findingsChanged)

public:
    // Lower-cased firmware file name to the catalogue build of that name.
    using FirmwareIndex = QHash<QString, IPSWFirmware>;

    // Files to hash at once with the live verifier: one per thread of the verification pool.
    static constexpr int liveFilesInFlight = 2;

    // With `verifier`, one file at a time.
    explicit FirmwareLibraryAuditor(std::shared_ptr<const FirmwareFileVerifying> verifier, QObject* parent = nullptr);
    // With `verifier`, up to `filesInFlight` files (at least 1) checked at once: the check
    // of the next files that need reading starts while the current one runs. Files are
    // still taken up, counted and published strictly in order; only the reading overlaps.
    FirmwareLibraryAuditor(std::shared_ptr<const FirmwareFileVerifying> verifier, int filesInFlight,
                           QObject* parent = nullptr);
    ~FirmwareLibraryAuditor() override;

    bool isRunning() const { return m_isRunning; }
    int completedCount() const { return m_completedCount; }
    int totalCount() const { return m_totalCount; }
    const std::optional<QString>& currentFileName() const { return m_currentFileName; }
    // The current run's findings, in examination order.
    const QList<LibraryAuditFinding>& findings() const { return m_findings; }
    // The totals of the last run that ended; none while one runs.
    const std::optional<LibraryAuditSummary>& summary() const { return m_summary; }
    const std::optional<Date>& finishedAt() const { return m_finishedAt; }

    // completedCount / totalCount; 0 while totalCount is below 1.
    double progress() const;
    // The findings with a problem outcome or a build no longer signed, in findings order.
    QList<LibraryAuditFinding> problemFindings() const;

    // Starts a run over `records` (the view model's library list) against the builds of
    // `devices` (its catalogue), ending any run before it. The reset state is published at
    // once; the run itself begins on the next turn of the event loop (Async::spawn), so a
    // run of no records publishes its all-zero summary then.
    void start(const QList<LocalFirmwareRecord>& records, const QList<IPSWDevice>& devices);

    // Stops the run before its next file; the check under way ends as noMetadata. The run
    // still publishes its summary, marked wasCancelled. Nothing when no run is going.
    void cancel();

    // The catalogue index of one run: the devices in order, each one's builds in order, a
    // build under its lower-cased file name unless that is empty or already taken (the
    // first build seen for a name wins). A build that names no file goes under the name a
    // download saves it as, the last part of its address (PlanFile::plannedFileName);
    // without either it is left out.
    static FirmwareIndex firmwareByFileName(const QList<IPSWDevice>& devices);

    // Examines one record against `index`, counting it in `summary`, and answers its
    // finding. A build whose known size differs from the record's settles the file
    // without reading it; otherwise the file is verified against the build's digest with
    // the current run's cancellation. Never throws. `index` and `summary` must outlive the
    // await; the auditor need not (nothing of it is used after the verifier is called).
    QCoro::Task<LibraryAuditFinding> auditRecord(const LocalFirmwareRecord& record, const FirmwareIndex& index,
                                                 LibraryAuditSummary& summary) const;

Q_SIGNALS:
    void isRunningChanged();
    void completedCountChanged();
    void totalCountChanged();
    void currentFileNameChanged();
    void findingsChanged();
    void summaryChanged();
    void finishedAtChanged();
    void progressChanged();

private:
    static QCoro::Task<void> runAudit(QPointer<FirmwareLibraryAuditor> self, int generation,
                                      QList<LocalFirmwareRecord> records, FirmwareIndex index,
                                      std::shared_ptr<const FirmwareFileVerifying> verifier,
                                      Async::CancellationToken token, int filesInFlight);
    bool holds(int generation) const { return m_runGeneration == generation; }

    void setIsRunning(bool value);
    void setCompletedCount(int value);
    void setTotalCount(int value);
    void setCurrentFileName(const std::optional<QString>& value);
    void setFindings(const QList<LibraryAuditFinding>& value);
    void setSummary(const std::optional<LibraryAuditSummary>& value);
    void setFinishedAt(const std::optional<Date>& value);

    std::shared_ptr<const FirmwareFileVerifying> m_verifier;
    int m_filesInFlight = 1;
    bool m_isRunning = false;
    int m_completedCount = 0;
    int m_totalCount = 0;
    std::optional<QString> m_currentFileName;
    QList<LibraryAuditFinding> m_findings;
    std::optional<LibraryAuditSummary> m_summary;
    std::optional<Date> m_finishedAt;
    // The running audit, and the token that cancels it.
    std::optional<Async::TaskHandle<void>> m_task;
    Async::CancellationToken m_runToken;
    int m_runGeneration = 0;
};
