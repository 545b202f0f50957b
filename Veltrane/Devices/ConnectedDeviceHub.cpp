/*
 * Keeps the list of connected devices in step with USB and cfgutil, and runs operations and
 * restores on them. USB changes and finished operations ask for a delayed refresh; a gate lets one
 * pass run at a time, and mergeSessions turns its result into sessions, departures, selection and
 * arrival alerts. Operations go from perform through the runner's events to finishOperation, while
 * restores are handed to the host. The coroutines are static and hold the hub through a QPointer,
 * tested again after a wait because the hub may be gone by then.
 */
#include "Devices/ConnectedDeviceHub.h"

#include "Devices/CfgutilFailureSummary.h"
#include "Devices/CfgutilJSON.h"
#include "Devices/CfgutilStage.h"
#include "Devices/CfgutilText.h"
#include "Devices/ConfiguratorLocator.h"
#include "Devices/ConnectedDeviceMode.h"
#include "Devices/NormalizedECID.h"
#include "Devices/RunCfgutil.h"
#include "Devices/USBDeviceMonitor.h"
#include "Platform/AppActivity.h"
#include "Platform/LocalNotifying.h"
#include "Settings/AppSettings.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/Spawn.h"
#include "Support/L10n/L10n.h"
#include "Support/Problems/ErrorDescription.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

using HubSessions = QList<ConnectedDeviceSession>;
using Records = QList<CfgutilDeviceRecord>;

// The retention in the unit of millisecondsBetween, so that merging, arrival detection and the
// retention timer all compare the same whole numbers.
constexpr qint64 retentionMilliseconds =
    std::chrono::duration_cast<std::chrono::milliseconds>(ConnectedDeviceHub::departureRetention).count();

// Whole milliseconds from `from` to `to`. Dates are doubles: a difference that is 25 s on
// the clock may come out a hair short, and must still count as 25 s.
qint64 millisecondsBetween(Date from, Date to)
{
    // Rounds to the nearest millisecond: 24.9999999 s gives 25000, where a plain cast would cut it
    // to 24999 and keep a departed session past its mark.
    return qint64(std::llround((to.secondsSinceReferenceDate - from.secondsSinceReferenceDate) * 1000.0));
}

// In these modes wantsDetails answers false, so the device's listing record is used as it stands
// and no detail query is run.
bool isGatedMode(ConnectedDeviceMode mode)
{
    return mode == ConnectedDeviceMode::recovery || mode == ConnectedDeviceMode::dfu
        || mode == ConnectedDeviceMode::restoring;
}

// The device's key in the per-device tables: its canonical ECID, else the text as listed.
QString ecidKey(const QString& ecid)
{
    // Two spellings of one ECID must reach the same table entry, or a problem stored by
    // readDetails would not be found by mergeSessions.
    return normalizedECID(ecid).value_or(ecid);
}

bool sameDevice(const QString& a, const QString& b)
{
    // The canonical forms decide when both texts have one. Otherwise the raw texts must be
    // identical, so two unusable ECIDs do not match merely because both lack a canonical form.
    const std::optional<QString> left = normalizedECID(a);
    const std::optional<QString> right = normalizedECID(b);
    return left && right ? *left == *right : a == b;
}

// Whether a detail answer read anything of the device beyond its ECID.
bool readAnyProperty(const CfgutilDeviceRecord& answer)
{
    for (auto it = answer.properties.constBegin(); it != answer.properties.constEnd(); ++it) {
        // The ECID is asked for in each detail query and was known beforehand, so an answer
        // holding it alone counts as having read nothing.
        if (it.key() != u"ECID")
            return true;
    }
    return false;
}

// Whether a plain error line reports a harmless "no value": it ends with that code, as in
// "… Error: The value is missing. (com.apple.configurator.MobileDeviceKit.amd.error -402653163)".
bool isValueMissingLine(const QString& line)
{
    // The leading space and the closing parenthesis are part of the match, so a longer number that
    // merely ends in the same digits does not count.
    return line.endsWith(QLatin1Char(' ') + QString::number(ConnectedDeviceHub::valueMissingCode) + QLatin1Char(')'));
}

// `text` without the lines that report a harmless "no value".
QString withoutValueMissingLines(const QString& text)
{
    // Lines are tested trimmed but kept as they were, so the remaining message keeps its own
    // spacing.
    QStringList kept;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!isValueMissingLine(line.trimmed()))
            kept.append(line);
    }
    return kept.join(QLatin1Char('\n'));
}

// The problem of a detail answer: the distinct messages of the properties the tool could
// not read (property order), without the harmless "no value" ones; else the error lines it
// printed in plain form on standard error ("<name> (ECID: …): Error: …", one per property,
// each kept once). A locked device answers errors beside whatever it still gives, such as
// its name and model. None when it reported nothing, except an answer that holds nothing
// but errors: its details are unavailable.
std::optional<QString> detailsProblem(const CfgutilDeviceRecord& answer, const QString& standardError)
{
    // Sorted so that the text does not depend on the container's order; an unstable text would
    // make sessions look changed from pass to pass. The sort goes by character code, so "UDID"
    // comes before "name".
    QStringList properties = answer.errors.keys();
    std::sort(properties.begin(), properties.end());
    QStringList messages;
    for (const QString& property : std::as_const(properties)) {
        // A property without a recorded code counts as 0 and is therefore reported, not taken for
        // a missing value.
        if (answer.errorCodes.value(property, 0) == ConnectedDeviceHub::valueMissingCode)
            continue;
        // Equal messages are merged: when "UDID" and "name" both fail with the same text, it
        // appears once.
        const QString message = answer.errors.value(property).trimmed();
        if (!message.isEmpty() && !messages.contains(message))
            messages.append(message);
    }
    // Standard error is a fallback. As soon as one property of the JSON answer gave a message, the
    // plain lines are ignored, so the same failure is not told twice.
    if (messages.isEmpty()) {
        for (const QString& rawLine : standardError.split(QLatin1Char('\n'))) {
            const QString line = rawLine.trimmed();
            if (CfgutilText::isErrorLine(line) && !isValueMissingLine(line))
                messages.append(line);
        }
    }
    if (!messages.isEmpty())
        return cfgutilFailureSummary(messages.join(QLatin1Char('\n')), ConnectedDeviceHub::problemLimit);
    // Gets here when the errors were "no value" codes or blank texts. They are harmless beside
    // values that were read, but with no value at all the device still needs an explanation.
    if (!answer.errors.isEmpty() && !readAnyProperty(answer))
        return L10n::tr(QStringLiteral("devices.details.unavailable"));
    return std::nullopt;
}

} // namespace

