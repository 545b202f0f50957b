/*
 * Checks the JSON-file and in-memory preference stores: value types, file contents, failure
 * handling and sharing between stores. Tests of the file store mostly write through one store
 * object and read through a fresh one, so that the result comes from disk and not from memory.
 * They all use the one path from Paths::preferencesFile(), with HOME pointed at a temporary folder
 * first and the Library folder below it deleted before each test and data row. Failures are
 * provoked through a hook that runs before the writer's rename and through a replaceable reader.
 * Comparisons of stored values go through sameTyped, because a number that changes between integer
 * and double counts as a loss.
 */
#include "Platform/InMemoryUserDefaults.h"
#include "Platform/JsonFileUserDefaults.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaultsError.h"
#include "Support/TestProgram/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <bit>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

// Equal values of equal types, all the way down (QVariant's own == treats 1 and 1.0 alike).
bool sameTyped(const QVariant& a, const QVariant& b)
{
    // Types are compared first, so qint64 3 and double 3.0 differ here although QVariant's ==
    // would accept them.
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameTyped(x.at(i), y.at(i)))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // QMap keeps its keys sorted, so equal key lists mean equal key sets, and the lookups in y
        // below always find an entry.
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!sameTyped(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    case QMetaType::Double: {
        // Bit for bit, so that -0.0 differs from 0.0 (NaN equals NaN).
        const double x = a.toDouble(), y = b.toDouble();
        // 0.0 and -0.0 differ only in the sign bit, which == ignores. NaN has many bit patterns
        // and is unequal to itself, so it needs the second test.
        return std::bit_cast<quint64>(x) == std::bit_cast<quint64>(y) || (std::isnan(x) && std::isnan(y));
    }
    default: return a == b;
    }
}

// Gives an empty array on failure as well, so a test that relies on the contents checks them
// against something that is not empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folder too, because init() may have removed it. QVERIFY returns from this helper
// only: a failed open is recorded as a failure, but the calling test carries on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// m_home lives as long as the test object, so the folder outlasts all tests and is deleted with
// the object.
class TestUserDefaults : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString preferencesFolder() const { return QFileInfo(Paths::preferencesFile()).absolutePath(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Must happen before a test asks for the preferences path, so that the tests stay away
        // from the real user's settings.
        qputenv("HOME", QFile::encodeName(m_home.path()));
    }

    // QtTest calls this before each test function and each data row, so a file left by one row
    // cannot influence the next. Having nothing to remove is fine, and the result is ignored.
    void init() { QDir(m_home.path() + QStringLiteral("/Library")).removeRecursively(); }

