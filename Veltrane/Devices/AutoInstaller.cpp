/*
 * Restores a firmware file onto a connected device by running the cfgutil tool, and streams the
 * progress. install() spawns runRestore(), which ends the stream with the outcome of
 * performRestore(): check the tool and file, choose the device, run the restore. The steps share a
 * channel, which carries progress to the consumer, and a box, through which the running process
 * can be stopped. When the stream is terminated, the handler set in install() stops the box and
 * cancels the token, and the steps look at both.
 */
#include "Devices/AutoInstaller.h"

#include "Devices/CfgutilFailureSummary.h"
#include "Devices/CfgutilJSON.h"
#include "Devices/CfgutilTranscript.h"
#include "Devices/ConfiguratorLocator.h"
#include "Devices/NormalizedECID.h"
#include "Devices/ProcessLaunchError.h"
#include "Devices/RestoreProgressReporter.h"
#include "Devices/RunCfgutil.h"
#include "Devices/RunningProcessBox.h"
#include "Downloads/FirmwareFileVerification.h"
#include "Downloads/FirmwareIntegrityExpectation.h"
#include "Support/Async/AwaitProcess.h"
#include "Support/Async/CancellationError.h"
#include "Support/Async/Spawn.h"

#include <QFileInfo>
#include <QProcess>

