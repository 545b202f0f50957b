/*
 * Saves catalogue snapshots to disk, loads them back and checks which files are refused. Each test
 * works in its own TemporaryHome, under which the default cache path resolves. Snapshots come
 * either from sampleSnapshot, as objects to save and compare, or from document, as raw JSON text
 * for the count and size limits. Loading reports an unusable file as an empty optional, while a
 * failed save throws FileOperationError and must leave what was on disk unchanged.
 */
#include "Catalogue/CatalogSnapshotCache.h"
#include "Model/FileOperationError.h"
#include "Support/Fixtures/Printers.h"
#include "Support/Fixtures/TemporaryHome.h"
#include "Support/Json/JsonWriter.h"
#include "Support/TestProgram/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {

// The URL joins both identifiers, for example iPhone15,2_21E219_Restore.ipsw. The digest is "ab"
// 32 times, giving the 64 hex digits of a SHA-256. The file size exceeds 4,294,967,295, so a round
// trip through a 32-bit number would show up as a difference.
IPSWFirmware build(const QString& identifier, const QString& version, const QString& buildid)
{
    IPSWFirmware firmware;
    firmware.identifier = identifier;
    firmware.version = version;
    firmware.buildid = buildid;
    firmware.url = QStringLiteral("https://updates.cdn-apple.com/%1_%2_Restore.ipsw").arg(identifier, buildid);
    firmware.sha256sum = QStringLiteral("ab").repeated(32);
    firmware.filesize = 6'123'456'789;
    firmware.releasedate = QStringLiteral("2024-03-07T17:00:00Z");
    firmware.isSigned = true;
    return firmware;
}

CatalogSnapshot sampleSnapshot()
{
    const IPSWFirmware a = build(QStringLiteral("iPhone15,2"), QStringLiteral("17.4"), QStringLiteral("21E219"));
    const IPSWFirmware b = build(QStringLiteral("iPhone15,2"), QStringLiteral("17.3.1"), QStringLiteral("21D61"));
    // One device brings a firmware list and the other has none, so the round-trip test can see
    // that the snapshot's constructor drops the list.
    QList<IPSWDevice> devices = {
        IPSWDevice{QStringLiteral("iPhone 14 Pro"), QStringLiteral("iPhone15,2"), QList<IPSWFirmware>{a, b}},
        IPSWDevice{QStringLiteral("iPad Pro"), QStringLiteral("iPad8,1"), std::nullopt},
    };
    FirmwareCatalog::Entries entries;
    // The long fraction in the time shows up digits lost when it is written as text. The second
    // entry covers an empty firmware list and another source.
    entries.insert(QStringLiteral("iPhone15,2"),
                   FirmwareCatalog::Entry{{a, b}, Date{755'000'000.123456789}, FirmwareCatalog::Source::device});
    entries.insert(QStringLiteral("iPad8,1"), FirmwareCatalog::Entry{{}, Date{1.5}, FirmwareCatalog::Source::fallback});
    return CatalogSnapshot(devices, entries);
}

// A snapshot document with `devices` devices and `entries` entries (written as text:
// building ten thousand members through QJsonObject would take seconds).
QByteArray document(int devices, int entries)
{
    QByteArray text = R"({"formatVersion":1,"devices":[)";
    // A comma goes before every member but the first, and the index keeps identifiers distinct:
    // Device0,1, then Device1,1. Entries therefore never collapse as duplicate keys, and the
    // requested count is the real one.
    for (int i = 0; i < devices; ++i)
        text += (i ? "," : "") + QStringLiteral(R"({"name":"Device","identifier":"Device%1,1"})").arg(i).toUtf8();
    text += R"(],"entries":{)";
    for (int i = 0; i < entries; ++i)
        text += (i ? "," : "")
            + QStringLiteral(R"("Device%1,1":{"fetchedAt":0,"firmwares":[],"source":"bulk"})").arg(i).toUtf8();
    return text + "}}";
}

} // namespace

// Qt Test runs each slot as a test, and loadRefusesUnusableFiles once for every row of its _data
// function.
class TstCatalogSnapshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripCreatesTheFolder();
    void loadRefusesUnusableFiles_data();
    void loadRefusesUnusableFiles();
    void sizeLimit();
    void readingReservesTheFileSize();
    void failedSaveThrowsAndKeepsTheOldFile();
};

