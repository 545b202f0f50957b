/*
 * Builds a sorted list of the library's Mac restore files from the file records and the firmware
 * catalogue, and keeps it on disk as JSON. Data runs from build(), which selects and completes the
 * records, through scheduleWrite() to write(), which reads the old file back and replaces it only
 * when its entries or format version differ. Building touches no shared state; the scheduled
 * writes share one serial queue. decoded() throws on malformed input, while write() and the
 * read-back it uses turn failures into a quiet return.
 */
#include "Devices/CompanionLibraryIndex.h"

#include "Model/DeviceClassification.h"
#include "Model/LocalizedStandardOrder.h"
#include "Model/RestoreFileName.h"
#include "Platform/AtomicFileWriter.h"
#include "Platform/Paths.h"
#include "Support/Async/SerialQueue.h"
#include "Support/Json/JsonReader.h"

#include <QCollatorSortKey>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// What the catalogue says about one build of a library file, over its Mac entries only.
struct BuildFacts
{
    bool isKnown = false;
    bool isSigned = false;
    QStringList identifiers;
};

// Made on first use and shared by every scheduled write. Because its jobs run one after another,
// two scheduled writes to the same path cannot interleave their read-back and replacement.
Async::SerialQueue& writeQueue()
{
    static Async::SerialQueue queue(QString::fromLatin1(CompanionLibraryIndex::writeQueueLabel));
    return queue;
}

bool isMacFile(const LocalFirmwareRecord& record)
{
    return record.fileName.startsWith(QLatin1StringView("UniversalMac_"))
        || (record.deviceIdentifier && CompanionLibraryIndex::isMacIdentifier(*record.deviceIdentifier));
}

// toLocalFile() gives empty text for a URL without the file scheme, so such a location falls back
// to its decoded path: "/a%20b" becomes "/a b".
QString filePath(const QUrl& location)
{
    return location.isLocalFile() ? location.toLocalFile() : location.path(QUrl::FullyDecoded);
}

