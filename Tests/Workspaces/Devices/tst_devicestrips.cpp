/*
 * Checks the install strip and the arrival banner as single widgets, by reading back their texts,
 * visibility, colours and geometry. The strip tests put an InstallProgress into the view model and
 * then build the strip, which takes its first state from there. When the progress changes later,
 * the test calls refresh() before it looks at the strip again. The banner tests need only the
 * settings, a session and two texts. Translation keys are echoed in place of translated text, so
 * the expected strings do not depend on a language.
 */
#include "../../ViewModel/ViewModelHarness.h"

#include "Platform/ReduceMotion.h"
#include "Settings/ThemePalette.h"
#include "Shell/Kit/BusySpinner.h"
#include "Shell/Kit/KitStyle.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/Devices/DeviceArrivalBanner.h"
#include "Workspaces/Devices/DeviceTones.h"
#include "Workspaces/Devices/InstallProgressStrip.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <limits>


namespace {

// A name that matches no branch yields noDeviceFound, and the row with the phase "none" relies on
// that. A new phase therefore needs a branch of its own.
InstallProgress stripPhase(const QString& name)
{
    if (name == u"detecting")
        return InstallProgress::detectingDevices();
    if (name == u"found")
        return InstallProgress::deviceFound(QStringLiteral("iPhone"), QStringLiteral("iPhone15,2"));
    if (name == u"preparing")
        return InstallProgress::preparing();
    if (name == u"erasing")
        return InstallProgress::erasing();
    if (name == u"restoring")
        return InstallProgress::restoring(0.3);
    if (name == u"verifying")
        return InstallProgress::verifying();
    if (name == u"completed")
        return InstallProgress::completed(95);
    if (name == u"failed")
        return InstallProgress::failed(QStringLiteral("boom"));
    return InstallProgress::noDeviceFound();
}

// Gives a test its own model and settings over a new state store. The constructor runs make(), so
// both accessors have something to dereference from the start.
struct StripsHarness
{
    StripsHarness() { harness.make(std::make_shared<ScriptedStateStore>()); }
    IPSWViewModel& model() { return *harness.model; }
    AppSettings& settings() { return *harness.settings; }

    ViewModelHarness harness;
};

} // namespace

