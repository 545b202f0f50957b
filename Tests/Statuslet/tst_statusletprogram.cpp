/*
 * Starts the built program as a separate process and judges it from outside: by its exit code, its
 * two output streams, the files it leaves under a temporary home and, on X11, its window
 * properties. One-shot modes go through run(), which waits for the end; a widget that keeps
 * running is held in a Child, which stops it when the test leaves. A TemporaryHome has to stand
 * before a program is started, because the child takes its environment at that moment.
 */
#include "Model/AppGroupContainer.h"
#include "Model/WidgetSnapshot.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

namespace {

const QString statuslet = QStringLiteral(STATUSLET_PROGRAM);

// Runs the program to its end; its standard output, or a failure.
struct Run
{
    // Stays -1 when the program does not start, runs too long or crashes, so a comparison with 0
    // or 2 fails in each of these cases.
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// The default environment is evaluated anew at each call, so it carries what a TemporaryHome made
// earlier in the test has changed.
Run run(const QStringList& arguments, QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(statuslet, arguments);
    Run result;
    // Also false when the program could not be started. The second wait after kill() lets the
    // process end before its QProcess is destroyed; the caller then gets -1 and empty streams.
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() has no valid value, so the exit status is asked first.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

// A child process that is stopped and waited for when the test leaves.
struct Child
{
    QProcess process;
    // A failed QVERIFY returns from the test at once, so the cleanup sits in the destructor. The
    // process first gets a request to end and 5 s for it, then it is killed. Several of these in
    // one test stop in reverse order of declaration: in liveOnX11 the widget, then the window
    // manager, then the X server.
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
};

// Standard output of a helper program. A timeout or a failed start gives empty bytes and the exit
// code is not looked at: the callers poll for a text and take its absence as "not yet".
QByteArray tool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace

class StatusletProgramTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the application publishes under a home folder, the widget program started
    // there reads back member for member.
    void roundTripThroughTheContainer()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        WidgetSnapshot published;
        published.deviceCount = 214;
        published.libraryCount = 37;
        published.activeCount = 4;
        published.failedCount = 1;
        published.updatesAvailable = 6;
        // Characters outside ASCII, so that the titles also test the encoding on the way through
        // the file and standard output.
        published.activeTitles = {QStringLiteral("iPhone 15 Pro — 40% · 3,1 GB"), QStringLiteral("iPad — «queued»"),
                                  QStringLiteral("Mac — verifying")};
        // The fraction does not survive: 1714564800.75 comes back below as 12:00:00Z, whole
        // seconds.
        published.updatedAt = Date::fromUnixSeconds(1714564800.75);
        WidgetSnapshot::publish(published);
        // The reader is another process, so the file has to be on disk before it is started.
        WidgetSnapshot::waitForPendingWrites();
        QVERIFY(QFileInfo::exists(AppGroupContainer::widgetSnapshotPath()));

        const Run result = run({QStringLiteral("--print-timeline")});
        QCOMPARE(result.exitCode, 0);
        // One line break, and that at the end: the timeline is a single line that a reader can
        // take in one go.
        QVERIFY2(result.output.endsWith('\n') && result.output.count('\n') == 1, result.output.constData());
        const QJsonObject timeline = QJsonDocument::fromJson(result.output).object();
        // 60 because activeCount is 4; the test without a file gets 900.
        QCOMPARE(timeline.value("reloadAfterSeconds").toInteger(), 60);
        const QJsonObject read = timeline.value("entry").toObject().value("snapshot").toObject();
        // Compared as JSON objects, so key order and white space do not matter.
        QCOMPARE(read, QJsonDocument::fromJson(published.encode()).object());
        QCOMPARE(WidgetSnapshot::decode(QJsonDocument(read).toJson()).activeTitles, published.activeTitles);
        QCOMPARE(read.value("updatedAt").toString(), QStringLiteral("2024-05-01T12:00:00Z"));
    }

    void printsNoSnapshotWithoutAFile()
    {
        TemporaryHome home;
        const Run result = run({QStringLiteral("--print-timeline")});
        QCOMPARE(result.exitCode, 0);
        const QJsonObject timeline = QJsonDocument::fromJson(result.output).object();
        // isNull() is false for a missing key, so the program has to write "snapshot": null
        // explicitly.
        QVERIFY(timeline.value("entry").toObject().value("snapshot").isNull());
        QCOMPARE(timeline.value("reloadAfterSeconds").toInteger(), 900);
        // No window, no lock, no state.
        QVERIFY(!QFileInfo::exists(home.filePath(".config/veltrane")));
    }

    void rendersOneEntry_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QSize>("size");
        QTest::newRow("small") << "small" << QSize(170, 170);
        QTest::newRow("medium") << "medium" << QSize(364, 170);
    }

    void rendersOneEntry()
    {
        QFETCH(QString, family);
        QFETCH(QSize, size);
        TemporaryHome home;
        const QString picture = home.filePath("widget.png");
        // Copied after the TemporaryHome was made, so the child still gets the temporary home
        // although other variables are taken out.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // offscreen by itself, no display needed
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        const Run result = run({QStringLiteral("--render"), picture, QStringLiteral("--family"), family}, environment);
        QCOMPARE(result.exitCode, 0);
        // A missing or unreadable file loads as a null image of size 0 x 0, so this also proves
        // that the picture was written.
        QCOMPARE(QImage(picture).size(), size);
        QVERIFY(!QFileInfo::exists(home.filePath(".config/veltrane")));
    }

