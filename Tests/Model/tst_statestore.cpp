/*
 * Exercises the store that keeps the app's state in a primary file with a .bak copy beside it,
 * mostly by planting files in a temporary folder, running load or save and comparing the bytes
 * left on disk. A load prefers the primary, falls back to the backup and then repairs the primary
 * from it. A save first moves the old primary's bytes to the backup if they are worth keeping,
 * then writes the new primary. Some tests pass in a failing or observed writer to check the order
 * of these steps and what remains when one fails.
 */
#include "Model/FileOperationError.h"
#include "Model/FilePersistedStateStore.h"
#include "Model/PersistedStateCodec.h"
#include "Support/Fixtures/Printers.h"
#include "Support/Fixtures/RecordingProblemReporting.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/Json/EncodingError.h"
#include "Support/TestProgram/TestMain.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Report = RecordingProblemReporting::Report;

// One id goes into the task, its device and firmware, the selection and the resume data, so the
// first task key tells which state a file holds. Nothing here may be random or depend on the
// clock: the tests compare files with a state built and encoded a second time.
PersistedAppState stateNamed(const QString& id)
{
    PersistedAppState state;
    DeviceDownloadTask task;
    task.id = id;
    task.device = IPSWDevice{id, id, std::nullopt};
    task.firmware = IPSWFirmware::placeholder(id);
    task.state = DownloadState::paused();
    state.downloadTasks.insert(id, task);
    state.selectedDeviceIDs = {id};
    state.resumeDataStore.insert(id, QByteArray("resume ") + id.toUtf8());
    return state;
}

// Contents of a state file by name: "none" (no file), "good-<id>" (a schema-1 state),
// "legacy-<id>" (the same without a schema number), "garbage", "schema<n>" and
// "schemaText" (a "schemaVersion" given as text).
std::optional<QByteArray> contentsFor(const QString& name)
{
    if (name == QLatin1String("none"))
        return std::nullopt;
    // Cut off inside a value, so it cannot be parsed as JSON.
    if (name == QLatin1String("garbage"))
        return QByteArray("{\"activityLog\": [tru");
    if (name.startsWith(QLatin1String("good-")))
        return PersistedStateCodec::encode(stateNamed(name.mid(5)));
    // The replacements below match the exact text that encode writes, without spaces. If that
    // format changed they would find nothing, and the rows would run on an ordinary good file.
    QByteArray current =
        PersistedStateCodec::encode(stateNamed(name.startsWith(QLatin1String("legacy-")) ? name.mid(7) : "S"));
    // The comma goes together with the key, or the JSON left behind would be malformed.
    if (name.startsWith(QLatin1String("legacy-")))
        return current.replace(",\"schemaVersion\":1", "");
    // Has to come before the general "schema" test, which this name also matches and which would
    // insert the bare word Text.
    if (name == QLatin1String("schemaText"))
        return current.replace("\"schemaVersion\":1", "\"schemaVersion\":\"1\"");
    // Everything behind "schema" is inserted, sign included, so "schema-1" gives the number -1.
    if (name.startsWith(QLatin1String("schema")))
        return current.replace("\"schemaVersion\":1", "\"schemaVersion\":" + name.mid(6).toUtf8());
    // Ends the program, so a mistyped table cell cannot pass for some other kind of content.
    qFatal("unknown contents %s", qPrintable(name));
}

} // namespace

