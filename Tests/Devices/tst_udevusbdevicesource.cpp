// Runs the live USB source against a simulated sysfs and udev event stream: CTest starts
// it through umockdev-wrapper, which preloads the simulation.
#include "Devices/ConnectedDeviceSession.h"
#include "Devices/USBDeviceMonitor.h"
#include "Devices/UdevUsbDeviceSource.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <memory>

// umockdev's header is C and uses GLib's names; keep it apart from Qt's keywords.
#include <umockdev.h>

using Devices = QList<USBAppleDevice>;
using OptionalLocation = std::optional<quint32>;
// Needed because locationID_data() stores this type in a test column and QFETCH reads it back
// through Qt's meta-type system.
Q_DECLARE_METATYPE(OptionalLocation)

namespace {

// The ECID is padded with zeros on purpose: arrivalAndRemoval() expects it to come out as 0xABCDE,
// and the CPID field as chip 8020.
const char dfuSerial[] = "CPID:8020 ECID:00000000000ABCDE SRTG:[iBoot 12.5]";

// A USB device in the test bed; adding it sends its "add" event.
QByteArray addUsbDevice(UMockdevTestbed* testbed, const char* name, const char* vendor, const char* product,
                        const char* serial, const char* devpath)
{
    // The variable arguments are two lists of name and value pairs, attributes first and then
    // properties. Each list needs its own closing nullptr, or the call would read past its
    // arguments. The nullptr before them means the device has no parent. The bus number is always
    // 1, so only devpath varies the location.
    gchar* syspath = umockdev_testbed_add_device(testbed, "usb", name, nullptr,
                                                 // attributes
                                                 "idVendor", vendor, "idProduct", product, "serial", serial, "product",
                                                 "Apple Mobile Device", "busnum", "1", "devpath", devpath, nullptr,
                                                 // properties
                                                 "DEVTYPE", "usb_device", nullptr);
    // The path comes back as a newly allocated string that the caller owns, so it is copied before
    // g_free() releases it.
    const QByteArray path(syspath);
    g_free(syspath);
    return path;
}

void removeUsbDevice(UMockdevTestbed* testbed, const QByteArray& syspath)
{
    // The event has to go out while the device still exists in the test bed. Removing the device
    // sends no event of its own, so without this call the monitor would never hear of it.
    umockdev_testbed_uevent(testbed, syspath.constData(), "remove");
    umockdev_testbed_remove_device(testbed, syspath.constData());
}

struct TestbedDeleter
{
    // A test bed is a GObject, so it is released by dropping its reference and not with delete.
    void operator()(UMockdevTestbed* testbed) const { g_object_unref(testbed); }
};
using Testbed = std::unique_ptr<UMockdevTestbed, TestbedDeleter>;

struct Harness
{
    std::unique_ptr<USBDeviceMonitor> monitor =
        std::make_unique<USBDeviceMonitor>(std::make_unique<UdevUsbDeviceSource>());
    QList<Devices> calls;

    // Connects the callback but does not start the monitor, so a test can first add devices that
    // should already be there at the start. The callback holds `this`, so a Harness must stay
    // where it was built.
    Harness()
    {
        monitor->onChange = [this](const Devices& devices) { calls << devices; };
    }
};

} // namespace

class UdevUsbDeviceSourceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void devicesAttachedAtStart();
    void arrivalAndRemoval();
    void locationID_data();
    void locationID();

private:
    Testbed m_testbed;
};

void UdevUsbDeviceSourceTest::init()
{
    // Qt Test calls init() before each test function and each data row, so no test sees devices
    // left over from another.
    m_testbed.reset(umockdev_testbed_new());
    QVERIFY(m_testbed);
    // Asked only once a test bed exists: the answer is fixed at the first question.
    QVERIFY2(umockdev_in_mock_environment(),
             "run this test through umockdev-wrapper (CTest does), which simulates sysfs and udev");
}

void UdevUsbDeviceSourceTest::cleanup()
{
    // Releasing here ends the old simulation before the next init() creates its own. reset() with
    // a new test bed would create the second one while the first still existed.
    m_testbed.reset();
}

void UdevUsbDeviceSourceTest::devicesAttachedAtStart()
{
    // The first device carries its ECID in a UDID, the second in an ECID field, and the third is
    // from another vendor. So two of the three are expected, together in one call.
    addUsbDevice(m_testbed.get(), "1-1", "05ac", "12a8", "00008110-00000000000ABCDE", "1");
    addUsbDevice(m_testbed.get(), "1-2", "05ac", "1281", "CPID:8020 ECID:0000000000000001", "2");
    addUsbDevice(m_testbed.get(), "1-3", "046d", "c52b", "", "3");

    Harness harness;
    harness.monitor->start();
    QVERIFY(harness.monitor->isStarted());
    QCOMPARE(harness.calls.size(), 1);
    QCOMPARE(harness.calls[0].size(), 2);
    QStringList ecids;
    for (const USBAppleDevice& device : harness.calls[0])
        ecids << device.ecid().value_or(QString());
    // Sorted so that the test does not depend on the order in which devices are listed; "0x1"
    // comes before "0xABCDE".
    ecids.sort();
    QCOMPARE(ecids, (QStringList{"0x1", "0xABCDE"}));
}

