/*
 * Renders the status menu, the four placeholder sheets and two of the menu bar's menus through
 * WindowHarness::renderEveryLook and checks the problems it reports. Every test wraps its view in
 * a factory that builds a new widget on each call, so text is made in the language in force at
 * that moment. For the menus the same factory runs twice over: first in menuSize() to find the
 * picture size, then in the harness for the pictures themselves. The state behind a view must
 * therefore be set before the factory is first called.
 */
#include "MainWindowFixture.h"

#include "Shell/AppMenus.h"
#include "Shell/RootSheetFactory.h"
#include "Shell/StatusBarController.h"
#include "Shell/TrayStatusItemHost.h"
#include "Support/TestProgram/TestMain.h"
#include "Support/Window/WindowHarness.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include <memory>

namespace {

// A tray that only lets the controller believe it is there.
class SilentStatusItemHost final : public StatusItemHost
{
public:
    // Both answers stay true whatever install() and remove() were asked, so the host keeps no
    // state.
    bool isAvailable() const override { return true; }
    bool isInstalled() const override { return true; }
    // The menu source is dropped here; statusMenu() reads the entries straight from the controller
    // instead.
    void install(StatusMenuSource&) override {}
    void remove() override {}
    void setToolTip(const QString&) override {}
    void setTitle(const QString&) override {}
    void setIcon(const QIcon&) override {}
    void closeMenu() override {}
};

// A menu with the actions of `source`, owned by the caller.
QMenu* copyOf(QMenu* source)
{
    // addAction() shares each QAction without taking ownership, so the source's actions must
    // outlive the copy for it to show anything. Separators come along too, being actions
    // themselves.
    auto* menu = new QMenu;
    for (QAction* action : source->actions())
        menu->addAction(action);
    return menu;
}

// The largest size the menu asks for in either language, so that no look is cut and the
// picture holds nothing but the menu.
QSize menuSize(const WindowHarness::ViewFactory& factory)
{
    // Starts as the invalid size -1x-1, so the first hint always wins. Width and height then grow
    // separately: hints of 200x300 and 240x290 would give 240x300.
    QSize size;
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("it")}) {
        // Set before the factory runs, so the menu is built in this language. The menu is declared
        // after it and so is destroyed first, while the language still holds.
        WindowHarness::ScopedLanguage scoped(language);
        std::unique_ptr<QWidget> menu(factory({ColorScheme::light, language}));
        size = size.expandedTo(menu->sizeHint());
    }
    return size;
}

} // namespace

// The status menu and the menu bar's menus as the user sees them.
class LaunchGalleryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

    void statusMenu_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::newRow("normal") << false;
        QTest::newRow("loading") << true;
    }

    void statusMenu()
    {
        QFETCH(bool, loading);
        MainWindowFixture fixture;
        fixture.seedDevices(8);
        fixture.seedTransfers(3);
        SilentStatusItemHost host;
        // Declared after the fixture and the host it is given, so it is destroyed before both.
        StatusBarController controller({host, fixture.settings(), fixture.gate});
        controller.attach(&fixture.model());
        fixture.gate.setLoading(loading);
        const QString name = loading ? QStringLiteral("status-menu-loading") : QStringLiteral("status-menu");
        const WindowHarness::ViewFactory factory = [&](const WindowHarness::Look&) {
            auto* menu = new QMenu;
            // The entries are asked for anew on each call, after the gate was set, so every look
            // gets its own language and the row's loading state.
            TrayStatusItemHost::fillMenu(menu, controller.menuEntries(), nullptr);
            return menu;
        };
        VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(name, menuSize(factory), factory));
    }

    // The sheets that stand in for the onboarding, what's-new and update views.
    void launchSheets()
    {
        PlaceholderRootSheets sheets;
        AppUpdateManifest manifest;
        manifest.version = QStringLiteral("2.4.1");
        const QList<std::pair<QString, WindowHarness::ViewFactory>> views{
            {QStringLiteral("sheet-welcome"), [&](const WindowHarness::Look&) { return sheets.makeWelcome({}); }},
            {QStringLiteral("sheet-setup"), [&](const WindowHarness::Look&) { return sheets.makeSetup({}); }},
            {QStringLiteral("sheet-whats-new"),
             [&](const WindowHarness::Look&) { return sheets.makeWhatsNew(QStringLiteral("2.4"), {}); }},
            {QStringLiteral("sheet-update"),
             [&](const WindowHarness::Look&) { return sheets.makeUpdate(manifest, {}); }},
        };
        // The sheets share one fixed size, unlike the menus, which are measured first.
        for (const auto& [name, factory] : views)
            VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(name, QSize(520, 200), factory));
    }

    void menuBarMenus()
    {
        for (const QString& which : {QStringLiteral("menu-downloads"), QStringLiteral("menu-help")}) {
            // Each call builds a whole fixture, window and set of menus of its own, because the
            // actions take their text when they are made.
            const WindowHarness::ViewFactory factory = [&](const WindowHarness::Look&) {
                // Made in the look's language; kept for as long as the menu shown.
                auto* fixture = new MainWindowFixture;
                fixture->seedDevices(4);
                fixture->model().setSelectedDeviceIDs({"iPhone10,1"});
                auto* window = new QMainWindow;
                AppMenus::Inputs inputs{fixture->model(), fixture->gate};
                inputs.supportProfile = QUrl("https://example.org/maker");
                inputs.paypalDonation = QUrl("https://example.org/paypal");
                inputs.coffeeDonation = QUrl("https://example.org/coffee");
                inputs.configuratorStore = QUrl("https://apps.example/configurator");
                inputs.composeFeedback = [] {};
                auto* menus = new AppMenus(window->menuBar(), std::move(inputs), window);
                QMenu* menu = copyOf(which.endsWith("downloads") ? menus->downloadsMenu() : menus->helpMenu());
                // The caller only knows about the menu, so its destruction also frees what stands
                // behind it. The window goes before the fixture because its menus were built on
                // the fixture's model and gate. The pointers are captured by value, as the
                // factory's locals are long gone by then.
                QObject::connect(menu, &QObject::destroyed, [fixture, window] {
                    delete window;
                    delete fixture;
                });
                return menu;
            };
            VERIFY_NO_PROBLEMS(WindowHarness::renderEveryLook(which, menuSize(factory), factory));
        }
    }
};

VELTRANE_TEST_MAIN(LaunchGalleryTest)
#include "tst_launchgallery.moc"