void TstCatalogSnapshot::roundTripCreatesTheFolder()
{
    TemporaryHome home;
    QVERIFY(home.isValid());
    const std::optional<QString> path = CatalogSnapshotCache::defaultPath();
    QCOMPARE(
        path,
        std::optional<QString>(home.filePath(QStringLiteral("Library/Caches/com.brenhold.Veltrane/catalog-v1.json"))));
    // Asking for the path must not create the folder; that is left to save, which the next steps
    // rely on.
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("Library/Caches/com.brenhold.Veltrane"))));

    const CatalogSnapshot snapshot = sampleSnapshot();
    QCOMPARE(snapshot.formatVersion, 1);
    QVERIFY(!snapshot.devices.first().firmwares); // lists are dropped; builds live in the entries
    CatalogSnapshotCache::save(snapshot, *path);

    const std::optional<CatalogSnapshot> loaded = CatalogSnapshotCache::load(*path);
    QVERIFY(loaded);
    QVERIFY(*loaded == snapshot);
    // These checks name single members, so they would still fail if the snapshot's comparison
    // overlooked one.
    QCOMPARE(loaded->devices.size(), 2);
    QCOMPARE(loaded->devices.first().name, QStringLiteral("iPhone 14 Pro"));
    QCOMPARE(loaded->entries.value(QStringLiteral("iPhone15,2")).fetchedAt, Date{755'000'000.123456789});

    // A device object carries only its name and identifier.
    const QByteArray bytes = home.read(QStringLiteral("Library/Caches/com.brenhold.Veltrane/catalog-v1.json"));
    // The braces at both ends make this strict: a further member before, between or after these
    // two would break the match. It also fixes compact output with identifier ahead of name.
    QVERIFY(bytes.contains(R"({"identifier":"iPad8,1","name":"iPad Pro"})"));
}

void TstCatalogSnapshot::loadRefusesUnusableFiles_data()
{
    QTest::addColumn<QByteArray>("contents"); // "<missing>": no file at all
    QTest::addColumn<bool>("loads");

    const QJsonObject valid{{"formatVersion", 1}, {"devices", QJsonArray()}, {"entries", QJsonObject()}};
    // Returns the valid document with one member replaced or added; an undefined value removes the
    // member instead.
    auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject changed = valid;
        if (value.isUndefined())
            changed.remove(key);
        else
            changed.insert(key, value);
        return Json::writeCompact(changed);
    };
    QTest::newRow("valid, empty") << Json::writeCompact(valid) << true;
    QTest::newRow("unknown member ignored") << with("extra", 5) << true;
    QTest::newRow("format version 2") << with("formatVersion", 2) << false;
    // The text "1" must not be converted to the number 1.
    QTest::newRow("format version as text") << with("formatVersion", "1") << false;
    QTest::newRow("without entries") << with("entries", QJsonValue::Undefined) << false;
    QTest::newRow("without devices") << with("devices", QJsonValue::Undefined) << false;
    QTest::newRow("device without identifier") << with("devices", QJsonArray{QJsonObject{{"name", "x"}}}) << false;
    QTest::newRow("entry with unknown source")
        << with("entries",
                QJsonObject{{"iPad8,1", QJsonObject{{"fetchedAt", 0}, {"firmwares", QJsonArray()}, {"source", "web"}}}})
        << false;
    // Texts the streaming read leaves to the whole-file read still load as JSON reads them.
    const QByteArray header = R"({"formatVersion":1,"devices":[],)";
    const QByteArray entry = R"({"fetchedAt":0,"firmwares":[],"source":"bulk"})";
    // The first "entries" is a number and would be refused alone; the row loads only if the later
    // object replaces it.
    QTest::newRow("entries named twice: the last counts")
        << header + R"("entries":5,"entries":{"a":)" + entry + "}}" << true;
    QTest::newRow("entry named twice: the last counts") << header + R"("entries":{"a":{},"a":)" + entry + "}}" << true;
    // The reverse of the row above: a good entry comes first, but the broken one after it counts.
    QTest::newRow("entry named twice: the last is not an entry")
        << header + R"("entries":{"a":)" + entry + R"(,"a":{}}})" << false;
    QTest::newRow("entry that is not an entry") << header + R"("entries":{"a":{}}})" << false;
    QTest::newRow("text after the document") << header + R"("entries":{}} x)" << false;
    // The entry itself is complete, but the two closing braces after it are missing.
    QTest::newRow("cut short") << header + R"("entries":{"a":)" + entry << false;
    QTest::newRow("not JSON") << QByteArray("catalog") << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("missing file") << QByteArray("<missing>") << false;
    // The limit is 10,000 inclusive, counted separately for devices and entries; these four rows
    // stand on either side of it.
    QTest::newRow("10000 devices") << document(10'000, 0) << true;
    QTest::newRow("10001 devices") << document(10'001, 0) << false;
    QTest::newRow("10000 entries") << document(0, 10'000) << true;
    QTest::newRow("10001 entries") << document(0, 10'001) << false;
}

void TstCatalogSnapshot::loadRefusesUnusableFiles()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, loads);
    TemporaryHome home;
    const QString relative = QStringLiteral("Library/Caches/com.brenhold.Veltrane/catalog-v1.json");
    // For the marker row nothing is written, so neither the file nor its folder exists when load
    // is called.
    if (contents != "<missing>")
        QVERIFY(home.write(relative, contents));
    QCOMPARE(CatalogSnapshotCache::load(home.filePath(relative)).has_value(), loads);
    if (contents != "<missing>")
        QCOMPARE(home.read(relative), contents); // a refused file is left as it was
}

void TstCatalogSnapshot::sizeLimit()
{
    TemporaryHome home;
    const QString path = home.filePath(QStringLiteral("catalog-v1.json"));
    // A valid document padded with white space to exactly the limit is read; one byte more is not.
    QByteArray bytes = document(1, 1);
    // Fills up the difference: the document is 145 bytes long, so the limit less 145 spaces are
    // added. JSON allows white space after the closing brace, unlike the "text after the document"
    // row.
    bytes.append(QByteArray(CatalogSnapshotCache::maximumFileSize - bytes.size(), ' '));
    QVERIFY(home.write(QStringLiteral("catalog-v1.json"), bytes));
    // Gives up the padded buffer before load reads a file of the same size.
    bytes.clear();
    QVERIFY(CatalogSnapshotCache::load(path));

    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(" ", 1), 1);
    // Closing flushes the buffered byte; without it the size check and the load could still see
    // the old length.
    file.close();
    QCOMPARE(QFileInfo(path).size(), CatalogSnapshotCache::maximumFileSize + 1);
    QVERIFY(!CatalogSnapshotCache::load(path));
}

