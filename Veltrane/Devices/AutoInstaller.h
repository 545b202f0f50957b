#pragma once

#include "Devices/ConnectedDevice.h"
#include "Devices/InstallError.h"
#include "Devices/InstallRun.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Async/Clock.h"
#include "Support/Async/ContinuousClock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

class ConfiguratorLocator;
class FirmwareFileOperations;

// Erases a connected iPhone, iPad or Mac and installs a firmware file on it with cfgutil's
// restore, after making sure the tool is Apple's, the file is still the verified one and
// the device is the one the user chose. Lists the connected devices too.
//
// Keeps no state between runs; several installers and runs may exist at once. Main thread.
class AutoInstaller
{
public:
    // The installer's device listing may take this long before cfgutil is stopped.
    static constexpr std::chrono::seconds listingTimeout{30};

    // The tool comes from `locator` (a pinned path there replaces the search). The firmware
    // file's digest is checked through `files`, which must outlive every run. `clock` times
    // a restore for its `completed` value.
    AutoInstaller(std::shared_ptr<const ConfiguratorLocator> locator, const FirmwareFileOperations& files,
                  std::shared_ptr<Async::Clock> clock = Async::ContinuousClock::shared());

    std::optional<QString> resolveToolPath() const;
    // What the firmware file is read through.
    const FirmwareFileOperations& files() const { return *m_files; }

    // The devices cfgutil lists, in its order. Throws InstallError: cfgutilNotFound,
    // processLaunchFailed, parseError. The tool's status and error text are not looked at.
    // Cancelling `token` stops the listing (its partial answer is read as usual).
    QCoro::Task<QList<ConnectedDevice>> connectedDevices(Async::CancellationToken token = {}) const;

    // The devices of a listing's standard output (parseError for an unreadable answer, or
    // when every record lacks a model identifier; no records give none).
    static QList<ConnectedDevice> devicesFromListing(const QString& standardOutput);

    // The device to restore among `devices` (not empty), or the deviceMismatch error.
    // ECIDs are compared in their normalised form (exactly where either side has none);
    // identifiers exactly. With a target ECID: the first device with it, whose identifier
    // must then equal a given target identifier; else the first device of the target
    // identifier (an empty one counts); else the first device.
    static std::variant<ConnectedDevice, InstallError> chooseDevice(const QList<ConnectedDevice>& devices,
                                                                    const std::optional<QString>& targetIdentifier,
                                                                    const std::optional<QString>& targetECID);

    // Starts a restore and returns its progress stream at once; the run begins on the next
    // turn of the event loop. Values: optionally `preparing` (digest check),
    // `detectingDevices`, then `noDeviceFound` or `deviceFound`, `preparing`, the phases
    // cfgutil reports, and `completed` or `failed`. The stream ends normally after
    // `completed`, else with an InstallError, Async::CancellationError, or the IPSWError
    // of a malformed digest. Stopping the stream stops the run and any cfgutil it started.
    InstallRun install(QUrl ipswFile, std::optional<QString> targetIdentifier, std::optional<QString> targetECID,
                       std::optional<QString> expectedSHA256);

private:
    std::shared_ptr<const ConfiguratorLocator> m_locator;
    const FirmwareFileOperations* m_files;
    std::shared_ptr<Async::Clock> m_clock;
};
