// The writeback of a download's written stretches, started off the writing thread: requests
// return at once, the thread hands them to the kernel, and the file is let go of when the
// starter goes, with requests still waiting.

#include "Downloads/FileDescriptor.h"
#include "Downloads/WritebackStarter.h"
#include "Support/TestProgram/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class WritebackStarterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsStretchesAndLetsGoOfTheFile()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("partial")));
        auto file = std::make_shared<FileDescriptor>(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        QVERIFY(file->get() >= 0);
        const QByteArray stretch(1024 * 1024, 'x');
        {
            WritebackStarter starter(file);
            QCOMPARE(file.use_count(), 2);
            for (qint64 at = 0; at < 8 * stretch.size(); at += stretch.size()) {
                QCOMPARE(::write(file->get(), stretch.constData(), size_t(stretch.size())), ssize_t(stretch.size()));
                starter.request(at, at + stretch.size());
            }
            starter.request(5, 5); // nothing to write: ignored
            starter.waitUntilIdle();
            // Requests still waiting when the starter goes are dropped, without a hang.
            for (qint64 at = 0; at < 64; ++at)
                starter.request(at * stretch.size(), (at + 1) * stretch.size());
        }
        QCOMPARE(file.use_count(), 1);
        struct stat status{};
        QCOMPARE(::fstat(file->get(), &status), 0);
        QCOMPARE(qint64(status.st_size), qint64(8 * stretch.size()));
    }
};

VELTRANE_APPLESS_TEST_MAIN(WritebackStarterTest)
#include "tst_writebackstarter.moc"