namespace {

QString errorText(const InstallError& error)
{
    return error.description().text();
}

// Whether two ECIDs name the same device: by their normalised form, or by their exact
// text when either side does not normalise.
bool sameECID(const QString& listed, const QString& target)
{
    const std::optional<QString> left = normalizedECID(listed);
    const std::optional<QString> right = normalizedECID(target);
    if (left && right)
        return *left == *right;
    return listed == target;
}

QStringList listingArguments()
{
    // JSON is asked for because devicesFromListing() parses the output.
    return {QStringLiteral("--format"), QStringLiteral("JSON"), QStringLiteral("--timeout"), QStringLiteral("2"),
            QStringLiteral("list")};
}

QStringList restoreArguments(const QString& ecid, const QString& file)
{
    // Each element reaches the tool as one argument with no shell in between, so a path with
    // spaces needs no quoting.
    return {QStringLiteral("--progress"), QStringLiteral("--ecid"), ecid,
            QStringLiteral("restore"),    QStringLiteral("--ipsw"), file};
}

// Once one of these kinds was reported, runRestoreTool() describes a failure as restoreInterrupted
// instead of restorationFailed.
bool isDestructive(InstallProgress::Kind kind)
{
    return kind == InstallProgress::Kind::erasing || kind == InstallProgress::Kind::restoring
        || kind == InstallProgress::Kind::verifying;
}

// What install() was asked for. An empty ECID or digest counts as not given, but an empty
// targetIdentifier is still compared with the devices.
struct RestoreRequest
{
    QUrl ipswFile;
    std::optional<QString> targetIdentifier;
    std::optional<QString> targetECID;
    std::optional<QString> expectedSHA256;
};

// The run is over: the caller stopped it, or the box was terminated.
void throwIfStopped(const Async::CancellationToken& token, const RunningProcessBox& box)
{
    // The termination handler in install() marks the box first and the token second; either one is
    // enough to stop here.
    if (token.isCancelled() || box.isTerminated())
        throw Async::CancellationError();
}

// Yields the failure before the error ends the stream.
InstallError reportedFailure(InstallRun::Channel& channel, const InstallError& error)
{
    channel.push(InstallProgress::failed(errorText(error)));
    // Handed back so that a caller can push and throw in one statement.
    return error;
}

// The first step: the tool's path, once the firmware file is there and, when a digest is
// expected, still matches it.
QCoro::Task<QString> checkedTool(const AutoInstaller& installer, const RestoreRequest& request,
                                 InstallRun::Channel& channel, const RunningProcessBox& box,
                                 Async::CancellationToken token)
{
    throwIfStopped(token, box);
    const std::optional<QString> tool = installer.resolveToolPath();
    if (!tool)
        throw reportedFailure(channel, InstallError::cfgutilNotFound());
    // A folder (or anything but a file) at the path is no firmware to hand to cfgutil.
    if (!request.ipswFile.isLocalFile() || !QFileInfo(request.ipswFile.toLocalFile()).isFile())
        throw reportedFailure(channel, InstallError::ipswNotFound());

    // Without a digest the file is not verified, and no preparing value is sent from here.
    if (request.expectedSHA256 && !request.expectedSHA256->isEmpty()) {
        channel.push(InstallProgress::preparing());
        // A malformed digest ends the stream with the expectation's own error.
        const FirmwareIntegrityExpectation expectation(request.expectedSHA256, std::nullopt, std::nullopt);
        bool matches = true;
        try {
            co_await FirmwareFileVerification::verifyFirmwareFile(request.ipswFile, expectation, token,
                                                                  installer.files());
        } catch (const Async::CancellationError&) {
            // A stopped check says nothing about the file.
            throw;
        } catch (...) {
            // Any other error of the check, whatever its cause, reaches the consumer as
            // firmwareChanged.
            matches = false;
        }
        if (!matches)
            throw reportedFailure(channel, InstallError::firmwareChanged());
    }
    co_return *tool;
}

// The second step: the one connected device the request names.
QCoro::Task<ConnectedDevice> targetDevice(const AutoInstaller& installer, const RestoreRequest& request,
                                          InstallRun::Channel& channel, const RunningProcessBox& box,
                                          Async::CancellationToken token)
{
    throwIfStopped(token, box);
    channel.push(InstallProgress::detectingDevices());
    // The consumer, resumed by that value, may have stopped already: start no listing then.
    throwIfStopped(token, box);
    const QList<ConnectedDevice> devices = co_await installer.connectedDevices(token);
    // The run may have been stopped while the listing was awaited; without this check an empty
    // listing would be reported as a missing device.
    throwIfStopped(token, box);
    if (devices.isEmpty()) {
        // This value takes the place of the failed value that other errors here send. Leaving at
        // this point also gives chooseDevice() the non-empty list it needs.
        channel.push(InstallProgress::noDeviceFound());
        throw InstallError::noDeviceConnected();
    }
    // The choice comes back as a value, not an exception, so a mismatch can be pushed to the
    // channel before it is thrown.
    const auto choice = AutoInstaller::chooseDevice(devices, request.targetIdentifier, request.targetECID);
    if (const auto* mismatch = std::get_if<InstallError>(&choice))
        throw reportedFailure(channel, *mismatch);
    const ConnectedDevice& device = std::get<ConnectedDevice>(choice);
    channel.push(InstallProgress::deviceFound(device.name, device.identifier));
    co_return device;
}

// The last step: cfgutil restores `file` onto the device, its progress yielded as it
// reports it. Throws the failure when it exits otherwise than with 0.
QCoro::Task<void> runRestoreTool(QString tool, QString ecid, QString file, std::shared_ptr<InstallRun::Channel> channel,
                                 RunningProcessBox& box, Async::CancellationToken token)
{
    // With an expected digest the consumer gets this value a second time, as checkedTool() has
    // already sent one.
    channel->push(InstallProgress::preparing());
    // The process lives in this coroutine's frame and QProcess kills a child that still runs when
    // it is destroyed, so even a stopped run has to wait for the exit below.
    QProcess process;
    process.setProgram(tool);
    process.setArguments(restoreArguments(ecid, file));
    // A tool that tries to read input gets end of file at once instead of waiting for an answer
    // nobody can give.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);

    // One transcript takes both channels in arrival order; each channel also feeds its own
    // reporter stream, so a record split across reads is still read whole.
    CfgutilTranscript output;
    // Set by the reporter's callback and read after the exit. It is declared before the reporter
    // because the callback refers to it.
    bool destructive = false;
    RestoreProgressReporter reporter([&destructive, channel](const InstallProgress& value) {
        if (isDestructive(value.kind))
            destructive = true;
        channel->push(value);
    });
    RestoreProgressReporter::Stream& outputStream = reporter.addStream();
    RestoreProgressReporter::Stream& errorStream = reporter.addStream();
    // Both the signal handlers and the final reads go through here, so the transcript and the
    // reporter see the same bytes.
    const auto take = [&output](RestoreProgressReporter::Stream& stream, CfgutilTranscript::Stream which,
                                const QByteArray& chunk) {
        if (chunk.isEmpty())
            return;
        output.append(which, chunk);
        stream.receive(chunk);
    };
    // Connected before the launch, so that the first output is not missed.
    const QMetaObject::Connection readingOutput =
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
            take(outputStream, CfgutilTranscript::Stream::output, process.readAllStandardOutput());
        });
    const QMetaObject::Connection readingErrors =
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [&] { take(errorStream, CfgutilTranscript::Stream::error, process.readAllStandardError()); });

    try {
        co_await box.launch(&process);
    } catch (const ProcessLaunchError&) {
        // Only a launch failure is wrapped, with the original error as its cause; other exceptions
        // pass through unchanged.
        throw InstallError::processLaunchFailed(std::current_exception());
    }

    // No time limit: a restore ends when cfgutil exits. A stopped run is stopped through
    // the box (SIGTERM, then SIGKILL after the grace) and still waited for here.
    bool stopped = false;
    // The handler only sets a flag, because the second wait cannot be awaited inside a catch
    // block.
    try {
        co_await Async::await(&process, token);
    } catch (const Async::CancellationError&) {
        stopped = true;
    }
    if (stopped) {
        box.terminate();
        // Waits with a new token, since the run's own token is already cancelled.
        co_await Async::await(&process, {});
    }

    // What cfgutil printed just before it exited (its last error line, often) counts too.
    QObject::disconnect(readingOutput);
    QObject::disconnect(readingErrors);
    take(outputStream, CfgutilTranscript::Stream::output, process.readAllStandardOutput());
    take(errorStream, CfgutilTranscript::Stream::error, process.readAllStandardError());
    reporter.finish();

    // Judged only after the remaining output was taken in, because a last progress record can
    // still set `destructive`.
    const qint32 status = qint32(process.exitCode());
    // A crash counts as failure whatever the exit code says. A stopped run passes through the same
    // test: ended by a signal it fails here, while an exit with 0 returns normally.
    if (status != 0 || process.exitStatus() != QProcess::NormalExit) {
        const QString summary = cfgutilFailureSummary(output.text(), 600);
        throw reportedFailure(*channel,
                              destructive ? InstallError::restoreInterrupted(status, summary)
                                          : InstallError::restorationFailed(status, summary));
    }
}

