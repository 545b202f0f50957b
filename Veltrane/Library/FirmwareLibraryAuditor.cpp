#include "Library/FirmwareLibraryAuditor.h"

#include "Model/IPSWError.h"
#include "Model/PlanFile.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/Spawn.h"

#include <exception>
#include <limits>
#include <map>
#include <stdexcept>

namespace {

using Outcome = LibraryAuditFinding::Outcome;

// One record's finding as far as the catalogue settles it, and the expectation to verify
// the file against when it must be read.
struct PreparedCheck
{
    LibraryAuditFinding finding;
    std::optional<FirmwareIntegrityExpectation> expectation;
};

// Looks the record up and counts what that settles: a file the catalogue does not list, a
// known size that differs (not read), no usable digest; and a build no longer signed.
PreparedCheck prepareCheck(const LocalFirmwareRecord& record, const FirmwareLibraryAuditor::FirmwareIndex& index,
                           LibraryAuditSummary& summary)
{
    PreparedCheck check;
    LibraryAuditFinding& finding = check.finding;
    finding.id = record.id;
    finding.fileName = record.fileName;

    const auto found = index.constFind(record.fileName.toLower());
    if (found == index.cend()) {
        ++summary.unverifiable;
        finding.deviceName = record.deviceName;
        finding.outcome = Outcome::noMetadata();
        return check;
    }
    const IPSWFirmware& build = *found;
    if (!build.isSigned)
        ++summary.noLongerSigned;
    finding.deviceName = record.deviceName ? record.deviceName : std::optional<QString>(build.identifier);
    finding.version = build.version;
    finding.buildID = build.buildid;
    finding.isStillSigned = build.isSigned;

    if (build.filesize && *build.filesize != record.fileSize) {
        ++summary.problems;
        finding.outcome = Outcome::sizeMismatch(*build.filesize, record.fileSize);
        return check;
    }
    try {
        check.expectation.emplace(build.sha256sum, build.sha1, build.filesize);
    } catch (const IPSWError&) {
        // Unusable integrity data: nothing to check the file against.
    }
    if (!check.expectation || !check.expectation->digest()) {
        check.expectation.reset();
        ++summary.unverifiable;
        finding.outcome = Outcome::noMetadata();
    }
    return check;
}

// Counts the verifier's answer for a prepared check (`error` null: the file passed).
void finishCheck(PreparedCheck& check, const LocalFirmwareRecord& record, LibraryAuditSummary& summary,
                 const std::exception_ptr& error)
{
    LibraryAuditFinding& finding = check.finding;
    if (!error) {
        ++summary.verified;
        summary.bytesRead += record.fileSize;
        finding.outcome = Outcome::verified();
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const IPSWError& failure) {
        ++summary.problems;
        summary.bytesRead += record.fileSize;
        switch (failure.kind()) {
        case IPSWError::Kind::fileSizeMismatch:
            finding.outcome =
                Outcome::sizeMismatch(failure.fileSizeMismatch()->expected, failure.fileSizeMismatch()->actual);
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
}

// The verifier's answer as an error, null when the file passed. (A task cannot carry an
// exception_ptr itself as its value.)
struct VerifierAnswer
{
    std::exception_ptr error;
};

QCoro::Task<VerifierAnswer> verification(std::shared_ptr<const FirmwareFileVerifying> verifier, QUrl file,
                                         FirmwareIntegrityExpectation expectation, Async::CancellationToken token)
{
    try {
        co_await verifier->verify(std::move(file), std::move(expectation), std::move(token));
    } catch (...) {
        co_return VerifierAnswer{std::current_exception()};
    }
    co_return VerifierAnswer{};
}

// Examines one record; see FirmwareLibraryAuditor::auditRecord. Everything it uses after
// its first suspension lives in its own frame or in the caller's (index, summary).
QCoro::Task<LibraryAuditFinding> examineRecord(LocalFirmwareRecord record,
                                               const FirmwareLibraryAuditor::FirmwareIndex& index,
                                               LibraryAuditSummary& summary,
                                               std::shared_ptr<const FirmwareFileVerifying> verifier,
                                               Async::CancellationToken token)
{
    PreparedCheck check = prepareCheck(record, index, summary);
    if (!check.expectation)
        co_return check.finding;
    const VerifierAnswer answer =
        co_await verification(std::move(verifier), record.location, *check.expectation, std::move(token));
    finishCheck(check, record, summary, answer.error);
    co_return check.finding;
}

// Whether the record's file will be read: listed, no differing size, a usable digest.
std::optional<FirmwareIntegrityExpectation> expectationToRead(const LocalFirmwareRecord& record,
                                                              const FirmwareLibraryAuditor::FirmwareIndex& index)
{
    LibraryAuditSummary scratch;
    return prepareCheck(record, index, scratch).expectation;
}

} // namespace

FirmwareLibraryAuditor::FirmwareLibraryAuditor(std::shared_ptr<const FirmwareFileVerifying> verifier, QObject* parent)
    : FirmwareLibraryAuditor(std::move(verifier), 1, parent)
{
}

FirmwareLibraryAuditor::FirmwareLibraryAuditor(std::shared_ptr<const FirmwareFileVerifying> verifier, int filesInFlight,
                                               QObject* parent)
    : QObject(parent), m_verifier(std::move(verifier)), m_filesInFlight(qMax(1, filesInFlight))
{
    if (!m_verifier)
        throw std::invalid_argument("FirmwareLibraryAuditor needs a file verifier");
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
    m_task.emplace(Async::spawn([self = QPointer(this), generation, records, index = std::move(index),
                                 verifier = m_verifier, token = m_runToken, inFlight = m_filesInFlight] {
        return runAudit(self, generation, records, index, verifier, token, inFlight);
    }));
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
            // The catalogue service rarely names the file; a download saves it under the
            // last part of its address, so that is the name to look for.
            const std::optional<QString> name =
                firmware.filename ? firmware.filename : PlanFile::plannedFileName(firmware);
            if (!name)
                continue;
            const QString key = name->toLower();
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
                                                   Async::CancellationToken token, int filesInFlight)
{
    // Checks started ahead of their turn, by record index. Each has its own child token, so
    // one left behind when the run ends early is stopped with the run's token.
    std::map<qsizetype, Async::TaskHandle<VerifierAnswer>> ahead;
    const auto startCheck = [&](qsizetype i, FirmwareIntegrityExpectation expectation) {
        ahead.emplace(
            i,
            Async::spawn([verifier, file = records.at(i).location, expectation = std::move(expectation),
                          check = token.child()] { return verification(verifier, file, expectation, check); }));
    };
    qsizetype scanned = 0; // records before this one were looked at for starting ahead
    const auto startAhead = [&](qsizetype current) {
        scanned = qMax(scanned, current + 1);
        // The current check is running already and no longer in `ahead`.
        while (qsizetype(ahead.size()) + 1 < filesInFlight && scanned < records.size()) {
            if (std::optional<FirmwareIntegrityExpectation> expectation = expectationToRead(records.at(scanned), index))
                startCheck(scanned, std::move(*expectation));
            ++scanned;
        }
    };

    LibraryAuditSummary summary;
    QList<LibraryAuditFinding> findings;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const LocalFirmwareRecord& record = records.at(i);
        if (token.isCancelled()) {
            summary.wasCancelled = true;
            break;
        }
        if (!self || !self->holds(generation))
            co_return;
        self->setCurrentFileName(record.fileName);

        PreparedCheck check = prepareCheck(record, index, summary);
        if (check.expectation) {
            auto started = ahead.find(i);
            if (started == ahead.end()) {
                startCheck(i, *check.expectation);
                started = ahead.find(i);
            }
            Async::TaskHandle<VerifierAnswer> running = std::move(started->second);
            ahead.erase(started);
            if (filesInFlight > 1)
                startAhead(i);
            const VerifierAnswer answer = co_await running;
            finishCheck(check, record, summary, answer.error);
        }
        findings.append(check.finding);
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
