/*
 * Tests the monitor's own logic without any USB hardware, by giving it a fake source that the test
 * controls. The Harness hands the fake to the monitor, keeps a pointer to it, and records every
 * onChange call. After start() has stored the monitor's handlers in the fake, a test calls
 * `arrived` and `left` directly, and the monitor answers within that call, so nothing has to wait
 * for an event loop. The tests cover starting, the vendor and product filter, the mapping of raw
 * fields, and when a change is or is not reported.
 */
#include "Devices/USBDeviceMonitor.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <algorithm>
#include <memory>

using Devices = QList<USBAppleDevice>;
using Raws = QList<RawUsbDevice>;
using RegistryIDs = QList<quint64>;

namespace QTest {
// QCOMPARE prints devices with this when they differ. Qt Test frees the text with delete[], so it
// must come from qstrdup().
template<>
char* toString(const USBAppleDevice& device)
{
    // The three strings go into a single arg() call. Passed one by one, a product name containing
    // "%4" would have the serial put into it. The product ID and location are printed in
    // hexadecimal, as the tests write them.
    return qstrdup(
        qPrintable(QStringLiteral("#%1 %2 \"%3\" \"%4\" %5")
                       .arg(device.registryID)
                       .arg(device.productID, 0, 16)
                       .arg(device.productName, device.serialString,
                            device.locationID ? QString::number(*device.locationID, 16) : QStringLiteral("-"))));
}
} // namespace QTest

namespace {

// A scripted source: start() answers `attached` (or fails while `failuresLeft` lasts) and
// the test delivers later events through the stored handlers.
class FakeUsbDeviceSource final : public UsbDeviceSource
{
public:
    Raws attached;
    int failuresLeft = 0;
    int startCalls = 0;
    // Empty until a start succeeds, so a test must start the monitor before it calls them.
    Handlers handlers;

    std::optional<QList<RawUsbDevice>> start(Handlers newHandlers) override
    {
        // Counted before the failure check, so failed attempts are included:
        // failedStartIsRetried() expects 2.
        ++startCalls;
        // A failed start drops the new handlers, so the fake can deliver events only after a start
        // that worked.
        if (failuresLeft > 0) {
            --failuresLeft;
            return std::nullopt;
        }
        handlers = std::move(newHandlers);
        return attached;
    }
};

// A raw device that passes the monitor's filter if the product ID is in range; tests then change
// or clear single fields. The serial follows from the ID, so ID 5 has "serial-5".
RawUsbDevice apple(quint64 registryID, int productID, const QString& name = QStringLiteral("iPhone"))
{
    RawUsbDevice raw;
    raw.registryID = registryID;
    raw.vendorID = 0x05AC;
    raw.productID = productID;
    raw.productName = name;
    raw.serialNumber = QStringLiteral("serial-%1").arg(registryID);
    raw.locationID = 0x01100000;
    return raw;
}

// Takes the list by value, so the recorded call that is passed in keeps its own order.
Devices sortedByID(Devices devices)
{
    std::sort(devices.begin(), devices.end(),
              [](const USBAppleDevice& a, const USBAppleDevice& b) { return a.registryID < b.registryID; });
    return devices;
}

// Reduces a call to its IDs in ascending order, so tests do not rely on the order in which the
// monitor lists devices.
RegistryIDs idsOf(const Devices& devices)
{
    RegistryIDs ids;
    for (const USBAppleDevice& device : sortedByID(devices))
        ids << device.registryID;
    return ids;
}

struct Harness
{
    // Not owned: the monitor owns the fake, and this pointer is good only as long as the monitor
    // keeps it.
    FakeUsbDeviceSource* source = nullptr;
    std::unique_ptr<USBDeviceMonitor> monitor;
    QList<Devices> calls;

    explicit Harness(Raws attached = {})
    {
        auto fake = std::make_unique<FakeUsbDeviceSource>();
        fake->attached = std::move(attached);
        // Read before the move below, which leaves `fake` empty.
        source = fake.get();
        monitor = std::make_unique<USBDeviceMonitor>(std::move(fake));
        // Set before any start, because the devices already attached are reported during start()
        // itself. The callback holds `this`, so a Harness must not be moved.
        monitor->onChange = [this](const Devices& devices) { calls << devices; };
    }
};

} // namespace

class USBDeviceMonitorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void devicesAttachedAtStartGiveOneCall();
    void startTwiceStartsOnce();
    void failedStartIsRetried();
    void filter_data();
    void filter();
    void fieldFallbacks_data();
    void fieldFallbacks();
    void arrivalsAndRemovals();
    void arrivalReplacesTheSameRegistryID();
    void batchWithoutAppleDevicesGivesNoCall();
};

void USBDeviceMonitorTest::devicesAttachedAtStartGiveOneCall()
{
    Harness harness({apple(1, 0x12A8), apple(2, 0x1281)});
    QVERIFY(harness.calls.isEmpty());
    harness.monitor->start();
    QVERIFY(harness.monitor->isStarted());
    // Two devices, but one call that lists both: the attached devices are handled as one batch.
    QCOMPARE(harness.calls.size(), 1);
    QCOMPARE(idsOf(harness.calls[0]), (RegistryIDs{1, 2}));
    QCOMPARE(harness.monitor->devices().size(), 2);
}

void USBDeviceMonitorTest::startTwiceStartsOnce()
{
    Harness harness({apple(1, 0x12A8)});
    harness.monitor->start();
    harness.monitor->start();
    // The second start neither asks the source again nor reports the same devices a second time.
    QCOMPARE(harness.source->startCalls, 1);
    QCOMPARE(harness.calls.size(), 1);
}

void USBDeviceMonitorTest::failedStartIsRetried()
{
    Harness harness({apple(1, 0x12A8)});
    harness.source->failuresLeft = 1;
    harness.monitor->start();
    // A failure must leave the monitor as not started; otherwise the next start() would do
    // nothing, as in startTwiceStartsOnce().
    QVERIFY(!harness.monitor->isStarted());
    QVERIFY(harness.calls.isEmpty());
    harness.monitor->start();
    QVERIFY(harness.monitor->isStarted());
    QCOMPARE(harness.source->startCalls, 2);
    QCOMPARE(harness.calls.size(), 1);
}

void USBDeviceMonitorTest::filter_data()
{
    QTest::addColumn<RawUsbDevice>("raw");
    QTest::addColumn<bool>("kept");

    QTest::newRow("recovery 0x1281") << apple(1, 0x1281) << true;
    QTest::newRow("dfu 0x1227") << apple(1, 0x1227) << true;
    // The accepted product IDs run from 0x1200 to 0x12FF with both ends included; the rows for
    // 0x11FF and 0x1300 sit just outside.
    QTest::newRow("lowest 0x1200") << apple(1, 0x1200) << true;
    QTest::newRow("highest 0x12FF") << apple(1, 0x12FF) << true;
    QTest::newRow("above 0x1300") << apple(1, 0x1300) << false;
    QTest::newRow("below 0x11FF") << apple(1, 0x11FF) << false;
    // The vendor is right and the name says Apple, but the product ID alone decides.
    QTest::newRow("apple keyboard 0x024F") << apple(1, 0x024F, QStringLiteral("Apple Keyboard")) << false;
    RawUsbDevice noProduct = apple(1, 0x1227);
    // A missing ID is refused, not treated as a match. The same goes for the vendor further down.
    noProduct.productID.reset();
    QTest::newRow("no product id") << noProduct << false;
    RawUsbDevice logitech = apple(1, 0x1227);
    logitech.vendorID = 0x046D;
    QTest::newRow("other vendor") << logitech << false;
    RawUsbDevice noVendor = apple(1, 0x1227);
    noVendor.vendorID.reset();
    QTest::newRow("no vendor id") << noVendor << false;
}

void USBDeviceMonitorTest::filter()
{
    QFETCH(RawUsbDevice, raw);
    QFETCH(bool, kept);
    Harness harness;
    harness.monitor->start();
    // Started with nothing attached, the monitor has made no call yet, so a kept device gives
    // exactly the first one.
    harness.source->handlers.arrived({raw});
    QCOMPARE(harness.calls.size(), kept ? 1 : 0);
    QCOMPARE(harness.monitor->devices().contains(raw.registryID), kept);
}

