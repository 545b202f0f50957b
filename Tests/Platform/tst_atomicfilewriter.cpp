/*
 * Checks how AtomicFileWriter replaces a file and how it clears up temporaries left behind. The
 * write test hooks into the writer's step observer and its before-rename callback, gathers both
 * into one list and compares the order with the one each durability promises. The clean-up tests
 * put a single candidate into a fresh temporary folder, give it an age and an owner, and check
 * both the returned count and what is left on disk. The real file system is used throughout, so
 * the results depend on its timestamps and, for one row, on running as root.
 */
#include "Platform/AtomicFileWriter.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Step = AtomicFileWriter::Step;
// Lets the enum be used as a test table column. The macro has to stand outside any namespace and
// before the first use of the type in a column.
Q_DECLARE_METATYPE(AtomicFileWriter::Durability)

namespace {

// Turns a step into text that is the same on every run: the folder's own path is cut off and the
// random name becomes a placeholder, as in "dataSynced <temporary>".
QString stepText(Step step, const QString& path, const QString& folder)
{
    // Works on a copy, since remove() changes the string in place. The folder's own path has no
    // slash after it and stays whole, which is why folderSynced compares the path itself.
    const QString name = QString(path).remove(folder + QLatin1Char('/'));
    switch (step) {
    case Step::dataSynced:
        // The temporary file's random part varies; its pattern is what counts.
        return QStringLiteral("dataSynced ")
            + (AtomicFileWriter::isTemporaryName(name, QStringLiteral("state.json")) ? QStringLiteral("<temporary>")
                                                                                     : name);
    case Step::renamed: return QStringLiteral("renamed ") + name;
    case Step::folderSynced:
        return QStringLiteral("folderSynced ") + (path == folder ? QStringLiteral("<folder>") : name);
    }
    return {};
}

// Makes a file that looks ageSeconds old; 0 gives one written just now. Returns false if any step
// fails, so callers wrap it in QVERIFY.
bool makeFile(const QString& path, int ageSeconds)
{
    QFile file(path);
    // "partial" is seven bytes, so a short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write("partial") != 7)
        return false;
    // Closing comes before the times are set: buffered data written out later would move the
    // modification time back to now.
    file.close();
    const timespec when{::time(nullptr) - ageSeconds, 0};
    const timespec times[2] = {when, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

} // namespace

class AtomicFileWriterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void durabilityStepsComeInOrder_data()
    {
        QTest::addColumn<AtomicFileWriter::Durability>("durability");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("forced to disk") << AtomicFileWriter::Durability::forcedToDisk
                                        << QStringList{"dataSynced <temporary>", "renamed state.json",
                                                       "folderSynced <folder>"};
        QTest::newRow("rename only") << AtomicFileWriter::Durability::renameOnly << QStringList{"renamed state.json"};
    }
    void durabilityStepsComeInOrder()
    {
        QFETCH(AtomicFileWriter::Durability, durability);
        QFETCH(QStringList, steps);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString target = folder.filePath(QStringLiteral("state.json"));
        QStringList seen;
        AtomicFileWriter writer(0600, durability);
        writer.setStepObserver([&](Step step, const QString& path) { seen << stepText(step, path, folder.path()); });
        // The rename has not happened when the data is synced: the target is still absent.
        writer.setBeforeRename([&](const QString&) {
            seen << (QFileInfo::exists(target) ? QStringLiteral("target exists") : QStringLiteral("before rename"));
            return true;
        });
        QVERIFY(writer.write(target, "{}"));
        // The callback's entry belongs right before the rename: at index 1, after dataSynced, when
        // forced to disk, and at index 0 when the rename is the first step.
        steps.insert(durability == AtomicFileWriter::Durability::forcedToDisk ? 1 : 0, QStringLiteral("before rename"));
        QCOMPARE(seen, steps);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{}"));
    }

    void temporaryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        // The rows pin the pattern from each side: a leading dot, the target's name, another dot
        // and exactly six letters or digits.
        QTest::newRow("ours") << ".state.json.aZ09bY" << true;
        QTest::newRow("the target") << "state.json" << false;
        QTest::newRow("no leading dot") << "state.json.aZ09bY" << false;
        QTest::newRow("five characters") << ".state.json.aZ09b" << false;
        QTest::newRow("seven characters") << ".state.json.aZ09bYc" << false;
        QTest::newRow("punctuation") << ".state.json.aZ-9bY" << false;
        // Begins with ".state.json." like a match, but "bak.aZ09bY" follows, which is ten
        // characters with a dot among them. It is a temporary of state.json.bak and not ours to
        // remove.
        QTest::newRow("another file's") << ".state.json.bak.aZ09bY" << false;
    }
    void temporaryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(AtomicFileWriter::isTemporaryName(name, QStringLiteral("state.json")), matches);
    }

    // Only regular files of the writer's pattern, owned by this user and old enough, go.
    void staleTemporariesAreRemoved_data()
    {
        QTest::addColumn<QString>("kind"); // file, link, folder, foreignFile
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("removed");
        // A minute beyond the limit, so the rows do not hang on the exact second at which the age
        // is compared.
        const int old = int(AtomicFileWriter::staleAge.count()) + 60;
        QTest::newRow("killed writer's file") << "file" << ".state.json.Ab12Cd" << old << true;
        // A fresh temporary may belong to a writer that has yet to rename it; removing it would
        // make that write fail.
        QTest::newRow("live writer's file") << "file" << ".state.json.Ab12Cd" << 0 << false;
        QTest::newRow("other pattern") << "file" << ".state.json.Ab12C" << old << false;
        QTest::newRow("the target itself") << "file" << "state.json" << old << false;
        QTest::newRow("link of the pattern") << "link" << ".state.json.Ab12Cd" << old << false;
        QTest::newRow("folder of the pattern") << "folder" << ".state.json.Ab12Cd" << old << false;
        QTest::newRow("another user's file") << "foreignFile" << ".state.json.Ab12Cd" << old << false;
    }
    void staleTemporariesAreRemoved()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(int, ageSeconds);
        QFETCH(bool, removed);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(name);
        const QString elsewhere = folder.filePath(QStringLiteral("elsewhere"));
        // Present in every row and as old as the candidate, but with a name outside the pattern.
        // It serves as the link's target and as a bystander that must survive.
        QVERIFY(makeFile(elsewhere, ageSeconds));
        if (kind == QLatin1String("file") || kind == QLatin1String("foreignFile")) {
            QVERIFY(makeFile(path, ageSeconds));
            if (kind == QLatin1String("foreignFile")) {
                if (::geteuid() != 0)
                    QSKIP("giving a file to another user needs root");
                // Only root may give a file away, hence the skip above. The group argument of -1
                // leaves the group unchanged.
                QCOMPARE(::chown(QFile::encodeName(path).constData(), ::geteuid() + 1, gid_t(-1)), 0);
            }
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, path));
            const timespec when{::time(nullptr) - ageSeconds, 0};
            const timespec times[2] = {when, when};
            // Sets the times of the link itself. Following it would age the target instead, and
            // the link would then be kept for being new, not for being a link.
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        } else {
            QVERIFY(QDir().mkdir(path));
        }

        QCOMPARE(AtomicFileWriter::removeStaleTemporaries(folder.filePath(QStringLiteral("state.json"))),
                 removed ? 1 : 0);
        // exists() follows links and is false for a dangling one, so isSymLink() is asked as well
        // to see the link itself.
        QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
        QVERIFY(QFileInfo::exists(elsewhere)); // a link's target is never touched
    }

    void missingFolderRemovesNothing()
    {
        QTemporaryDir folder;
        // A folder that does not exist counts as nothing to remove: the result is 0, the same as
        // for an empty folder.
        QCOMPARE(AtomicFileWriter::removeStaleTemporaries(folder.filePath(QStringLiteral("absent/state.json"))), 0);
    }
};

VELTRANE_GUILESS_TEST_MAIN(AtomicFileWriterTest)
#include "tst_atomicfilewriter.moc"
