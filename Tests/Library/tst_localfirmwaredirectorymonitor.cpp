/*
 * Runs the folder monitor on real folders in temporary directories and checks which of them it
 * watches and when its handler is called. One test creates and removes a file in a watched folder;
 * the other replaces the watched set with a second start and then ends it with stop. The handlers
 * count into local variables, and the tests wait for a count to rise rather than for an exact
 * total, since one file change can give several events.
 */
#include "Library/LocalFirmwareDirectoryMonitor.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Real inotify events on real folders: the handler is awaited, never timed.
class TestLocalFirmwareDirectoryMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void watchesTheFoldersThatExist()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString first = root.filePath(QStringLiteral("iPhone Software Updates"));
        const QString second = root.filePath(QStringLiteral("iPad Software Updates"));
        QVERIFY(QDir().mkpath(first));
        QVERIFY(QDir().mkpath(second));

        LocalFirmwareDirectoryMonitor monitor;
        int calls = 0;
        // Four URLs go in and two come out: the folder that does not exist and the web address are
        // dropped, and the other two keep their order.
        monitor.start({QUrl::fromLocalFile(first), QUrl::fromLocalFile(root.filePath(QStringLiteral("missing"))),
                       QUrl(QStringLiteral("https://example.com/")), QUrl::fromLocalFile(second)},
                      [&] { ++calls; });
        QCOMPARE(monitor.watchedFolders(), (QStringList{first, second}));
        QCOMPARE(calls, 0);

        QFile file(second + QStringLiteral("/a.ipsw"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QTRY_VERIFY(calls > 0);

        // The removal has to raise the count beyond what the creation reached, so this value is
        // the baseline, not zero.
        const int afterCreate = calls;
        QVERIFY(QFile::remove(file.fileName()));
        QTRY_VERIFY(calls > afterCreate);
    }

    void stopAndRestartReplaceTheWatches()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString old = root.filePath(QStringLiteral("old"));
        const QString current = root.filePath(QStringLiteral("current"));
        QVERIFY(QDir().mkpath(old));
        QVERIFY(QDir().mkpath(current));

        LocalFirmwareDirectoryMonitor monitor;
        int oldCalls = 0;
        int newCalls = 0;
        monitor.start({QUrl::fromLocalFile(old)}, [&] { ++oldCalls; });
        monitor.start({QUrl::fromLocalFile(current)}, [&] { ++newCalls; });
        QCOMPARE(monitor.watchedFolders(), QStringList{current});

        // The old folder is changed first, so by the time newCalls rises a leftover watch on it
        // has had its chance to report.
        QFile inOld(old + QStringLiteral("/a.ipsw"));
        QVERIFY(inOld.open(QIODevice::WriteOnly));
        QFile inCurrent(current + QStringLiteral("/b.ipsw"));
        QVERIFY(inCurrent.open(QIODevice::WriteOnly));
        QTRY_VERIFY(newCalls > 0);
        QCOMPARE(oldCalls, 0);

        monitor.stop();
        QVERIFY(monitor.watchedFolders().isEmpty());
        const int beforeRemoval = newCalls;
        QVERIFY(QFile::remove(inCurrent.fileName()));
        // The watcher is gone with its inotify descriptor: nothing is left to deliver.
        QCoreApplication::processEvents();
        QCOMPARE(newCalls, beforeRemoval);
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestLocalFirmwareDirectoryMonitor)
#include "tst_localfirmwaredirectorymonitor.moc"