void TstCatalogSnapshot::readingReservesTheFileSize()
{
    // Each load once reserved the whole size limit, whatever the file held.
    TemporaryHome home;
    const QByteArray bytes = document(1, 1);
    QVERIFY(home.write(QStringLiteral("catalog-v1.json"), bytes));
    const std::optional<QByteArray> read =
        CatalogSnapshotCache::readFile(home.filePath(QStringLiteral("catalog-v1.json")));
    QVERIFY(read);
    // The contents are 145 bytes, far below the 4096 allowed for the buffer's capacity.
    QCOMPARE(*read, bytes);
    // A small file takes a small buffer (the allocator may round it up), not the limit.
    QVERIFY2(read->capacity() < 4096, qPrintable(QString::number(read->capacity())));
    QVERIFY(!CatalogSnapshotCache::readFile(home.filePath(QStringLiteral("missing.json"))));
    // A folder gives no contents either, just like a missing file.
    QVERIFY(!CatalogSnapshotCache::readFile(home.path()));
}

void TstCatalogSnapshot::failedSaveThrowsAndKeepsTheOldFile()
{
    TemporaryHome home;
    const QString path = *CatalogSnapshotCache::defaultPath();
    const QString relative = QStringLiteral("Library/Caches/com.brenhold.Veltrane/catalog-v1.json");
    const CatalogSnapshot old = sampleSnapshot();
    CatalogSnapshotCache::save(old, path);
    const QByteArray oldBytes = home.read(relative);
    QVERIFY(!oldBytes.isEmpty());

    // The atomic write itself fails, after the new bytes were written beside the old file.
    CatalogSnapshot newer = old;
    // The extra device makes the newer snapshot differ from the old one, so any part of it
    // reaching the file would be noticed below.
    newer.devices.append(IPSWDevice{QStringLiteral("iPhone 15"), QStringLiteral("iPhone15,4"), std::nullopt});
    AtomicFileWriter failing = CatalogSnapshotCache::fileWriter();
    QString temporary;
    // The hook notes the temporary file's path for the checks below, and its false return makes
    // the save fail before the rename.
    failing.setBeforeRename([&temporary](const QString& temporaryPath) {
        temporary = temporaryPath;
        return false;
    });
    QVERIFY_THROWS_EXCEPTION(FileOperationError, CatalogSnapshotCache::save(newer, path, failing));
    // Proves that the hook ran. Without this the next check would pass for nothing, since no file
    // exists under an empty name.
    QVERIFY(!temporary.isEmpty());
    QVERIFY(!QFile::exists(temporary));
    QCOMPARE(home.read(relative), oldBytes);
    const std::optional<CatalogSnapshot> loaded = CatalogSnapshotCache::load(path);
    QVERIFY(loaded);
    QVERIFY(*loaded == old);

    // The folder cannot be made: a file stands in its place, and stays as it was.
    TemporaryHome blocked;
    QVERIFY(blocked.write(QStringLiteral("Library/Caches"), "not a folder"));
    // The path is asked for again because the earlier one still points into the first home. A
    // folder cannot be made beneath a plain file, so save must throw.
    QVERIFY_THROWS_EXCEPTION(FileOperationError, CatalogSnapshotCache::save(old, *CatalogSnapshotCache::defaultPath()));
    QCOMPARE(blocked.read(QStringLiteral("Library/Caches")), QByteArray("not a folder"));
}

VELTRANE_GUILESS_TEST_MAIN(TstCatalogSnapshot)
#include "tst_catalogsnapshot.moc"
