#pragma once

#include "Model/IPSWFirmware.h"
#include "Support/Async/CancellationToken.h"
#include "Support/Json/Date.h"
#include "ViewModel/LibraryUpdateCheckHost.h"
#include "ViewModel/UnsignedLocalFirmware.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class FirmwarePresenceChecking;

// Compares the library with the catalogue cache after a catalogue load: for each device
// with library files whose cached list is a fresh per-device list, whether a newer build
// is signed than the library holds (an update) and which library files are builds no
// longer signed. It never asks the catalogue service. Devices without a fresh list are not
// compared: their earlier results are carried (after the new ones) and a warning counts
// them. A check that verifies digests also checks the file of a newest build the library
// holds by name: a damaged copy counts as the build missing ("?"). Publishes firmwareUpdatesAvailable and unsignedLocalFirmware, hands the unsigned
// files to the announcement and logs one outcome entry.
//
// Main thread. The only waits are the presence checks (of devices whose files show no
// version, and of held newest builds when verifying), one device after another; the check goes on with the tables it took at its
// start. Destroying the check (with the model) cancels a running presence check, and a
// check that is gone by then stops without touching its host.
class LibraryUpdateCheck
{
public:
    using Announce = std::function<void(const QList<UnsignedLocalFirmware>& published)>;

    // `presence` none: every presence check is inconclusive. `now` none: Date::now().
    LibraryUpdateCheck(LibraryUpdateCheckHost& host, std::shared_ptr<FirmwarePresenceChecking> presence,
                       std::function<Date()> now, Announce announce);
    ~LibraryUpdateCheck();

    LibraryUpdateCheck(const LibraryUpdateCheck&) = delete;
    LibraryUpdateCheck& operator=(const LibraryUpdateCheck&) = delete;

    // One check; returns at once while another runs. Never throws.
    QCoro::Task<void> run(bool verifyDigests);

private:
    LibraryUpdateCheckHost& m_host;
    std::shared_ptr<FirmwarePresenceChecking> m_presence;
    std::function<Date()> m_now;
    Announce m_announce;
    Async::CancellationToken m_token;
    // Empty once this object is being destroyed; a suspended check looks here before it
    // touches the check or the host.
    std::shared_ptr<LibraryUpdateCheck*> m_self;
};
