/*
 * Drives the application's menus on a plain window over the main window fixture and checks item
 * order, shortcuts, enabled state and effects. Effects are read from the posted notification
 * names, the callbacks' calls, the model's selection, the harness's records or the main window
 * itself. Switching the fixture's load gate during a test blocks and frees the items. Tests that
 * send keys call show() first, since shortcuts need an active window.
 */
#include "MainWindowFixture.h"

#include "Shell/AppMenus.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <memory>

namespace {

// The menus on a plain window over the main window fixture; what they ask for is counted.
struct MenuFixture
{
    // The callbacks capture this, so the fixture has to stay where it was built: a move would
    // leave them writing to the old object.
    MenuFixture()
    {
        QObject::connect(&fixture.notifications, &AppNotificationCenter::posted, &fixture.notifications,
                         [this](const QString& name) { posted << name; });
        AppMenus::Inputs inputs{fixture.model(), fixture.gate};
        inputs.notifications = &fixture.notifications;
        inputs.checkForUpdates = [this] { calls << "check"; };
        inputs.openSettings = [this] { calls << "settings"; };
        inputs.closeSettings = [this] { calls << "close settings"; };
        inputs.openURL = [this](const QUrl& url) { calls << url.toString(); };
        inputs.supportProfile = QUrl("https://example.org/maker");
        inputs.configuratorStore = QUrl("https://apps.example/configurator");
        inputs.quit = [this] { calls << "quit"; };
        // setCentralWidget() gives the field to the window, which deletes it.
        window.setCentralWidget(field = new QLineEdit);
        menus = std::make_unique<AppMenus>(window.menuBar(), std::move(inputs));
        // The four ids are iPhone10,1, iPad10,2, Mac10,3 and iPhone10,4, their names numbered 10
        // to 13; the selection and download tests rely on them.
        fixture.seedDevices(4);
    }