// Arguments of the listing that performRefresh runs at the start of a pass, before any device is
// asked for details.
const QStringList ConnectedDeviceHub::listArguments = {
    QStringLiteral("--format"), QStringLiteral("JSON"), QStringLiteral("--timeout"),
    QStringLiteral("1"),        QStringLiteral("list"),
};

// The properties asked for in a detail query. "ECID" must stay among them: readDetails accepts an
// answer by comparing its ECID with that of the device it asked for.
const QStringList ConnectedDeviceHub::detailProperties = {
    QStringLiteral("ECID"),
    QStringLiteral("deviceType"),
    QStringLiteral("deviceClass"),
    QStringLiteral("name"),
    QStringLiteral("firmwareVersion"),
    QStringLiteral("buildVersion"),
    QStringLiteral("serialNumber"),
    QStringLiteral("UDID"),
    QStringLiteral("bootedState"),
    QStringLiteral("batteryCurrentCapacity"),
    QStringLiteral("batteryIsCharging"),
    QStringLiteral("totalDiskCapacity"),
    QStringLiteral("totalSpaceAvailable"),
    QStringLiteral("isPaired"),
    QStringLiteral("isSupervised"),
    QStringLiteral("activationState"),
    QStringLiteral("passcodeProtected"),
    QStringLiteral("backupWillBeEncrypted"),
};

// The options and the device come before the "get" command, and the property names follow it. The
// ECID is passed on unchanged, so the caller decides on its spelling.
QStringList ConnectedDeviceHub::detailArguments(const QString& ecid)
{
    QStringList arguments = {QStringLiteral("--format"), QStringLiteral("JSON"),   QStringLiteral("--timeout"),
                             QStringLiteral("2"),        QStringLiteral("--ecid"), ecid,
                             QStringLiteral("get")};
    return arguments + detailProperties;
}

ConnectedDeviceHub::ConnectedDeviceHub(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    // The methods use these dependencies without testing them, so all six must be set. The
    // assertion checks this in builds that have assertions enabled.
    Q_ASSERT(m_deps.locator && m_deps.monitor && m_deps.clock && m_deps.now && m_deps.notifier && m_deps.activity);
}

ConnectedDeviceHub::~ConnectedDeviceHub()
{
    // Ends the pending sleeps first, then through the lifetime token any listing or detail run of
    // cfgutil. Coroutines that resume later find their QPointer empty and stop.
    m_debounceToken.cancel();
    m_retentionToken.cancel();
    m_arrivalDismissToken.cancel();
    m_lifetime.cancel();
    // The run's task outlives the hub; without this the tool would go on unwatched.
    if (m_operationRunner)
        m_operationRunner->cancel();
}

// MARK: - Published state

void ConnectedDeviceHub::setSelectedSessionID(std::optional<QString> id)
{
    // Like the other setters here, it signals a real change alone and stores the value before the
    // signal, so a slot that reads the hub sees the new state.
    if (m_selectedSessionID == id)
        return;
    m_selectedSessionID = id;
    Q_EMIT selectedSessionIDChanged();
}

std::optional<ConnectedDeviceSession> ConnectedDeviceHub::selectedSession() const
{
    // Looks the session up afresh and returns a copy, so the result follows the latest merge. It
    // is empty when the selected id is not in the list.
    if (!m_selectedSessionID)
        return std::nullopt;
    for (const ConnectedDeviceSession& session : m_sessions) {
        if (session.id == *m_selectedSessionID)
            return session;
    }
    return std::nullopt;
}

void ConnectedDeviceHub::setIsRefreshing(bool value)
{
    if (m_isRefreshing == value)
        return;
    m_isRefreshing = value;
    Q_EMIT isRefreshingChanged();
}

void ConnectedDeviceHub::setRefreshProblem(std::optional<QString> problem)
{
    if (m_refreshProblem == problem)
        return;
    m_refreshProblem = problem;
    Q_EMIT refreshProblemChanged();
}

void ConnectedDeviceHub::setArrival(std::optional<ConnectedDeviceSession> arrival)
{
    if (m_arrival == arrival)
        return;
    m_arrival = arrival;
    Q_EMIT arrivalChanged();
}

bool ConnectedDeviceHub::isInstalling() const
{
    // Without a host nothing can be installing, so the answer is false.
    return m_host && m_host->isInstalling();
}

// MARK: - Attaching

void ConnectedDeviceHub::attach(DeviceHubHost* host)
{
    // The host may be null, and is tested wherever it is used. A repeated call replaces the host
    // and checks the configurator again, but leaves a monitor that is already started alone.
    m_host = host;
    if (host) {
        host->setFirmwareDidDownload(
            [self = QPointer(this)](const IPSWDevice& device, const IPSWFirmware& firmware, const QUrl& file) {
                if (self)
                    self->handleDownloadedFirmware(device, firmware, file);
            });
    }
    refreshConfigurator();
    // An unattended run gets the configurator status but no USB monitoring, and so no refresh from
    // here.
    if (host && host->isRunningUnattended())
        return;
    if (m_deps.monitor->isStarted())
        return;
    // Set before the monitor starts, so that no change reported from then on is missed.
    m_deps.monitor->onChange = [self = QPointer(this)](const QList<USBAppleDevice>& devices) {
        if (!self)
            return;
        self->m_usbDevices = devices;
        self->scheduleRefresh(false, usbChangeDelay);
    };
    m_deps.monitor->start();
    // Devices that were plugged in beforehand are taken straight from the monitor; the first
    // refresh does not wait for a change to be reported.
    m_usbDevices = m_deps.monitor->devices().values();
    scheduleRefresh(false, attachDelay);
}

