#pragma once

#include "Devices/UsbDeviceSource.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

class QSocketNotifier;
struct udev;
struct udev_device;
struct udev_monitor;

// The live USB device source: udev's device events, read on the main thread. A netlink
// monitor on udev's own event stream (so devices arrive once udev has set them up),
// filtered to whole USB devices, is made before the devices already attached are listed,
// so nothing attached in between is missed. Only Apple's devices (vendor 05ac) are
// reported. Nothing opens a device node: no udev rule or privilege is needed.
//
// udev has no registry IDs: each device path gets the next number of a counter when it
// arrives, and the same number when it leaves. The location ID is the bus number in the
// top byte and one nibble per port on the way to the device.
class UdevUsbDeviceSource final : public UsbDeviceSource
{
public:
    UdevUsbDeviceSource();
    ~UdevUsbDeviceSource() override;
    UdevUsbDeviceSource(const UdevUsbDeviceSource&) = delete;
    UdevUsbDeviceSource& operator=(const UdevUsbDeviceSource&) = delete;

    std::optional<QList<RawUsbDevice>> start(Handlers handlers) override;

    // The location of a device from its bus number ("busnum", decimal) and port chain
    // ("devpath", "2.3" for port 3 of the hub on port 2): bus 1, "2.3" gives 0x01230000.
    // Nothing when the bus does not fit a byte, a port is not 1 to 15, or the chain is
    // empty or deeper than six ports.
    static std::optional<quint32> locationID(QStringView busnum, QStringView devpath);

private:
    void readEvents();
    // After lost events: reports the devices gone since (left) and all attached now
    // (arrived again, under the IDs they have).
    void resynchronize();
    // Apple's USB devices attached now, with their device paths added to `paths`.
    QList<RawUsbDevice> listAttached(QSet<QString>* paths = nullptr);
    // The device as the monitor reads it, registered under its path; nothing when it is
    // not Apple's.
    std::optional<RawUsbDevice> appleDevice(udev_device* device);
    void release();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Handlers m_handlers;
    QHash<QString, quint64> m_registryIDs; // by device path, while attached
    quint64 m_nextRegistryID = 1;
};
