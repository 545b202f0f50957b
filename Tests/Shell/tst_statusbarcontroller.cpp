/*
 * Checks how StatusBarController turns downloads, settings and the loading gate into a tray item,
 * its menu and calls on the application. The tray is replaced by a host that records what it is
 * told, and the application hooks write into one list, so that the order between them can be
 * compared as well. A test attaches the window's model, feeds it download tasks or changes a
 * setting, and then calls the controller's update itself or reads its state. Titles and icons are
 * recorded by call, because much of what is checked is that nothing is sent twice.
 */
#include "MainWindowFixture.h"

#include "Settings/AppTheme.h"
#include "Shell/StatusBarController.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace {

// Records what the controller asks of the tray.
class RecordingStatusItemHost final : public StatusItemHost
{
public:
    bool isAvailable() const override { return available; }
    bool isInstalled() const override { return installed; }
    void install(StatusMenuSource&) override
    {
        installed = true;
        ++installs;
    }
    void remove() override { installed = false; }
    void setToolTip(const QString& text) override { toolTip = text; }
    // Keeps the whole sequence and not just the last text, so that a needless second call becomes
    // visible.
    void setTitle(const QString& text) override { titles << text; }
    void setIcon(const QIcon&) override { ++icons; }
    void closeMenu() override { ++menuCloses; }

    // Can be switched off in the middle of a test to act as a desktop without a tray.
    bool available = true;
    bool installed = false;
    int installs = 0;
    QString toolTip;
    QStringList titles;
    int icons = 0;
    int menuCloses = 0;
};

struct StatusFixture
{
    explicit StatusFixture(const QVariantMap& defaults = {}) : window(defaults)
    {
        StatusBarController::Inputs inputs{host, window.settings(), window.gate};
        inputs.notifications = &window.notifications;
        inputs.setActivationPolicy = [this](bool regular) { calls << (regular ? "regular" : "accessory"); };
        inputs.activate = [this](bool force) { calls << (force ? "activate forced" : "activate"); };
        // The answer tells the controller whether there was a window to raise; on false it goes on
        // to openMainWindow.
        inputs.raiseMainWindow = [this] {
            calls << "raise";
            return hasWindow;
        };
        inputs.openSettings = [this] { calls << "settings"; };
        inputs.quit = [this] { calls << "quit"; };
        controller = std::make_unique<StatusBarController>(std::move(inputs));
        controller->openMainWindow = [this] { calls << "open main"; };
        // Notifications go into the same list as the hooks, by name only; the object they carry is
        // left out.
        QObject::connect(&window.notifications, &AppNotificationCenter::posted, &window.notifications,
                         [this](const QString& name) { calls << name; });
    }

    // `count` downloading tasks at `fraction`, with a byte total when `bytes`.
    void downloading(int count, double fraction, bool bytes = true)
    {
        DownloadTaskMap tasks;
        for (int i = 0; i < count; ++i) {
            DeviceDownloadTask task;
            // The index makes the ids differ, iPhone10,1 then iPhone11,1 and so on. The map is
            // keyed by them, so equal ids would fold several tasks into one.
            task.id = QStringLiteral("iPhone%1,1").arg(10 + i);
            task.device.identifier = task.id;
            task.device.name = QStringLiteral("iPhone %1").arg(10 + i);
            task.state = DownloadState::downloading(fraction);
            // Without these details the task is downloading but has no known size, the case in
            // which no fraction can be shown.
            if (bytes) {
                DownloadProgressDetails details;
                details.fractionCompleted = fraction;
                details.totalBytesExpected = 1000;
                // The byte count follows the fraction out of 1000, so 0.5 gives 500 and the two
                // ways to read the progress agree.
                details.bytesWritten = qint64(fraction * 1000);
                task.progressDetails = details;
            }
            tasks.insert(task.id, task);
        }
        window.model().setDownloadTasks(tasks);
    }

    // The selectors that a user could trigger now, in menu order. Separators, plain lines and
    // disabled actions are left out, so comparisons check order as well as content.
    QStringList enabledSelectors() const
    {
        QStringList selectors;
        for (const StatusMenuEntry& entry : controller->menuEntries())
            if (entry.kind == StatusMenuEntry::Kind::action && entry.enabled)
                selectors << entry.selector;
        return selectors;
    }

