/*
 * Checks how FirmwareRemover deletes firmware files or moves them to the desktop trash, and what
 * it reports. Each test gets a fresh temporary home with one managed folder, makes its files there
 * and passes records of them along with that folder. The outcome lists the removed records, the
 * bytes reclaimed and the failures, and the tests then look at the disk to confirm it. A refused
 * file must stay as it was and must not stop the ones after it.
 */
#include "Library/FirmwareRemover.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Identifies a file regardless of its name, so a move can be told from a copy. lstat looks at a
// link itself and not at its target.
std::optional<quint64> inodeOf(const QString& path)
{
    // The struct keyword is needed because a function named stat exists as well.
    struct stat status{};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return quint64(status.st_ino);
}

// True when all the bytes were accepted. An existing file is emptied first, and the file is closed
// when the function returns.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// init() and cleanup() run around each test and each data row, so no file or trash is carried
// over.
class TestFirmwareRemover : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TemporaryHome> m_home;
    QString m_folder;

    // The folders the remover may delete from. A file outside them has to be refused.
    QList<QUrl> managed() const { return {QUrl::fromLocalFile(m_folder)}; }
    // Describes a path without looking at the disk, so it can stand for a missing file, a link or
    // a wrong size.
    LocalFirmwareRecord record(const QString& path, qint64 size = 0) const
    {
        LocalFirmwareRecord result;
        result.id = path;
        result.fileName = QFileInfo(path).fileName();
        result.location = QUrl::fromLocalFile(path);
        result.fileSize = size;
        return result;
    }
    // Writes the file and returns a record with its true size. It ends the program on failure
    // because QVERIFY cannot be used in a function that returns a value.
    LocalFirmwareRecord written(const QString& name, const QByteArray& bytes = "firmware") const
    {
        const QString path = QDir(m_folder).filePath(name);
        if (!writeFile(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return record(path, bytes.size());
    }

private Q_SLOTS:
    // Messages then show their key and arguments, so they can be compared whatever the language.
    void initTestCase() { L10n::setKeyEchoMode(true); }
    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        QVERIFY(m_home->isValid());
        m_folder = m_home->filePath(QStringLiteral("Firmware/iPhone Software Updates"));
        QVERIFY(QDir().mkpath(m_folder));
    }
    void cleanup() { m_home.reset(); }

    void trashIsARenameIntoTheDesktopTrash()
    {
        const LocalFirmwareRecord a = written(QStringLiteral("a.ipsw"), "aaaa");
        const LocalFirmwareRecord b = written(QStringLiteral("b.ipsw"), "bb");
        const auto inodeA = inodeOf(a.id);
        const auto inodeB = inodeOf(b.id);
        // The false asks for the trash; true would delete for good.
        const auto outcome = finish(FirmwareRemover::removeInBackground({a, b}, false, managed()));
        QVERIFY(outcome->value);
        QCOMPARE(outcome->value->removed, (QList<LocalFirmwareRecord>{a, b}));
        // Four bytes of a.ipsw and two of b.ipsw.
        QCOMPARE(outcome->value->reclaimedBytes, 6);
        QVERIFY(outcome->value->failures.isEmpty());
        QVERIFY(!QFileInfo::exists(a.id) && !QFileInfo::exists(b.id));

        // The desktop trash keeps the files themselves under Trash/files in the user's data
        // folder.
        const QString trash = m_home->dataHome() + QStringLiteral("/Trash/files/");
        // The same inode under the new path means the file was renamed and its data was not
        // copied.
        QCOMPARE(inodeOf(trash + QStringLiteral("a.ipsw")), inodeA);
        QCOMPARE(inodeOf(trash + QStringLiteral("b.ipsw")), inodeB);
    }

    // No trash can be made: the file stays, nothing counts as removed, and the failure says so.
    void aFileTheTrashCannotTakeStays()
    {
        // A plain file sits where a folder would be needed, so nothing can be created below
        // plain/share.
        QVERIFY(writeFile(m_home->filePath(QStringLiteral("plain")), "not a folder"));
        m_home->setDataHome(m_home->filePath(QStringLiteral("plain/share")));
        const LocalFirmwareRecord a = written(QStringLiteral("a.ipsw"), "aaaa");
        const FirmwareRemovalOutcome outcome = FirmwareRemover::removeFirmwareFiles({a}, false, managed());
        QVERIFY(outcome.removed.isEmpty());
        QCOMPARE(outcome.reclaimedBytes, 0);
        QCOMPARE(outcome.failures.size(), 1);
        // Just the start is compared, since the reason that follows may differ between systems.
        QVERIFY2(outcome.failures.first().startsWith(QStringLiteral("trash.error.failed a.ipsw ")),
                 qPrintable(outcome.failures.first()));
        QFile survivor(a.id);
        QVERIFY(survivor.open(QIODevice::ReadOnly));
        QCOMPARE(survivor.readAll(), QByteArray("aaaa"));
    }

    void aFileSwappedAfterItsCheckIsNotDeleted()
    {
        const LocalFirmwareRecord a = written(QStringLiteral("a.ipsw"), "old");
        // The remover calls this between checking the file and deleting it, which puts a different
        // file at the same path at the worst moment.
        const auto swap = [&] {
            QVERIFY(writeFile(QDir(m_folder).filePath(QStringLiteral("new.tmp")), "new"));
            // QFile::rename does not replace an existing file, so the second branch removes the
            // old one first. new.tmp was made while a.ipsw still existed, so the two have
            // different inodes.
            QVERIFY(
                QFile::rename(QDir(m_folder).filePath(QStringLiteral("new.tmp")), a.id)
                || (QFile::remove(a.id) && QFile::rename(QDir(m_folder).filePath(QStringLiteral("new.tmp")), a.id)));
        };
        const FirmwareRemovalOutcome outcome = FirmwareRemover::removeFirmwareFiles({a}, true, managed(), swap);
        QVERIFY(outcome.removed.isEmpty());
        QCOMPARE(outcome.reclaimedBytes, 0);
        QCOMPARE(outcome.failures.size(), 1);
        QFile survivor(a.id);
        QVERIFY(survivor.open(QIODevice::ReadOnly));
        // The file that took the path is still there with its own content.
        QCOMPARE(survivor.readAll(), QByteArray("new"));
    }

    void eachRecordOnItsOwn_data()
    {
        QTest::addColumn<bool>("permanently");
        QTest::newRow("permanently") << true;
        QTest::newRow("to the Trash") << false;
    }
    void eachRecordOnItsOwn()
    {
        QFETCH(bool, permanently);
        // Claims 500 bytes but has no file, to show that the record's size is not counted for
        // something already gone.
        const LocalFirmwareRecord vanished = record(QDir(m_folder).filePath(QStringLiteral("gone.ipsw")), 500);
        const QString outsidePath = m_home->filePath(QStringLiteral("outside.ipsw"));
        QVERIFY(writeFile(outsidePath, "x"));
        const LocalFirmwareRecord outside = record(outsidePath, 1);
        const LocalFirmwareRecord kept = written(QStringLiteral("k.ipsw"), "kkk");
        // The link has a firmware name and lies in the managed folder, so it is refused for being
        // a link and not for its place.
        const QString linkPath = QDir(m_folder).filePath(QStringLiteral("link.ipsw"));
        QVERIFY(QFile::link(kept.id, linkPath));
        const LocalFirmwareRecord link = record(linkPath, 3);
        // A link whose target does not exist. It must not be mistaken for a file that is already
        // gone.
        const LocalFirmwareRecord dangling = record(QDir(m_folder).filePath(QStringLiteral("dangling.ipsw")), 9);
        QVERIFY(QFile::link(m_home->filePath(QStringLiteral("nowhere.ipsw")), dangling.id));
        // In the right folder but without the firmware suffix.
        const LocalFirmwareRecord other = written(QStringLiteral("notes.txt"));
        // Put at the end so that its removal shows the run went on past the four refusals.
        const LocalFirmwareRecord last = written(QStringLiteral("last.ipsw"), "12345");

        const FirmwareRemovalOutcome outcome = FirmwareRemover::removeFirmwareFiles(
            {vanished, outside, link, dangling, other, last}, permanently, managed());
        // Already missing counts as removed with no bytes; the refusals do not stop the run.
        QCOMPARE(outcome.removed, (QList<LocalFirmwareRecord>{vanished, last}));
        // The five bytes of last.ipsw; the vanished file's 500 are not added.
        QCOMPARE(outcome.reclaimedBytes, 5);
        // One each for the outside file, the two links and notes.txt.
        QCOMPARE(outcome.failures.size(), 4);
        QVERIFY(QFileInfo::exists(outsidePath));
        QVERIFY(QFileInfo(linkPath).isSymLink() && QFileInfo::exists(kept.id));
        // QFileInfo::exists follows links and would be false here, so the link itself is asked
        // for.
        QVERIFY(QFileInfo(dangling.id).isSymLink());
        QVERIFY(QFileInfo::exists(other.id));
        QVERIFY(!QFileInfo::exists(last.id));
    }
};

VELTRANE_GUILESS_TEST_MAIN(TestFirmwareRemover)
#include "tst_firmwareremover.moc"
