/*
 * Checks the transfer strip, the empty-state panel and the window chrome helpers on small
 * in-memory fakes. One fake answers the strip's questions from plain fields and counts pause and
 * resume calls; the other counts the writes made to a window. A test sets fields first, then
 * builds the view or calls the helper, and compares the outcome with what was set. The fakes send
 * no change signals, so the strip test calls refresh() after changing a field. The button test
 * reads the computed state and the widgets separately, so a failure tells which of the two is off.
 */
#include "Settings/ThemePalette.h"
#include "Shell/Kit/PremiumEmptyState.h"
#include "Shell/Kit/TransferStatusStrip.h"
#include "Shell/Kit/TransferStripSource.h"
#include "Shell/Kit/WindowChrome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// States and cancellable ids are independent, so an id can be listed as cancellable while
// downloadState() has no answer for it.
class FakeTransfers : public TransferStripSource
{
public:
    QHash<QString, DownloadState> states;
    QStringList cancellable;
    double progress = 0;
    QString bytes;
    int pauses = 0;
    int resumes = 0;

    bool hasPausedTransfers() const override
    {
        return std::ranges::any_of(states, [](const DownloadState& s) { return s.is(DownloadState::Kind::paused); });
    }
    double overallTransferProgress() const override { return progress; }
    QString overallProgressSummary() const override { return QStringLiteral("2 downloads"); }
    QString transferByteSummary() const override { return bytes; }
    QStringList devicesWithCancellableTransfers() const override { return cancellable; }
    std::optional<DownloadState> downloadState(const QString& id) const override
    {
        // The lookup comes first because value() on a missing key returns a default-built state,
        // which would hide the difference between no task and a real state.
        if (!states.contains(id))
            return std::nullopt;
        return states.value(id);
    }
    void pauseAllTransfers() override { ++pauses; }
    void resumeAllTransfers() override { ++resumes; }
};

// Each setter counts a write even when the value stays the same, so writes tells how often the
// code wrote, not how much changed. Copies take the count along.
class CountingWindow : public WindowChromeTarget
{
public:
    bool titleHidden = false;
    bool movable = true;
    QString windowTitle = QStringLiteral("Untitled");
    QSize minimum;
    int writes = 0;

    bool isTitleHidden() const override { return titleHidden; }
    void setTitleHidden(bool hidden) override { titleHidden = hidden, ++writes; }
    bool isMovableByBackground() const override { return movable; }
    void setMovableByBackground(bool m) override { movable = m, ++writes; }
    QString title() const override { return windowTitle; }
    void setTitle(const QString& t) override { windowTitle = t, ++writes; }
    QSize contentMinimumSize() const override { return minimum; }
    void setContentMinimumSize(const QSize& s) override { minimum = s, ++writes; }
};

} // namespace

