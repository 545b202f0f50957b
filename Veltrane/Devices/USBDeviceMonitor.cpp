/*
 * Turns batches of raw USB devices into a table of Apple mobile devices and tells one listener
 * when it changes. The source calls drainMatched() and drainTerminated(); the list of devices
 * attached at start takes the same path as later arrivals. Both check the thread first, since the
 * table has no lock.
 */
#include "Devices/USBDeviceMonitor.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace {

constexpr int appleVendorID = 0x05AC;
constexpr int firstMobileProductID = 0x1200;
constexpr int lastMobileProductID = 0x12FF;

// The monitor keeps no lock: an event on any other thread is a wiring fault, stop there.
void requireMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread())
        qFatal("USBDeviceMonitor: a USB event arrived off the main thread");
}

} // namespace

USBDeviceMonitor::USBDeviceMonitor(std::unique_ptr<UsbDeviceSource> source) : m_source(std::move(source)) {}

USBDeviceMonitor::~USBDeviceMonitor()
{
    m_source.reset();
}

void USBDeviceMonitor::start()
{
    if (m_started || !m_source)
        return;
    // The handlers capture this monitor's address, which is why it cannot be copied and must
    // outlive the source.
    std::optional<QList<RawUsbDevice>> attached = m_source->start({
        .arrived = [this](const QList<RawUsbDevice>& arrived) { drainMatched(arrived); },
        .left = [this](const QList<quint64>& left) { drainTerminated(left); },
    });
    if (!attached)
        return;
    // Set before the first report, so a listener that calls start() from onChange finds the
    // monitor started.
    m_started = true;
    drainMatched(*attached);
}

std::optional<USBAppleDevice> USBDeviceMonitor::device(const RawUsbDevice& raw)
{
    // An absent vendor ID compares unequal to the number, so it is refused too.
    if (raw.vendorID != appleVendorID || !raw.productID)
        return std::nullopt;
    if (*raw.productID < firstMobileProductID || *raw.productID > lastMobileProductID)
        return std::nullopt;
    USBAppleDevice device;
    device.registryID = raw.registryID;
    device.productID = *raw.productID;
    device.productName = raw.productName.value_or(raw.productString.value_or(QString()));
    device.serialString = raw.serialNumber.value_or(raw.serialNumberString.value_or(QString()));
    if (raw.locationID)
        device.locationID = quint32(*raw.locationID & 0xFFFFFFFFu);
    return device;
}

void USBDeviceMonitor::drainMatched(const QList<RawUsbDevice>& arrived)
{
    requireMainThread();
    bool stored = false;
    for (const RawUsbDevice& raw : arrived) {
        if (std::optional<USBAppleDevice> found = device(raw)) {
            // Replaces an entry with the same ID, so a device reported twice is held once with its
            // latest details.
            m_devices.insert(found->registryID, *found);
            stored = true;
        }
    }
    if (stored)
        reportChange();
}

void USBDeviceMonitor::drainTerminated(const QList<quint64>& left)
{
    requireMainThread();
    bool removed = false;
    // remove() stands left of the || so that it runs for each ID; the other way round, the first
    // hit would skip the remaining removals.
    for (const quint64 registryID : left)
        removed = m_devices.remove(registryID) || removed;
    if (removed)
        reportChange();
}

void USBDeviceMonitor::reportChange() const
{
    if (onChange)
        onChange(m_devices.values());
}