void ConnectedDeviceHub::refreshConfigurator()
{
    // Asks the locator again each time, so a tool installed or removed while the program runs is
    // noticed at the next pass.
    setConfigurator(m_deps.locator->configuratorStatus());
}

void ConnectedDeviceHub::setConfigurator(ConfiguratorStatus status)
{
    if (status == m_configurator)
        return;
    m_configurator = status;
    Q_EMIT configuratorChanged();
}

// MARK: - Refresh pipeline

void ConnectedDeviceHub::scheduleRefresh(bool detailsWanted, Duration after)
{
    // The wish for details is added to a pending one, never overwritten: when a USB change
    // replaces a waiting refresh that wanted details, the new one still reads them. The delay is
    // replaced, so a burst of changes leads to one refresh after the last of them.
    m_detailsRequested = m_detailsRequested || detailsWanted;
    m_debounceToken.cancel();
    m_debounceToken = Async::CancellationToken();
    // Runs up to its sleep now, so the delay counts from this call; the task object may
    // go, the coroutine keeps running.
    refreshAfter(QPointer(this), m_deps.clock, after, m_debounceToken);
}

QCoro::Task<void> ConnectedDeviceHub::refreshAfter(QPointer<ConnectedDeviceHub> self,
                                                   std::shared_ptr<Async::Clock> clock, Duration delay,
                                                   Async::CancellationToken token)
{
    try {
        co_await clock->sleepFor(delay, token);
    } catch (const Async::CancellationError&) {
        co_return;
    }
    // The sleep may have ended just before the token was cancelled, so the token is tested again.
    // Without that, a replaced request could still start a pass.
    if (!self || token.isCancelled())
        co_return;
    self->refresh();
}

void ConnectedDeviceHub::refresh()
{
    // Any number of requests during a pass are folded into one further pass. The return comes
    // before the wish for details is taken, so that wish stays set for the follow-up.
    if (m_refreshInFlight) {
        m_refreshQueued = true;
        return;
    }
    m_refreshInFlight = true;
    const bool withDetails = m_detailsRequested;
    m_detailsRequested = false;
    // The lambda is no coroutine itself; it passes its captures by value to runPass, whose frame
    // keeps them after the lambda is gone.
    Async::spawn([self = QPointer(this), withDetails]() { return runPass(self, withDetails); });
}

QCoro::Task<void> ConnectedDeviceHub::runPass(QPointer<ConnectedDeviceHub> self, bool withDetails)
{
    if (!self)
        co_return;
    try {
        co_await performRefresh(self, withDetails);
    } catch (...) {
        // A pass never leaves the gate closed, whatever went wrong inside it.
        qWarning("Device refresh failed: %s", qPrintable(describeError(std::current_exception())));
    }
    // The hub may have been destroyed while the pass was waiting, so the pointer is tested again
    // before the gate is opened.
    if (!self)
        co_return;
    self->setIsRefreshing(false);
    // Must be cleared before refresh is called below, which would otherwise find the gate closed
    // and just queue itself again.
    self->m_refreshInFlight = false;
    if (self->m_refreshQueued) {
        self->m_refreshQueued = false;
        self->refresh();
    }
}

QCoro::Task<void> ConnectedDeviceHub::performRefresh(QPointer<ConnectedDeviceHub> self, bool withDetails)
{
    // The pointer was tested by runPass immediately before this call, and nothing has been awaited
    // since.
    self->refreshConfigurator();
    const std::optional<QString> tool = self->m_deps.locator->resolveToolPath();
    // cfgutil is never asked while a restore or an operation holds a device.
    const bool busy = self->isInstalling() || self->isOperationRunning();

    // Hands over an empty listing, which is not the same as none: with no device on USB the tool
    // need not run to know that there is nothing to list.
    if (self->m_usbDevices.isEmpty()) {
        self->mergeSessions(Records());
        co_return;
    }
    // No listing could be made, so the merge gets none and works from the USB devices and the
    // earlier sessions. The last refresh problem is left as it was.
    if (!tool || busy) {
        self->mergeSessions(std::nullopt);
        co_return;
    }

    self->setIsRefreshing(true);
    // Copied to locals because the wait below may outlast the hub and its members.
    const std::shared_ptr<Async::Clock> clock = self->m_deps.clock;
    const Async::CancellationToken token = self->m_lifetime;
    // Stays empty when the run or the parsing throws; the failure text is then set and handled
    // after the try block.
    std::optional<Records> records;
    QString failure;
    try {
        const CfgutilRunResult result = co_await runCfgutil(*tool, listArguments, listTimeout, token, clock);
        if (!self)
            co_return;
        records = CfgutilJSON::deviceRecords(result.standardOutput);
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!self)
        co_return;

    if (!records) {
        // A failed listing still ends in a merge, so USB arrivals and departures show even while
        // the tool gives errors.
        self->setRefreshProblem(cfgutilFailureSummary(failure, problemLimit));
        self->setIsRefreshing(false);
        self->mergeSessions(std::nullopt);
        co_return;
    }
    if (withDetails) {
        // An empty result means that the hub went away during the reads. A device that fails to
        // answer does not cause it, since readDetails keeps its listing record.
        std::optional<Records> detailed = co_await readDetails(self, *records, *tool);
        if (!self || !detailed)
            co_return;
        records = std::move(detailed);
    }
    // The problem and the busy mark are cleared before the merge, so slots reacting to the new
    // sessions already see a finished, successful refresh.
    self->setRefreshProblem(std::nullopt);
    self->setIsRefreshing(false);
    self->mergeSessions(records);
}

