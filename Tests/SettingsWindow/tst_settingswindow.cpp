#include "Support/Window/SettingsFixture.h"

#include "Platform/ReduceMotion.h"
#include "SettingsWindow/SettingsNavigation.h"
#include "SettingsWindow/SettingsPage.h"
#include "SettingsWindow/SettingsView.h"
#include "SettingsWindow/SettingsWindowController.h"
#include "SettingsWindow/SettingsWindowFrame.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDialog>
#include <QMetaMethod>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace {

// A notification centre that says how many receivers listen to it.
class ListenedCenter : public AppNotificationCenter
{
public:
    int listeners() const
    {
        const QByteArray signal = "2" + QMetaMethod::fromSignal(&AppNotificationCenter::posted).methodSignature();
        return receivers(signal.constData());
    }
};

// A window's frame centred on `bounds` at `size`, as the rules place it.
QRect centred(const QRect& bounds, QSize size)
{
    return SettingsWindowFrame::fit(bounds, std::nullopt, QRect(QPoint(), size)).frame;
}

} // namespace

// The settings window over a stand-in main window, offscreen: where it opens, how it follows
// the main window, what it remembers and how it is opened.
class tst_SettingsWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<SettingsNavigation> m_navigation;
    FixedReduceMotion m_reduceMotion{true};
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<SettingsWindowController> m_controller;

    SettingsWindowController& controller()
    {
        if (!m_controller) {
            m_controller = std::make_unique<SettingsWindowController>(
                SettingsWindowController::Inputs{SettingsPageInputs{m_fixture->settings(), m_fixture->loadGate(),
                                                                    m_fixture->backgroundImages(), QStringLiteral("v")},
                                                 *m_navigation, m_fixture->defaults(), &m_reduceMotion});
        }
        return *m_controller;
    }

    // A plain window, shown and active.
    static std::unique_ptr<QWidget> showWindow(const QString& name, const QRect& geometry,
                                               Qt::WindowFlags flags = Qt::Window)
    {
        auto window = std::make_unique<QWidget>(nullptr, flags);
        window->setObjectName(name);
        window->setGeometry(geometry);
        window->show();
        window->activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(window.get())); }();
        return window;
    }

    QWidget& shownSettings()
    {
        controller().show();
        QWidget* window = controller().window();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(window)); }();
        return *window;
    }

