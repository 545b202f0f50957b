#pragma once

#include "Devices/RawUsbDevice.h"
#include "Devices/USBAppleDevice.h"
#include "Devices/UsbDeviceSource.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

// Keeps the set of Apple mobile devices on the USB bus (vendor 0x05AC, product IDs 0x1200
// to 0x12FF: normal, recovery and DFU modes alike) by registry ID, and hands the whole set
// to `onChange` after every event that added or removed one. Main thread only: it asserts
// that every event reaches it there. There is no stop; destroying the monitor destroys
// its source first, which ends delivery.
class USBDeviceMonitor
{
public:
    explicit USBDeviceMonitor(std::unique_ptr<UsbDeviceSource> source);
    ~USBDeviceMonitor();
    USBDeviceMonitor(const USBDeviceMonitor&) = delete;
    USBDeviceMonitor& operator=(const USBDeviceMonitor&) = delete;

    // Called with every current device (in no particular order) after each batch that
    // stored or removed at least one, including the devices already attached at start.
    // It must not destroy the monitor: the source is still reading its events.
    std::function<void(const QList<USBAppleDevice>&)> onChange;

    // Starts watching and reports the devices already attached; does nothing once
    // started. When the source cannot start, the monitor stays off and the next call
    // tries again.
    void start();
    bool isStarted() const { return m_started; }

    const QHash<quint64, USBAppleDevice>& devices() const { return m_devices; }

    // The device a raw USB device stands for, or nothing when it is not an Apple mobile
    // device: Apple's vendor ID and a product ID from 0x1200 to 0x12FF are required. The
    // product name and serial fall back to their older spellings, then to the empty text;
    // the location keeps its low 32 bits.
    static std::optional<USBAppleDevice> device(const RawUsbDevice& raw);

private:
    void drainMatched(const QList<RawUsbDevice>& arrived);
    void drainTerminated(const QList<quint64>& left);
    void reportChange() const;

    QHash<quint64, USBAppleDevice> m_devices;
    bool m_started = false;
    // Last, so that it is destroyed first: its handlers point at this monitor.
    std::unique_ptr<UsbDeviceSource> m_source;
};
