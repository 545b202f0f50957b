/*
 * Checks the desktop entry first as text and then in use, with the real xdg tools working on a
 * temporary home. The second test depends on its order: the entry is copied, the listener is up,
 * the scheme is registered, and only then is the link opened. The tools run as child processes
 * with a trimmed environment, and the link comes back through the listener's open handler.
 */
#include "Platform/SingleInstance.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// The desktop entry of the build, registered for veltrane:// links in a temporary home:
// xdg-open starts the built application with the link, which hands it to the copy that
// runs (this test's listener) and exits.
class DesktopEntryTest : public QObject
{
    Q_OBJECT

private:
    // Gives the exit code, or -1 when the program can't start, crashes or takes over a minute; a
    // process still running then is killed by QProcess's destructor. The wait blocks without
    // running the test's event loop.
    static int run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        if (!process.waitForStarted() || !process.waitForFinished(60000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

private Q_SLOTS:
    void theEntryDeclaresTheSchemeAndTheLink()
    {
        QFile entry(QStringLiteral(VELTRANE_DESKTOP_ENTRY));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(entry.readAll());
        // The line breaks on both sides demand the whole line, so an extra scheme or a longer key
        // would not match.
        QVERIFY(text.contains(QStringLiteral("\nMimeType=x-scheme-handler/veltrane;\n")));
        // arg() fills in %1 and leaves %u alone, the entry's placeholder for a single link.
        QVERIFY(text.contains(QStringLiteral("\nExec=%1 %u\n").arg(QStringLiteral(VELTRANE_APPLICATION))));
    }

    void xdgOpenHandsTheLinkToTheRunningCopy()
    {
        const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (xdgOpen.isEmpty() || xdgMime.isEmpty())
            QSKIP("xdg-utils is not installed (scripts/setup.sh installs it)");
        TemporaryHome home;
        QVERIFY(home.isValid());
        const QString applications = home.filePath(QStringLiteral(".local/share/applications"));
        QVERIFY(QDir().mkpath(applications));
        // QFile::copy creates no folders, hence the mkpath before it. The new file name is the one
        // xdg-mime is given below.
        QVERIFY(
            QFile::copy(QStringLiteral(VELTRANE_DESKTOP_ENTRY), applications + QStringLiteral("/veltrane.desktop")));

        // Declared before the listener so that it outlives the handler that refers to it.
        QList<std::optional<QUrl>> opened;
        const auto listener = SingleInstance::observeScheduledRunRequests([] {});
        listener->setOpenHandler([&](std::optional<QUrl> url) { opened << url; });
        QVERIFY(listener->isListening());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With these set, xdg-open could pick a desktop's own opener or a browser instead of the
        // registered entry.
        for (const char* name : {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
            environment.remove(QString::fromLatin1(name));
        // The generic opener looks for a link's handler only when there is a display; the
        // application itself draws offscreen and never opens it.
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QCOMPARE(run(xdgMime, {"default", "veltrane.desktop", "x-scheme-handler/veltrane"}, environment), 0);
        QCOMPARE(run(xdgOpen, {"veltrane://firmware?model=iPhone15,2"}, environment), 0);
        // The launches above blocked the event loop; running it here lets the handler receive the
        // link.
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 30000);
        QCOMPARE(opened.first(), std::optional<QUrl>(QUrl("veltrane://firmware?model=iPhone15,2")));
    }
};

VELTRANE_GUILESS_TEST_MAIN(DesktopEntryTest)
#include "tst_desktopentry.moc"