bool ConnectedDeviceHub::wantsDetails(const CfgutilDeviceRecord& record) const
{
    // The session this record makes with the USB devices takes its mode from USB when a
    // USB device matches it (the listing itself names no mode), else from "bootedState".
    const std::optional<QString> ecid = normalizedECID(record.ecid);
    // Without a canonical ECID no built session can be matched to the record, so the mode stays
    // unknown and the device is asked.
    if (!ecid)
        return true;
    // Builds a throwaway session list from this one record, without earlier sessions, to learn the
    // mode that the merge would give it. Nothing is stored.
    const HubSessions built = ConnectedDeviceSession::build(m_usbDevices, Records{record}, {}, m_deps.now());
    for (const ConnectedDeviceSession& session : built) {
        if (session.ecid == ecid)
            return !isGatedMode(session.mode);
    }
    return true;
}

QCoro::Task<std::optional<QList<CfgutilDeviceRecord>>>
ConnectedDeviceHub::readDetails(QPointer<ConnectedDeviceHub> self, QList<CfgutilDeviceRecord> records, QString tool)
{
    // Gets one entry for each listed record, in listing order, whatever happens to its query.
    // Devices are asked one after another, so two detail runs never overlap here.
    Records result;
    result.reserve(records.size());
    for (const CfgutilDeviceRecord& record : std::as_const(records)) {
        // Tested at the top of each round too, since the previous round may have waited for the
        // tool.
        if (!self)
            co_return std::nullopt;
        if (!self->wantsDetails(record)) {
            result.append(record);
            continue;
        }
        const QString key = ecidKey(record.ecid);
        const std::shared_ptr<Async::Clock> clock = self->m_deps.clock;
        const Async::CancellationToken token = self->m_lifetime;

        // Declared outside the try block so that output from a run whose text could not be parsed
        // is still there for the message below. If the run itself threw, both stay empty.
        QString standardOutput;
        QString standardError;
        std::optional<Records> answers;
        try {
            // The listing's own spelling of the ECID is what the tool understands.
            const CfgutilRunResult run =
                co_await runCfgutil(tool, detailArguments(record.ecid), detailTimeout, token, clock);
            standardOutput = run.standardOutput;
            standardError = run.standardError;
            answers = CfgutilJSON::deviceRecords(run.standardOutput);
        } catch (...) {
            answers.reset();
        }
        if (!self)
            co_return std::nullopt;

        // Only the device asked for: another device's answer says nothing of this one.
        std::optional<CfgutilDeviceRecord> answer;
        for (const CfgutilDeviceRecord& candidate : answers ? *answers : Records()) {
            if (sameDevice(candidate.ecid, record.ecid)) {
                answer = candidate;
                break;
            }
        }

        if (answer) {
            const std::optional<QString> problem = detailsProblem(*answer, standardError);
            // The listing's properties are kept and the errors noted. The time of the last read is
            // not touched, so it still names the last answer that was used.
            if (problem && !readAnyProperty(*answer)) {
                // A locked device may answer every property with an error: nothing was read.
                CfgutilDeviceRecord kept = record;
                kept.errors = answer->errors;
                kept.errorCodes = answer->errorCodes;
                result.append(kept);
                self->m_detailsProblems.insert(key, *problem);
                continue;
            }
            // Starts from the listing record: the answer's values win where both have a property,
            // and properties found in the listing alone survive.
            CfgutilDeviceRecord merged = record;
            for (auto it = answer->properties.constBegin(); it != answer->properties.constEnd(); ++it)
                merged.properties.insert(it.key(), it.value());
            merged.errors = answer->errors;
            merged.errorCodes = answer->errorCodes;
            result.append(merged);
            // What could not be read is said beside what could.
            if (problem)
                self->m_detailsProblems.insert(key, *problem);
            else
                self->m_detailsProblems.remove(key);
            self->m_detailsReadAt.insert(key, self->m_deps.now());
            continue;
        }

        result.append(record);
        // A JSON answer without this device has nothing to show of its own; text that is not
        // one is the tool's message.
        const QString message = withoutValueMissingLines(!standardError.trimmed().isEmpty() ? standardError
                                                             : answers                      ? QString()
                                                                                            : standardOutput);
        self->m_detailsProblems.insert(key,
                                       message.trimmed().isEmpty()
                                           ? L10n::tr(QStringLiteral("devices.details.unavailable"))
                                           : cfgutilFailureSummary(message, problemLimit));
    }
    co_return result;
}

// MARK: - Merging

