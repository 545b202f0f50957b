#include "Library/FirmwareLibraryAuditor.h"

#include "Downloads/IPSWError.h"
#include "Library/LiveFirmwareFileVerifier.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/Spawn.h"

#include <limits>

namespace {

using Outcome = LibraryAuditFinding::Outcome;

// Examines one record; see FirmwareLibraryAuditor::auditRecord. Everything it uses after
// its first suspension lives in its own frame or in the caller's (index, summary).
QCoro::Task<LibraryAuditFinding> examineRecord(LocalFirmwareRecord record,
                                               const FirmwareLibraryAuditor::FirmwareIndex& index,
                                               LibraryAuditSummary& summary,
                                               std::shared_ptr<const FirmwareFileVerifying> verifier,
                                               Async::CancellationToken token)
{
    LibraryAuditFinding finding;
    finding.id = record.id;
    finding.fileName = record.fileName;

    const auto found = index.constFind(record.fileName.toLower());
    if (found == index.cend()) {
        ++summary.unverifiable;
        finding.deviceName = record.deviceName;
        finding.outcome = Outcome::noMetadata();
        co_return finding;
    }
    const IPSWFirmware build = *found;
    if (!build.isSigned)
        ++summary.noLongerSigned;
    finding.deviceName = record.deviceName ? record.deviceName : std::optional<QString>(build.identifier);
    finding.version = build.version;
    finding.buildID = build.buildid;
    finding.isStillSigned = build.isSigned;

    if (build.filesize && *build.filesize != record.fileSize) {
        ++summary.problems;
        finding.outcome = Outcome::sizeMismatch(*build.filesize, record.fileSize);
        co_return finding;
    }

    std::optional<FirmwareIntegrityExpectation> expectation;
    try {
        expectation.emplace(build.sha256sum, build.sha1, build.filesize);
    } catch (const IPSWError&) {
        // Unusable integrity data: nothing to check the file against.
    }
    if (!expectation || !expectation->digest()) {
        ++summary.unverifiable;
        finding.outcome = Outcome::noMetadata();
        co_return finding;
    }

    try {
        co_await verifier->verify(record.location, *expectation, token);
        ++summary.verified;
        summary.bytesRead += record.fileSize;
        finding.outcome = Outcome::verified();
    } catch (const IPSWError& error) {
        ++summary.problems;
        summary.bytesRead += record.fileSize;
        switch (error.kind()) {
        case IPSWError::Kind::fileSizeMismatch:
            finding.outcome =
                Outcome::sizeMismatch(error.fileSizeMismatch()->expected, error.fileSizeMismatch()->actual);
            break;
        case IPSWError::Kind::checksumMismatch:
        case IPSWError::Kind::invalidFirmwareContainer: finding.outcome = Outcome::contentMismatch(); break;
        default: finding.outcome = Outcome::unreadable(); break;
        }
    } catch (const Async::CancellationError&) {
        ++summary.unverifiable;
        finding.outcome = Outcome::noMetadata();
    } catch (...) {
        // A read error (std::system_error) or anything else the verifier throws.
        ++summary.problems;
        finding.outcome = Outcome::unreadable();
    }
    co_return finding;
}

} // namespace

FirmwareLibraryAuditor::FirmwareLibraryAuditor(QObject* parent)
    : FirmwareLibraryAuditor(std::make_shared<LiveFirmwareFileVerifier>(), parent)
{
}

FirmwareLibraryAuditor::FirmwareLibraryAuditor(std::shared_ptr<const FirmwareFileVerifying> verifier, QObject* parent)
    : QObject(parent), m_verifier(std::move(verifier))
{
}

FirmwareLibraryAuditor::~FirmwareLibraryAuditor()
{
    // The generation first: the cancellation may resume the run inside this destructor,
    // while its QPointer still names this object.
    ++m_runGeneration;
    m_runToken.cancel();
}

double FirmwareLibraryAuditor::progress() const
{
    return m_totalCount < 1 ? 0.0 : double(m_completedCount) / double(m_totalCount);
}

QList<LibraryAuditFinding> FirmwareLibraryAuditor::problemFindings() const
{
    QList<LibraryAuditFinding> problems;
    for (const LibraryAuditFinding& finding : m_findings) {
        if (finding.isProblem())
            problems.append(finding);
    }
    return problems;
}