void UdevUsbDeviceSourceTest::arrivalAndRemoval()
{
    Harness harness;
    harness.monitor->start();
    QVERIFY(harness.monitor->isStarted());
    QVERIFY(harness.calls.isEmpty());

    const QByteArray dfu = addUsbDevice(m_testbed.get(), "1-4", "05ac", "1227", dfuSerial, "4.2");
    // The event reaches the monitor through the event loop, so the test has to keep the loop
    // running until the call comes in.
    QTRY_COMPARE(harness.calls.size(), 1);
    QCOMPARE(harness.calls[0].size(), 1);
    const USBAppleDevice device = harness.calls[0][0];
    QCOMPARE(device.productID, 0x1227);
    QCOMPARE(device.serialString, QString::fromLatin1(dfuSerial));
    // Bus 1 fills the top byte and each port takes the next four bits from the left: 1 and "4.2"
    // give 0x01, 4, 2, then zeros.
    QCOMPARE(device.locationID, OptionalLocation(0x01420000));
    const QList<ConnectedDeviceSession> sessions =
        ConnectedDeviceSession::build(harness.calls[0], std::nullopt, {}, Date{1});
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].id, QStringLiteral("0xABCDE"));
    QCOMPARE(sessions[0].ecid, std::optional<QString>(QStringLiteral("0xABCDE")));
    QCOMPARE(sessions[0].mode, ConnectedDeviceMode::dfu);
    QCOMPARE(sessions[0].chipID, std::optional<QString>(QStringLiteral("8020")));

    // Another vendor's device gives no call. Events arrive in order, so once the next
    // Apple device's call is in, the one before it was read and dropped.
    addUsbDevice(m_testbed.get(), "1-5", "046d", "c52b", "", "5");
    const QByteArray recovery = addUsbDevice(m_testbed.get(), "1-6", "05ac", "1281", "ECID:2", "6");
    QTRY_COMPARE(harness.calls.size(), 2);
    // A call carries every device now present and not just the new one, so the DFU device is
    // listed again beside the recovery device.
    QCOMPARE(harness.calls[1].size(), 2);

    removeUsbDevice(m_testbed.get(), dfu);
    QTRY_COMPARE(harness.calls.size(), 3);
    QCOMPARE(harness.calls[2].size(), 1);
    QCOMPARE(harness.calls[2][0].ecid(), std::optional<QString>(QStringLiteral("0x2")));
    // devices() is looked up by registry ID, and the entry must be gone from there as well as from
    // the reported list.
    QVERIFY(!harness.monitor->devices().contains(device.registryID));

    // Plugged in again: a new entry, under a new registry ID.
    addUsbDevice(m_testbed.get(), "1-4", "05ac", "1227", dfuSerial, "4.2");
    QTRY_COMPARE(harness.calls.size(), 4);
    QCOMPARE(harness.calls[3].size(), 2);
    // Name, port and serial are the same as the first time, so the registry ID alone tells the two
    // connections apart.
    for (const USBAppleDevice& present : harness.calls[3])
        QVERIFY(present.registryID != device.registryID);
    removeUsbDevice(m_testbed.get(), recovery);
    QTRY_COMPARE(harness.calls.size(), 5);
    QCOMPARE(harness.calls[4].size(), 1);
}

void UdevUsbDeviceSourceTest::locationID_data()
{
    QTest::addColumn<QString>("busnum");
    QTest::addColumn<QString>("devpath");
    QTest::addColumn<OptionalLocation>("location");

    QTest::newRow("one port") << "1" << "2" << OptionalLocation(0x01200000);
    QTest::newRow("hub port") << "1" << "2.3" << OptionalLocation(0x01230000);
    // The largest value that fits: bus 255 is 0xFF, and six ports of four bits each fill the
    // remaining 24 bits.
    QTest::newRow("six ports") << "255" << "1.2.3.4.5.6" << OptionalLocation(0xFF123456);
    // A seventh port has no bits left. The answer is no location, not a shortened one that would
    // equal the six-port device's.
    QTest::newRow("seven ports") << "1" << "1.2.3.4.5.6.7" << OptionalLocation();
    // A port has four bits, so 15 is the highest that can be stored.
    QTest::newRow("port above 15") << "1" << "16" << OptionalLocation();
    // Zero is what the unused places hold, as in 0x01200000, so a port zero could not be told from
    // no port.
    QTest::newRow("port zero") << "1" << "0" << OptionalLocation();
    QTest::newRow("bus above 255") << "256" << "1" << OptionalLocation();
    QTest::newRow("empty chain") << "1" << "" << OptionalLocation();
    QTest::newRow("empty port") << "1" << "1..2" << OptionalLocation();
    QTest::newRow("not a number") << "x" << "1" << OptionalLocation();
    // sysfs attribute values usually end with a line break, which must not make the number
    // invalid: bus 3 and port 1 give 0x03100000.
    QTest::newRow("line end") << "3\n" << "1\n" << OptionalLocation(0x03100000);
}

void UdevUsbDeviceSourceTest::locationID()
{
    QFETCH(QString, busnum);
    QFETCH(QString, devpath);
    QFETCH(OptionalLocation, location);
    QCOMPARE(UdevUsbDeviceSource::locationID(busnum, devpath), location);
}

VELTRANE_GUILESS_TEST_MAIN(UdevUsbDeviceSourceTest)
#include "tst_udevusbdevicesource.moc"