void ConnectedDeviceHub::mergeSessions(const std::optional<QList<CfgutilDeviceRecord>>& records)
{
    // One time for the whole merge, so that departures, retention and arrivals are judged against
    // the same instant.
    const Date now = m_deps.now();

    HubSessions next = ConnectedDeviceSession::build(m_usbDevices, records, m_sessions, now);
    QSet<QString> builtIDs;
    for (ConnectedDeviceSession& session : next) {
        builtIDs.insert(session.id);
        // A session that was just built is present, so any departure time carried over from an
        // earlier session is dropped.
        session.detachedAt.reset();
        if (session.ecid) {
            const QString key = ecidKey(*session.ecid);
            const auto problem = m_detailsProblems.constFind(key);
            // Taken from the tables rather than the records, so a plain listing pass keeps what an
            // earlier detail pass found. A missing problem clears the field, whereas a missing
            // read time leaves the session's own value.
            session.detailsProblem =
                problem != m_detailsProblems.constEnd() ? std::optional<QString>(*problem) : std::nullopt;
            const auto readAt = m_detailsReadAt.constFind(key);
            if (readAt != m_detailsReadAt.constEnd())
                session.detailsUpdatedAt = *readAt;
        }
    }

    // Departed sessions: kept for 25 s, and for as long as they are being restored.
    std::optional<QString> restoring;
    if (m_host) {
        if (const std::optional<QString> ecid = m_host->installingECID())
            restoring = normalizedECID(*ecid);
    }
    std::optional<Date> earliestTimedDeparture;
    for (const ConnectedDeviceSession& session : std::as_const(m_sessions)) {
        if (builtIDs.contains(session.id))
            continue;
        // The first merge that misses a session stamps it with the current time. Later merges
        // reuse that stamp, so repeated refreshes do not extend the retention.
        const Date departure = session.detachedAt.value_or(now);
        // A restoring device can leave USB for longer than the retention. It is matched by
        // canonical ECID and kept for as long as the host reports that ECID.
        const bool heldForRestore = restoring && session.ecid && normalizedECID(*session.ecid) == restoring;
        const bool recent = millisecondsBetween(departure, now) < retentionMilliseconds;
        if (heldForRestore || recent) {
            ConnectedDeviceSession kept = session;
            kept.detachedAt = departure;
            // The device is off the bus, so its registry ids no longer stand for anything
            // connected.
            kept.usbRegistryIDs.clear();
            next.append(kept);
            // Sessions held for a restore set no timer: their end depends on the host, not on the
            // clock.
            if (!heldForRestore && (!earliestTimedDeparture || departure < *earliestTimedDeparture))
                earliestTimedDeparture = departure;
        }
        // Recorded even when the session is dropped in this merge, because arrivalCandidates needs
        // the departure time after the session itself is gone.
        m_departures.insert(session.id, departure);
    }

    // Must come before the list is replaced, since it compares the old sessions with the new ones.
    const HubSessions candidates = arrivalCandidates(m_sessions, next, now);

    if (next != m_sessions) {
        m_sessions = next;
        Q_EMIT sessionsChanged();
    }

    // A departed session that is still kept counts as valid, so a device that restarts does not
    // lose the selection. Otherwise the first session is selected, or none when the list is empty.
    const bool selectionValid = m_selectedSessionID
        && std::any_of(m_sessions.cbegin(), m_sessions.cend(),
                       [&](const auto& s) { return s.id == *m_selectedSessionID; });
    if (!selectionValid)
        setSelectedSessionID(m_sessions.isEmpty() ? std::nullopt : std::optional<QString>(m_sessions.first().id));

    if (m_arrival) {
        // Being listed is not enough here: the banner goes as soon as its device is detached, even
        // while the session is retained.
        const bool stillAttached = std::any_of(m_sessions.cbegin(), m_sessions.cend(),
                                               [&](const auto& s) { return s.id == m_arrival->id && s.isAttached(); });
        if (!stillAttached)
            setArrival(std::nullopt);
    }
    // Comes after the selection has been settled, so an alert that opens the workspace has the
    // last word on it. When several devices arrive in one merge, the last candidate alone is
    // announced.
    if (!candidates.isEmpty() && !isInstalling())
        announceArrival(candidates.last());

    // The old timer is dropped in any case and set again from the departures still waiting; when
    // none are left, no timer remains.
    m_retentionToken.cancel();
    if (earliestTimedDeparture)
        armRetentionRefresh(*earliestTimedDeparture, now);
}

void ConnectedDeviceHub::armRetentionRefresh(Date earliestDeparture, Date now)
{
    // The first merge at or after the 25 s mark drops the session; both count whole
    // milliseconds, so the refresh at the mark never keeps it once more.
    const auto delay = std::chrono::milliseconds(
        std::max<qint64>(1, retentionMilliseconds - millisecondsBetween(earliestDeparture, now)));
    m_retentionToken = Async::CancellationToken();
    // Straight to the gate when it fires: a pending request keeps its own delay.
    refreshAfter(QPointer(this), m_deps.clock, delay, m_retentionToken);
}

// MARK: - Arrivals

QList<ConnectedDeviceSession> ConnectedDeviceHub::arrivalCandidates(const QList<ConnectedDeviceSession>& current,
                                                                    const QList<ConnectedDeviceSession>& next,
                                                                    Date now) const
{
    // Compares attached sessions alone, so a retained session that comes back is seen as newly
    // attached and then tested against its departure.
    HubSessions previouslyAttached;
    for (const ConnectedDeviceSession& session : current) {
        if (session.isAttached())
            previouslyAttached.append(session);
    }
    HubSessions attached;
    for (const ConnectedDeviceSession& session : next) {
        if (session.isAttached())
            attached.append(session);
    }
    HubSessions candidates;
    for (const ConnectedDeviceSession& session : ConnectedDeviceSession::missing(previouslyAttached, attached)) {
        const auto departure = m_departures.constFind(session.id);
        // Uses "at most" where the merge uses "less than": a device returning exactly 25000 ms
        // after it left is no longer retained, yet still counts as back from a restart.
        if (departure != m_departures.constEnd() && millisecondsBetween(*departure, now) <= retentionMilliseconds)
            continue; // back from a restart
        candidates.append(session);
    }
    return candidates;
}

void ConnectedDeviceHub::announceArrival(ConnectedDeviceSession session)
{
    // With no alert chosen the function ends here, so there is no notification either. The other
    // two choices go on to the notification check below.
    switch (m_deps.settings.deviceArrivalAlert()) {
    case DeviceArrivalAlert::none: return;
    case DeviceArrivalAlert::openWorkspace:
        setSelectedSessionID(session.id);
        Q_EMIT openDevicesWorkspace(session.id);
        break;
    case DeviceArrivalAlert::banner:
        setArrival(session);
        // Stops the timer of an earlier banner, so that the new one gets its full lifetime.
        m_arrivalDismissToken.cancel();
        m_arrivalDismissToken = Async::CancellationToken();
        dismissLater(QPointer(this), m_deps.clock, session.id, m_arrivalDismissToken);
        break;
    }

    // The notification is meant for an app in the background: it needs the setting, and is left
    // out while the app is active.
    if (!m_deps.settings.notifyDeviceArrivalInBackground() || m_deps.activity->isActive())
        return;
    LocalNotificationRequest request;
    request.identifier = QStringLiteral("device-arrival-") + session.id;
    request.title = L10n::tr(QStringLiteral("devices.notification.title %@"), displayName(session));
    request.body = ConnectedDeviceModes::isRecoveryOrDFU(session.mode)
        ? ConnectedDeviceModes::detail(session.mode)
        : L10n::tr(QStringLiteral("devices.notification.body"));
    request.playsSound = true;
    m_deps.notifier->add(request);
}