    void show()
    {
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        // QVERIFY in a helper leaves just the helper; after a failure here the test goes on,
        // though the failure is recorded.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    static QStringList keys(QMenu* menu)
    {
        QStringList keys;
        // A separator becomes "-", and an item with a submenu is named by that menu.
        for (QAction* action : menu->actions())
            keys << (action->isSeparator() ? QStringLiteral("-")
                         : action->menu()  ? action->menu()->objectName()
                                           : action->objectName());
        return keys;
    }

    // Members are destroyed in reverse order, so the menus go before the window that holds their
    // bar, and both before the model and gate they were given.
    MainWindowFixture fixture;
    QMainWindow window;
    QLineEdit* field = nullptr;
    std::unique_ptr<AppMenus> menus;
    QStringList posted;
    QStringList calls;
};

} // namespace

class AppMenusTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        L10n::setKeyEchoMode(true);
        // One fixed style keeps the platform's own style out of the results.
        QApplication::setStyle(QStringLiteral("Fusion"));
    }

    void theMenusHoldTheirItemsInOrder()
    {
        MenuFixture menus;
        QMenuBar* bar = menus.window.menuBar();
        QStringList titles;
        for (QAction* menu : bar->actions())
            titles << menu->text();
        QCOMPARE(titles, (QStringList{"Veltrane", "menu.edit", "menu.view", "menu.downloads", "menu.help"}));
        QCOMPARE(MenuFixture::keys(menus.menus->appMenu()),
                 (QStringList{"update.menu.check", "settings.menu.open", "-", "menu.quit"}));
        QCOMPARE(
            MenuFixture::keys(menus.menus->downloadsMenu()),
            (QStringList{"menu.download_selected", "menu.pause_all", "menu.resume_all", "menu.retry_failed",
                         "menu.open_folder", "-", "menu.select_all", "menu.deselect_all", "menu.invert_selection"}));
        // Links whose address is not configured are left out.
        QCOMPARE(MenuFixture::keys(menus.menus->helpMenu()),
                 (QStringList{"help.welcome", "help.setup", "help.open_settings", "-", "help.github",
                              "help.get_configurator", "-", "support.section.title"}));
    }

    void theShortcuts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("settings") << "settings.menu.open" << QKeySequence(Qt::CTRL | Qt::Key_Comma);
        QTest::newRow("find") << "menu.find" << QKeySequence(Qt::CTRL | Qt::Key_F);
        QTest::newRow("inspector") << "menu.inspector" << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I);
        QTest::newRow("download") << "menu.download_selected" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D);
        QTest::newRow("pause") << "menu.pause_all" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
        QTest::newRow("resume") << "menu.resume_all" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R);
        // An empty sequence states that the item has no shortcut.
        QTest::newRow("retry") << "menu.retry_failed" << QKeySequence();
        QTest::newRow("folder") << "menu.open_folder" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
        QTest::newRow("select all") << "menu.select_all" << QKeySequence(Qt::CTRL | Qt::Key_A);
        QTest::newRow("deselect") << "menu.deselect_all" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A);
        QTest::newRow("invert") << "menu.invert_selection" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I);
        QTest::newRow("update check") << "update.menu.check" << QKeySequence();
    }

    void theShortcuts()
    {
        QFETCH(QString, key);
        QFETCH(QKeySequence, shortcut);
        MenuFixture menus;
        // Stops here if the key is unknown, as the next line uses the pointer.
        QVERIFY(menus.menus->action(key));
        QCOMPARE(menus.menus->action(key)->shortcut(), shortcut);
    }

    void whileLoadingOnlyTheViewMenuWorks()
    {
        MenuFixture menus;
        menus.show();
        // With a device selected the download item would be enabled, so the gate alone accounts
        // for the silence below.
        menus.fixture.model().setSelectedDeviceIDs({"iPhone10,1"});
        menus.fixture.gate.setLoading(true);
        for (QMenu* menu : {menus.menus->editMenu(), menus.menus->downloadsMenu(), menus.menus->helpMenu()})
            QVERIFY2(!menu->isEnabled(), qPrintable(menu->objectName()));
        QVERIFY(menus.menus->viewMenu()->isEnabled());
        QVERIFY(!menus.menus->action("settings.menu.open")->isEnabled());
        QVERIFY(!menus.menus->action("update.menu.check")->isEnabled());

        // Takes the focus from the text field, which might handle keys itself.
        menus.window.setFocus();
        QTest::keyClick(&menus.window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(&menus.window, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(&menus.window, Qt::Key_Comma, Qt::ControlModifier);
        // An action that fires anyway reads the gate again.
        menus.menus->action("help.welcome")->trigger();
        QCOMPARE(menus.fixture.harness.families->countPrefix("enqueue"), 0);
        QVERIFY(menus.posted.isEmpty());
        QVERIFY(menus.calls.isEmpty());

        menus.fixture.gate.setLoading(false);
        // The same key that did nothing before now posts, which shows the shortcut was blocked and
        // not lost.
        QTest::keyClick(&menus.window, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(menus.posted, QStringList{"focusBrowserSearch"});
    }

    // The inspector item follows the main window; the load gate leaves it alone.
    void theInspectorItemFollowsTheWindow()
    {
        MenuFixture menus;
        QAction* inspector = menus.menus->action("menu.inspector");
        QCOMPARE(inspector->text(), QStringLiteral("menu.inspector.show"));
        // Without a main window there is nothing to toggle: the item is off and offers to show.
        QVERIFY(!inspector->isEnabled());

        std::unique_ptr<ContentView> chrome(menus.fixture.makeWindow(false));
        chrome->setSelectedWorkspace(WorkspaceSection::catalog);
        menus.menus->setChrome(chrome.get());
        menus.fixture.gate.setLoading(true);
        QVERIFY(inspector->isEnabled());
        // Read rather than assumed, so the test holds whether the inspector starts open or closed.
        const bool wasPresented = chrome->isInspectorPresented();
        inspector->trigger();
        QCOMPARE(chrome->isInspectorPresented(), !wasPresented);
        QCOMPARE(inspector->text(),
                 chrome->isInspectorPresented() ? QStringLiteral("menu.inspector.hide")
                                                : QStringLiteral("menu.inspector.show"));

        // Cuts the link before chrome is deleted: declared after the menus, it is destroyed first.
        menus.menus->setChrome(nullptr);
        QVERIFY(!inspector->isEnabled());
    }

    void ctrlASelectsTheFieldsTextInAField()
    {
        MenuFixture menus;
        menus.show();
        menus.field->setText(QStringLiteral("iPhone"));
        menus.field->deselect();
        menus.field->setFocus();
        // A focused line edit claims Ctrl+A before the menu's shortcut gets it, so the field's
        // text is selected and the model stays untouched.
        QTest::keyClick(menus.field, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(menus.field->selectedText(), QStringLiteral("iPhone"));
        QVERIFY(menus.fixture.model().selectedDeviceIDs().isEmpty());

        // Elsewhere it selects every device the catalogue shows.
        menus.window.setFocus();
        menus.field->clearFocus();
        QTest::keyClick(&menus.window, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(menus.fixture.model().selectedDeviceIDs(), menus.fixture.model().visibleDeviceIdentifiers());
        // Two empty selections would also be equal, so the comparison above needs this.
        QVERIFY(!menus.fixture.model().selectedDeviceIDs().isEmpty());
    }

    // In the model's order of the selection: plain text order of the names.
    void downloadSelectedQueuesEachDeviceByName()
    {
        MenuFixture menus;
        QAction* download = menus.menus->action("menu.download_selected");
        QVERIFY(!download->isEnabled());
        menus.fixture.model().setSelectedDeviceIDs({"Mac10,3", "iPhone10,1"});
        QVERIFY(download->isEnabled());
        download->trigger();
        // Capital M sorts before small i, so the Mac comes first; an order that ignores case would
        // put the iPhone first. The filter drops other recorded calls.
        QCOMPARE(menus.fixture.harness.families->calls.filter("enqueue"),
                 (QStringList{"enqueue Mac10,3 MacBook Pro (12)", "enqueue iPhone10,1 iPhone (10)"}));
    }

    void helpItemsCloseTheSettingsAndPost()
    {
        MenuFixture menus;
        menus.menus->action("help.setup")->trigger();
        menus.menus->action("help.github")->trigger();
        // The setup item closes the settings and posts; the link item just opens its address, so
        // one close and one post are recorded for the two.
        QCOMPARE(menus.calls, (QStringList{"close settings", "https://example.org/maker"}));
        QCOMPARE(menus.posted, QStringList{"showInitialSetupFlow"});
    }
};

VELTRANE_TEST_MAIN(AppMenusTest)
#include "tst_appmenus.moc"
