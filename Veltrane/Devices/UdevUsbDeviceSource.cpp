/*
 * Watches udev for USB devices coming and going and reports Apple's to the handlers. start() opens
 * the event stream, lists what is attached and then hooks the stream's descriptor to the Qt event
 * loop, which calls readEvents(). Devices from the list and from events both pass through
 * appleDevice(), which assigns the IDs in m_registryIDs that a removal later looks up. When events
 * were lost, resynchronize() rebuilds the picture from a new list.
 */
#include "Devices/UdevUsbDeviceSource.h"

#include <QSocketNotifier>

#include <libudev.h>

#include <cerrno>

#include <utility>

namespace {

constexpr char appleVendor[] = "05ac";

// Keeps a missing attribute (nothing) apart from one that is there but blank (an empty string).
std::optional<QString> attribute(udev_device* device, const char* name)
{
    const char* value = udev_device_get_sysattr_value(device, name);
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value).trimmed();
}

// Reads a hexadecimal attribute of at most 16 bits: "05ac" gives 0x05AC, while text that is no
// number or a value above 0xFFFF gives nothing.
std::optional<int> hexAttribute(udev_device* device, const char* name)
{
    const std::optional<QString> text = attribute(device, name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->toInt(&ok, 16);
    if (!ok || value < 0 || value > 0xFFFF)
        return std::nullopt;
    return value;
}

std::optional<QString> property(udev_device* device, const char* name)
{
    const char* value = udev_device_get_property_value(device, name);
    // An empty property counts as absent, so it does not stand in as a name.
    if (!value || !*value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

} // namespace

UdevUsbDeviceSource::UdevUsbDeviceSource() = default;

UdevUsbDeviceSource::~UdevUsbDeviceSource()
{
    release();
}

// The notifier goes first because it watches the descriptor that belongs to the monitor. Clearing
// the pointers makes a second call harmless and lets start() try again after a failure.
void UdevUsbDeviceSource::release()
{
    m_notifier.reset();
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
    m_monitor = nullptr;
    m_udev = nullptr;
}

std::optional<QList<RawUsbDevice>> UdevUsbDeviceSource::start(Handlers handlers)
{
    if (m_monitor)
        return std::nullopt; // started already; the monitor never asks twice
    m_udev = udev_new();
    if (!m_udev)
        return std::nullopt;
    // The monitor comes first: a device attached while the list below is read is then
    // reported by an event (and perhaps listed too, which stores it twice under one ID).
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    // The filter is added before receiving is enabled, because enabling is what puts it in force
    // on the socket.
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device") < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        release();
        return std::nullopt;
    }
    const int fd = udev_monitor_get_fd(m_monitor);
    if (fd < 0) {
        release();
        return std::nullopt;
    }

    // Events that come in during the listing wait in the socket until the notifier exists and the
    // event loop runs, so no handler is called from inside start().
    const QList<RawUsbDevice> attached = listAttached();

    m_handlers = std::move(handlers);
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    return attached;
}

QList<RawUsbDevice> UdevUsbDeviceSource::listAttached(QSet<QString>* paths)
{
    QList<RawUsbDevice> attached;
    udev_enumerate* enumerate = udev_enumerate_new(m_udev);
    if (!enumerate)
        return attached;
    udev_enumerate_add_match_subsystem(enumerate, "usb");
    udev_enumerate_add_match_property(enumerate, "DEVTYPE", "usb_device");
    udev_enumerate_add_match_sysattr(enumerate, "idVendor", appleVendor);
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
    {
        udev_device* device = udev_device_new_from_syspath(m_udev, udev_list_entry_get_name(entry));
        // A device can be unplugged between the scan and this lookup; it is then skipped.
        if (!device)
            continue;
        if (std::optional<RawUsbDevice> raw = appleDevice(device)) {
            attached << *raw;
            if (paths)
                paths->insert(QString::fromUtf8(udev_device_get_syspath(device)));
        }
        // Each device made in the loop is released here, also when it was not Apple's. The entry
        // names belong to the enumeration, so that is released only after the loop.
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
    return attached;
}

std::optional<RawUsbDevice> UdevUsbDeviceSource::appleDevice(udev_device* device)
{
    const std::optional<QString> vendor = attribute(device, "idVendor");
    // Tested here as well as in the enumeration, because the event stream is filtered by device
    // type and not by vendor.
    if (!vendor || vendor->compare(QLatin1String(appleVendor), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString path = QString::fromUtf8(udev_device_get_syspath(device));
    auto known = m_registryIDs.constFind(path);
    // A path already known keeps its number, so a device that is both listed and announced has one
    // ID. The counter only goes up: a device that was 1 and is plugged in again after its removal
    // gets a new number, even on the same path.
    if (known == m_registryIDs.constEnd())
        known = m_registryIDs.insert(path, m_nextRegistryID++);

    RawUsbDevice raw;
    raw.registryID = *known;
    raw.vendorID = hexAttribute(device, "idVendor");
    raw.productID = hexAttribute(device, "idProduct");
    raw.productName = attribute(device, "product");
    // The hardware database's name stands in when the device names no product.
    raw.productString = property(device, "ID_MODEL_FROM_DATABASE");
    // Kept untrimmed: the serial string's fields are read as the device wrote them.
    if (const char* serial = udev_device_get_sysattr_value(device, "serial"))
        raw.serialNumber = QString::fromUtf8(serial);
    const std::optional<QString> bus = attribute(device, "busnum");
    const std::optional<QString> ports = attribute(device, "devpath");
    if (bus && ports) {
        if (const std::optional<quint32> location = locationID(*bus, *ports))
            raw.locationID = *location;
    }
    return raw;
}

void UdevUsbDeviceSource::readEvents()
{
    // The socket does not block: read every event that is waiting, in order.
    for (;;) {
        // Cleared first so that an ENOBUFS left from an earlier call is not taken for a new loss
        // of events.
        errno = 0;
        udev_device* device = udev_monitor_receive_device(m_monitor);
        if (!device) {
            // The kernel dropped events when the socket's buffer was full: what arrived or
            // left meanwhile is unknown, so compare with the devices attached now.
            if (errno == ENOBUFS)
                resynchronize();
            return;
        }
        // Actions other than "add" and "remove" are passed over; a null action becomes an empty
        // array and matches neither.
        const QByteArray action = udev_device_get_action(device);
        if (action == "add") {
            if (std::optional<RawUsbDevice> raw = appleDevice(device)) {
                if (m_handlers.arrived)
                    m_handlers.arrived({*raw});
            }
        } else if (action == "remove") {
            // The device is gone from sysfs; its path is all there is to go by.
            const QString path = QString::fromUtf8(udev_device_get_syspath(device));
            const auto known = m_registryIDs.constFind(path);
            // Only paths that appleDevice() registered are found, so the removal of another
            // vendor's device goes unreported.
            if (known != m_registryIDs.constEnd()) {
                // The number is copied out before erase() makes the iterator invalid.
                const quint64 registryID = *known;
                m_registryIDs.erase(known);
                if (m_handlers.left)
                    m_handlers.left({registryID});
            }
        }
        udev_device_unref(device);
    }
}

void UdevUsbDeviceSource::resynchronize()
{
    QSet<QString> present;
    const QList<RawUsbDevice> attached = listAttached(&present);
    QList<quint64> left;
    // listAttached() has just registered the paths in present, so a known path missing from it
    // belongs to a device that has left. erase() returns the next entry, hence no increment in
    // that branch.
    for (auto known = m_registryIDs.begin(); known != m_registryIDs.end();) {
        if (present.contains(known.key())) {
            ++known;
        } else {
            left << known.value();
            known = m_registryIDs.erase(known);
        }
    }
    if (!left.isEmpty() && m_handlers.left)
        m_handlers.left(left);
    // Devices that stayed are sent again under their old IDs, which lets the receiver overwrite
    // them instead of holding them twice.
    if (!attached.isEmpty() && m_handlers.arrived)
        m_handlers.arrived(attached);
}

std::optional<quint32> UdevUsbDeviceSource::locationID(QStringView busnum, QStringView devpath)
{
    bool ok = false;
    const uint bus = busnum.trimmed().toUInt(&ok, 10);
    if (!ok || bus > 0xFF)
        return std::nullopt;
    const QList<QStringView> ports = devpath.trimmed().split(u'.');
    // Six ports use up the 24 bits below the bus number; a seventh would make the shift negative.
    // An empty chain splits into one empty piece, which fails the number check below.
    if (ports.isEmpty() || ports.size() > 6)
        return std::nullopt;
    quint32 location = quint32(bus) << 24;
    int shift = 20;
    // For bus 1 and "2.3" the start is 0x01000000; port 2 shifted by 20 adds 0x00200000 and port 3
    // shifted by 16 adds 0x00030000, together 0x01230000.
    for (const QStringView port : ports) {
        const uint number = port.toUInt(&ok, 10);
        if (!ok || number < 1 || number > 15)
            return std::nullopt;
        location |= quint32(number) << shift;
        shift -= 4;
    }
    return location;
}
