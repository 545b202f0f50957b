#pragma once

#include "Devices/RawUsbDevice.h"

#include <QList>

#include <functional>
#include <optional>

// Where the USB monitor learns of USB devices arriving and leaving. The live source reads
// the system's device events; tests hand the monitor a scripted one.
class UsbDeviceSource
{
public:
    struct Handlers
    {
        // Devices that appeared, one batch per event the source read.
        std::function<void(const QList<RawUsbDevice>&)> arrived;
        // Registry IDs of devices that left; a source reports only IDs it gave out.
        std::function<void(const QList<quint64>&)> left;
    };

    virtual ~UsbDeviceSource() = default;

    // Starts watching and answers the devices attached now, or nothing when watching
    // cannot start (the source then holds nothing and a later call tries again). After a
    // successful start the handlers are called on the main thread, never from inside
    // start() itself, until the source is destroyed; the source is not started twice.
    virtual std::optional<QList<RawUsbDevice>> start(Handlers handlers) = 0;
};