void USBDeviceMonitorTest::fieldFallbacks_data()
{
    QTest::addColumn<RawUsbDevice>("raw");
    QTest::addColumn<USBAppleDevice>("device");

    // Both spellings of name and serial are filled, so the result shows which is preferred:
    // productName and serialNumber.
    RawUsbDevice both = apple(5, 0x1227, QStringLiteral("Apple Mobile Device (DFU Mode)"));
    both.productString = QStringLiteral("older name");
    both.serialNumberString = QStringLiteral("older serial");
    QTest::newRow("current spellings win")
        << both << USBAppleDevice{5, 0x1227, "Apple Mobile Device (DFU Mode)", "serial-5", 0x01100000};

    RawUsbDevice older = apple(5, 0x1227);
    older.productName.reset();
    older.productString = QStringLiteral("Apple Mobile Device (Recovery Mode)");
    older.serialNumber.reset();
    older.serialNumberString = QStringLiteral("CPID:8020");
    QTest::newRow("older spellings") << older
                                     << USBAppleDevice{5, 0x1227, "Apple Mobile Device (Recovery Mode)", "CPID:8020",
                                                       0x01100000};

    // Missing texts become empty strings, while a missing location stays without a value, so it
    // cannot be mistaken for location 0.
    RawUsbDevice bare = apple(5, 0x1227);
    bare.productName.reset();
    bare.serialNumber.reset();
    bare.locationID.reset();
    QTest::newRow("neither") << bare << USBAppleDevice{5, 0x1227, "", "", std::nullopt};

    RawUsbDevice wide = apple(5, 0x1227);
    // The raw field is wider than the device's. Of 0x1234567890 the top byte 0x12 is cut off and
    // 0x34567890 is left.
    wide.locationID = 0x1234567890ull;
    QTest::newRow("location keeps low 32 bits") << wide << USBAppleDevice{5, 0x1227, "iPhone", "serial-5", 0x34567890};
}

void USBDeviceMonitorTest::fieldFallbacks()
{
    QFETCH(RawUsbDevice, raw);
    QFETCH(USBAppleDevice, device);
    const std::optional<USBAppleDevice> found = USBDeviceMonitor::device(raw);
    // Must come before the comparison, which reads the value inside the optional.
    QVERIFY(found);
    QCOMPARE(*found, device);
}

void USBDeviceMonitorTest::arrivalsAndRemovals()
{
    Harness harness({apple(1, 0x12A8)});
    harness.monitor->start();
    harness.source->handlers.arrived({apple(2, 0x1227)});
    // The first call came from start(), so this is the second, and it lists both devices, not just
    // the new one.
    QCOMPARE(harness.calls.size(), 2);
    QCOMPARE(idsOf(harness.calls.last()), (RegistryIDs{1, 2}));

    // Never reported (another vendor's device, or an unknown ID): no call.
    harness.source->handlers.left({99});
    QCOMPARE(harness.calls.size(), 2);

    harness.source->handlers.left({1});
    QCOMPARE(harness.calls.size(), 3);
    QCOMPARE(idsOf(harness.calls.last()), (RegistryIDs{2}));

    // The same removal again removes nothing.
    harness.source->handlers.left({1});
    QCOMPARE(harness.calls.size(), 3);

    // One known and one unknown ID in a batch: the known one is enough for a call, and the unknown
    // one is ignored.
    harness.source->handlers.left({2, 77});
    QCOMPARE(harness.calls.size(), 4);
    // Losing the last device is still reported, with an empty list, so a listener learns that
    // nothing is connected.
    QVERIFY(harness.calls.last().isEmpty());
}

void USBDeviceMonitorTest::arrivalReplacesTheSameRegistryID()
{
    Harness harness({apple(1, 0x1281, QStringLiteral("old"))});
    harness.monitor->start();
    harness.source->handlers.arrived({apple(1, 0x1281, QStringLiteral("new"))});
    // The number of devices does not change, but a replaced entry counts as a change and is
    // reported.
    QCOMPARE(harness.calls.size(), 2);
    QCOMPARE(harness.calls.last().size(), 1);
    QCOMPARE(harness.calls.last().first().productName, QStringLiteral("new"));
}

void USBDeviceMonitorTest::batchWithoutAppleDevicesGivesNoCall()
{
    RawUsbDevice mouse = apple(3, 0xC52B);
    mouse.vendorID = 0x046D;
    Harness harness({mouse});
    harness.monitor->start();
    // Having nothing to report is not a failure: the source answered with a list, so the monitor
    // is started.
    QVERIFY(harness.monitor->isStarted());
    QVERIFY(harness.calls.isEmpty());
    // The two are dropped for different reasons: the mouse by its vendor, the other by a product
    // ID one above the range.
    harness.source->handlers.arrived({mouse, apple(4, 0x1300)});
    QVERIFY(harness.calls.isEmpty());
    QVERIFY(harness.monitor->devices().isEmpty());
}

VELTRANE_GUILESS_TEST_MAIN(USBDeviceMonitorTest)
#include "tst_usbdevicemonitor.moc"
