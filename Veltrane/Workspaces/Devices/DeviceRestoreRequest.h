#pragma once

#include "Devices/ConnectedDeviceSession.h"
#include "Devices/DeviceFirmwareOption.h"

#include <QString>
#include <QUuid>

class ConnectedDeviceHub;

// A restore the user asked for and has not yet confirmed: the device as it was when asked,
// the names to show and the firmware chosen. Every request has a new id, so each one gets
// a fresh confirmation sheet.
struct DeviceRestoreRequest
{
    QUuid id;
    ConnectedDeviceSession session;
    QString deviceName;
    QString modelName; // the catalogue's name of the model, else its identifier, else empty
    DeviceFirmwareOption option;

    // A request for `option` on `session`, with the names the hub gives.
    static DeviceRestoreRequest make(const ConnectedDeviceHub& hub, const ConnectedDeviceSession& session,
                                     const DeviceFirmwareOption& option);

    // What confirming the sheet starts: looks the device up again among the hub's sessions
    // and does nothing when it is gone; a catalogue build is restored after its download,
    // a library file at once (checked against the catalogue's digest when there is one).
    // The hub refuses what may not run now.
    static void confirm(ConnectedDeviceHub& hub, const DeviceRestoreRequest& request);
};