QCoro::Task<void> ConnectedDeviceHub::dismissLater(QPointer<ConnectedDeviceHub> self,
                                                   std::shared_ptr<Async::Clock> clock, QString sessionID,
                                                   Async::CancellationToken token)
{
    try {
        co_await clock->sleepFor(bannerLifetime, token);
    } catch (const Async::CancellationError&) {
        co_return;
    }
    if (!self || token.isCancelled())
        co_return;
    // Another device's banner may have taken the place of this one, so the id is compared before
    // anything is cleared.
    if (self->m_arrival && self->m_arrival->id == sessionID)
        self->setArrival(std::nullopt);
}

void ConnectedDeviceHub::openArrival()
{
    if (!m_arrival)
        return;
    // Copied first, because slots run by the calls below may clear the arrival. The selection is
    // set before the workspace is asked to open, so it opens on the right device.
    const QString id = m_arrival->id;
    setSelectedSessionID(id);
    Q_EMIT openDevicesWorkspace(id);
    m_arrivalDismissToken.cancel();
    setArrival(std::nullopt);
}

void ConnectedDeviceHub::dismissArrival()
{
    // Without the cancel, the timer could later clear a new banner for the same session.
    m_arrivalDismissToken.cancel();
    setArrival(std::nullopt);
}

// MARK: - Names

QString ConnectedDeviceHub::displayName(const ConnectedDeviceSession& session) const
{
    // Goes from the most personal name to the most general: the device's own name, the catalogue's
    // model name, the model identifier, the USB product name, then a fixed text.
    if (session.name && !session.name->isEmpty())
        return *session.name;
    if (const std::optional<QString> catalogue = catalogName(session))
        return *catalogue;
    if (session.identifier)
        return *session.identifier;
    // A generic product name such as "Apple Mobile Device (DFU Mode)" is passed over whatever its
    // case, since it does not tell one device from another.
    if (session.usbProductName && !session.usbProductName->isEmpty()
        && !session.usbProductName->toLower().contains(u"apple mobile device"))
        return *session.usbProductName;
    return L10n::tr(QStringLiteral("devices.unnamed"));
}

std::optional<QString> ConnectedDeviceHub::catalogName(const ConnectedDeviceSession& session) const
{
    // Needs both a model identifier and the host's device list; displayName goes on to its next
    // choice when this finds nothing.
    if (!session.identifier || !m_host)
        return std::nullopt;
    for (const IPSWDevice& device : m_host->devices()) {
        if (device.identifier == *session.identifier)
            return device.name;
    }
    return std::nullopt;
}

// MARK: - Refusals

std::optional<ConnectedDeviceHub::Refusal> ConnectedDeviceHub::refusal(std::optional<DeviceOperation::Kind> kind,
                                                                       const ConnectedDeviceSession& session) const
{
    // The checks run from the general to the particular and the first hit is the reason given. A
    // detached device is thus reported as disconnected even if the tool is missing too. An empty
    // result means that the action is allowed.
    if (session.detachedAt)
        return Refusal::disconnected;
    if (m_configurator.kind != ConfiguratorStatus::Kind::ready)
        return Refusal::configuratorMissing;
    if (isInstalling() || isOperationRunning())
        return Refusal::busy;
    if (!session.ecid)
        return Refusal::unknownModel;
    // No kind stands for a restore. It needs a known model, but is not tied to a mode, unlike the
    // operations below.
    if (!kind)
        return session.identifier ? std::nullopt : std::optional(Refusal::unknownModel);
    switch (*kind) {
    case DeviceOperation::Kind::pair:
        return session.mode == ConnectedDeviceMode::normal ? std::nullopt : std::optional(Refusal::wrongMode);
    case DeviceOperation::Kind::backup:
        if (session.mode != ConnectedDeviceMode::normal)
            return Refusal::wrongMode;
        // Only a device known to be unpaired is refused; an unreported state is tried.
        return session.isPaired == false ? std::optional(Refusal::notPaired) : std::nullopt;
    case DeviceOperation::Kind::revive:
        return ConnectedDeviceModes::isRecoveryOrDFU(session.mode) ? std::nullopt : std::optional(Refusal::wrongMode);
    }
    return std::nullopt;
}

// MARK: - Device operations

void ConnectedDeviceHub::setOperation(std::optional<DeviceOperation> operation)
{
    // Events often repeat the state they found; comparing first keeps those from being signalled.
    if (m_operation == operation)
        return;
    m_operation = operation;
    Q_EMIT operationChanged();
}

void ConnectedDeviceHub::logActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier,
                                     const QString& title, const QString& message) const
{
    if (m_host)
        m_host->appendActivity(kind, deviceIdentifier, title, message);
}