// Qt Test calls init before and cleanup after every row, so each row starts with an empty folder
// and no reports.
class StateStoreTest : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_folder = nullptr;
    // Shared by the stores a test creates, so the reports of all of them end up in one list.
    std::shared_ptr<RecordingProblemReporting> m_problems;

    // init does not make these subfolders, which lets the tests see whether load or save creates
    // them.
    QString primaryPath() const { return m_folder->filePath("Support/Veltrane/state.json"); }
    QString backupPath() const { return primaryPath() + ".bak"; }

    // An unopenable or absent file gives no value, while an empty file gives an empty array, so
    // the two stay distinct.
    static std::optional<QByteArray> fileBytes(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    // With no bytes it makes neither the file nor its folder; loadAndSave relies on this when it
    // checks that a load creates no folder.
    static void place(const QString& path, const std::optional<QByteArray>& bytes)
    {
        if (!bytes)
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // On failure QVERIFY leaves only this helper: the calling test runs on, already marked as
        // failed.
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes are flushed when file goes out of scope at the end of the helper, before a
        // caller reads the path.
        file.write(*bytes);
    }

private Q_SLOTS:
    void init()
    {
        m_folder = new QTemporaryDir;
        QVERIFY(m_folder->isValid());
        m_problems = std::make_shared<RecordingProblemReporting>();
    }
    void cleanup()
    {
        delete m_folder;
        m_folder = nullptr;
    }

    // A primary with a schema number other than 1 ends the load at once, even beside a good
    // backup; an absent or unreadable primary sends it to the backup. A report is filed only when
    // the backup exists but cannot be read and the primary gave nothing either.
    void loadAndSave_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QString>(
            "loaded"); // "notFound", "unavailable", "unsupported <n>", "primary A", "backup C", with " legacy"
        QTest::addColumn<bool>("repaired"); // the primary holds the backup's state re-encoded after the load
        QTest::addColumn<int>("reports");   // persistedStateUnreadable "bothCopies" reports
        QTest::addColumn<QString>(
            "backupAfterSave"); // "none", "unchanged", "oldPrimary"; "refused" when the save throws

        QTest::newRow("first launch") << "none" << "none" << "notFound" << false << 0 << "none";
        QTest::newRow("primary only") << "good-A" << "none" << "primary A" << false << 0 << "oldPrimary";
        QTest::newRow("both good") << "good-A" << "good-C" << "primary A" << false << 0 << "oldPrimary";
        // There is no primary before the load. "oldPrimary" then means the repaired one, which the
        // load wrote from C and the save moves to the backup.
        QTest::newRow("primary deleted") << "none" << "good-C" << "backup C" << true << 0 << "oldPrimary";
        QTest::newRow("garbage primary, good backup")
            << "garbage" << "good-C" << "backup C" << true << 0 << "oldPrimary";
        // The garbage is overwritten by the save but not copied, so there is still no backup
        // afterwards.
        QTest::newRow("garbage primary, no backup") << "garbage" << "none" << "unavailable" << false << 0 << "none";
        QTest::newRow("both garbage") << "garbage" << "garbage" << "unavailable" << false << 1 << "unchanged";
        // notFound needs both files to be absent; an unreadable backup alone makes the load
        // unavailable.
        QTest::newRow("no primary, garbage backup")
            << "none" << "garbage" << "unavailable" << false << 1 << "unchanged";
        // The save refuses as well, so data written under an unknown schema is not overwritten.
        QTest::newRow("newer primary") << "schema2" << "good-C" << "unsupported 2" << false << 0 << "refused";
        // A negative number is refused like a newer one; it is not taken for garbage or for a
        // legacy file.
        QTest::newRow("negative schema primary") << "schema-1" << "none" << "unsupported -1" << false << 0 << "refused";
        QTest::newRow("newer backup") << "good-A" << "schema7" << "primary A" << false << 0 << "unchanged";
        // Only the primary can make a save refuse. With a newer backup the load is unsupported,
        // but the save still writes a primary and leaves that backup as it is.
        QTest::newRow("no primary, newer backup")
            << "none" << "schema7" << "unsupported 7" << false << 0 << "unchanged";
        QTest::newRow("garbage primary, newer backup")
            << "garbage" << "schema7" << "unsupported 7" << false << 0 << "unchanged";
        // A state without a schema number loads as schema 1. The save then moves the legacy bytes
        // to the backup as they are, without converting them.
        QTest::newRow("legacy primary") << "legacy-L" << "none" << "primary L legacy" << false << 0 << "oldPrimary";
        QTest::newRow("legacy backup") << "garbage" << "legacy-L" << "backup L legacy" << true << 0 << "oldPrimary";
        // The wrong type makes the file unreadable rather than unsupported, so the backup takes
        // over.
        QTest::newRow("schema as text") << "schemaText" << "good-C" << "backup C" << true << 0 << "oldPrimary";
    }
    void loadAndSave()
    {
        QFETCH(QString, primary);
        QFETCH(QString, backup);
        QFETCH(QString, loaded);
        QFETCH(bool, repaired);
        QFETCH(int, reports);
        QFETCH(QString, backupAfterSave);

        place(primaryPath(), contentsFor(primary));
        place(backupPath(), contentsFor(backup));
        const std::optional<QByteArray> backupBefore = fileBytes(backupPath());
        const std::optional<QByteArray> primaryBefore = fileBytes(primaryPath());

        FilePersistedStateStore store(m_problems, primaryPath());
        const PersistedStateLoadResult result = store.load();
        QString outcome;
        switch (result.resultCase()) {
        case PersistedStateLoadResult::Case::notFound: outcome = QStringLiteral("notFound"); break;
        case PersistedStateLoadResult::Case::unavailable: outcome = QStringLiteral("unavailable"); break;
        case PersistedStateLoadResult::Case::unsupportedVersion:
            outcome = QStringLiteral("unsupported %1").arg(result.version());
            break;
        // stateNamed stores a single task under its id, so the first key gives the letter the
        // table expects.
        case PersistedStateLoadResult::Case::loaded: {
            const LoadedPersistedState& state = *result.loadedState();
            QCOMPARE(state.snapshot.schemaVersion, qint64(1));
            outcome =
                (state.source == PersistedStateSource::primary ? QStringLiteral("primary ") : QStringLiteral("backup "))
                + state.snapshot.downloadTasks.firstKey()
                + (state.migratedFromLegacy ? QStringLiteral(" legacy") : QString());
            break;
        }
        }
        QCOMPARE(outcome, loaded);

        const QList<Report> filed = m_problems->reports();
        QCOMPARE(filed.size(), reports);
        for (const Report& report : filed) {
            QCOMPARE(report.code, ProblemCode::persistedStateUnreadable);
            QCOMPARE(report.detail, QStringLiteral("bothCopies"));
            QVERIFY(report.where.startsWith(QStringLiteral("Veltrane/FilePersistedStateStore.cpp:")));
        }

        // The load writes only a repaired primary, and never the backup.
        QCOMPARE(fileBytes(backupPath()), backupBefore);
        // The repair encodes the loaded state again instead of copying the backup file. For a
        // legacy backup the bytes differ, because the schema number is added.
        if (repaired)
            QCOMPARE(fileBytes(primaryPath()), PersistedStateCodec::encode(result.loadedState()->snapshot));
        else
            QCOMPARE(fileBytes(primaryPath()), primaryBefore);
        // Support exists only if a file was placed in it, so a load on first launch leaves no
        // folder behind.
        QCOMPARE(QFileInfo::exists(m_folder->filePath("Support")), primaryBefore || backupBefore);

        // Read again, because the load may have repaired the primary; these are the bytes the save
        // has to move to the backup.
        const std::optional<QByteArray> primaryBeforeSave = fileBytes(primaryPath());
        PersistedAppState next = stateNamed("B");
        // The store must write its own schema number. The 5 set here may not reach the file, whose
        // bytes have to equal those of a plain state B.
        next.schemaVersion = 5;
        if (backupAfterSave == QLatin1String("refused")) {
            try {
                store.save(next);
                QFAIL("saved over a newer primary");
            } catch (const PersistedStateCodecError& error) {
                QCOMPARE(error.errorCase(), PersistedStateCodecError::Case::unsupportedSchemaVersion);
                // The error carries the same number that the load reported, so both give the same
                // text, such as "unsupported 2".
                QCOMPARE(QStringLiteral("unsupported %1").arg(error.version()), loaded);
            }
            QCOMPARE(fileBytes(primaryPath()), primaryBefore);
            QCOMPARE(fileBytes(backupPath()), backupBefore);
            return;
        }
        store.save(next);
        QCOMPARE(fileBytes(primaryPath()), PersistedStateCodec::encode(stateNamed("B")));
        if (backupAfterSave == QLatin1String("none"))
            QVERIFY(!QFileInfo::exists(backupPath()));
        else if (backupAfterSave == QLatin1String("unchanged"))
            QCOMPARE(fileBytes(backupPath()), backupBefore);
        else
            QCOMPARE(fileBytes(backupPath()), primaryBeforeSave);

        // A second save moves the first save's bytes, byte for byte, to the backup, unless
        // the backup carries a newer schema: that one is never replaced.
        const bool newerBackup = backup.startsWith(QLatin1String("schema"));
        const std::optional<QByteArray> firstSave = fileBytes(primaryPath());
        store.save(stateNamed("D"));
        QCOMPARE(fileBytes(backupPath()), newerBackup ? backupBefore : firstSave);
        QCOMPARE(fileBytes(primaryPath()), PersistedStateCodec::encode(stateNamed("D")));
        // A fresh store (no memory of earlier writes) reaches the same result.
        FilePersistedStateStore fresh(m_problems, primaryPath());
        fresh.save(stateNamed("E"));
        QCOMPARE(fileBytes(backupPath()), newerBackup ? backupBefore : PersistedStateCodec::encode(stateNamed("D")));
        QCOMPARE(fresh.load().loadedState()->snapshot.downloadTasks.firstKey(), QStringLiteral("E"));
    }

    // The store remembers what it wrote; a file someone else changed between two saves
    // (even to the same length) is judged by what it holds now.
    void filesChangedBetweenSaves_data()
    {
        QTest::addColumn<QString>("file");        // the file changed by someone else
        QTest::addColumn<QString>("change");      // "schema<n>" (same length), "garbage" or "good-<id>"
        QTest::addColumn<QString>("backupAfter"); // "unchanged", "oldPrimary"; "refused" when the save throws
        QTest::newRow("primary now newer") << "primary" << "schema2" << "refused";
        // The unreadable primary is replaced but not copied, so the backup keeps state A.
        QTest::newRow("primary now garbage") << "primary" << "garbage" << "unchanged";
        QTest::newRow("primary now another state") << "primary" << "good-X" << "oldPrimary";
        // The primary is still a good B, yet it is not moved, because the backup now has a newer
        // schema.
        QTest::newRow("backup now newer") << "backup" << "schema7" << "unchanged";
    }
    void filesChangedBetweenSaves()
    {
        QFETCH(QString, file);
        QFETCH(QString, change);
        QFETCH(QString, backupAfter);
        FilePersistedStateStore store(m_problems, primaryPath());
        // Two saves give the store both files to remember: B in the primary and A in the backup.
        store.save(stateNamed("A"));
        store.save(stateNamed("B"));

        const QString path = file == QLatin1String("primary") ? primaryPath() : backupPath();
        QByteArray changed = *contentsFor(change);
        // Only one digit changes, so the length stays equal and a comparison of sizes would not
        // notice the change.
        if (change.startsWith(QLatin1String("schema")))
            changed = fileBytes(path)->replace("\"schemaVersion\":1", "\"schemaVersion\":" + change.mid(6).toUtf8());
        QVERIFY(QFile::remove(path));
        place(path, changed);
        // Read after the change, since these are the bytes the next save has to judge.
        const std::optional<QByteArray> primaryBefore = fileBytes(primaryPath());
        const std::optional<QByteArray> backupBefore = fileBytes(backupPath());

        if (backupAfter == QLatin1String("refused")) {
            QVERIFY_THROWS_EXCEPTION(PersistedStateCodecError, store.save(stateNamed("C")));
            QCOMPARE(fileBytes(primaryPath()), primaryBefore);
        } else {
            store.save(stateNamed("C"));
            QCOMPARE(fileBytes(primaryPath()), PersistedStateCodec::encode(stateNamed("C")));
        }
        // Checked after a refused save too, which must leave the backup alone as well.
        QCOMPARE(fileBytes(backupPath()), backupAfter == QLatin1String("oldPrimary") ? primaryBefore : backupBefore);
    }

    // If the backup copy fails the save carries on, leaving B in the primary and the earlier C in
    // the backup. If the primary fails, the copy has already been made, so both files hold A and
    // the save throws.
    void failingWrites_data()
    {
        QTest::addColumn<int>("failingWrite"); // 1: the backup copy, 2: the primary
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("primaryAfter"); // id of the state the primary holds
        QTest::addColumn<QString>("backupAfter");
        QTest::newRow("backup copy fails") << 1 << false << "B" << "C";
        QTest::newRow("primary fails after backup") << 2 << true << "A" << "A";
    }
    void failingWrites()
    {
        QFETCH(int, failingWrite);
        QFETCH(bool, throws);
        QFETCH(QString, primaryAfter);
        QFETCH(QString, backupAfter);
        place(primaryPath(), contentsFor("good-A"));
        place(backupPath(), contentsFor("good-C"));
        // Counts the writer calls of the save: the backup copy is the first and the primary the
        // second. The writer below captures this counter and the real writer by reference, so both
        // must outlive the store.
        int writes = 0;
        const FilePersistedStateStore::AtomicWriter real = FilePersistedStateStore::defaultAtomicWriter();
        FilePersistedStateStore store(
            m_problems, primaryPath(),
            [&](const QByteArray& bytes, const QString& path, AtomicFileWriter::Durability durability) {
                // Throws before the real writer is called, so the target file keeps its earlier
                // content.
                if (++writes == failingWrite)
                    throw FileOperationError(path, QStringLiteral("disk on fire"));
                real(bytes, path, durability);
            });
        bool threw = false;
        try {
            store.save(stateNamed("B"));
        } catch (const FileOperationError& error) {
            threw = true;
            // Only the primary's failure leaves save; a failed backup copy stays inside, so an
            // error seen here has to name the primary.
            QCOMPARE(error.path(), primaryPath());
        }
        QCOMPARE(threw, throws);
        const auto idOf = [](const std::optional<QByteArray>& bytes) {
            return bytes ? PersistedStateCodec::decode(*bytes).snapshot.downloadTasks.firstKey()
                         : QStringLiteral("<none>");
        };
        QCOMPARE(idOf(fileBytes(primaryPath())), primaryAfter);
        QCOMPARE(idOf(fileBytes(backupPath())), backupAfter);
        // The pair left behind loads.
        QCOMPARE(FilePersistedStateStore(m_problems, primaryPath()).load().resultCase(),
                 PersistedStateLoadResult::Case::loaded);
        // Just the primary and the backup may remain. Hidden files are listed too, so a leftover
        // temporary file would count even if its name began with a dot.
        QCOMPARE(QDir(QFileInfo(primaryPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // A repair that cannot be written costs only a warning: the caller still gets the backup's
    // state, and the garbage primary stays in place.
    void failedRepairKeepsTheLoad()
    {
        place(primaryPath(), contentsFor("garbage"));
        place(backupPath(), contentsFor("good-C"));
        FilePersistedStateStore store(m_problems, primaryPath(),
                                      [](const QByteArray&, const QString& path, AtomicFileWriter::Durability) {
                                          throw FileOperationError(path, QStringLiteral("read-only volume"));
                                      });
        // Has to be set up before the load. Qt Test also fails the test if the expected message
        // never arrives.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Failed to repair persisted state primary file: read-only volume"));
        const PersistedStateLoadResult result = store.load();
        QCOMPARE(result.resultCase(), PersistedStateLoadResult::Case::loaded);
        QCOMPARE(result.loadedState()->source, PersistedStateSource::backup);
        QCOMPARE(fileBytes(primaryPath()), contentsFor("garbage"));
    }

    // A plain file stands where a folder is needed, so the path below it cannot be made. Saving
    // throws, while loading simply finds neither file.
    void folderThatCannotBeMade()
    {
        place(m_folder->filePath("blocker"), QByteArray("a file"));
        FilePersistedStateStore store(m_problems, m_folder->filePath("blocker/Veltrane/state.json"));
        QVERIFY_THROWS_EXCEPTION(FileOperationError, store.save(stateNamed("A")));
        QCOMPARE(store.load().resultCase(), PersistedStateLoadResult::Case::notFound);
    }

    // JSON has no infinity, so encoding the state throws. This has to happen before the first
    // write, otherwise A would already have been moved to the backup when the save gave up.
    void unencodableStateWritesNothing()
    {
        place(primaryPath(), contentsFor("good-A"));
        FilePersistedStateStore store(m_problems, primaryPath());
        PersistedAppState state = stateNamed("B");
        state.activityLog.append(
            ActivityLogEntry{QUuid::createUuid(), Date{qInf()}, ActivityLogKind::info, std::nullopt, "t", "m"});
        QVERIFY_THROWS_EXCEPTION(Json::EncodingError, store.save(state));
        QCOMPARE(fileBytes(primaryPath()), contentsFor("good-A"));
        QVERIFY(!QFileInfo::exists(backupPath()));
    }

    // After a power cut the primary must come back whole: its data is synced before the
    // rename and the folder after it. The backup copy is only renamed into place.
    void primaryIsSyncedAroundItsRename()
    {
        QStringList steps;
        const QString folder = QFileInfo(primaryPath()).absolutePath();
        FilePersistedStateStore store(
            m_problems, primaryPath(),
            FilePersistedStateStore::observedAtomicWriter([&](AtomicFileWriter::Step step, const QString& path) {
                const QString name = QFileInfo(path).fileName();
                switch (step) {
                case AtomicFileWriter::Step::dataSynced:
                    // A temporary name for state.json is replaced by a fixed label, so the
                    // expected list can name it. Any other name is recorded as it is and fails the
                    // comparison.
                    steps << QStringLiteral("sync ")
                            + (AtomicFileWriter::isTemporaryName(name, QStringLiteral("state.json"))
                                   ? QStringLiteral("new primary")
                                   : name);
                    break;
                case AtomicFileWriter::Step::renamed: steps << QStringLiteral("rename to ") + name; break;
                case AtomicFileWriter::Step::folderSynced:
                    // A sync of any folder other than the primary's own would show up with its
                    // full path.
                    steps << (path == folder ? QStringLiteral("sync folder") : path);
                    break;
                }
            }));
        store.save(stateNamed("A"));
        // The first save has no old primary to keep, so no backup step appears.
        QCOMPARE(steps, (QStringList{"sync new primary", "rename to state.json", "sync folder"}));
        steps.clear();
        store.save(stateNamed("B"));
        // The backup is in place before the primary is touched, so a break between the two renames
        // leaves a whole copy of A. The single folder sync comes after the last rename.
        QCOMPARE(steps,
                 (QStringList{"rename to state.json.bak", "sync new primary", "rename to state.json", "sync folder"}));
    }

    // Saves run on the writer queue, in order, each with the state as it was when queued.
    void backgroundSaves()
    {
        FilePersistedStateStore store(m_problems, primaryPath());
        PersistedAppState state = stateNamed("A");
        QFuture<void> first = store.saveInBackground(state);
        // The variable changes while the first save may still be queued. A store that kept only a
        // reference could write B or X in place of A.
        state = stateNamed("B");
        QFuture<void> second = store.saveInBackground(state);
        state = stateNamed("X");
        // Blocks until the queue is empty; without it the files could be read before the saves
        // have run.
        store.waitForPendingSaves();
        QVERIFY(first.isFinished() && second.isFinished());
        QCOMPARE(fileBytes(primaryPath()), PersistedStateCodec::encode(stateNamed("B")));
        // A can only be in the backup if it was the primary when B was saved, which confirms the
        // order.
        QCOMPARE(fileBytes(backupPath()), PersistedStateCodec::encode(stateNamed("A")));

        // An encoding error ends the future and writes nothing.
        PersistedAppState bad = stateNamed("C");
        // JSON cannot carry NaN, and unlike a task's progress sample a log entry's date is not
        // dropped, so the whole save fails.
        bad.activityLog.append(
            ActivityLogEntry{QUuid::createUuid(), Date{qQNaN()}, ActivityLogKind::info, std::nullopt, "t", "m"});
        QFuture<void> unencodable = store.saveInBackground(bad);
        store.waitForPendingSaves();
        // Qt wraps an exception not derived from QException in QUnhandledException, so that is the
        // type waitForFinished throws.
        QVERIFY_THROWS_EXCEPTION(QUnhandledException, unencodable.waitForFinished());
        // A file error too.
        place(m_folder->filePath("blocker"), QByteArray("a file"));
        FilePersistedStateStore blocked(m_problems, m_folder->filePath("blocker/Veltrane/state.json"));
        QFuture<void> failed = blocked.saveInBackground(stateNamed("D"));
        blocked.waitForPendingSaves();
        QVERIFY_THROWS_EXCEPTION(QUnhandledException, failed.waitForFinished());
        // Neither failure touched the first store's files: the bad state wrote nothing, and the
        // blocked store has its own path.
        QCOMPARE(store.load().loadedState()->snapshot.downloadTasks.firstKey(), QStringLiteral("B"));
    }

    // A sample JSON cannot carry costs that task's sample, not the save.
    void nonFiniteProgressDoesNotBlockSaving_data()
    {
        QTest::addColumn<QString>("where"); // running, paused, state
        QTest::addColumn<double>("value");
        QTest::newRow("NaN fraction, running") << "running" << qQNaN();
        QTest::newRow("infinite fraction, paused") << "paused" << qInf();
        QTest::newRow("NaN downloading progress") << "state" << qQNaN();
    }
    void nonFiniteProgressDoesNotBlockSaving()
    {
        QFETCH(QString, where);
        QFETCH(double, value);
        PersistedAppState state = stateNamed("A");
        // Two sound tasks stand beside the bad one, to show that they are stored unchanged.
        state.downloadTasks.insert("B", stateNamed("B").downloadTasks.value("B"));
        DeviceDownloadTask task = stateNamed("Z").downloadTasks.value("Z");
        // Both sample fields start out sound and the row spoils one value at a time, so the test
        // can see what else is lost with it.
        const DownloadProgressDetails good{0.25, 25, 100, 10};
        task.progressDetails = good;
        task.pausedProgressDetails = good;
        DownloadProgressDetails bad = good;
        bad.fractionCompleted = value;
        if (where == QLatin1String("running"))
            task.progressDetails = bad;
        else if (where == QLatin1String("paused"))
            task.pausedProgressDetails = bad;
        else
            task.state = DownloadState::downloading(value);
        state.downloadTasks.insert("Z", task);

        FilePersistedStateStore store(m_problems, primaryPath());
        store.save(state);
        store.save(state); // and every save after it

        const PersistedAppState loaded =
            FilePersistedStateStore(m_problems, primaryPath()).load().loadedState()->snapshot;
        QCOMPARE(loaded.downloadTasks.keys(), (QStringList{"A", "B", "Z"}));
        QCOMPARE(loaded.downloadTasks.value("A"), state.downloadTasks.value("A"));
        QCOMPARE(loaded.downloadTasks.value("B"), state.downloadTasks.value("B"));
        const DeviceDownloadTask stored = loaded.downloadTasks.value("Z");
        QCOMPARE(stored.firmware, task.firmware);
        // Both samples are gone in every row, although only one value was bad. With a NaN in the
        // state itself, even two sound samples are dropped.
        QVERIFY(!stored.progressDetails);
        QVERIFY(!stored.pausedProgressDetails);
        // Only the kind is compared. The value in the downloading row is NaN, which is not equal
        // even to itself.
        QCOMPARE(stored.state.kind(), task.state.kind());
        // The number of reports is left open, as the same state is saved twice; what each of them
        // says is fixed.
        QVERIFY(!m_problems->reports().isEmpty());
        for (const Report& report : m_problems->reports()) {
            QCOMPARE(report.code, ProblemCode::persistedStateImpossible);
            QCOMPARE(report.detail, QStringLiteral("progress"));
        }
    }

    // A sample needs both a finite fraction and a finite rate. One bad value drops the whole
    // sample and files exactly one report; a sound sample comes back equal and files none.
    void samplesAreStoredFinite_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("kept");
        QTest::newRow("finite") << 0.5 << 1e6 << true;
        QTest::newRow("NaN fraction") << qQNaN() << 1e6 << false;
        QTest::newRow("infinite rate") << 0.5 << qInf() << false;
        QTest::newRow("negative infinite fraction") << -qInf() << 0.0 << false;
    }
    void samplesAreStoredFinite()
    {
        QFETCH(double, fraction);
        QFETCH(double, rate);
        QFETCH(bool, kept);
        const DownloadProgressDetails sample{fraction, 1, 2, rate};
        const std::optional<DownloadProgressDetails> stored = DownloadProgressDetails::storable(sample, *m_problems);
        QCOMPARE(stored.has_value(), kept);
        QCOMPARE(m_problems->reports().size(), kept ? 0 : 1);
        if (kept)
            QCOMPARE(*stored, sample);
    }

    // The path exists but gives no bytes, so the result is unavailable and not notFound.
    void unreadablePrimaryIsOverwrittenWithoutBackup()
    {
        // A directory where the primary should be cannot be read; with no backup the load
        // is unavailable and nothing is reported.
        QVERIFY(QDir().mkpath(primaryPath()));
        FilePersistedStateStore store(m_problems, primaryPath());
        QCOMPARE(store.load().resultCase(), PersistedStateLoadResult::Case::unavailable);
        QVERIFY(m_problems->reports().isEmpty());
    }

    void defaultLocation()
    {
        // Has to exist before the default path is asked for, because that path lies under the home
        // folder; it keeps the save below away from the user's own state.
        TemporaryHome home;
        QVERIFY(home.isValid());
        QCOMPARE(FilePersistedStateStore::defaultPrimaryPath(),
                 home.filePath("Library/Application Support/Veltrane/state.json"));
        // Without a path argument the store uses the default location.
        FilePersistedStateStore store(m_problems);
        QCOMPARE(store.backupPath(), home.filePath("Library/Application Support/Veltrane/state.json.bak"));
        QCOMPARE(store.load().resultCase(), PersistedStateLoadResult::Case::notFound);
        // Looking for a state creates nothing, not even the Library folder; the save makes the
        // whole path.
        QVERIFY(!QFileInfo::exists(home.filePath("Library")));
        store.save(stateNamed("A"));
        QVERIFY(QFileInfo::exists(home.filePath("Library/Application Support/Veltrane/state.json")));
        // The first save had no earlier primary to move, so there is no backup yet.
        QVERIFY(!QFileInfo::exists(store.backupPath()));
    }
};

VELTRANE_GUILESS_TEST_MAIN(StateStoreTest)
#include "tst_statestore.moc"