class tst_SmallViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void stripButtons_data()
    {
        QTest::addColumn<QStringList>("states"); // "device:kind"; kind "none" has no task
        QTest::addColumn<bool>("resumeVisible");
        QTest::addColumn<bool>("resumeProminent");
        QTest::addColumn<bool>("pauseEnabled");
        QTest::addColumn<bool>("cancelEnabled");
        // In each row resumeProminent is the opposite of pauseEnabled, and cancelEnabled just
        // tells whether a device is listed. With no devices Resume counts as prominent although it
        // is hidden.
        QTest::newRow("nothing") << QStringList{} << false << true << false << false;
        QTest::newRow("all paused") << QStringList{"a:paused", "b:paused"} << true << true << false << true;
        // One paused device is enough to show Resume, while the downloading one keeps Pause
        // enabled and takes the prominence away.
        QTest::newRow("mixed") << QStringList{"a:downloading", "b:paused"} << true << false << true << true;
        QTest::newRow("queued only") << QStringList{"a:queued"} << false << false << true << true;
        QTest::newRow("listed without a task counts as idle")
            << QStringList{"a:none"} << false << false << true << true;
    }

    void stripButtons()
    {
        QFETCH(QStringList, states);
        QFETCH(bool, resumeVisible);
        QFETCH(bool, resumeProminent);
        QFETCH(bool, pauseEnabled);
        QFETCH(bool, cancelEnabled);
        FakeTransfers model;
        for (const QString& entry : states) {
            const QString device = entry.section(QLatin1Char(':'), 0, 0);
            const QString kind = entry.section(QLatin1Char(':'), 1);
            // Listed before the kind is looked at, so "none" leaves the device cancellable without
            // a state.
            model.cancellable.append(device);
            if (kind == QStringLiteral("paused"))
                model.states.insert(device, DownloadState::paused());
            else if (kind == QStringLiteral("downloading"))
                model.states.insert(device, DownloadState::downloading(0.3));
            else if (kind == QStringLiteral("queued"))
                model.states.insert(device, DownloadState::queued());
        }
        TransferStatusStrip strip(model, nullptr, nullptr);
        // isVisible() is true just for widgets whose window is shown, so the strip has to be up
        // before the buttons are read.
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        const TransferStripState state = strip.state();
        QCOMPARE(state.resumeVisible, resumeVisible);
        QCOMPARE(state.resumeProminent, resumeProminent);
        QCOMPARE(state.pauseEnabled, pauseEnabled);
        QCOMPARE(state.cancelEnabled, cancelEnabled);
        QCOMPARE(strip.resumeButton()->isVisible(), resumeVisible);
        QCOMPARE(strip.pauseButton()->isEnabled(), pauseEnabled);
        QCOMPARE(strip.cancelButton()->isEnabled(), cancelEnabled);
        QCOMPARE(strip.resumeButton()->isDefault(), resumeProminent);
    }

    void theRingShowsAtLeastASliverAndClampsOutsideFractions()
    {
        FakeTransfers model;
        QCOMPARE(TransferStripState::of(model).ringFraction, 0.02);
        model.progress = 0.5;
        QCOMPARE(TransferStripState::of(model).ringFraction, 0.5);
        model.progress = 7;
        QCOMPARE(TransferStripState::of(model).ringFraction, 1.0);
        // Comparisons with NaN are false, so a plain clamp would let it through; it has to end at
        // the floor of 0.02, like progress 0.
        model.progress = std::numeric_limits<double>::quiet_NaN();
        QCOMPARE(TransferStripState::of(model).ringFraction, 0.02);
    }

    void stripActionsAndDetails()
    {
        FakeTransfers model;
        model.cancellable = {QStringLiteral("a")};
        model.states.insert(QStringLiteral("a"), DownloadState::paused());
        model.bytes = QStringLiteral("1.2 GB of 4 GB");
        int opened = 0;
        int cancelRequests = 0;
        TransferStatusStrip strip(model, [&] { ++opened; }, [&] { ++cancelRequests; });
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        QVERIFY(strip.bytesLabel()->isVisible());
        strip.setShowTransferDetails(false);
        QVERIFY(!strip.bytesLabel()->isVisible());
        // Details go back on before the bytes are emptied; otherwise the label would be hidden
        // already and the next check would prove nothing.
        strip.setShowTransferDetails(true);
        model.bytes.clear();
        strip.refresh();
        QVERIFY(!strip.bytesLabel()->isVisible());
        strip.summaryButton()->click();
        strip.resumeButton()->click();
        strip.cancelButton()->click();
        QCOMPARE(opened, 1);
        QCOMPARE(model.resumes, 1);
        QCOMPARE(cancelRequests, 1); // asked for, not done
        // No theme was given, so the ring starts with the cobalt accent; setTheme() changes it
        // without a refresh().
        QCOMPARE(strip.ringColor(), ThemePalette::accentRGB(AppTheme::cobalt).toColor());
        strip.setTheme(AppTheme::ruby);
        QCOMPARE(strip.ringColor(), ThemePalette::accentRGB(AppTheme::ruby).toColor());
    }

    void emptyStateShowsAButtonOnlyWithTitleAndAction()
    {
        int ran = 0;
        PremiumEmptyState both(QStringLiteral("No files"), QStringLiteral("Download one"), "tray"_sym,
                               QStringLiteral("Open Catalogue"), [&] { ++ran; });
        QVERIFY(both.actionButton());
        both.actionButton()->click();
        QCOMPARE(ran, 1);
        // Title without action, then action without title: either one missing leaves
        // actionButton() null.
        PremiumEmptyState titleOnly(QStringLiteral("No files"), QStringLiteral("m"), "tray"_sym,
                                    QStringLiteral("Open"));
        QVERIFY(!titleOnly.actionButton());
        PremiumEmptyState actionOnly(QStringLiteral("No files"), QStringLiteral("m"), "tray"_sym, std::nullopt, [] {});
        QVERIFY(!actionOnly.actionButton());
        // Plain text keeps markup in a title from being interpreted; a QLabel otherwise detects
        // rich text by itself.
        QCOMPARE(both.titleLabel()->textFormat(), Qt::PlainText);
    }

    void windowChromeWritesOnlyWhatDiffers()
    {
        CountingWindow settled;
        // These four values are what applyWindowChrome() wants, so it finds nothing to write.
        settled.titleHidden = true;
        settled.movable = false;
        settled.windowTitle = QStringLiteral("Veltrane");
        settled.minimum = QSize(1040, 680);
        applyWindowChrome(settled);
        QCOMPARE(settled.writes, 0);
        // The copy starts with a count of 0, so the 1 below is the title alone.
        CountingWindow other = settled;
        other.windowTitle = QStringLiteral("Something else");
        applyWindowChrome(other);
        QCOMPARE(other.writes, 1);
        QCOMPARE(other.windowTitle, QStringLiteral("Veltrane"));
        // The defaults differ in all four values: 4 writes the first time and none the second,
        // which keeps the total at 4.
        CountingWindow fresh;
        applyWindowChrome(fresh);
        QCOMPARE(fresh.writes, 4);
        applyWindowChrome(fresh);
        QCOMPARE(fresh.writes, 4);
    }

    void theConfiguratorAppliesItOnceItJoinsAWindow()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Other"));
        // Without a parent it has no window to act on; setParent() brings it in and hands its
        // ownership to the window.
        auto* configurator = new WindowChromeConfigurator();
        QCOMPARE(window.windowTitle(), QStringLiteral("Other"));
        configurator->setParent(&window);
        QCOMPARE(window.windowTitle(), QStringLiteral("Other")); // later, not at once
        QTRY_COMPARE(window.windowTitle(), QStringLiteral("Veltrane"));
        QCOMPARE(window.minimumSize(), QSize(1040, 680));
        // Released before its turn: skipped.
        QWidget second;
        second.setWindowTitle(QStringLiteral("Other"));
        // Deleted before control returns to the event loop; the 20 ms wait then runs the loop, so
        // work left pending would show in the title.
        delete new WindowChromeConfigurator(&second);
        QTest::qWait(20);
        QCOMPARE(second.windowTitle(), QStringLiteral("Other"));
    }
};

VELTRANE_TEST_MAIN(tst_SmallViews)
#include "tst_smallviews.moc"