// The run body, in its three steps. Yields through `channel`; ends by returning (the
// stream then ends normally) or by throwing the stream's error.
QCoro::Task<void> performRestore(AutoInstaller installer, RestoreRequest request,
                                 std::shared_ptr<InstallRun::Channel> channel, std::shared_ptr<RunningProcessBox> box,
                                 Async::CancellationToken token, std::shared_ptr<Async::Clock> clock)
{
    // Taken before the checks, so the reported seconds include verifying the file and listing the
    // devices as well as the restore itself.
    const Async::Clock::Duration start = clock->now();
    // The steps take the channel and box by reference; the shared pointers in this frame keep both
    // alive across the awaits. The order matters: the tool, the file and the device are settled
    // before anything is changed on a device.
    const QString tool = co_await checkedTool(installer, request, *channel, *box, token);
    const ConnectedDevice device = co_await targetDevice(installer, request, *channel, *box, token);
    // Uses the ECID as the listing gave it, not the requested text, which sameECID() may have
    // matched in another spelling.
    co_await runRestoreTool(tool, device.ecid, request.ipswFile.toLocalFile(), channel, *box, token);
    const double seconds = std::chrono::duration<double>(clock->now() - start).count();
    channel->push(InstallProgress::completed(seconds));
}

QCoro::Task<void> runRestore(AutoInstaller installer, RestoreRequest request,
                             std::shared_ptr<InstallRun::Channel> channel, std::shared_ptr<RunningProcessBox> box,
                             Async::CancellationToken token, std::shared_ptr<Async::Clock> clock)
{
    // Every exception is caught here, so the channel is ended in one place, by either fail() or
    // finish(), and the consumer is not left waiting for a run that has thrown.
    std::exception_ptr error;
    try {
        co_await performRestore(std::move(installer), std::move(request), channel, std::move(box), std::move(token),
                                std::move(clock));
    } catch (...) {
        error = std::current_exception();
    }
    channel->markRunFinished();
    if (error)
        channel->fail(error);
    else
        channel->finish();
}

} // namespace

// `files` is kept as a pointer and not owned. It must outlive this object and also its copies, one
// of which each install() run takes with it.
AutoInstaller::AutoInstaller(std::shared_ptr<const ConfiguratorLocator> locator, const FirmwareFileOperations& files,
                             std::shared_ptr<Async::Clock> clock)
    : m_locator(std::move(locator)), m_files(&files), m_clock(std::move(clock))
{
}