// The old file's index when it can be read back; none for no file, another kind of file
// (a FIFO would block the queue), an oversized one or another form.
std::optional<CompanionLibraryIndex> readBack(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > CompanionLibraryIndex::readLimit)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte more than the limit because the file may have grown since its size was
    // checked. A result longer than readLimit shows that, and a cut-off file is never parsed.
    const QByteArray data = file.read(CompanionLibraryIndex::readLimit + 1);
    if (data.size() > CompanionLibraryIndex::readLimit)
        return std::nullopt;
    // Text that does not decode counts as no old file, so write() goes on to replace it instead of
    // stopping at it.
    try {
        return CompanionLibraryIndex::decoded(data);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// --- Entries ---------------------------------------------------------------------------------

QJsonObject CompanionLibraryIndex::Firmware::toJson() const
{
    QJsonObject object{
        {QStringLiteral("path"), path},
        {QStringLiteral("fileName"), fileName},
        {QStringLiteral("sizeBytes"), sizeBytes},
        {QStringLiteral("identifiers"), QJsonArray::fromStringList(identifiers)},
    };
    if (version)
        object.insert(QStringLiteral("version"), *version);
    if (build)
        object.insert(QStringLiteral("build"), *build);
    // Tests whether a value is present, not the value itself: an unsigned build still writes
    // "signed": false, and only an empty optional leaves the key out.
    if (isSigned)
        object.insert(QStringLiteral("signed"), *isSigned);
    return object;
}

// Has to mirror toJson() key for key. A field that is written but not read back here would make
// the old entries compare as different in write(), and the file would be replaced on every
// rebuild.
CompanionLibraryIndex::Firmware CompanionLibraryIndex::Firmware::fromJson(const Json::JsonReader& reader)
{
    Firmware firmware;
    firmware.path = reader.string("path");
    firmware.fileName = reader.string("fileName");
    firmware.version = reader.optionalString("version");
    firmware.build = reader.optionalString("build");
    firmware.sizeBytes = reader.int64("sizeBytes");
    firmware.identifiers =
        QStringList(reader.array("identifiers", [](const Json::JsonReader& item) { return item.string(); }));
    firmware.isSigned = reader.optionalBoolean("signed");
    return firmware;
}

// --- Building --------------------------------------------------------------------------------

bool CompanionLibraryIndex::isMacIdentifier(QStringView identifier)
{
    return DeviceClassification::isMacIdentifier(identifier);
}

// Works in passes: pick the Mac files and note their builds, walk the catalogue once for those
// builds, make one entry per file, then sort. The catalogue is thus walked once however many files
// there are.
CompanionLibraryIndex CompanionLibraryIndex::build(const QList<LocalFirmwareRecord>& records,
                                                   const FirmwareCatalog& catalog, const QString& appVersion,
                                                   Date generatedAt)
{
    // The Mac files and their builds; the catalogue is then read for those builds only.
    struct Selected
    {
        // Borrowed from `records`, which has to stay alive and unchanged until the entries are
        // made below.
        const LocalFirmwareRecord* record;
        std::optional<QString> build;
    };
    std::vector<Selected> selected;
    QHash<QString, BuildFacts> facts;
    for (const LocalFirmwareRecord& record : records) {
        if (!isMacFile(record))
            continue;
        std::optional<QString> build = RestoreFileName::buildID(record.fileName);
        // Files holding the same build share one set of facts. A name that yields no build adds
        // none, and its file is still selected.
        if (build && !facts.contains(*build))
            facts.insert(*build, BuildFacts());
        selected.push_back({&record, std::move(build)});
    }

    if (!facts.isEmpty()) {
        for (auto entry = catalog.entries().cbegin(); entry != catalog.entries().cend(); ++entry) {
            if (!isMacIdentifier(entry.key()))
                continue;
            for (const IPSWFirmware& firmware : entry->firmwares) {
                const auto found = facts.find(firmware.buildid);
                if (found == facts.end())
                    continue;
                found->isKnown = true;
                // Once true it stays true, so the order in which the catalogue lists the Macs does
                // not affect the result.
                found->isSigned = found->isSigned || firmware.isSigned;
                // Entries are visited one at a time, so a repeat within this entry is the
                // last identifier added.
                if (found->identifiers.isEmpty() || found->identifiers.constLast() != entry.key())
                    found->identifiers.append(entry.key());
            }
        }
        // Code-point order: every identifier the catalogue uses is ASCII, where UTF-16 code
        // units and code points agree.
        for (BuildFacts& known : facts)
            std::sort(known.identifiers.begin(), known.identifiers.end());
    }

    CompanionLibraryIndex index;
    index.generatedAt = generatedAt;
    index.appVersion = appVersion;
    index.firmware.reserve(qsizetype(selected.size()));
    for (const Selected& item : selected) {
        const LocalFirmwareRecord& record = *item.record;
        Firmware firmware;
        firmware.path = filePath(record.location);
        firmware.fileName = record.fileName;
        firmware.version = RestoreFileName::version(record.fileName);
        firmware.build = item.build;
        firmware.sizeBytes = record.fileSize;
        if (item.build) {
            // The first pass inserted a key for every build an item carries, so this lookup always
            // finds one and needs no end check. isKnown then tells a build the catalogue lists
            // from one it lacks, whose isSigned stays empty.
            const auto known = facts.constFind(*item.build);
            if (known->isKnown) {
                firmware.identifiers = known->identifiers; // shared, already in order
                firmware.isSigned = known->isSigned;
            }
        }
        if (record.deviceIdentifier && isMacIdentifier(*record.deviceIdentifier)) {
            const QString& own = *record.deviceIdentifier;
            // Relies on the sorted order made above. With "Mac14,2" and "Mac14,7" listed, an own
            // "Mac14,5" goes in at position 1, and an own "Mac14,7" adds nothing. Into an empty
            // list it goes at position 0. The insertion detaches this entry's copy of the shared
            // list, so other files of the same build keep theirs.
            const auto place = std::lower_bound(firmware.identifiers.cbegin(), firmware.identifiers.cend(), own);
            if (place == firmware.identifiers.cend() || *place != own)
                firmware.identifiers.insert(place - firmware.identifiers.cbegin(), own);
        }
        index.firmware.append(std::move(firmware));
    }

    // Descending by file name in the localised numeric order, one sort key per name.
    const QCollator collator = LocalizedStandardOrder::collator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(index.firmware.size()));
    for (const Firmware& firmware : std::as_const(index.firmware))
        keys.push_back(collator.sortKey(firmware.fileName));
    // Positions are sorted instead of entries because keys[i] belongs to index.firmware[i]; moving
    // entries during the sort would break that pairing.
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    // Comparing b's key with a's turns the order round, so 14.10 comes before 14.9. Stability
    // keeps files with equal names in record order, so the same records and catalogue give an
    // equal list and write() leaves the file alone.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return keys[size_t(b)].compare(keys[size_t(a)]) < 0; });
    QList<Firmware> sorted;
    sorted.reserve(index.firmware.size());
    // Each position occurs exactly once in `order`, so no entry is moved from twice.
    for (qsizetype position : order)
        sorted.append(std::move(index.firmware[position]));
    index.firmware = std::move(sorted);
    return index;
}