void FirmwareLibraryAuditor::start(const QList<LocalFirmwareRecord>& records, const QList<IPSWDevice>& devices)
{
    // The generation first: cancelling may resume the old run at once, and it must find
    // itself superseded.
    const int generation = ++m_runGeneration;
    if (m_task)
        m_runToken.cancel();

    setFindings({});
    setSummary(std::nullopt);
    setFinishedAt(std::nullopt);
    setCompletedCount(0);
    setTotalCount(int(qMin(records.size(), qsizetype(std::numeric_limits<int>::max()))));
    setCurrentFileName(std::nullopt);
    setIsRunning(true);

    FirmwareIndex index = firmwareByFileName(devices);
    m_runToken = Async::CancellationToken();
    m_task.emplace(
        Async::spawn([self = QPointer(this), generation, records, index = std::move(index), verifier = m_verifier,
                      token = m_runToken] { return runAudit(self, generation, records, index, verifier, token); }));
}

void FirmwareLibraryAuditor::cancel()
{
    if (m_task)
        m_runToken.cancel();
}

FirmwareLibraryAuditor::FirmwareIndex FirmwareLibraryAuditor::firmwareByFileName(const QList<IPSWDevice>& devices)
{
    FirmwareIndex index;
    for (const IPSWDevice& device : devices) {
        if (!device.firmwares)
            continue;
        for (const IPSWFirmware& firmware : *device.firmwares) {
            if (!firmware.filename)
                continue;
            const QString key = firmware.filename->toLower();
            if (!key.isEmpty() && !index.contains(key))
                index.insert(key, firmware);
        }
    }
    return index;
}

QCoro::Task<LibraryAuditFinding> FirmwareLibraryAuditor::auditRecord(const LocalFirmwareRecord& record,
                                                                     const FirmwareIndex& index,
                                                                     LibraryAuditSummary& summary) const
{
    return examineRecord(record, index, summary, m_verifier, m_runToken);
}

QCoro::Task<void> FirmwareLibraryAuditor::runAudit(QPointer<FirmwareLibraryAuditor> self, int generation,
                                                   QList<LocalFirmwareRecord> records, FirmwareIndex index,
                                                   std::shared_ptr<const FirmwareFileVerifying> verifier,
                                                   Async::CancellationToken token)
{
    LibraryAuditSummary summary;
    QList<LibraryAuditFinding> findings;
    for (const LocalFirmwareRecord& record : std::as_const(records)) {
        if (token.isCancelled()) {
            summary.wasCancelled = true;
            break;
        }
        if (!self || !self->holds(generation))
            co_return;
        self->setCurrentFileName(record.fileName);
        findings.append(co_await examineRecord(record, index, summary, verifier, token));
        if (!self || !self->holds(generation))
            co_return;
        self->setFindings(findings);
        self->setCompletedCount(int(qMin(findings.size(), qsizetype(std::numeric_limits<int>::max()))));
    }
    // A cancellation that cut the last file's check short still marks the run cancelled,
    // so a run the user stopped never reads as complete.
    if (token.isCancelled())
        summary.wasCancelled = true;
    if (!self || !self->holds(generation))
        co_return;
    self->setSummary(summary);
    self->setIsRunning(false);
    self->setCurrentFileName(std::nullopt);
    self->setFinishedAt(Date::now());
}

void FirmwareLibraryAuditor::setIsRunning(bool value)
{
    if (m_isRunning == value)
        return;
    m_isRunning = value;
    Q_EMIT isRunningChanged();
}

void FirmwareLibraryAuditor::setCompletedCount(int value)
{
    if (m_completedCount == value)
        return;
    m_completedCount = value;
    Q_EMIT completedCountChanged();
    Q_EMIT progressChanged();
}

void FirmwareLibraryAuditor::setTotalCount(int value)
{
    if (m_totalCount == value)
        return;
    m_totalCount = value;
    Q_EMIT totalCountChanged();
    Q_EMIT progressChanged();
}

void FirmwareLibraryAuditor::setCurrentFileName(const std::optional<QString>& value)
{
    if (m_currentFileName == value)
        return;
    m_currentFileName = value;
    Q_EMIT currentFileNameChanged();
}

void FirmwareLibraryAuditor::setFindings(const QList<LibraryAuditFinding>& value)
{
    if (m_findings == value)
        return;
    m_findings = value;
    Q_EMIT findingsChanged();
}

void FirmwareLibraryAuditor::setSummary(const std::optional<LibraryAuditSummary>& value)
{
    if (m_summary == value)
        return;
    m_summary = value;
    Q_EMIT summaryChanged();
}

void FirmwareLibraryAuditor::setFinishedAt(const std::optional<Date>& value)
{
    if (m_finishedAt == value)
        return;
    m_finishedAt = value;
    Q_EMIT finishedAtChanged();
}
