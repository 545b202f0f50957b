#include "Support/Window/SettingsFixture.h"

#include "Platform/ReduceMotion.h"
#include "SettingsWindow/SettingsNavigation.h"
#include "SettingsWindow/SettingsWindowController.h"
#include "SettingsWindow/SettingsWindowFrame.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The X server and window manager this test starts before the application connects. The
// server must outlive the application's connection, so both are stopped when the program
// exits, after the application is gone.
qint64 xServer = 0;
qint64 windowManager = 0;

void stopLiveDisplay()
{
    for (qint64* pid : {&windowManager, &xServer}) {
        if (*pid > 0)
            ::kill(pid_t(*pid), SIGTERM);
        *pid = 0;
    }
}

// Whether a started helper still runs: a child of ours that exited is a zombie until it
// is reaped, which kill() would still find.
bool isRunning(qint64 pid)
{
    const pid_t reaped = ::waitpid(pid_t(pid), nullptr, WNOHANG);
    if (reaped == 0)
        return true;
    return reaped < 0 && errno == ECHILD && ::kill(pid_t(pid), 0) == 0;
}

// Starts a helper that outlives this call, its output thrown away (it must not hold this
// program's output open after it ends).
bool startQuietly(const QString& program, const QStringList& arguments, qint64* pid)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached(pid);
}

QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

// The first window id xprop prints ("... window id # 0x1a00003").
std::optional<quint64> windowIdIn(const QByteArray& output)
{
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("#\\s*0x([0-9a-fA-F]+)")).match(QString::fromLatin1(output));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toULongLong(nullptr, 16);
}

} // namespace

// The settings window on a real X server with a window manager (Xvfb and openbox, which the
// test starts): the window manager sees it as the main window's transient, and it follows
// the main window when that moves.
class tst_SettingsWindowLive : public QObject
{
    Q_OBJECT

public:
    // Before the application exists: starts Xvfb on a free display and points the
    // application at it. Without the tools the test runs offscreen and skips.
    static void initMain()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
            return;
        std::atexit(stopLiveDisplay);
        // A display no other server holds. Two programs may pick the same free number at
        // once: the server that loses exits, and the next number is tried.
        int display = 200 + int(::getpid() % 600);
        QString name;
        for (int attempt = 0; attempt < 5 && name.isEmpty(); ++attempt, ++display) {
            while (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display))
                   || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
                ++display;
            const QString candidate = QStringLiteral(":%1").arg(display);
            if (!startQuietly(xvfb,
                              {candidate, QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")},
                              &xServer))
                break;
            for (int wait = 0; wait < 200 && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display));
                 ++wait)
                QThread::msleep(100);
            QThread::msleep(200);
            if (isRunning(xServer))
                name = candidate;
            else
                xServer = 0;
        }
        if (name.isEmpty()) {
            xServer = 0;
            return;
        }
        qputenv("DISPLAY", name.toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!xServer || QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Xvfb, openbox, xprop or xwininfo is missing (scripts/setup.sh installs them)");
        L10n::setKeyEchoMode(true);
        QVERIFY(startQuietly(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, &windowManager));
        QTRY_VERIFY_WITH_TIMEOUT(
            runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains("window id"),
            20'000);
        // The manager announces itself before it has taken over the screen; a window mapped
        // in between may never be shown.
        QTest::qWait(500);
    }

    void followsTheMainWindowUnderAWindowManager()
    {
        SettingsFixture fixture;
        SettingsNavigation navigation;
        FixedReduceMotion reduceMotion(true);
        QWidget main;
        main.setObjectName(QStringLiteral("mainWindow"));
        main.setWindowTitle(QStringLiteral("main"));
        main.setGeometry(100, 80, 1200, 800);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main, 20000));
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main, 20000));

        SettingsWindowController controller({SettingsPageInputs{fixture.settings(), fixture.loadGate(),
                                                                fixture.backgroundImages(), QStringLiteral("v")},
                                             navigation, fixture.defaults(), &reduceMotion});
        controller.show();
        QWidget* window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window, 20000));

        // The window manager reads the settings window as the main window's transient.
        const QString settingsId = QString::number(window->winId());
        QTRY_COMPARE_WITH_TIMEOUT(
            windowIdIn(runTool(QStringLiteral("xprop"),
                               {QStringLiteral("-id"), settingsId, QStringLiteral("WM_TRANSIENT_FOR")})),
            std::optional<quint64>(quint64(main.winId())), 10'000);

        const auto centredOnMain = [&] {
            return SettingsWindowFrame::fit(main.geometry(), std::nullopt, window->geometry()).frame;
        };
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), centredOnMain(), 10'000);

        // Moving the main window carries the settings window to its new centre, as the
        // server sees it too.
        main.move(400, 150);
        QTRY_VERIFY_WITH_TIMEOUT(main.geometry().topLeft() != QPoint(100, 80), 10'000);
        QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), centredOnMain(), 10'000);
        const QRect expected = centredOnMain();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QString info =
                    QString::fromLatin1(runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), settingsId}));
                const auto x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(info);
                const auto y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(info);
                return x.hasMatch() && y.hasMatch()
                    && QPoint(x.captured(1).toInt(), y.captured(1).toInt()) == expected.topLeft();
            }(),
            10'000);

        window->close();
        main.close();
    }
};

VELTRANE_TEST_MAIN(tst_SettingsWindowLive)
#include "tst_settingswindowlive.moc"