// --- File form -------------------------------------------------------------------------------

std::optional<QByteArray> CompanionLibraryIndex::encoded() const
{
    const std::optional<QString> date = generatedAt.iso8601Text();
    if (!date)
        return std::nullopt;
    QJsonArray entries;
    for (const Firmware& item : firmware)
        entries.append(item.toJson());
    // QJsonObject keeps its keys sorted, and Qt's writer leaves "/" unescaped.
    const QJsonObject object{
        {QStringLiteral("version"), version},
        {QStringLiteral("generatedAt"), *date},
        {QStringLiteral("appVersion"), appVersion},
        {QStringLiteral("firmware"), entries},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

CompanionLibraryIndex CompanionLibraryIndex::decoded(const QByteArray& data)
{
    const Json::JsonReader reader = Json::JsonReader::parse(data);
    CompanionLibraryIndex index;
    // Read without comparing it to currentVersion: a file with another format number can still
    // decode, and write() then sees the difference and replaces it.
    index.version = reader.int32("version");
    const Json::JsonReader date = reader.at("generatedAt");
    const std::optional<Date> generatedAt = Date::fromISO8601(date.string());
    // fail() has to leave by an exception, since the date is dereferenced right after it.
    if (!generatedAt)
        date.fail(QStringLiteral("Expected an ISO 8601 date-time."));
    index.generatedAt = *generatedAt;
    index.appVersion = reader.string("appVersion");
    index.firmware = reader.array("firmware", &Firmware::fromJson);
    return index;
}

// --- Writing ---------------------------------------------------------------------------------

void CompanionLibraryIndex::scheduleWrite(const CompanionLibraryIndex& index, const QString& path)
{
    writeQueue().run([index, path] { write(index, path); });
}

void CompanionLibraryIndex::write(const CompanionLibraryIndex& index, const QString& path)
{
    try {
        const std::optional<CompanionLibraryIndex> old = readBack(path);
        // Comparing whole indexes would defeat this test: generatedAt is new on a rebuild, so
        // unchanged entries would still be written again.
        if (old && old->version == index.version && old->firmware == index.firmware)
            return;
        // mkpath() also succeeds when the folder already exists.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return;
        const std::optional<QByteArray> bytes = index.encoded();
        if (!bytes)
            return;
        // Another application of this user reads it.
        AtomicFileWriter(0644).write(path, *bytes);
    } catch (...) {
        // Silent by design: the next library or catalogue change writes again.
    }
}

void CompanionLibraryIndex::waitForPendingWrites()
{
    writeQueue().waitForDone();
}

QString CompanionLibraryIndex::defaultPath()
{
    return Paths::applicationSupport() + QStringLiteral("/Companion/mac-firmware.json");
}