std::optional<QString> AutoInstaller::resolveToolPath() const
{
    // Without a locator there is no tool, which callers report as cfgutilNotFound.
    return m_locator ? m_locator->resolveToolPath() : std::nullopt;
}

QCoro::Task<QList<ConnectedDevice>> AutoInstaller::connectedDevices(Async::CancellationToken token) const
{
    const std::optional<QString> tool = resolveToolPath();
    if (!tool)
        throw InstallError::cfgutilNotFound();
    const QStringList arguments = listingArguments();
    const CfgutilRunResult result = co_await runCfgutil(*tool, arguments, listingTimeout, std::move(token));
    co_return devicesFromListing(result.standardOutput);
}

QList<ConnectedDevice> AutoInstaller::devicesFromListing(const QString& standardOutput)
{
    QList<CfgutilDeviceRecord> records;
    try {
        records = CfgutilJSON::deviceRecords(standardOutput);
    } catch (...) {
        // Whatever the parser throws becomes the one error type callers of the listing handle.
        throw InstallError::parseError();
    }
    QList<ConnectedDevice> devices;
    for (const CfgutilDeviceRecord& record : records) {
        if (std::optional<ConnectedDevice> device = ConnectedDevice::fromRecord(record))
            devices.append(std::move(*device));
    }
    // Records that do not convert are skipped as long as one does: three records with two usable
    // ones give two devices. If none of them is usable, that is an error, not "no device". Only a
    // listing without records gives an empty list.
    if (!records.isEmpty() && devices.isEmpty())
        throw InstallError::parseError();
    return devices;
}

std::variant<ConnectedDevice, InstallError> AutoInstaller::chooseDevice(const QList<ConnectedDevice>& devices,
                                                                        const std::optional<QString>& targetIdentifier,
                                                                        const std::optional<QString>& targetECID)
{
    // The ECID decides when one is given, then the identifier, and with neither the first listed
    // device is taken.
    if (targetECID && !targetECID->isEmpty()) {
        for (const ConnectedDevice& device : devices) {
            if (!sameECID(device.ecid, *targetECID))
                continue;
            // The ECID has already singled out the device, so a different identifier ends the
            // search, and the error names just that device.
            if (targetIdentifier && *targetIdentifier != device.identifier)
                return InstallError::deviceMismatch(*targetIdentifier, {device.mismatchEntry()});
            return device;
        }
        QStringList found;
        for (const ConnectedDevice& device : devices)
            found.append(device.mismatchEntry());
        // A requested ECID that is not connected never falls through to the identifier or the
        // first device, so another device cannot be restored in its place.
        return InstallError::deviceMismatch(*targetECID, found);
    }
    if (targetIdentifier) {
        QStringList found;
        for (const ConnectedDevice& device : devices) {
            // If several devices share the identifier, the first one listed is taken.
            if (device.identifier == *targetIdentifier)
                return device;
            found.append(device.identifier);
        }
        return InstallError::deviceMismatch(*targetIdentifier, found);
    }
    // Needs a non-empty list, because first() on an empty QList is undefined; targetDevice() rules
    // that out before calling.
    return devices.first();
}

InstallRun AutoInstaller::install(QUrl ipswFile, std::optional<QString> targetIdentifier,
                                  std::optional<QString> targetECID, std::optional<QString> expectedSHA256)
{
    auto channel = std::make_shared<InstallRun::Channel>();
    auto box = std::make_shared<RunningProcessBox>();
    const Async::CancellationToken token;
    // The handler holds the box and token but not the channel, which would otherwise own itself
    // and never be freed. The box is terminated first, so a run that notices the cancelled token
    // finds the box stopped too.
    channel->setTerminationHandler([box, token] {
        box->terminate();
        token.cancel();
    });
    // The run works on a copy of this object and may go on after the original is gone.
    Async::spawn([installer = *this,
                  request = RestoreRequest{std::move(ipswFile), std::move(targetIdentifier), std::move(targetECID),
                                           std::move(expectedSHA256)},
                  channel, box, token, clock = m_clock]() -> QCoro::Task<void> {
        // The lambda is an ordinary function that copies its captures into runRestore()'s
        // parameters, so the coroutine does not depend on the lambda's lifetime.
        return runRestore(installer, request, channel, box, token, clock);
    });
    // Returned without waiting for the restore; the outcome, errors included, arrives through the
    // channel.
    return InstallRun(channel);
}