void ConnectedDeviceHub::perform(DeviceOperation::Kind kind, ConnectedDeviceSession session, QStringList arguments,
                                 bool showsProgress)
{
    // Checked again here, because the device or the hub may have changed since the caller offered
    // the action. The ECID test guards the dereference further down.
    if (refusal(kind, session) || !session.ecid)
        return;
    const std::optional<QString> tool = m_deps.locator->resolveToolPath();
    if (!tool)
        return;

    DeviceOperation operation;
    operation.kind = kind;
    operation.sessionID = session.id;
    operation.deviceName = displayName(session);
    operation.startedAt = m_deps.now();
    // The refusal check has already limited a revive to recovery or DFU, so each operation starts
    // out cancellable. For a revive, applyEvent withdraws this later.
    operation.isCancellable =
        kind != DeviceOperation::Kind::revive || ConnectedDeviceModes::isRecoveryOrDFU(session.mode);
    // Published before the tool is started, because applyEvent and finishOperation ignore whatever
    // arrives without a matching running operation.
    setOperation(operation);
    logActivity(ActivityLogKind::info, session.identifier, operation.deviceName,
                L10n::tr(QStringLiteral("devices.activity.started %@"), DeviceOperation::title(kind)));

    // Shared between the hub, which needs it to cancel, and the task, which keeps it alive until
    // the run has ended even if the hub is destroyed.
    auto runner = std::make_shared<CfgutilOperationRunner>(m_deps.clock, m_deps.processStopGrace);
    m_operationRunner = runner;

    // The order is the progress option, the device, then the command: "--progress --ecid 0x1A2B"
    // followed by the caller's arguments.
    QStringList command = {QStringLiteral("--ecid"), *session.ecid};
    command += arguments;
    if (showsProgress)
        command.prepend(QStringLiteral("--progress"));
    // Pairing has a time limit; a backup or a revive may take as long as it needs.
    const std::optional<Duration> timeout =
        kind == DeviceOperation::Kind::pair ? std::optional<Duration>(m_deps.pairingTimeout) : std::nullopt;
    Async::spawn([self = QPointer(this), runner, tool = *tool, command, timeout, kind, session]() {
        return runOperation(self, runner, tool, command, timeout, kind, session);
    });
}

QCoro::Task<void> ConnectedDeviceHub::runOperation(QPointer<ConnectedDeviceHub> self,
                                                   std::shared_ptr<CfgutilOperationRunner> runner, QString tool,
                                                   QStringList arguments, std::optional<Duration> timeout,
                                                   DeviceOperation::Kind kind, ConnectedDeviceSession session)
{
    // Events arrive on this thread as they are read, so each is applied before the next
    // one and all of them before the finish.
    // Made before the await: GCC 12 destroys a lambda written inline in a co_await twice.
    CfgutilOperationRunner::EventHandler onEvent = [self, kind](const CfgutilEvent& event) {
        if (self)
            self->applyEvent(event, kind);
    };
    // The task is started first and awaited on the next line, so the moved handler is already with
    // the runner before the wait begins.
    auto run = runner->run(tool, arguments, timeout, std::move(onEvent));
    const CfgutilOperationRunner::Result result = co_await std::move(run);
    if (!self)
        co_return;
    self->finishOperation(kind, session, result);
}

void ConnectedDeviceHub::applyEvent(const CfgutilEvent& event, DeviceOperation::Kind kind)
{
    // Drops an event that comes too late or belongs to another kind of operation, so it cannot
    // alter a finished one.
    if (!m_operation || m_operation->kind != kind || !m_operation->isRunning())
        return;
    // The changes are made on a copy and published once at the end, so no half-updated state is
    // signalled.
    DeviceOperation next = *m_operation;
    // A revive that has begun changing the device must not be stopped halfway.
    const auto lockIfChanging = [&](const QString& step) {
        // The flag is turned off here and never back on during the operation, so a later step
        // classed as preparing does not make a revive cancellable again.
        if (kind == DeviceOperation::Kind::revive && CfgutilStages::classify(step) != CfgutilStage::preparing)
            next.isCancellable = false;
    };
    switch (event.kind) {
    case CfgutilEvent::Kind::stepStarted:
        next.stage = event.name;
        // A new step has no known progress yet; without the reset it would show the 1.0 of the
        // step completed before it.
        next.fraction.reset();
        lockIfChanging(event.name);
        break;
    case CfgutilEvent::Kind::progress:
        next.stage = event.name;
        // Progress without a number changes the stage and keeps the last known fraction.
        if (event.fraction)
            next.fraction = event.fraction;
        lockIfChanging(event.name);
        break;
    case CfgutilEvent::Kind::stepCompleted: next.fraction = 1.0; break;
    case CfgutilEvent::Kind::message: break;
    case CfgutilEvent::Kind::waitingForDevice:
        next.stage = L10n::tr(QStringLiteral("devices.operation.waiting"));
        break;
    }
    setOperation(next);
}

void ConnectedDeviceHub::finishOperation(DeviceOperation::Kind kind, ConnectedDeviceSession session,
                                         const CfgutilOperationRunner::Result& result)
{
    // Released before the check below, so the finished runner goes even when its operation is no
    // longer the current one.
    m_operationRunner.reset();
    if (!m_operation || m_operation->kind != kind || !m_operation->isRunning())
        return;
    // The finished operation stays published with its outcome until dismissOperation removes it or
    // a new one replaces it. After a failure or a cancel, the fraction stays where it stopped.
    DeviceOperation finished = *m_operation;
    const QString title = DeviceOperation::title(kind);
    switch (result.kind) {
    case CfgutilOperationRunner::Result::Kind::success:
        finished.outcome = DeviceOperation::Outcome::succeeded();
        finished.fraction = 1.0;
        logActivity(ActivityLogKind::success, session.identifier, finished.deviceName,
                    L10n::tr(QStringLiteral("devices.activity.succeeded %@"), title));
        break;
    case CfgutilOperationRunner::Result::Kind::failure:
        finished.outcome = DeviceOperation::Outcome::failed(result.message);
        logActivity(ActivityLogKind::error, session.identifier, finished.deviceName,
                    L10n::tr(QStringLiteral("devices.activity.failed %@ %@"), title, result.message));
        break;
    case CfgutilOperationRunner::Result::Kind::cancelled:
        finished.outcome = DeviceOperation::Outcome::cancelled();
        logActivity(ActivityLogKind::warning, session.identifier, finished.deviceName,
                    L10n::tr(QStringLiteral("devices.activity.cancelled %@"), title));
        break;
    }
    setOperation(finished);
    // Asks for details as well, since the operation may have changed what they say; pairing, for
    // one, changes "isPaired".
    scheduleRefresh(true, operationDelay);
}

