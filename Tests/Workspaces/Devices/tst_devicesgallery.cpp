/*
 * Sets up devices in a fixture, renders the widgets that show them through WindowHarness, and
 * fails a row when the harness reports a problem. The harness gets a factory rather than a widget,
 * and the factory returns a new widget on each call. The fixture must be filled before rendering
 * starts, because the widgets take the hub, the view model and the settings from it. Every row
 * builds its own fixture, so nothing carries over from one row to the next. The name passed to the
 * harness contains the row's values, which keeps the rows apart.
 */
#include "../Catalog/CompanionViewsFixture.h"
#include "DeviceDetailFixture.h"

#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"
#include "Workspaces/Devices/DeviceArrivalBanner.h"
#include "Workspaces/Devices/DeviceModeGuideView.h"
#include "Workspaces/Devices/DevicesWorkspace.h"
#include "Workspaces/Devices/InstallProgressStrip.h"

#include <QTest>
#include <QVBoxLayout>

using namespace DetailFixture;
using namespace std::chrono_literals;

namespace {

// The same ECID goes into the device listing and the USB event, so both describe one Mac.
const QString galleryMacECID = QStringLiteral("0xC0FFEE");

} // namespace

// The devices page with no, one and three devices and the guide for a phone and a Mac, and
// the strips the main window shows along its bottom (the install strip in each phase group,
// the arrival banner in both tints), in every look, probed for cut, overlapping and
// untranslated text.
class tst_DevicesGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void devicesPage_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QSize>("size");
        // Two sizes by four states make eight rows, with names such as "phone 1040x680".
        for (const QSize& size : {QSize(1040, 680), QSize(1440, 900)}) {
            for (const char* state : {"none", "phone", "mac", "three"})
                QTest::addRow("%s %dx%d", state, size.width(), size.height()) << QString::fromLatin1(state) << size;
        }
    }
    void devicesPage()
    {
        QFETCH(QString, state);
        QFETCH(QSize, size);
        DeviceDetailFixture f;
        CompanionViewsFixture companion;
        QList<std::pair<QString, QString>> listed;
        QList<RawUsbDevice> usb;
        // The state "three" enters all three branches, which puts a normal phone, an iPad in
        // recovery and a Mac in DFU on one page. The USB numbers 1, 2 and 3 keep the devices
        // distinct.
        if (state == u"phone" || state == u"three") {
            listed.append({phoneECID, phoneModel});
            usb.append(usbDevice(1, phoneECID, normalProduct));
        }
        if (state == u"three") {
            listed.append({padECID, QStringLiteral("iPad8,1")});
            usb.append(usbDevice(2, padECID, recoveryProduct));
        }
        if (state == u"mac" || state == u"three") {
            listed.append({galleryMacECID, QStringLiteral("Mac14,2")});
            usb.append(usbDevice(3, galleryMacECID, dfuProduct, QStringLiteral("6000")));
        }
        // The listing, the detail answers and the firmware are in place before the devices attach,
        // so whatever the attach sets off can find them.
        f.list(listed);
        f.answerPhoneDetails();
        f.seedFirmware();
        f.attach(usb);
        if (state == u"phone" || state == u"three")
            f.readDetails();
        // The session exists only after the attach above, so the selection by its id has to come
        // last. With three devices the selection is left to the hub.
        if (state == u"mac")
            f.hub->setSelectedSessionID(f.session(galleryMacECID)->id);
        const QString name = QStringLiteral("devices-%1-%2x%3").arg(state).arg(size.width()).arg(size.height());
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(name, size, [&](const WindowHarness::Look&) {
            // The last two inputs are the application registry and the launcher. They can be null
            // because rendering presses no button.
            return new DevicesWorkspace(
                {*f.hub, f.viewModel(), *f.model.settings, f.files, f.browser, companion.access(), nullptr, nullptr});
        }));
    }

    // The guide card on its own (the page shows it below the detail): a phone on its
    // recovery steps, detected; a Mac on its DFU steps with the companion row.
    void guide_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("phone") << "iPhoneModern";
        QTest::newRow("mac") << "mac";
    }
    void guide()
    {
        QFETCH(QString, family);
        DeviceDetailFixture f;
        CompanionViewsFixture companion;
        // The row's text must be a raw value of the enum, because value() is taken without a
        // check.
        const DeviceGuideFamily picked = RawValues::parse<DeviceGuideFamily>(family).value();
        // A Mac has no detected mode here. The second arm is wrapped in an optional so that both
        // arms of the conditional share a type with nullopt.
        const std::optional<ConnectedDeviceMode> detected =
            picked == DeviceGuideFamily::mac ? std::nullopt : std::optional(ConnectedDeviceMode::recovery);
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(
            QStringLiteral("devices-guide-%1").arg(family), QSize(1040, 520), [&](const WindowHarness::Look&) {
                auto* column = new QWidget;
                auto* layout = new QVBoxLayout(column);
                layout->setContentsMargins(24, 24, 24, 24);
                auto* card = new PremiumSurface(20);
                auto* cardLayout = new QVBoxLayout(card);
                cardLayout->setContentsMargins(20, 20, 20, 20);
                // Adding a widget to a layout gives it to the layout's parent, so the column ends
                // up owning the card and the card owns the guide. Deleting the column frees them
                // all.
                cardLayout->addWidget(new DeviceModeGuideView(picked, detected, *f.model.settings, companion.access()));
                layout->addWidget(card);
                // The stretch takes the spare height, which leaves the card at its natural size.
                layout->addStretch(1);
                return column;
            }));
    }

    void strips_data()
    {
        QTest::addColumn<QString>("state");
        for (const char* state : {"cancellable", "critical", "ended", "failed"})
            QTest::newRow(state) << QString::fromLatin1(state);
    }
    void strips()
    {
        QFETCH(QString, state);
        DeviceDetailFixture f;
        // The last arm takes whatever the first three do not name, which among these rows is
        // "failed".
        const InstallProgress progress = state == u"cancellable" ? InstallProgress::preparing()
            : state == u"critical"                               ? InstallProgress::restoring(0.456)
            : state == u"ended"                                  ? InstallProgress::completed(312)
                                : InstallProgress::failed(QStringLiteral("cfgutil exited with status 1"));
        // The name and the progress are in the model before the factory runs, so a new strip
        // starts in the wanted phase.
        f.viewModel().setInstallingDeviceName(QStringLiteral("Anna\u2019s iPhone"));
        f.viewModel().setInstallProgress(progress);
        ConnectedDeviceSession normal;
        normal.id = phoneECID;
        normal.mode = ConnectedDeviceMode::normal;
        normal.deviceClass = QStringLiteral("iPhone");
        // The copy differs from the first session in its mode alone, and DFU is one of the modes
        // that give the banner its orange tint.
        ConnectedDeviceSession recovering = normal;
        recovering.mode = ConnectedDeviceMode::dfu;
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(
            QStringLiteral("device-strips-%1").arg(state), QSize(900, 420), [&](const WindowHarness::Look&) {
                auto* column = new QWidget;
                auto* layout = new QVBoxLayout(column);
                layout->setContentsMargins(16, 16, 16, 16);
                layout->setSpacing(8);
                auto* accent = new DeviceArrivalBanner(*f.model.settings, nullptr, nullptr);
                accent->setArrival(normal, QStringLiteral("Anna\u2019s iPhone"),
                                   QStringLiteral("iPhone 14 Pro \u00B7 17.4.1 \u00B7 Ready"));
                layout->addWidget(accent);
                auto* orange = new DeviceArrivalBanner(*f.model.settings, nullptr, nullptr);
                orange->setArrival(recovering, QStringLiteral("iPhone"), ConnectedDeviceModes::detail(recovering.mode));
                layout->addWidget(orange);
                layout->addWidget(new InstallProgressStrip(f.viewModel(), *f.model.settings));
                layout->addStretch(1);
                return column;
            }));
    }
};

VELTRANE_TEST_MAIN(tst_DevicesGallery)
#include "tst_devicesgallery.moc"