    void valuesKeepTheirTypeAfterReopening_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("expected");
        // 2^53 + 1 is 9007199254740993, the first positive integer a double cannot hold. Passing
        // through a double would return 9007199254740992.
        const qint64 big = (qint64(1) << 53) + 1;
        // The keys "real" and "data" are also the tags the file uses to mark doubles and bytes,
        // and "dict" below marks dictionaries. A user's dictionary with such keys must come back
        // as a dictionary and not be taken for a tagged value.
        QVariantMap inner{{QStringLiteral("real"), qint64(3)},
                          {QStringLiteral("data"), QStringLiteral("not bytes")},
                          {QStringLiteral("bytes"), QByteArray("\x00\x01", 2)}};
        QVariantMap nested{{QStringLiteral("dict"), inner},
                           {QStringLiteral("list"), QVariantList{1.0, qint64(1), QVariantMap{}}},
                           {QStringLiteral("flag"), false}};
        QTest::newRow("true") << QVariant(true) << QVariant(true);
        QTest::newRow("false") << QVariant(false) << QVariant(false);
        QTest::newRow("2^53+1") << QVariant(big) << QVariant(big);
        // Its magnitude is one more than the largest qint64, so digits read as a positive number
        // and negated afterwards would overflow.
        QTest::newRow("int64 min") << QVariant(std::numeric_limits<qint64>::min())
                                   << QVariant(std::numeric_limits<qint64>::min());
        // A plain int is widened, so the expected value has another type than the stored one.
        QTest::newRow("int becomes integer") << QVariant(int(-7)) << QVariant(qint64(-7));
        QTest::newRow("1.0 stays double") << QVariant(1.0) << QVariant(1.0);
        QTest::newRow("0.1") << QVariant(0.1) << QVariant(0.1);
        QTest::newRow("-0.0 keeps its sign") << QVariant(-0.0) << QVariant(-0.0);
        QTest::newRow("25.0") << QVariant(25.0) << QVariant(25.0);
        // JSON has no literal for infinity, so this value depends on the tagged form of doubles.
        QTest::newRow("infinity") << QVariant(-std::numeric_limits<double>::infinity())
                                  << QVariant(-std::numeric_limits<double>::infinity());
        QTest::newRow("text") << QVariant(QStringLiteral("Città \"quoted\" \u2603"))
                              << QVariant(QStringLiteral("Città \"quoted\" \u2603"));
        // A null QString is still text: it is stored as an empty string and does not remove the
        // key as a null QVariant does.
        QTest::newRow("empty text") << QVariant(QString()) << QVariant(QString(QLatin1String("")));
        // The explicit length of 12 is needed because the first byte is zero: two raw bytes plus
        // the ten characters of {"real":1}. The text part must not be read as a tag.
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\xff{\"real\":1}", 12))
                               << QVariant(QByteArray("\x00\xff{\"real\":1}", 12));
        // A QStringList comes back as a general list with QString elements, in memory as well as
        // from the file.
        QTest::newRow("string list") << QVariant(QStringList{QStringLiteral("it")})
                                     << QVariant(QVariantList{QStringLiteral("it")});
        QTest::newRow("array")
            << QVariant(QVariantList{qint64(1), 2.5, QStringLiteral("a"), QByteArray("b"), QVariantList{true}})
            << QVariant(QVariantList{qint64(1), 2.5, QStringLiteral("a"), QByteArray("b"), QVariantList{true}});
        QTest::newRow("nested dictionary") << QVariant(nested) << QVariant(nested);
    }

    void valuesKeepTheirTypeAfterReopening()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, expected);
        {
            JsonFileUserDefaults defaults(Paths::preferencesFile());
            QVERIFY(defaults.setValue(QStringLiteral("key"), stored));
            // This second write puts the whole file out again, so "key" has to survive a rewrite
            // that is not about it.
            QVERIFY(defaults.setValue(QStringLiteral("other"), QStringLiteral("kept")));
            // The conversion to the expected type is already visible in the store that was written
            // to, not only after reopening.
            QVERIFY2(sameTyped(*defaults.value(QStringLiteral("key")), expected), "in memory");
        }
        JsonFileUserDefaults reopened(Paths::preferencesFile());
        const std::optional<QVariant> read = reopened.value(QStringLiteral("key"));
        QVERIFY(read);
        // On failure the message shows the file itself, which tells a wrong write from a wrong
        // read.
        QVERIFY2(sameTyped(*read, expected), qPrintable(readAll(Paths::preferencesFile())));
        QCOMPARE(reopened.stringValue(QStringLiteral("other")), QStringLiteral("kept"));

        // The in-memory store must convert types the same way, or code tested with it would behave
        // differently with the file.
        InMemoryUserDefaults memory;
        memory.setValue(QStringLiteral("key"), stored);
        QVERIFY(sameTyped(*memory.value(QStringLiteral("key")), expected));
    }

    // A hand-written file: a number with a fraction or an exponent is a double, whatever its
    // value, and stays one when the file is written again for another key.
    void writtenNumbersKeepTheirType_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("1.0") << QByteArray("1.0") << QVariant(1.0);
        QTest::newRow("2.50e1") << QByteArray("2.50e1") << QVariant(25.0);
        QTest::newRow("-0.0") << QByteArray("-0.0") << QVariant(-0.0);
        QTest::newRow("1E2") << QByteArray("1E2") << QVariant(100.0);
        QTest::newRow("integer") << QByteArray("7") << QVariant(qint64(7));
        // Without a fraction or exponent this is an integer, and integers have no negative zero,
        // so the sign is dropped.
        QTest::newRow("-0 is an integer") << QByteArray("-0") << QVariant(qint64(0));
        QTest::newRow("real -0.0") << QByteArray(R"({"real": -0.0})") << QVariant(-0.0);
        // Inside a "real" tag the same text is a double, so here the sign is kept.
        QTest::newRow("real -0") << QByteArray(R"({"real": -0})") << QVariant(-0.0);
        QTest::newRow("real 3") << QByteArray(R"({"real": 3})") << QVariant(3.0);
        // Qt's parser takes a number without its leading zero; its literal is the whole text.
        QTest::newRow("real .5") << QByteArray(R"({"real": .5})") << QVariant(0.5);
        QTest::newRow("-.5") << QByteArray("-.5") << QVariant(-0.5);
        QTest::newRow("in a list") << QByteArray("[1.0, 2, -0.0]") << QVariant(QVariantList{1.0, qint64(2), -0.0});
        // A dictionary is wrapped in a "dict" tag. Within it 1.0 and 1 must stay a double and an
        // integer.
        QTest::newRow("in a dictionary") << QByteArray(R"({"dict": {"a": 1.0, "b": 1}})")
                                         << QVariant(QVariantMap{{QStringLiteral("a"), 1.0},
                                                                 {QStringLiteral("b"), qint64(1)}});
    }
    void writtenNumbersKeepTheirType()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QVariant, expected);
        // For the entry 1.0 the file reads {"other": 1, "key": 1.0}.
        writeAll(Paths::preferencesFile(), R"({"other": 1, "key": )" + entry + "}");
        {
            JsonFileUserDefaults defaults(Paths::preferencesFile());
            QVERIFY2(sameTyped(*defaults.value(QStringLiteral("key")), expected), "as read");
            // Changing "other" forces a new file, in which "key" is written from what was read and
            // not from a value set by the test.
            QVERIFY(defaults.setValue(QStringLiteral("other"), 2));
        }
        const QByteArray written = readAll(Paths::preferencesFile());
        const std::optional<QVariant> reread =
            JsonFileUserDefaults(Paths::preferencesFile()).value(QStringLiteral("key"));
        QVERIFY2(reread && sameTyped(*reread, expected), written.constData());
        // decode() on the same bytes must agree with what a store reads from the file.
        const std::optional<QVariantMap> decoded = JsonFileUserDefaults::decode(written);
        QVERIFY(decoded && sameTyped(decoded->value(QStringLiteral("key")), expected));
    }

    void nanRoundTrips()
    {
        // The store is a temporary that is gone after this statement, so the next line can only
        // get the value from disk.
        JsonFileUserDefaults(Paths::preferencesFile())
            .setValue(QStringLiteral("n"), std::numeric_limits<double>::quiet_NaN());
        const auto read = JsonFileUserDefaults(Paths::preferencesFile()).doubleValue(QStringLiteral("n"));
        // NaN never equals itself, so an ordinary comparison would fail even on a correct result.
        QVERIFY(read && std::isnan(*read));
    }

    void fileIsPrivateAndRemovalPersists()
    {
        // Shows that init() did clear the folder, so the store has to create it along with the
        // file.
        QVERIFY(!QFileInfo::exists(preferencesFolder()));
        JsonFileUserDefaults defaults(Paths::preferencesFile());
        QVERIFY(defaults.setValue(QStringLiteral("a"), 1));
        QVERIFY(defaults.setValue(QStringLiteral("b"), 2));
        struct stat info{};
        QCOMPARE(::stat(QFile::encodeName(Paths::preferencesFile()).constData(), &info), 0);
        // The mask drops the file type bits and keeps the permission and set-id bits. The
        // comparison is exact: owner read and write, nothing more.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));

        QVERIFY(defaults.removeValue(QStringLiteral("a")));
        QVERIFY(defaults.setValue(QStringLiteral("b"), QVariant())); // null removes too
        QVERIFY(defaults.setValue(QStringLiteral("c"), true));
        JsonFileUserDefaults reopened(Paths::preferencesFile());
        QCOMPARE(reopened.keys(), QStringList{QStringLiteral("c")});
        // An exact listing, so a leftover temporary file would fail it. The lock file is expected
        // to stay.
        QCOMPARE(
            QDir(preferencesFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("Brenhold.Veltrane.json"), QStringLiteral("Brenhold.Veltrane.json.lock")}));
    }

    void failedWriteLeavesPreviousFile()
    {
        JsonFileUserDefaults(Paths::preferencesFile()).setValue(QStringLiteral("k"), 1);
        const QByteArray before = readAll(Paths::preferencesFile());
        QVERIFY(!before.isEmpty());

        AtomicFileWriter failing;
        QString seenTemporary;
        bool temporaryWasComplete = false;
        // The hook runs when the temporary file is written but not yet renamed, and returning
        // false makes the write fail at that point. It captures locals by reference, so they are
        // declared ahead of the store.
        failing.setBeforeRename([&](const QString& temporaryPath) {
            seenTemporary = temporaryPath;
            // The new content must be complete before the rename, or a crash just after it could
            // leave half a file under the real name.
            temporaryWasComplete = readAll(temporaryPath).contains("\"k\": 2");
            return false;
        });
        JsonFileUserDefaults defaults(Paths::preferencesFile(), failing);
        QVERIFY(!defaults.setValue(QStringLiteral("k"), 2));
        QCOMPARE(defaults.integerValue(QStringLiteral("k")), qint64(2)); // memory keeps the change

        QVERIFY(temporaryWasComplete);
        // A rename replaces its target in one step only within a single file system, so the
        // temporary file has to lie beside the real one.
        QCOMPARE(QFileInfo(seenTemporary).absolutePath(), preferencesFolder());
        QVERIFY(!QFileInfo::exists(seenTemporary));
        QCOMPARE(readAll(Paths::preferencesFile()), before);
        QCOMPARE(
            QDir(preferencesFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("Brenhold.Veltrane.json"), QStringLiteral("Brenhold.Veltrane.json.lock")}));
        // A fresh store sees the old 1, while the store whose write failed still answers 2.
        QCOMPARE(JsonFileUserDefaults(Paths::preferencesFile()).integerValue(QStringLiteral("k")), qint64(1));
    }

    // A file that cannot be read or parsed is moved aside once, never written over.
    void damagedFileIsMovedAsideNotOverwritten_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("readFails");
        QVariantMap twenty;
        for (int i = 0; i < 20; ++i)
            twenty.insert(QStringLiteral("key%1").arg(i), QStringLiteral("value %1").arg(i));
        const QByteArray whole = JsonFileUserDefaults::encode(twenty);
        QByteArray oneBadByte = whole;
        // Replaces the first colon at or after the middle, so one byte breaks the syntax while the
        // entries before it are still well formed. Reading just those would lose the rest without
        // notice.
        oneBadByte[whole.indexOf(':', whole.size() / 2)] = ';';
        QTest::newRow("20 keys, one bad byte") << oneBadByte << false;
        // The bytes are valid JSON here; only reading them fails. The file must be kept aside all
        // the same.
        QTest::newRow("20 keys, read fails") << whole << true;
        QTest::newRow("truncated") << QByteArray("{\"a\": {\"real\": 1") << false;
        QTest::newRow("not an object") << QByteArray("[1, 2]") << false;
        // An existing file of zero bytes counts as damaged, unlike a file that is not there.
        QTest::newRow("empty") << QByteArray() << false;
        // The length is given because the data starts with a zero byte: three raw bytes and eight
        // characters of text.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 11) << false;
    }
    void damagedFileIsMovedAsideNotOverwritten()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, readFails);
        writeAll(Paths::preferencesFile(), contents);
        // Plays a file that exists but cannot be read: it sets the error text and returns no
        // bytes.
        const JsonFileUserDefaults::Reader failingReader = [](const QString&,
                                                              QString* error) -> std::optional<QByteArray> {
            *error = QStringLiteral("Permission denied");
            return std::nullopt;
        };
        {
            // The writer is passed only because the reader comes after it in the argument list.
            // Just the row with readFails set gets the failing reader.
            JsonFileUserDefaults defaults(Paths::preferencesFile(), AtomicFileWriter(0600),
                                          readFails ? failingReader : JsonFileUserDefaults::Reader());
            QVERIFY(defaults.keys().isEmpty());
            QVERIFY(defaults.setValue(QStringLiteral("a"), QStringLiteral("new")));
            QCOMPARE(defaults.keys(), QStringList{QStringLiteral("a")});
        }
        const QStringList aside =
            QDir(preferencesFolder()).entryList({QStringLiteral("Brenhold.Veltrane.json.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        // The file moved aside must hold the original bytes unchanged, so that it can still be
        // repaired by hand.
        QCOMPARE(readAll(QDir(preferencesFolder()).filePath(aside.first())), contents);
        JsonFileUserDefaults reopened(Paths::preferencesFile());
        QCOMPARE(reopened.keys(), QStringList{QStringLiteral("a")});
        // Once: a readable file is never moved again.
        QVERIFY(reopened.setValue(QStringLiteral("b"), true));
        QCOMPARE(QDir(preferencesFolder()).entryList({QStringLiteral("*.unreadable-*")}).size(), 1);
    }

    // Each store writes only its own changes over what the file holds now.
    void twoStoresKeepEachOthersChanges()
    {
        JsonFileUserDefaults(Paths::preferencesFile()).setValue(QStringLiteral("shared"), 1);
        // Both stores are opened while the file holds only "shared", so each starts without
        // knowing what the other will write.
        JsonFileUserDefaults first(Paths::preferencesFile());
        JsonFileUserDefaults second(Paths::preferencesFile());
        QVERIFY(first.setValue(QStringLiteral("a"), QStringLiteral("from first")));
        QVERIFY(second.setValue(QStringLiteral("b"), QStringLiteral("from second")));
        QVERIFY(second.removeValue(QStringLiteral("shared")));
        // By now the file holds "a" and "b", and "shared" is gone. If this store wrote out all it
        // loaded at the start, "b" would vanish and "shared" would return.
        QVERIFY(first.setValue(QStringLiteral("a"), QStringLiteral("first again")));

        const QStringList expected{QStringLiteral("a"), QStringLiteral("b")};
        QCOMPARE(JsonFileUserDefaults(Paths::preferencesFile()).keys(), expected);
        // Readers see the other store's changes on their next read.
        QCOMPARE(first.keys(), expected);
        QCOMPARE(first.stringValue(QStringLiteral("b")), QStringLiteral("from second"));
        QCOMPARE(second.stringValue(QStringLiteral("a")), QStringLiteral("first again"));
    }

    // Writers on other threads (standing in for other processes) wait for each other.
    void concurrentWritersLoseNothing()
    {
        constexpr int perWriter = 40;
        // Each thread has its own store, so the writers meet only at the file. The prefixes keep
        // the keys apart ("other0", "mine0"), which makes an overwritten change show up as a
        // missing key.
        auto writeKeys = [](const QString& prefix) {
            JsonFileUserDefaults store(Paths::preferencesFile());
            for (int i = 0; i < perWriter; ++i)
                store.setValue(prefix + QString::number(i), i);
        };
        QThread* other = QThread::create(writeKeys, QStringLiteral("other"));
        other->start();
        writeKeys(QStringLiteral("mine"));
        // The thread must have finished before it is deleted; destroying a running QThread aborts
        // the program.
        QVERIFY(other->wait());
        delete other;
        // Results of setValue inside the writers are not checked there. This count of 80 catches a
        // failed write as well as a lost one.
        QCOMPARE(JsonFileUserDefaults(Paths::preferencesFile()).keys().size(), 2 * perWriter);
    }

    void writeFailureKeepsTheChangeForTheNextWrite()
    {
        AtomicFileWriter failing;
        bool fail = true;
        // The hook reads `fail` by reference at each write, so clearing it later lets the same
        // store succeed.
        failing.setBeforeRename([&](const QString&) { return !fail; });
        JsonFileUserDefaults defaults(Paths::preferencesFile(), failing);
        QVERIFY(!defaults.setValue(QStringLiteral("first"), 1));
        fail = false;
        QVERIFY(defaults.setValue(QStringLiteral("second"), 2));
        // Only "second" was set after the failure was lifted, so "first" must have waited in
        // memory and gone out with it.
        QCOMPARE(JsonFileUserDefaults(Paths::preferencesFile()).keys(),
                 (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    }

    void unreadableEntriesAreSkipped()
    {
        // A tagged value needs exactly one known tag with valid content. That rules out {"x": 1}
        // without a tag, two tags at once, "*" as base64 and "many" as a number; null is skipped
        // too. A plain 2.5 needs no tag.
        writeAll(Paths::preferencesFile(),
                 R"({"good": 5, "untagged": {"x": 1}, "twoTags": {"real": 1, "data": ""},
                     "badBase64": {"data": "*"}, "badReal": {"real": "many"}, "null": null,
                     "looseDouble": 2.5, "dict": {"dict": {"ok": true, "bad": {"y": 0}}}})");
        JsonFileUserDefaults defaults(Paths::preferencesFile());
        QCOMPARE(defaults.keys(),
                 (QStringList{QStringLiteral("dict"), QStringLiteral("good"), QStringLiteral("looseDouble")}));
        QCOMPARE(defaults.integerValue(QStringLiteral("good")), qint64(5));
        QCOMPARE(defaults.doubleValue(QStringLiteral("looseDouble")), 2.5);
        // Skipping works per entry at each depth: "bad" is dropped inside the dictionary, but the
        // dictionary and its "ok" remain.
        QCOMPARE(defaults.dictionaryValue(QStringLiteral("dict")), (QVariantMap{{QStringLiteral("ok"), true}}));

        // Writing another key keeps them as they were on disk.
        QVERIFY(defaults.setValue(QStringLiteral("good"), 6));
        // The skipped entries are searched for in the raw text because a store does not report
        // them. "bad" is nested in "dict", so the kept form has to include inner entries as well.
        const QByteArray after = readAll(Paths::preferencesFile());
        QVERIFY(after.contains("\"untagged\""));
        QVERIFY(after.contains("\"bad\""));
        QVERIFY(after.contains("\"many\""));
        QCOMPARE(JsonFileUserDefaults(Paths::preferencesFile()).integerValue(QStringLiteral("good")), qint64(6));
    }

    // A killed writer's temporary file goes, however new: the lock keeps live writers out.
    void staleTemporariesGoUnderTheLock()
    {
        JsonFileUserDefaults defaults(Paths::preferencesFile());
        // Creates the folder and the real file, which the cleanup must leave alone.
        QVERIFY(defaults.setValue(QStringLiteral("k"), 1));
        // The name follows the pattern of a temporary file: a dot, the real file name and six
        // random characters.
        const QString temporary = QDir(preferencesFolder()).filePath(QStringLiteral(".Brenhold.Veltrane.json.Xy12Zw"));
        writeAll(temporary, "{\"half");
        // Its time a little ahead of the clock (file systems may stamp finer than the clock
        // reads): still removed.
        QFile file(temporary);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Five seconds in the future rules out a cleanup that goes by age, since this file would
        // look newer than now.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        file.close();
        // The return value is the number of files removed.
        QCOMPARE(defaults.removeStaleTemporaries(), 1);
        QVERIFY(!QFileInfo::exists(temporary));
        QCOMPARE(defaults.integerValue(QStringLiteral("k")), qint64(1));
    }

    void typedReads()
    {
        // Typed reads convert only where nothing is lost, and return nullopt for a wrong type just
        // as for a missing key.
        InMemoryUserDefaults defaults(QVariantMap{{QStringLiteral("flag"), true},
                                                  {QStringLiteral("whole"), 3.0},
                                                  {QStringLiteral("half"), 2.5},
                                                  {QStringLiteral("huge"), 1e19},
                                                  {QStringLiteral("count"), 4},
                                                  {QStringLiteral("text"), QStringLiteral("1")}});
        QCOMPARE(defaults.boolValue(QStringLiteral("flag")), true);
        // An integer is not taken as a truth value, even when it is not zero.
        QCOMPARE(defaults.boolValue(QStringLiteral("count")), std::nullopt);
        // 3.0 is whole, so it can be read as 3; 2.5 on the next line would lose its fraction.
        QCOMPARE(defaults.integerValue(QStringLiteral("whole")), qint64(3));
        QCOMPARE(defaults.integerValue(QStringLiteral("half")), std::nullopt);
        // 1e19 is whole but above the largest qint64, about 9.22e18, so converting it would
        // overflow.
        QCOMPARE(defaults.integerValue(QStringLiteral("huge")), std::nullopt);
        // Text is not parsed, although "1" looks like a number.
        QCOMPARE(defaults.integerValue(QStringLiteral("text")), std::nullopt);
        QCOMPARE(defaults.doubleValue(QStringLiteral("count")), 4.0);
        QCOMPARE(defaults.stringValue(QStringLiteral("count")), std::nullopt);
        QCOMPARE(defaults.dataValue(QStringLiteral("text")), std::nullopt);
        QCOMPARE(defaults.arrayValue(QStringLiteral("missing")), std::nullopt);
        QCOMPARE(defaults.dictionaryValue(QStringLiteral("flag")), std::nullopt);
    }

    void unsupportedValuesAreRefused_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("date") << QVariant(QDateTime::currentDateTimeUtc());
        // 2^63 is one more than the largest qint64. It is refused and not wrapped to a negative
        // number or turned into a double.
        QTest::newRow("unsigned beyond int64") << QVariant(qulonglong(1) << 63);
        // The 1 could be stored, but one unsupported element refuses the whole list.
        QTest::newRow("date inside array") << QVariant(QVariantList{1, QDateTime::currentDateTimeUtc()});
        // At the top level a null removes the key. Inside a container it has no such meaning and
        // is an error.
        QTest::newRow("null inside dictionary") << QVariant(QVariantMap{{QStringLiteral("a"), QVariant()}});
    }

    void unsupportedValuesAreRefused()
    {
        QFETCH(QVariant, value);
        JsonFileUserDefaults defaults(Paths::preferencesFile());
        defaults.setValue(QStringLiteral("kept"), 1);
        try {
            defaults.setValue(QStringLiteral("bad"), value);
            // Reached only when setValue did not throw; QFAIL then ends the test.
            QFAIL("no error");
        } catch (const UserDefaultsError& error) {
            QCOMPARE(error.kind(), UserDefaultsError::Kind::unsupportedValue);
            // The error names the key that was being set, so a caller can tell which entry was
            // refused.
            QCOMPARE(error.key(), QStringLiteral("bad"));
        }
        // A fresh store finds just "kept": the refused value reached the file neither in full nor
        // in part.
        QCOMPARE(JsonFileUserDefaults(Paths::preferencesFile()).keys(), QStringList{QStringLiteral("kept")});
    }
};

// The moc output is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
VELTRANE_GUILESS_TEST_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