    // The controller is declared after the window and host it works on, and is therefore destroyed
    // before them.
    MainWindowFixture window;
    RecordingStatusItemHost host;
    std::unique_ptr<StatusBarController> controller;
    QStringList calls;
    bool hasWindow = true;
};

} // namespace

class StatusBarControllerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        L10n::setKeyEchoMode(true);
        QApplication::setStyle(QStringLiteral("Fusion"));
    }

    void theTitleShowsACountFromTwo()
    {
        StatusFixture fixture;
        fixture.controller->attach(&fixture.window.model());
        QCOMPARE(fixture.host.toolTip, QStringLiteral("Veltrane"));
        QCOMPARE(fixture.host.titles, QStringList{""});
        fixture.downloading(1, 0.5);
        fixture.controller->updateCountTitle();
        fixture.downloading(2, 0.5);
        fixture.controller->updateCountTitle();
        // The entries come from attaching, from one download and from two. Going from zero to one
        // sets the empty title again because the count differs though the text does not; this
        // repeated call with two adds nothing.
        fixture.controller->updateCountTitle();
        // Zero and one show nothing; an unchanged count is not set again.
        QCOMPARE(fixture.host.titles, (QStringList{"", "", " 2"}));
    }

    void aWholeDownloadDrawsAtMost51Icons()
    {
        StatusFixture fixture;
        fixture.downloading(1, 0.0);
        fixture.controller->attach(&fixture.window.model());
        const int before = fixture.host.icons;
        // Feeds 1001 fractions from 0.000 to 1.000. Shown in steps of 0.02 they fall on the levels
        // 0 to 50, which is 51 pictures; a redraw at each fraction would far exceed that.
        for (int step = 0; step <= 1000; ++step) {
            fixture.downloading(1, step / 1000.0);
            fixture.controller->updateCountTitle();
        }
        QVERIFY2(fixture.host.icons - before <= 51, qPrintable(QString::number(fixture.host.icons - before)));
    }

    void theActivityIsQuantised_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<bool>("bytes");
        QTest::addColumn<std::optional<double>>("shown");
        // No total is not the same as zero: this row expects an activity without a fraction, while
        // "nothing yet" has a total and expects 0.0.
        QTest::newRow("no total yet") << 0.5 << false << std::optional<double>();
        // Rounded to the nearest 0.02: 0.013 is 0.65 of a step and goes up to one, and 0.999 is
        // 49.95 steps and becomes 50, which is 1.0.
        QTest::newRow("0.013") << 0.013 << true << std::optional<double>(0.02);
        QTest::newRow("0.999") << 0.999 << true << std::optional<double>(1.0);
        QTest::newRow("nothing yet") << 0.0 << true << std::optional<double>(0.0);
    }

    void theActivityIsQuantised()
    {
        QFETCH(double, fraction);
        QFETCH(bool, bytes);
        QFETCH(std::optional<double>, shown);
        StatusFixture fixture;
        fixture.controller->attach(&fixture.window.model());
        fixture.downloading(1, fraction, bytes);
        QCOMPARE(fixture.controller->currentActivity(), MenuBarActivity::transferringWith(shown));
    }

    void theMenuListsFiveTransfersAtMost()
    {
        StatusFixture fixture;
        fixture.controller->attach(&fixture.window.model());
        // Six transfers, one more than the menu may list.
        fixture.downloading(6, 0.4);
        QStringList lines;
        for (const StatusMenuEntry& entry : fixture.controller->menuEntries())
            lines << (entry.kind == StatusMenuEntry::Kind::separator ? QStringLiteral("-") : entry.title);
        QCOMPARE(lines.first(), QStringLiteral("premium.sidebar.online"));
        const qsizetype heading = lines.indexOf("workspace.transfers");
        // Rules out a missing heading, which would be -1, as well as one in the place of the
        // status line.
        QVERIFY(heading > 0);
        // Looks at six lines below the heading, so a sixth transfer would be counted if it were
        // there. Transfer lines are told from others by their indent of three spaces.
        QCOMPARE(lines.mid(heading + 1, 6).filter(QRegularExpression("^   ")).size(), 5);
        QCOMPARE(fixture.enabledSelectors(),
                 (QStringList{"checkUpdates", "pauseAll", "openFolder", "showWindow", "openSettings", "quit"}));
    }

    void whileLoadingOnlyShowWindowAndQuitWork()
    {
        StatusFixture fixture;
        fixture.controller->attach(&fixture.window.model());
        fixture.window.gate.setLoading(true);
        // A menu that is open when loading begins would still offer the old actions, so the host
        // is told to close it.
        QCOMPARE(fixture.host.menuCloses, 1);
        QCOMPARE(fixture.controller->menuEntries().first().title, QStringLiteral("catalog.loading.title"));
        QCOMPARE(fixture.enabledSelectors(), (QStringList{"showWindow", "quit"}));
        // Attaching has already made calls of its own, which would hide whether the refused
        // actions made any.
        fixture.calls.clear();
        // Calls perform directly, past the disabled entries: the controller has to refuse by
        // itself and not rely on the menu being greyed out.
        for (const char* selector : {"checkUpdates", "openSettings", "openDevice:", "pauseAll", "openFolder"})
            fixture.controller->perform(QString::fromLatin1(selector), QStringLiteral("device"));
        QVERIFY(fixture.calls.isEmpty());
        // With no window to raise, showing it takes three steps: forced activation, the failed
        // raise, then opening a new one. Quit is accepted during the load too.
        fixture.hasWindow = false;
        fixture.controller->perform("showWindow", std::nullopt);
        fixture.controller->perform("quit", std::nullopt);
        QCOMPARE(fixture.calls, (QStringList{"activate forced", "raise", "open main", "quit"}));
    }

    void thePresenceModeDecidesItemAndWindow()
    {
        StatusFixture fixture({{QStringLiteral("presentationMode"), QStringLiteral("dockOnly")}});
        fixture.controller->attach(&fixture.window.model());
        QVERIFY(!fixture.host.installed);
        // With the Dock alone the application becomes a regular one and is brought forward; the
        // order of the two calls is part of the check.
        QCOMPARE(fixture.calls, (QStringList{"regular", "activate"}));

        // A fresh item is titled and drawn at once, though the count did not change.
        fixture.calls.clear();
        const int icons = fixture.host.icons;
        fixture.controller->applyPresentationMode(AppPresentationMode::menuBarOnly, StatusBarIconStyle::colored);
        QVERIFY(fixture.host.installed);
        QCOMPARE(fixture.host.icons, icons + 1);
        // A single title in the whole record means that attaching without an item sent none, and
        // that installing the item made up for it.
        QCOMPARE(fixture.host.titles, QStringList{""});
        QCOMPARE(fixture.calls, QStringList{"accessory"});

        // Without a tray the window stays: there would be no way back in.
        fixture.calls.clear();
        // The same mode is asked for again, but now the host reports no tray, so the controller
        // acts as it does for the Dock alone.
        fixture.host.available = false;
        fixture.controller->applyPresentationMode(AppPresentationMode::menuBarOnly, StatusBarIconStyle::colored);
        QCOMPARE(fixture.calls, (QStringList{"regular", "activate"}));
    }

    void aThemeChangeRedrawsOnlyWhenItChangesTheKey()
    {
        StatusFixture fixture;
        fixture.controller->attach(&fixture.window.model());
        const int icons = fixture.host.icons;
        // Nothing has changed since attaching, so asking for a drawing must not reach the host.
        fixture.controller->renderIcon();
        QCOMPARE(fixture.host.icons, icons);
        fixture.window.settings().setSelectedTheme(AppTheme::ruby);
        // No root view watches the settings here, so the test asks for the redraw itself; the new
        // theme then gives exactly one icon.
        fixture.controller->renderIcon();
        QCOMPARE(fixture.host.icons, icons + 1);
    }
};

VELTRANE_TEST_MAIN(StatusBarControllerTest)
#include "tst_statusbarcontroller.moc"