// The install progress strip for each phase of a restore, and the device arrival banner.
class tst_DeviceStrips : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. With echo on, a text reads as its key, followed by a space
    // and the argument if it has one, as in "devices.connected_count 2".
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Each phase gets its one trailing control, its leading mark and the warning only
    // while the device must not be interrupted.
    void controlsFollowThePhase_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("control");
        // Holds "spinner", "ring", or a symbol name and its tone separated by a space.
        QTest::addColumn<QString>("leading");
        QTest::newRow("detecting") << "detecting" << "cancel" << "spinner";
        QTest::newRow("found") << "found" << "cancel" << "spinner";
        QTest::newRow("preparing") << "preparing" << "cancel" << "spinner";
        QTest::newRow("erasing") << "erasing" << "note" << "spinner";
        QTest::newRow("restoring") << "restoring" << "note" << "ring";
        QTest::newRow("verifying") << "verifying" << "note" << "spinner";
        QTest::newRow("completed") << "completed" << "dismiss" << "checkmark.circle.fill green";
        QTest::newRow("failed") << "failed" << "dismiss" << "exclamationmark.circle.fill orange";
        QTest::newRow("no device") << "none" << "dismiss" << "iphone.slash orange";
    }
    void controlsFollowThePhase()
    {
        QFETCH(QString, phase);
        const InstallProgress progress = stripPhase(phase);
        QFETCH(QString, control);
        QFETCH(QString, leading);
        StripsHarness h;
        h.model().setInstallingDeviceName(QStringLiteral("Anna's iPhone"));
        h.model().setInstallProgress(progress);
        InstallProgressStrip strip(h.model(), h.settings());
        // The test never calls show(), and a widget without a parent starts hidden, so the strip
        // must have shown itself on finding progress in the model.
        QVERIFY(!strip.isHidden());
        // Each comparison works in both directions: for "cancel", the note and the dismiss button
        // must be hidden as well. That is how the three lines prove that a phase has exactly one
        // control.
        QCOMPARE(!strip.cancelButton()->isHidden(), control == u"cancel");
        QCOMPARE(!strip.cannotCancelNote()->isHidden(), control == u"note");
        QCOMPARE(!strip.dismissButton()->isHidden(), control == u"dismiss");
        QCOMPARE(!strip.warning()->isHidden(), control == u"note");
        QCOMPARE(!strip.ring()->isHidden(), leading == u"ring");
        QCOMPARE(!strip.spinner()->isHidden(), leading == u"spinner");
        // A visible symbol is compared as one string, such as "checkmark.circle.fill green". If it
        // is hidden, the row must expect the ring or the spinner, so no phase can pass without a
        // leading mark.
        if (!strip.phaseSymbol()->isHidden()) {
            const QString tone = strip.phaseSymbol()->tone() == DeviceDetailModel::Tone::green
                ? QStringLiteral("green")
                : QStringLiteral("orange");
            QCOMPARE(strip.phaseSymbol()->symbolName() + u' ' + tone, leading);
        } else {
            QVERIFY(leading == u"ring" || leading == u"spinner");
        }
        // The spoken summary is the device name, a full stop and the status text. While the
        // restore cannot be cancelled, the request not to disconnect is added, so the warning is
        // not only visual.
        const QString summary = QStringLiteral("Anna's iPhone. ") + progress.statusText();
        QCOMPARE(strip.accessibleSummary(),
                 control == u"note" ? summary + QStringLiteral(". installer.strip.do_not_disconnect") : summary);
    }

    void ringShowsTheWholePercentage_data()
    {
        // The text truncates while the arc does not: 0.456 reads "45" but is drawn at 0.456.
        // Values outside 0 to 1 are clamped first, so 1.7 gives "100" and a full ring, and -0.2
        // gives "0".
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("centre");
        QTest::addColumn<double>("drawn");
        QTest::newRow("zero: short arc") << 0.0 << "0" << 0.0;
        QTest::newRow("0.456 truncates") << 0.456 << "45" << 0.456;
        QTest::newRow("over one") << 1.7 << "100" << 1.0;
        QTest::newRow("negative") << -0.2 << "0" << 0.0;
        // NaN compares false with both bounds, so a clamp built from comparisons alone may let it
        // through. It has to end up as zero.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "0" << 0.0;
    }
    void ringShowsTheWholePercentage()
    {
        QFETCH(double, fraction);
        QFETCH(QString, centre);
        QFETCH(double, drawn);
        StripsHarness h;
        h.model().setInstallProgress(InstallProgress::restoring(fraction));
        InstallProgressStrip strip(h.model(), h.settings());
        QCOMPARE(strip.ring()->centreText(), centre);
        QCOMPARE(strip.ring()->accessibleValue(), centre + u'%');
        // The first value is drawn at once.
        QCOMPARE(strip.ring()->drawnFraction(), drawn);
        // The ring takes the status text as its accessible name, so the percentage is announced
        // together with what it measures.
        QCOMPARE(strip.ring()->accessibleName(), strip.statusLabel()->text());
    }

    // A later value eases; under reduced motion it jumps.
    void ringEasesUnlessMotionIsReduced()
    {
        for (const bool reduce : {false, true}) {
            StripsHarness h;
            // Declared before the strip, which is given its address. Locals are destroyed in
            // reverse order, so it outlives the strip.
            FixedReduceMotion motion(reduce);
            h.model().setInstallProgress(InstallProgress::restoring(0.1));
            InstallProgressStrip strip(h.model(), h.settings(), &motion);
            // 0.1 was the strip's first value and needed no easing, so 0.6 is the one that shows
            // the difference.
            h.model().setInstallProgress(InstallProgress::restoring(0.6));
            strip.refresh();
            // fraction() is the target and is correct at once in both passes, while
            // drawnFraction() is what the ring paints on the way there.
            QCOMPARE(strip.ring()->fraction(), 0.6);
            if (reduce) {
                QCOMPARE(strip.ring()->drawnFraction(), 0.6);
            } else {
                // This must be read before the event loop runs again, while the animation has had
                // no time to finish. QTRY_COMPARE then turns the loop until the arc arrives.
                QVERIFY(strip.ring()->drawnFraction() < 0.6);
                QTRY_COMPARE(strip.ring()->drawnFraction(), 0.6);
            }
        }
    }

    void titleFallsBackWithoutAName_data()
    {
        QTest::addColumn<bool>("absent");
        QTest::newRow("absent") << true;
        QTest::newRow("empty") << false;
    }
    void titleFallsBackWithoutAName()
    {
        QFETCH(bool, absent);
        StripsHarness h;
        // One row passes no name at all and the other an optional that holds an empty string. Both
        // must lead to the plain title.
        h.model().setInstallingDeviceName(absent ? std::nullopt : std::optional<QString>(QString()));
        h.model().setInstallProgress(InstallProgress::preparing());
        InstallProgressStrip strip(h.model(), h.settings());
        QCOMPARE(strip.titleLabel()->text(), QStringLiteral("installer.strip.title"));
    }

    // Cancel and dismiss go to the model, whose cleared progress hides the strip.
    void buttonsActOnTheModel()
    {
        StripsHarness h;
        h.model().setInstallProgress(InstallProgress::preparing());
        InstallProgressStrip strip(h.model(), h.settings());
        QCOMPARE(strip.cancelButton()->toolTip(), QStringLiteral("installer.strip.cancel_help"));
        // click() calls its slots before it returns, so the model can be checked on the next line.
        // The strip is checked only after refresh() has made it read the model again.
        strip.cancelButton()->click();
        QVERIFY(!h.model().installProgress());
        strip.refresh();
        QVERIFY(strip.isHidden());

        // The same strip must come back for new progress, so hiding it must not be final.
        h.model().setInstallProgress(InstallProgress::failed("boom"));
        strip.refresh();
        QVERIFY(!strip.isHidden());
        strip.dismissButton()->click();
        QVERIFY(!h.model().installProgress());
        strip.refresh();
        QVERIFY(strip.isHidden());
    }

    void bannerLooksByMode_data()
    {
        // Only recovery and DFU count as recovering. A device that is restoring, or whose mode is
        // unknown, gets the ordinary look.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("recovery");
        QTest::newRow("normal") << "normal" << false;
        QTest::newRow("restoring") << "restoring" << false;
        QTest::newRow("unknown") << "unknown" << false;
        QTest::newRow("recovery") << "recovery" << true;
        QTest::newRow("dfu") << "dfu" << true;
    }
    void bannerLooksByMode()
    {
        QFETCH(QString, mode);
        QFETCH(bool, recovery);
        StripsHarness h;
        int opened = 0;
        int dismissed = 0;
        // The callbacks hold references to the two counters, which are declared first and so
        // outlive the banner.
        DeviceArrivalBanner banner(h.settings(), [&] { ++opened; }, [&] { ++dismissed; });
        ConnectedDeviceSession session;
        session.id = QStringLiteral("0x1");
        session.mode = RawValues::parse<ConnectedDeviceMode>(mode).value();
        session.deviceClass = QStringLiteral("iPad");
        banner.setArrival(session, QStringLiteral("Anna's iPad"), QStringLiteral("detail"));
        QCOMPARE(banner.isRecoveryTint(), recovery);
        QCOMPARE(banner.titleText(), QStringLiteral("devices.arrival.title Anna's iPad"));
        QCOMPARE(banner.symbolName(), QStringLiteral("ipad"));
        QCOMPARE(banner.openButton()->text(),
                 recovery ? QStringLiteral("devices.arrival.open.recover") : QStringLiteral("devices.arrival.open"));
        // Kept from before the theme changes, to be compared with the new accent further down.
        const QColor accent = ThemePalette::accentRGB(h.settings().selectedTheme()).toColor();
        QCOMPARE(banner.tint(), recovery ? KitStyle::orange() : accent);
        // Only a recovering device tints the surface (its border takes the orange).
        QColor orangeBorder = KitStyle::orange();
        orangeBorder.setAlphaF(KitStyle::chromeTintBorderOpacity);
        // rgb() leaves the opacity out, so only red, green and blue are compared. The result must
        // equal the flag, which also means that an ordinary banner must not have the orange
        // border.
        QCOMPARE(banner.currentStyle().border.rgb() == orangeBorder.rgb(), recovery);
        QCOMPARE(banner.dismissButton()->accessibleName(), QStringLiteral("update.action.close"));

        // Separate counters show that one button does not also trigger the other's callback.
        banner.openButton()->click();
        banner.dismissButton()->click();
        QCOMPARE(opened, 1);
        QCOMPARE(dismissed, 1);

        // Another theme recolours an accent banner at once; an orange one stays orange.
        h.settings().setSelectedTheme(h.settings().selectedTheme() == AppTheme::cobalt ? AppTheme::ruby
                                                                                       : AppTheme::cobalt);
        const QColor newAccent = ThemePalette::accentRGB(h.settings().selectedTheme()).toColor();
        // The switch goes to ruby if cobalt is set and to cobalt otherwise, so the theme changes
        // whatever it was before. If both themes had the same accent, the tint check below would
        // prove nothing.
        QVERIFY(newAccent != accent);
        QCOMPARE(banner.tint(), recovery ? KitStyle::orange() : newAccent);
        // The button's colour is written into its style sheet as text in the form #rrggbb, so a
        // theme change has to write the sheet again.
        QVERIFY(banner.openButton()->styleSheet().contains(banner.tint().name()));
    }

    // The banner grows and fades in, or appears at once under reduced motion.
    void bannerEntrance()
    {
        StripsHarness h;
        DeviceArrivalBanner banner(h.settings(), nullptr, nullptr);
        ConnectedDeviceSession session;
        session.id = QStringLiteral("0x1");
        banner.setArrival(session, QStringLiteral("iPhone"), QStringLiteral("Ready"));
        banner.appear(false);
        QVERIFY(!banner.isAnimating());
        QVERIFY(!banner.graphicsEffect());
        QVERIFY(!banner.isHidden());
        // The banner is already in place here, so this also shows that an entrance can be played
        // again on the same widget.
        banner.appear(true);
        QVERIFY(banner.isAnimating());
        QVERIFY(banner.graphicsEffect());
        QTRY_VERIFY(!banner.isAnimating());
        // The effect is needed only during the fade. QWIDGETSIZE_MAX is Qt's value for no maximum,
        // so a height limit left over from the growth would keep the banner from fitting a longer
        // text later.
        QVERIFY(!banner.graphicsEffect());
        QCOMPARE(banner.maximumHeight(), QWIDGETSIZE_MAX);
    }

    // A long name stays on one line and a long detail on two; the buttons keep their room.
    void bannerElidesLongTexts()
    {
        StripsHarness h;
        DeviceArrivalBanner banner(h.settings(), nullptr, nullptr);
        ConnectedDeviceSession session;
        session.id = QStringLiteral("0x1");
        // 22 characters repeated 12 times make 264, and the 31 of the detail repeated 20 times
        // make 620, far more than 640 pixels can hold.
        const QString longName = QString(QStringLiteral("Very long device name ")).repeated(12);
        const QString longDetail = QString(QStringLiteral("iPhone 14 Pro · 17.4.1 · Ready ")).repeated(20);
        banner.setArrival(session, longName, longDetail);
        // Elision depends on the width the labels really get, so the banner is given a size and
        // shown before its texts are read.
        banner.resize(640, banner.sizeHint().height());
        banner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&banner));
        QVERIFY(!banner.titleLabel()->text().contains(u'\n'));
        // U+2026 is the ellipsis. The label's own text is the shortened string, so the cut can be
        // seen without looking at pixels.
        QVERIFY(banner.titleLabel()->text().endsWith(QChar(0x2026)));
        // The line break is part of the label's text, so one newline at most means two lines at
        // most.
        QVERIFY(banner.detailLabel()->text().count(u'\n') <= 1);
        QVERIFY(banner.detailLabel()->text().endsWith(QChar(0x2026)));
        QVERIFY(banner.openButton()->geometry().right() < banner.dismissButton()->geometry().left());
        QVERIFY(banner.dismissButton()->geometry().right() <= banner.width());
        // The accessible name is compared with titleText(), not with the shortened text of the
        // label.
        QCOMPARE(banner.accessibleName(), banner.titleText());
    }
};

VELTRANE_TEST_MAIN(tst_DeviceStrips)
#include "tst_devicestrips.moc"
