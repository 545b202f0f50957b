/*
 * Builds each small device widget with fixed inputs, without a real device, and checks it through
 * its accessors: the mode chip, the device row, the progress panel, the restore sheet and the
 * configurator callout. Two helpers supply a session and a restore request that agree on
 * iPhone15,2, so a test can vary one fact at a time. Localized texts come back as their keys
 * followed by their arguments, which is why the expected strings look like devices.reconnecting.
 * Callbacks are lambdas that raise local counters, so a click is checked by its count.
 */
#include "Settings/LinkConstants.h"
#include "Shell/Kit/BusySpinner.h"
#include "Support/Doubles/RecordingURLOpening.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/Devices/ConfiguratorCallout.h"
#include "Workspaces/Devices/ConnectedDeviceRow.h"
#include "Workspaces/Devices/DeviceModeChip.h"
#include "Workspaces/Devices/DeviceProgressPanel.h"
#include "Workspaces/Devices/DeviceRestoreSheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <limits>

// The data tables below store these types in test columns, which go through Qt's metatype system.
Q_DECLARE_METATYPE(ConfiguratorStatus)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Both variants describe the same device; the detachment time is the one difference, so a change
// in the row between them comes from attachment alone.
ConnectedDeviceSession phone(bool attached)
{
    ConnectedDeviceSession session;
    session.id = QStringLiteral("0x1");
    session.ecid = session.id;
    session.mode = ConnectedDeviceMode::recovery;
    session.identifier = QStringLiteral("iPhone15,2");
    if (!attached)
        session.detachedAt = Date{10};
    return session;
}

// The session is fixed to iPhone15,2, so the file name alone decides whether the sheet sees a
// mismatch.
DeviceRestoreRequest request(const QString& fileName)
{
    DeviceRestoreRequest made;
    made.id = QUuid::createUuid();
    made.session = phone(true);
    made.deviceName = QStringLiteral("Anna's iPhone");
    made.modelName = QStringLiteral("iPhone 14 Pro");
    made.option.version = QStringLiteral("17.5");
    made.option.build = QStringLiteral("21F79");
    made.option.source = DeviceFirmwareOption::Source::local(QUrl::fromLocalFile("/library/" + fileName));
    return made;
}

} // namespace