    // A refusal has its own exit code, 2, apart from the -1 run() gives for a crash. The message
    // has to name the rejected word, and no picture may be left behind.
    void refusesAnUnknownFamily()
    {
        TemporaryHome home;
        const Run result = run(
            {QStringLiteral("--render"), home.filePath("w.png"), QStringLiteral("--family"), QStringLiteral("large")});
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.errors.contains("large"));
        QVERIFY(!QFileInfo::exists(home.filePath("w.png")));
    }

    // scripts/run.sh puts the entry into the applications folder with this.
    void installsItsDesktopEntry()
    {
        TemporaryHome home;
        const Run result = run({QStringLiteral("--install-desktop-entry")});
        QCOMPARE(result.exitCode, 0);
        const QString entry =
            QString::fromUtf8(home.read(".local/share/applications/Brenhold.Veltrane.Statuslet.desktop"));
        // The line breaks in the pattern make it match a whole line: the quoted path and no
        // arguments after it. The path is canonical, so symbolic links on the way to the program
        // are resolved.
        QVERIFY(entry.contains(QStringLiteral("\nExec=\"%1\"\n").arg(QFileInfo(statuslet).canonicalFilePath())));
        QVERIFY(entry.contains(QLatin1String("\nName[it]=Veltrane\n")));
        // Installing the entry must not also make the widget start at login.
        QVERIFY(!QFileInfo::exists(home.filePath(".config/autostart")));
    }

    // One widget per user: a second start exits at once; the lock of a killed widget does
    // not keep the next one out.
    void oneInstancePerUser()
    {
        TemporaryHome home;
        const QString lock = home.filePath(".config/veltrane/statuslet.lock");
        Child first;
        first.process.start(statuslet, {});
        // The lock file is the sign that the first widget has got far enough; a second one started
        // earlier could win the race for the lock.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lock), 30'000);

        const Run second = run({});
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(second.errors.contains("already running"), second.errors.constData());
        QCOMPARE(first.process.state(), QProcess::Running);

        // kill() gives the process no chance to tidy up, which is what leaves the lock file behind
        // for the third start.
        first.process.kill();
        QVERIFY(first.process.waitForFinished(10'000));
        QVERIFY(QFileInfo::exists(lock)); // left behind by the killed process
        Child third;
        third.process.start(statuslet, {});
        QVERIFY(third.process.waitForStarted());
        // waitForStarted() only tells that the process began. A widget that is refused exits by
        // itself, as the second did, so one still running after 1.5 s has taken over the stale
        // lock.
        QTest::qWait(1500);
        QCOMPARE(third.process.state(), QProcess::Running);
    }

    // On a real X server with a window manager the window is below the others and off the
    // task bar and the pager.
    void liveOnX11()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
        if (xvfb.isEmpty() || openbox.isEmpty() || xprop.isEmpty())
            QSKIP("Xvfb, openbox or xprop is missing (scripts/setup.sh installs them)");
        TemporaryHome home;

        // A display number no other server holds.
        int display = 200 + int(::getpid() % 600);
        // The process id spreads test runs in parallel over 200 to 799: id 12345 gives 200 + 345 =
        // 545. From there the loop moves up past each number that has a lock file or a socket.
        while (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display))
               || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)))
            ++display;
        const QString name = QStringLiteral(":%1").arg(display);
        Child server;
        server.process.start(xvfb,
                             {name, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(server.process.waitForStarted());
        // The socket is what clients connect to, so the window manager can only be started once it
        // is there.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)), 20'000);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), name);
        // An inherited platform setting, or a Wayland session, would keep the window away from the
        // server started here.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        Child manager;
        manager.process.setProcessEnvironment(environment);
        manager.process.start(openbox, {QStringLiteral("--sm-disable")});
        QVERIFY(manager.process.waitForStarted());
        // A window manager sets this property on the root window once it is running, and xprop
        // prints "window id" only then. The widget waits for it, because the client list and
        // window states read below depend on the manager.
        QTRY_VERIFY_WITH_TIMEOUT(
            tool(xprop, {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, environment)
                .contains("window id"),
            60'000); // a loaded two-core machine took over 20 s to start the window manager

        Child widget;
        widget.process.setProcessEnvironment(environment);
        widget.process.start(statuslet, {});
        QVERIFY(widget.process.waitForStarted());
        QByteArray states;
        // Asks the root window for the managed windows, then each window for its states, and joins
        // the answers. From "... window id # 0x400003, 0x600001" the part after '#' is split at
        // the comma into two ids. Without a '#' there is no list yet, and the empty result lets
        // the polling go on.
        const auto windowStates = [&] {
            const QByteArray clients =
                tool(xprop, {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}, environment);
            const qsizetype hash = clients.indexOf('#');
            if (hash < 0)
                return QByteArray();
            QByteArray all;
            for (const QByteArray& id : clients.mid(hash + 1).split(','))
                all += tool(xprop,
                            {QStringLiteral("-id"), QString::fromLatin1(id.trimmed()), QStringLiteral("_NET_WM_STATE")},
                            environment);
            return all;
        };
        // The assignment keeps the reading that passed, so the pager state is checked in that same
        // reading and not in a later one.
        QTRY_VERIFY_WITH_TIMEOUT((states = windowStates()).contains("_NET_WM_STATE_BELOW")
                                     && states.contains("_NET_WM_STATE_SKIP_TASKBAR"),
                                 30'000);
        QVERIFY(states.contains("_NET_WM_STATE_SKIP_PAGER"));
        QCOMPARE(widget.process.state(), QProcess::Running);
    }
};

VELTRANE_GUILESS_TEST_MAIN(StatusletProgramTest)
#include "tst_statusletprogram.moc"