private Q_SLOTS:
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void init()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        m_navigation = std::make_unique<SettingsNavigation>();
        m_reduceMotion.setReduceMotion(true);
        m_main = showWindow(QStringLiteral("mainWindow"), QRect(100, 80, 1280, 820));
    }
    void cleanup()
    {
        m_controller.reset();
        m_main.reset();
        m_navigation.reset();
        m_fixture.reset();
    }

    // The first window opens at the stored size (or 1000 by 700) centred on the main window,
    // as its transient child; closing writes its size.
    void opensAtTheStoredSize_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QSize>("size");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("none") << QVariant() << QSize(1000, 700);
        QTest::newRow("[500, 400]") << QVariant(QVariantList{500.0, 400.0}) << QSize(860, 600);
        QTest::newRow("three numbers") << QVariant(QVariantList{900.0, 650.0, 1.0}) << QSize(1000, 700);
        QTest::newRow("two strings") << QVariant(QVariantList{QStringLiteral("900"), QStringLiteral("650")})
                                     << QSize(1000, 700);
        QTest::newRow("[NaN, 700]") << QVariant(QVariantList{nan, 700.0}) << QSize(1000, 700);
        QTest::newRow("[1200, 800]") << QVariant(QVariantList{1200.0, 800.0}) << QSize(1200, 800);
    }
    void opensAtTheStoredSize()
    {
        QFETCH(QVariant, stored);
        QFETCH(QSize, size);
        if (stored.isValid())
            m_fixture->defaults().setValue(SettingsWindowFrame::storedSizeKey, stored);
        m_main->setGeometry(50, 50, 1400, 900);
        QWidget& window = shownSettings();
        QCOMPARE(window.geometry(), centred(m_main->geometry(), size));
        QCOMPARE(controller().anchor(), m_main.get());
        QCOMPARE(window.windowHandle()->transientParent(), m_main->windowHandle());
        QCOMPARE(window.windowTitle(), QStringLiteral("settings.window.title"));

        m_fixture->defaults().clearWrites();
        QTest::keySequence(&window, QKeySequence::Close);
        QVERIFY(!window.isVisible());
        QCOMPARE(m_fixture->defaults().writesOf(SettingsWindowFrame::storedSizeKey),
                 (QList<QVariant>{QVariantList{double(size.width()), double(size.height())}}));
    }

    // Resizing, moving or a new screen of the main window re-centres the settings window at
    // once; it never grows past the main window minus 24 a side, unless that is below its
    // minimum.
    void followsTheMainWindow()
    {
        QWidget& window = shownSettings();
        m_main->setGeometry(300, 200, 1000, 700);
        QCOMPARE(window.geometry(), QRect(324, 224, 952, 652));
        QCOMPARE(window.maximumSize(), QSize(952, 652));
        m_main->move(20, 30);
        QCOMPARE(window.geometry(), centred(m_main->geometry(), QSize(952, 652)));
        m_main->resize(880, 620);
        QCOMPARE(window.size(), QSize(860, 600));
        QCOMPARE(window.geometry(), centred(m_main->geometry(), QSize(860, 600)));
        m_main->setGeometry(100, 80, 1280, 820);
        QCOMPARE(window.geometry(), centred(m_main->geometry(), QSize(860, 600)));

        // A screen change re-centres too, without waiting for the user.
        window.setGeometry(0, 0, 900, 640);
        Q_EMIT m_main->windowHandle()->screenChanged(m_main->windowHandle()->screen());
        QCOMPARE(window.geometry(), centred(m_main->geometry(), QSize(900, 640)));
    }

    // Closing the main window closes the settings window; the next show() reuses it and
    // attaches it to the main window there is then.
    void closesWithTheMainWindow()
    {
        QWidget& window = shownSettings();
        m_main->close();
        QVERIFY(!window.isVisible());
        QCOMPARE(controller().anchor(), nullptr);

        std::unique_ptr<QWidget> next = showWindow(QStringLiteral("mainWindow"), QRect(40, 40, 1100, 760));
        QCOMPARE(&shownSettings(), &window);
        QCOMPARE(controller().anchor(), next.get());
        QCOMPARE(window.windowHandle()->transientParent(), next->windowHandle());
        QCOMPARE(window.geometry(), centred(next->geometry(), QSize(1000, 700)));
    }

    // The anchor is the frontmost plain window named "main…", else the frontmost plain
    // window; dialogs, tool windows and hidden windows never are.
    void picksTheMainWindowAsAnchor()
    {
        std::unique_ptr<QWidget> hidden = showWindow(QStringLiteral("mainHidden"), QRect(0, 0, 1200, 800));
        hidden->hide();
        std::unique_ptr<QWidget> other = showWindow(QStringLiteral("other"), QRect(10, 10, 1200, 800));
        std::unique_ptr<QWidget> tool = showWindow(QStringLiteral("mainTool"), QRect(0, 0, 1200, 800), Qt::Tool);
        std::unique_ptr<QWidget> dialog = showWindow(QStringLiteral("mainDialog"), QRect(0, 0, 1200, 800), Qt::Dialog);
        QCOMPARE(controller().findAnchor(), m_main.get());

        m_main->hide();
        QCOMPARE(controller().findAnchor(), other.get());
        std::unique_ptr<QWidget> later = showWindow(QStringLiteral("later"), QRect(20, 20, 1200, 800));
        QCOMPARE(controller().findAnchor(), later.get());

        later->hide();
        other->hide();
        QCOMPARE(controller().findAnchor(), nullptr);
        // Without an anchor it is centred on its screen and is nobody's child.
        QWidget& window = shownSettings();
        QCOMPARE(controller().anchor(), nullptr);
        QCOMPARE(window.windowHandle()->transientParent(), nullptr);
        const QRect screen = window.screen()->availableGeometry();
        QVERIFY((window.geometry().center() - centred(screen, window.size()).center()).manhattanLength() <= 4);
    }

    // Maximising is a zoom: the main window inset by 24, never a maximised window.
    void maximisingZooms()
    {
        QWidget& window = shownSettings();
        window.setWindowState(Qt::WindowMaximized);
        QTRY_COMPARE(window.geometry(), QRect(124, 104, 1232, 772));
        QVERIFY(!(window.windowState() & Qt::WindowMaximized));
    }

    // After the user moves or resizes it, the window goes back to the centre: in steps when
    // motion is allowed, at once when it is reduced. A resize is kept.
    void goesBackAfterTheUserMovesIt_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::newRow("glides") << false;
        QTest::newRow("jumps with reduce motion") << true;
    }
    void goesBackAfterTheUserMovesIt()
    {
        QFETCH(bool, reduce);
        m_reduceMotion.setReduceMotion(reduce);
        QWidget& window = shownSettings();
        const QRect home = window.geometry();
        QList<QPoint> seen;
        window.move(home.topLeft() + QPoint(300, 200));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (seen.isEmpty() || seen.last() != window.pos())
                    seen.append(window.pos());
                return window.geometry() == home;
            }(),
            5000);
        // Rounded steps can reach the centre before the glide's last one.
        QTest::qWait(SettingsWindowController::glideMilliseconds + 50);
        QCOMPARE(window.geometry(), home);
        // The moved position, then either the centre alone or the steps toward it.
        if (reduce)
            QCOMPARE(seen.size(), 2);
        else
            QVERIFY2(seen.size() > 2, qPrintable(QString::number(seen.size())));

        m_fixture->defaults().clearWrites();
        window.resize(1100, 760);
        QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), centred(m_main->geometry(), QSize(1100, 760)), 5000);
        QCOMPARE(m_fixture->defaults().writesOf(SettingsWindowFrame::storedSizeKey),
                 (QList<QVariant>{QVariantList{1100.0, 760.0}}));
    }

    // "openSettingsSection": a page's raw value opens that page with no card; any other text
    // the page shown last; nothing while loading. Registering twice listens once.
    void opensFromTheRoute()
    {
        ListenedCenter center;
        controller().startObservingRoutes(center);
        controller().startObservingRoutes(center);
        QCOMPARE(center.listeners(), 1);

        m_navigation->navigate(SettingsDestination::general, QStringLiteral("prefs.privacy.title"));
        center.post(AppNotifications::openSettingsSection, QStringLiteral("storage"));
        QWidget* window = controller().window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(m_navigation->selection(), SettingsDestination::storage);
        QCOMPARE(m_navigation->focusedSection(), std::nullopt);
        QCOMPARE(controller().view()->page()->destination(), SettingsDestination::storage);

        window->close();
        center.post(AppNotifications::openSettingsSection, QStringLiteral("Storage"));
        QVERIFY(window->isVisible());
        QCOMPARE(m_navigation->selection(), SettingsDestination::storage);
        window->close();
        center.post(AppNotifications::openSettingsSection);
        QVERIFY(window->isVisible());

        window->close();
        m_fixture->loadGate().setLoading(true);
        center.post(AppNotifications::openSettingsSection, QStringLiteral("about"));
        QVERIFY(!window->isVisible());
        QCOMPARE(m_navigation->selection(), SettingsDestination::storage);
        controller().open(SettingsDestination::about);
        QVERIFY(!window->isVisible());
        m_fixture->loadGate().setLoading(false);
        center.post(QStringLiteral("openWorkspaceSection"), QStringLiteral("about"));
        QVERIFY(!window->isVisible());
    }

    // A page with a card sets both; without a page the navigation is left alone.
    void opensAtAPageAndCard()
    {
        controller().open(SettingsDestination::notifications, QStringLiteral("prefs.notify.events.title"));
        QCOMPARE(m_navigation->selection(), SettingsDestination::notifications);
        QCOMPARE(m_navigation->focusedSection(), std::optional<QString>(QStringLiteral("prefs.notify.events.title")));
        controller().open(std::nullopt, QStringLiteral("prefs.storage.budget.title"));
        QCOMPARE(m_navigation->selection(), SettingsDestination::notifications);
        QCOMPARE(m_navigation->focusedSection(), std::optional<QString>(QStringLiteral("prefs.notify.events.title")));
        QVERIFY(controller().window()->isVisible());
    }
};

VELTRANE_TEST_MAIN(tst_SettingsWindow)
#include "tst_settingswindow.moc"