// The small device views: what each shows for its inputs, and how the restore sheet guards
// the erase.
class tst_DeviceViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void chipInsetsAndFonts()
    {
        DeviceModeChip compact(ConnectedDeviceMode::normal, true, true);
        DeviceModeChip full(ConnectedDeviceMode::normal, true, false);
        QCOMPARE(compact.insets(), QMargins(7, 3, 7, 3));
        QCOMPARE(full.insets(), QMargins(9, 5, 9, 5));
        // Compared with each other, not with fixed point sizes, because the base font differs
        // between systems.
        QVERIFY(compact.titleFont().pointSizeF() < full.titleFont().pointSizeF());
        QCOMPARE(compact.titleFont().weight(), QFont::DemiBold);
        // Never squeezed: its size policy keeps it at its natural size.
        QCOMPARE(full.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        // Detached wins over the mode: the chip shows the reconnecting title and symbol although
        // the mode given is DFU.
        full.setMode(ConnectedDeviceMode::dfu, false);
        QCOMPARE(full.title(), QStringLiteral("devices.reconnecting"));
        QCOMPARE(full.symbolName(), QStringLiteral("arrow.triangle.2.circlepath"));
    }

    void rowStates()
    {
        int selected = 0;
        ConnectedDeviceRow row(phone(true), QStringLiteral("Anna's iPhone"), QStringLiteral("iPhone15,2"), true, false,
                               QColor(Qt::red), [&] { ++selected; });
        row.resize(320, 60);
        row.show();
        // isVisibleTo asks about the child relative to the row, so the answer does not depend on
        // the window system having mapped the row yet.
        QVERIFY(row.chip()->isVisibleTo(&row));
        QVERIFY(!row.busyIndicator()->isVisibleTo(&row));
        QCOMPARE(row.opacity(), 1.0);
        QTest::keyClick(&row, Qt::Key_Space);
        QCOMPARE(selected, 1);

        // The last argument marks the row busy: the spinner then takes the chip's place, and it
        // has to be turning, not just present.
        row.update(phone(true), QStringLiteral("Anna's iPhone"), QString(), false, true);
        QVERIFY(!row.chip()->isVisibleTo(&row));
        QVERIFY(row.busyIndicator()->isVisibleTo(&row));
        QVERIFY(row.busyIndicator()->isTurning());

        // A departed device keeps its row, faded and with a reconnecting chip. The fade needs a
        // graphics effect, which must be gone again once the device is back.
        row.update(phone(false), QStringLiteral("Anna's iPhone"), QString(), false, false);
        QVERIFY(row.chip()->isVisibleTo(&row));
        QCOMPARE(row.chip()->title(), QStringLiteral("devices.reconnecting"));
        QCOMPARE(row.opacity(), ConnectedDeviceRow::departedOpacity);
        QVERIFY(row.graphicsEffect());
        row.update(phone(true), QStringLiteral("Anna's iPhone"), QString(), false, false);
        QVERIFY(!row.graphicsEffect());
    }

    // Where "bar" is false the last two columns are placeholders that the test does not read.
    void panel_data()
    {
        QTest::addColumn<std::optional<double>>("fraction");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("bar");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        // A QProgressBar with minimum and maximum both 0 shows a busy animation, so maximum 0
        // stands for "no known fraction".
        QTest::newRow("running, no fraction: indeterminate")
            << std::optional<double>() << false << false << "arrow.triangle.2.circlepath" << true << 0 << 0;
        // The bar counts in thousandths: 0.4 * 1000 = 400. The next rows pin the limits, so 7.5
        // becomes 1000 and -2 becomes 0.
        QTest::newRow("running at 40%") << std::optional<double>(0.4) << false << false << "arrow.triangle.2.circlepath"
                                        << true << 1000 << 400;
        QTest::newRow("fraction above 1 is shown full")
            << std::optional<double>(7.5) << false << false << "arrow.triangle.2.circlepath" << true << 1000 << 1000;
        QTest::newRow("negative fraction is shown empty")
            << std::optional<double>(-2) << false << false << "arrow.triangle.2.circlepath" << true << 1000 << 0;
        // NaN compares false with both limits, so an ordinary clamp would let it through to the
        // integer conversion; it has to be caught by itself.
        QTest::newRow("NaN is shown empty") << std::optional<double>(std::numeric_limits<double>::quiet_NaN()) << false
                                            << false << "arrow.triangle.2.circlepath" << true << 1000 << 0;
        QTest::newRow("done") << std::optional<double>() << false << true << "checkmark.circle.fill" << false << 0 << 0;
        QTest::newRow("failed beats done")
            << std::optional<double>(0.5) << true << true << "exclamationmark.octagon.fill" << false << 0 << 0;
    }
    void panel()
    {
        QFETCH(std::optional<double>, fraction);
        QFETCH(bool, failed);
        QFETCH(bool, done);
        QFETCH(QString, symbol);
        QFETCH(bool, bar);
        QFETCH(int, maximum);
        QFETCH(int, value);
        DeviceProgressPanel panel(QColor(Qt::blue));
        // No warning and no callbacks: the checks at the end rely on this, since a button without
        // an action stays hidden and no warning label is made.
        panel.setState({QStringLiteral("Title"), QStringLiteral("Stage"), fraction, failed, done, std::nullopt},
                       nullptr, nullptr);
        QCOMPARE(panel.stateSymbol(), symbol);
        // The panel itself is not shown, so isVisible would be false for every child; isHidden
        // tells whether the child was hidden explicitly.
        QCOMPARE(!panel.bar()->isHidden(), bar);
        if (bar) {
            QCOMPARE(panel.bar()->maximum(), maximum);
            if (maximum > 0)
                QCOMPARE(panel.bar()->value(), value);
        }
        QCOMPARE(panel.stageIsRed(), failed);
        QVERIFY(panel.stageLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(panel.cancelButton()->isHidden());
        QVERIFY(panel.dismissButton()->isHidden());
        QVERIFY(!panel.warningLabel());
    }

    void panelButtonsRunTheirActions()
    {
        DeviceProgressPanel panel(QColor(Qt::blue));
        int cancelled = 0;
        int dismissed = 0;
        // The counterpart of the table test: with both callbacks and a warning given, the buttons
        // and the label appear.
        panel.setState(
            {QStringLiteral("T"), QStringLiteral("S"), 0.2, false, false, QStringLiteral("Keep it")},
            [&] { ++cancelled; }, [&] { ++dismissed; });
        QVERIFY(!panel.cancelButton()->isHidden());
        QVERIFY(!panel.dismissButton()->isHidden());
        QCOMPARE(panel.warningLabel()->text(), QStringLiteral("Keep it"));
        panel.cancelButton()->click();
        panel.dismissButton()->click();
        QCOMPARE(cancelled, 1);
        QCOMPARE(dismissed, 1);
    }

    // The erase needs two deliberate steps, ticking the box and pressing the button. Neither a
    // fresh sheet nor the Return key may get past them.
    void sheetNeedsTheTick()
    {
        DeviceRestoreSheet sheet(request(QStringLiteral("iPhone15,2_17.5_21F79_Restore.ipsw")), QColor(Qt::blue));
        QCOMPARE(sheet.width(), DeviceRestoreSheet::sheetWidth);
        QCOMPARE(sheet.windowModality(), Qt::WindowModal);
        QVERIFY(!sheet.understoodBox()->isChecked());
        QVERIFY(!sheet.confirmButton()->isEnabled());
        // Push buttons in a QDialog have autoDefault on unless told otherwise, and Return would
        // then press one of them; both flags have to be off.
        QVERIFY(!sheet.confirmButton()->isDefault() && !sheet.confirmButton()->autoDefault());
        QVERIFY(!sheet.showsMismatch());
        sheet.show();
        QTest::keyClick(&sheet, Qt::Key_Return); // never a default action
        QVERIFY(sheet.isVisible());
        sheet.understoodBox()->setChecked(true);
        QVERIFY(sheet.confirmButton()->isEnabled());
        sheet.confirmButton()->click();
        QCOMPARE(sheet.result(), int(QDialog::Accepted));

        // The next request starts clear again.
        DeviceRestoreSheet next(request(QStringLiteral("iPhone15,2_17.5_21F79_Restore.ipsw")), QColor(Qt::blue));
        QVERIFY(!next.understoodBox()->isChecked());
        QVERIFY(!next.confirmButton()->isEnabled());
    }

    void escapeCancels()
    {
        // The file is named for iPhone15,3 while the session is iPhone15,2, which is what raises
        // the mismatch row. That row comes last and names the connected device.
        DeviceRestoreSheet sheet(request(QStringLiteral("iPhone15,3_17.5_21F79_Restore.ipsw")), QColor(Qt::blue));
        QVERIFY(sheet.showsMismatch());
        QCOMPARE(sheet.rowTexts().last(), QStringLiteral("devices.restore.confirm.mismatch iPhone15,2"));
        sheet.show();
        // Ticked first, so that Escape is shown to reject even when the confirm button is ready to
        // be pressed.
        sheet.understoodBox()->setChecked(true);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
    }

    // "storeLink" says whether the status calls for the link; the test then lowers it to false
    // where the platform has no store address.
    void callout_data()
    {
        QTest::addColumn<ConfiguratorStatus>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("storeLink");
        QTest::newRow("not installed") << ConfiguratorStatus::notInstalled() << "exclamationmark.triangle" << true;
        QTest::newRow("untrusted") << ConfiguratorStatus::untrusted("/opt/cfgutil") << "exclamationmark.shield" << true;
        QTest::newRow("system too old") << ConfiguratorStatus::systemTooOld("14.0") << "xmark.octagon" << false;
        QTest::newRow("ready") << ConfiguratorStatus::ready("2.17") << "iphone.and.arrow.forward" << false;
    }
    void callout()
    {
        QFETCH(ConfiguratorStatus, status);
        QFETCH(QString, symbol);
        QFETCH(bool, storeLink);
        RecordingURLOpening browser;
        int rechecks = 0;
        ConfiguratorCallout callout(status, browser, [&] { ++rechecks; });
        QCOMPARE(callout.statusSymbol(), symbol);
        // The store link only where the tool can be had (macOS).
        storeLink = storeLink && LinkConstants::configuratorStoreURL().has_value();
        QCOMPARE(!callout.storeButton()->isHidden(), storeLink);
        QVERIFY(!callout.detailText().isEmpty());
        // Checked for every status, "ready" included, so the recheck button works in each of them.
        callout.recheckButton()->click();
        QCOMPARE(rechecks, 1);
        if (storeLink) {
            callout.storeButton()->click();
            // The address may be dereferenced here because storeLink stayed true only if it has a
            // value. Comparing the whole list also proves that nothing else was opened.
            QCOMPARE(browser.opened, QList<QUrl>{*LinkConstants::configuratorStoreURL()});
        }
    }
};

// Q_OBJECT is used in this source file, so the moc output has to be included here, after the
// class.
VELTRANE_TEST_MAIN(tst_DeviceViews)
#include "tst_deviceviews.moc"