void ConnectedDeviceHub::cancelOperation()
{
    // Just asks the runner to stop. The operation counts as running until the runner's result
    // reaches finishOperation, so the outcome is set in one place.
    if (m_operation && m_operation->isRunning() && m_operation->isCancellable && m_operationRunner)
        m_operationRunner->cancel();
}

void ConnectedDeviceHub::dismissOperation()
{
    // A running operation cannot be dismissed, as its later events and its result would have
    // nothing to apply to.
    if (m_operation && !m_operation->isRunning())
        setOperation(std::nullopt);
}

// MARK: - Restores

void ConnectedDeviceHub::restore(ConnectedDeviceSession session, QUrl localFile, std::optional<QString> expectedSHA256)
{
    // Does nothing when refused. Callers that owe the user a reason ask refusal themselves first,
    // as handleDownloadedFirmware does.
    if (refusal(std::nullopt, session) || !m_host || !session.identifier || !session.ecid)
        return;
    PendingInstallRequest request;
    request.deviceIdentifier = *session.identifier;
    request.deviceName = displayName(session);
    request.fileURL = localFile;
    // Ties the request to this one device, which matters when two of the same model are connected.
    request.preferredECID = *session.ecid;
    request.deleteAfterInstall = false;
    request.expectedSHA256 = expectedSHA256;
    // The host's install presents the next queued request and keeps the task the install
    // strip cancels; the hub only asks.
    m_host->startInstall(request);
}

void ConnectedDeviceHub::restoreAfterDownload(ConnectedDeviceSession session, IPSWFirmware firmware)
{
    // The same conditions as for an immediate restore are checked now, before a download is queued
    // for it. They are checked again when the file arrives, since the device may have changed
    // meanwhile.
    if (refusal(std::nullopt, session) || !m_host || !session.identifier || !session.ecid)
        return;
    const QString identifier = *session.identifier;
    const QString name = displayName(session);

    std::optional<IPSWDevice> device;
    for (const IPSWDevice& candidate : m_host->devices()) {
        if (candidate.identifier == identifier) {
            device = candidate;
            break;
        }
    }
    // The host's list does not have this model, so a minimal entry with name and identifier stands
    // in and the download can still be queued.
    if (!device) {
        IPSWDevice unknown;
        unknown.name = catalogName(session).value_or(identifier);
        unknown.identifier = identifier;
        device = unknown;
    }

    // Stored before the download is queued: a file that is already there finishes at once.
    m_restoreAfterDownload.insert(firmware.buildid + u'|' + identifier,
                                  WaitingRestore{*session.ecid, identifier, name});
    // Held in a guarded pointer of its own, so the test after the call tells whether the host
    // outlived it.
    QPointer<DeviceHubHost> host = m_host;
    host->enqueueDownload(*device, firmware);
    if (host)
        host->appendActivity(ActivityLogKind::info, identifier, name,
                             L10n::tr(QStringLiteral("devices.activity.restore_after_download %@"), firmware.version));
}

bool ConnectedDeviceHub::isRestoreQueued(const ConnectedDeviceSession& session) const
{
    if (!session.ecid)
        return false;
    // Asks about the device, not the firmware: a waiting restore of any build counts, and the
    // ECIDs may be spelled differently.
    return std::any_of(m_restoreAfterDownload.cbegin(), m_restoreAfterDownload.cend(),
                       [&](const WaitingRestore& waiting) { return sameDevice(waiting.ecid, *session.ecid); });
}

void ConnectedDeviceHub::handleDownloadedFirmware(IPSWDevice device, IPSWFirmware firmware, QUrl file)
{
    // The key is built as in restoreAfterDownload, build and model, for example
    // "20A362|iPhone15,2". Downloads that nobody linked to a restore end here.
    const auto found = m_restoreAfterDownload.constFind(firmware.buildid + u'|' + device.identifier);
    if (found == m_restoreAfterDownload.constEnd())
        return;
    // Copied before the entry is erased, since erasing ends the iterator. Erasing first also makes
    // the request good for one attempt: a second download of the same firmware starts nothing.
    const WaitingRestore waiting = *found;
    m_restoreAfterDownload.erase(found);

    // Looks for the device by ECID among the sessions of this moment instead of keeping the
    // earlier session, whose mode or id may be out of date after a long download.
    const auto attached = std::find_if(m_sessions.cbegin(), m_sessions.cend(), [&](const ConnectedDeviceSession& s) {
        return s.isAttached() && s.ecid && sameDevice(*s.ecid, waiting.ecid);
    });
    if (attached == m_sessions.cend()) {
        logActivity(ActivityLogKind::warning, waiting.identifier, waiting.name,
                    L10n::tr(QStringLiteral("devices.activity.restore_after_download.gone")));
        return;
    }
    // The user confirmed this restore; say why it does not start rather than drop it.
    if (const std::optional<Refusal> refused = refusal(std::nullopt, *attached)) {
        logActivity(ActivityLogKind::warning, waiting.identifier, waiting.name,
                    L10n::tr(QStringLiteral("devices.activity.restore_after_download.refused %@"),
                             DeviceRefusals::note(*refused)));
        return;
    }
    // Copied because the iterator points into the session list, which a merge may replace while
    // the host handles the request.
    const ConnectedDeviceSession target = *attached;
    std::optional<QString> digest = firmware.sha256sum;
    // A blank checksum becomes none, so the request does not carry an expected value that no file
    // could match.
    if (digest && digest->trimmed().isEmpty())
        digest.reset();
    restore(target, file, digest);
}
