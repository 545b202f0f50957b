/*
 * Checks that moving a file to the trash either puts its full contents into the expected trash or
 * leaves the file in place with a TrashError. A test builds a temporary home and an empty working
 * folder, writes its files, calls Trash::moveToTrash and then compares what lies on disk. The
 * working folder must still be empty at the end, which exposes a path wrongly resolved against it.
 * The current folder belongs to the whole process, so the guard that changes it has to live until
 * the last check of a test.
 */
#include "Platform/Trash.h"
#include "Platform/TrashError.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A short write counts as failure. The parent folder must exist already, since QFile creates none,
// and the file is closed when it goes out of scope.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty one give the same result, so callers expect contents
// that are not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two paths with the same st_dev lie on one file system. A path that cannot be examined gives
// nullopt.
std::optional<dev_t> deviceOf(const QString& path)
{
    struct stat status{};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status.st_dev;
}

// Every entry below `folder`, relative to it, sorted.
QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    // Hidden brings in dot folders and System brings in broken links, so stray entries of those
    // kinds count too. A folder that does not exist gives an empty list, just as an empty one
    // does.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(folder).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

// The message of the TrashError `action` throws, or "" when it throws none.
template<typename Action>
QString trashErrorOf(Action action)
{
    // Only TrashError is turned into text; another exception passes on to the caller.
    try {
        action();
    } catch (const TrashError& error) {
        return error.errorDescription();
    }
    return {};
}

// Runs with the working folder set to an empty folder of its own, and puts the old one back.
class WorkingFolder
{
public:
    // Members are initialised in declaration order, so m_folder exists and the old path has been
    // read before the body switches folders.
    WorkingFolder() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_folder.path()); }
    // The body runs before the members are destroyed, so the process has left m_folder when that
    // folder is deleted.
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QString m_previous;
};

} // namespace

class TrashTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Messages then come as the key followed by its arguments, the form the "trash.error.failed
    // b.ipsw " checks expect in place of translated text.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    // Both homes end with the file in the home trash, with its restore record, and nothing
    // in the working folder; a second file of the same name does not replace the first.
    void homeTrash_data()
    {
        QTest::addColumn<bool>("dataHomeMade");
        QTest::newRow("with ~/.local/share") << true;
        QTest::newRow("without ~/.local/share") << false;
    }

    void homeTrash()
    {
        QFETCH(bool, dataHomeMade);
        TemporaryHome home(dataHomeMade ? TemporaryHome::DataHome::made : TemporaryHome::DataHome::missing);
        QVERIFY(home.isValid());
        // Confirms the fixture's starting state, or both rows could end up testing the same case.
        QCOMPARE(QFileInfo::exists(home.dataHome()), dataHomeMade);
        const WorkingFolder working;

        // The two files share a base name but not a folder, so they collide only once they are in
        // the trash.
        const QString first = home.filePath(QStringLiteral("Firmware/a.ipsw"));
        const QString second = home.filePath(QStringLiteral("Other/a.ipsw"));
        QVERIFY(QDir().mkpath(QFileInfo(first).path()) && QDir().mkpath(QFileInfo(second).path()));
        QVERIFY(writeFile(first, "first") && writeFile(second, "second"));

        Trash::moveToTrash(first);
        Trash::moveToTrash(second);
        QVERIFY(!QFileInfo::exists(first) && !QFileInfo::exists(second));

        const QString trash = home.dataHome() + QStringLiteral("/Trash");
        // The mask keeps just the group and other read bits, and neither may be set: trashed files
        // stay hidden from other users.
        QCOMPARE(QFileInfo(trash).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        const QStringList files = QDir(trash + QStringLiteral("/files")).entryList(QDir::Files);
        QCOMPARE(files.size(), 2);
        QByteArrayList contents;
        QStringList restorePaths;
        // The name given to the second file is left open. Whatever it is, info/<name>.trashinfo
        // must pair with files/<name>.
        for (const QString& name : files) {
            contents.append(readFile(trash + QStringLiteral("/files/") + name));
            const QByteArray info = readFile(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
            QVERIFY2(info.startsWith("[Trash Info]\n"), info.constData());
            // "Path=" is five characters, so mid(5) is the value, which is percent-encoded in the
            // record and decoded before comparing.
            for (const QByteArray& line : info.split('\n'))
                if (line.startsWith("Path="))
                    restorePaths.append(QUrl::fromPercentEncoding(line.mid(5)));
        }
        // Folder order follows the names chosen in the trash, so both lists are sorted before they
        // are compared.
        std::sort(contents.begin(), contents.end());
        restorePaths.sort();
        QCOMPARE(contents, (QByteArrayList{"first", "second"}));
        QCOMPARE(restorePaths, (QStringList{first, second}));
        QCOMPARE(entriesBelow(working.path()), QStringList());
    }

    // No trash can be made (the data home would lie under a plain file): the error names the
    // file and the reason, the file stays as it was and nothing appears anywhere else.
    void refusedLeavesTheFile()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        const WorkingFolder working;
        // No folder can be created below a regular file, so "plain/share" is impossible whatever
        // the permissions, even for root.
        QVERIFY(writeFile(home.filePath(QStringLiteral("plain")), "not a folder"));
        home.setDataHome(home.filePath(QStringLiteral("plain/share")));
        const QString file = home.filePath(QStringLiteral("Firmware/b.ipsw"));
        QVERIFY(QDir().mkpath(QFileInfo(file).path()) && writeFile(file, "firmware"));
        // Taken after all the setup, so a later difference can only come from the move.
        const QStringList before = entriesBelow(home.path());

        const QString message = trashErrorOf([&] { Trash::moveToTrash(file); });
        QVERIFY2(message.startsWith(QStringLiteral("trash.error.failed b.ipsw ")), qPrintable(message));
        // The prefix ends in a space; text beyond it shows that a reason was given as well.
        QVERIFY(message.size() > QStringLiteral("trash.error.failed b.ipsw ").size());
        QCOMPARE(readFile(file), QByteArray("firmware"));
        QCOMPARE(entriesBelow(home.path()), before);
        QCOMPARE(entriesBelow(working.path()), QStringList());

        // A missing source and an empty path must throw too, not pass silently as already gone.
        QVERIFY(!trashErrorOf([&] { Trash::moveToTrash(home.filePath(QStringLiteral("missing.ipsw"))); }).isEmpty());
        QVERIFY(!trashErrorOf([] { Trash::moveToTrash(QString()); }).isEmpty());
    }

    // A file on another file system than the home: it goes into that mount's own trash, or,
    // where the mount has none, it stays where it was with an error. Never anywhere else.
    void fileOnAnotherMount()
    {
        TemporaryHome home;
        QVERIFY(home.isValid());
        const WorkingFolder working;
        const QString mount = QStringLiteral("/dev/shm");
        const std::optional<dev_t> mountDevice = deviceOf(mount);
        // The case needs two different devices and the right to write on the second, so the test
        // is skipped where the machine lacks them.
        if (!mountDevice || mountDevice == deviceOf(home.path()) || ::access("/dev/shm", W_OK) != 0)
            QSKIP("no writable file system other than the home's at /dev/shm on this machine");
        QTemporaryDir folder(mount + QStringLiteral("/veltrane-trash-XXXXXX"));
        QVERIFY(folder.isValid());
        const QString file = QDir(folder.path()).filePath(QStringLiteral("c.ipsw"));
        QVERIFY(writeFile(file, "elsewhere"));
        // The per-user trash at the top of a mount carries the numeric user id, as in .Trash-1000
        // for user 1000.
        const QString mountTrash = mount + QStringLiteral("/.Trash-") + QString::number(::getuid());
        // Must be read before the move, which may create this folder itself.
        const bool mountTrashExisted = QFileInfo::exists(mountTrash);

        const QString message = trashErrorOf([&] { Trash::moveToTrash(file); });
        if (message.isEmpty()) {
            QVERIFY(!QFileInfo::exists(file));
            // The pattern allows for a changed name, since a c.ipsw may already lie in this trash.
            QDirIterator trashed(mountTrash + QStringLiteral("/files"), {QStringLiteral("c*.ipsw")}, QDir::Files);
            QVERIFY2(trashed.hasNext(), "the file left its folder but is not in the mount's trash");
            const QString inTrash = trashed.next();
            QCOMPARE(readFile(inTrash), QByteArray("elsewhere"));
            QFile::remove(inTrash);
            // A trash that was there before may hold the user's own files, so only one made by
            // this move is removed whole.
            if (!mountTrashExisted)
                QDir(mountTrash).removeRecursively();
        } else {
            QVERIFY2(message.startsWith(QStringLiteral("trash.error.failed c.ipsw ")), qPrintable(message));
            QCOMPARE(readFile(file), QByteArray("elsewhere"));
        }
        // A copy into the home trash across file systems would show up here.
        QCOMPARE(entriesBelow(home.dataHome()), QStringList());
        QCOMPARE(entriesBelow(working.path()), QStringList());
    }
};

VELTRANE_GUILESS_TEST_MAIN(TrashTest)
#include "tst_trash.moc"
