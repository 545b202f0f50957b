/*
 * Checks the device mode guide at two levels: the functions that map a device identifier to an
 * instruction family and build its step keys, and the view that shows those steps and reacts to a
 * detected mode. Key echo mode is switched on once before the tests, so step and status texts can
 * be compared as localization keys instead of translated wording. One test turns echo off to look
 * at the real texts and must turn it on again for the view tests that follow. The view tests each
 * build their own harness and drive the guide through its buttons, its picker and its setters.
 */
#include "../../ViewModel/ViewModelHarness.h"

#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/Devices/DeviceGuideFamily.h"
#include "Workspaces/Devices/DeviceModeGuideView.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace {

// "-" stands for no text.
std::optional<QString> guideText(const QString& text)
{
    // The test table holds plain QString columns, so an absent optional needs a marker. An empty
    // string would stay a present value here.
    return text == u"-" ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// Which family a device's instructions come from, and how the guide moves between the
// recovery and the DFU steps and notices the device in the target mode.
class tst_DeviceModeGuide : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Qt Test pairs this table with familyOfADevice() through the _data suffix and runs that slot
    // once per row. The row order has no effect on the result.
    void familyOfADevice_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        QTest::newRow("iPhone10,3") << "iPhone10,3" << "-" << "iPhoneModern";
        QTest::newRow("iPhone9,1") << "iPhone9,1" << "-" << "iPhone7";
        QTest::newRow("iPhone8,1") << "iPhone8,1" << "-" << "iPhoneHome";
        // The iPad rows don't split at a single major number: 7, 11 and 12 expect the home button
        // steps, while 8 and 13 expect the modern ones. A plain "from 8 upwards" rule would fail
        // on iPad11,3 and iPad12,1.
        QTest::newRow("iPad7,5") << "iPad7,5" << "-" << "iPadHome";
        QTest::newRow("iPad8,1") << "iPad8,1" << "-" << "iPadModern";
        QTest::newRow("iPad11,3") << "iPad11,3" << "-" << "iPadHome";
        QTest::newRow("iPad12,1") << "iPad12,1" << "-" << "iPadHome";
        QTest::newRow("iPad13,1") << "iPad13,1" << "-" << "iPadModern";
        // An iPod shares the outcome of a phone with the same major number: 9 gives iPhone7, as
        // for iPhone9,1, and 7 gives iPhoneHome.
        QTest::newRow("iPod9,1") << "iPod9,1" << "-" << "iPhone7";
        QTest::newRow("iPod7,1") << "iPod7,1" << "-" << "iPhoneHome";
        QTest::newRow("Mac14,2") << "Mac14,2" << "-" << "mac";
        QTest::newRow("iMac21,1") << "iMac21,1" << "-" << "mac";
        // "virtualmac" is not "vmac": it falls through to the phone rule, by its major number.
        QTest::newRow("VirtualMac2,1 is no vmac") << "VirtualMac2,1" << "-" << "iPhoneHome";
        QTest::newRow("class iPad, no identifier") << "-" << "iPad" << "iPadModern";
        QTest::newRow("class iPod: no major number") << "-" << "iPod" << "iPhoneHome";
        // The major number comes from the identifier only, never from the fallback.
        QTest::newRow("class with digits") << "-" << "iPhone7" << "iPhoneModern";
        QTest::newRow("nothing") << "-" << "-" << "iPhoneModern";
        // 99999999999 doesn't fit in 32 bits. The row expects the same family as an iPad without
        // any number.
        QTest::newRow("major too large") << "iPad99999999999,1" << "-" << "iPadModern";
    }
    void familyOfADevice()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(RawValues::text(DeviceGuideFamilies::family(guideText(identifier), guideText(fallback))), expected);
    }

    void stepKeysAndCounts()
    {
        using DeviceGuideFamilies::Target;
        // The count comes from the caller and the numbering starts at 1, so a count of 2 gives
        // keys ending in .1 and .2.
        QCOMPARE(DeviceGuideFamilies::stepKeys(DeviceGuideFamily::iPadHome, QStringLiteral("recovery"), 2),
                 QStringList({QStringLiteral("devices.guide.iPadHome.recovery.1"),
                              QStringLiteral("devices.guide.iPadHome.recovery.2")}));
        QCOMPARE(DeviceGuideFamilies::stepCount(DeviceGuideFamily::mac, Target::recovery), 0);
        QCOMPARE(DeviceGuideFamilies::stepCount(DeviceGuideFamily::mac, Target::dfu), 4);
        QVERIFY(DeviceGuideFamilies::steps(DeviceGuideFamily::mac, QStringLiteral("recovery"), 0).isEmpty());
        QCOMPARE(RawValues::parse<DeviceGuideFamily>(u"iPhone7"), DeviceGuideFamily::iPhone7);
        // Parsing is case sensitive: the lower-case p is enough to get no family.
        QVERIFY(!RawValues::parse<DeviceGuideFamily>(u"iphone7"));
        // Every step of every family and mode has its text in both languages.
        L10n::setKeyEchoMode(false);
        // Real lookup is needed here, since in echo mode a text would equal its key. A text that
        // equals its key counts as untranslated. The Mac's recovery mode has zero steps, so its
        // inner loop checks nothing.
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("it")}) {
            L10n::setPreferredLanguages({language});
            for (DeviceGuideFamily family : RawValues::allCases<DeviceGuideFamily>()) {
                for (Target target : {Target::recovery, Target::dfu}) {
                    const QString mode = DeviceGuideFamilies::modeWord(target);
                    const qint64 count = DeviceGuideFamilies::stepCount(family, target);
                    const QStringList keys = DeviceGuideFamilies::stepKeys(family, mode, count);
                    const QStringList texts = DeviceGuideFamilies::steps(family, mode, count);
                    for (qsizetype i = 0; i < keys.size(); ++i)
                        QVERIFY2(texts[i] != keys[i], qPrintable(language + u' ' + keys[i]));
                }
            }
        }
        // Echo mode is global state, and the remaining tests compare keys.
        L10n::setPreferredLanguages({QStringLiteral("en")});
        L10n::setKeyEchoMode(true);
    }

    // Picking the Mac turns to its four DFU steps and locks the switch; picking a phone
    // afterwards keeps DFU until the user picks recovery.
    void macForcesDFUUntilTheUserChooses()
    {
        // Declared before the guide, so the settings it refers to are destroyed after it.
        ViewModelHarness harness;
        AppSettings& settings = *harness.settings;
        DeviceModeGuideView guide(DeviceGuideFamily::iPhoneModern, std::nullopt, settings, std::nullopt);
        QVERIFY(!guide.showsDFU());
        QCOMPARE(guide.stepTexts().size(), 4);
        QCOMPARE(guide.stepTexts().first(), QStringLiteral("devices.guide.iPhoneModern.recovery.1"));
        QVERIFY(!guide.macNote());

        guide.familyPicker()->setCurrentIndex(guide.familyPicker()->findData(QStringLiteral("mac")));
        // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the
        // signal is sent by hand to imitate a pick.
        Q_EMIT guide.familyPicker()->activated(guide.familyPicker()->currentIndex());
        QCOMPARE(guide.family(), DeviceGuideFamily::mac);
        QVERIFY(guide.showsDFU());
        QCOMPARE(guide.stepTexts().size(), 4);
        // Phone recovery and Mac DFU both have four steps, so the count alone couldn't show that
        // the list changed; the last key does.
        QCOMPARE(guide.stepTexts().last(), QStringLiteral("devices.guide.mac.dfu.4"));
        QVERIFY(!guide.recoveryButton()->isEnabled());
        QVERIFY(!guide.dfuButton()->isEnabled());
        QVERIFY(guide.macNote());

        guide.setFamily(DeviceGuideFamily::iPhoneModern);
        QVERIFY(guide.showsDFU());
        // Five steps prove that the phone's DFU list is shown, as its recovery list has four.
        QCOMPARE(guide.stepTexts().size(), 5);
        QVERIFY(guide.recoveryButton()->isEnabled());
        guide.recoveryButton()->click();
        QVERIFY(!guide.showsDFU());
        QCOMPARE(guide.stepTexts().size(), 4);

        // A guide that opens on the Mac starts in DFU without any pick or click.
        DeviceModeGuideView macGuide(DeviceGuideFamily::mac, std::nullopt, settings, std::nullopt);
        QVERIFY(macGuide.showsDFU());
        QCOMPARE(macGuide.stepTexts().first(), QStringLiteral("devices.guide.mac.dfu.1"));
    }

    // The status line turns green only for the mode the steps lead to.
    void detectedOnlyInTheTargetMode()
    {
        ViewModelHarness harness;
        AppSettings& settings = *harness.settings;
        // The device is already in DFU while the guide opens on recovery, so the status still
        // waits and names recovery as the mode it waits for.
        DeviceModeGuideView guide(DeviceGuideFamily::iPhoneModern, ConnectedDeviceMode::dfu, settings, std::nullopt);
        QVERIFY(!guide.isDetected());
        QCOMPARE(guide.statusText(), QStringLiteral("devices.guide.waiting devices.mode.recovery"));
        QCOMPARE(guide.statusSymbol(), QStringLiteral("dot.radiowaves.left.and.right"));
        // Only the target changes here, not the detected mode, so the status must be worked out
        // again on a switch as well as on a new detection.
        guide.dfuButton()->click();
        QVERIFY(guide.isDetected());
        QCOMPARE(guide.statusText(), QStringLiteral("devices.guide.detected devices.mode.dfu"));
        QCOMPARE(guide.statusSymbol(), QStringLiteral("checkmark.circle.fill"));
        guide.setDetectedMode(std::nullopt);
        QVERIFY(!guide.isDetected());
        // The guide still targets DFU from the click above, so a device in recovery is now the
        // mismatch, the reverse of the opening case.
        guide.setDetectedMode(ConnectedDeviceMode::recovery);
        QVERIFY(!guide.isDetected());
    }
};

VELTRANE_TEST_MAIN(tst_DeviceModeGuide)
#include "tst_devicemodeguide.moc"
