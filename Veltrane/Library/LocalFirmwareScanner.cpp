/*
 * Turns managed folders into a sorted list of library records. A scan builds one device lookup,
 * walks each local folder, drops entries by name before asking the file system about them, fills a
 * record for each regular file left and sorts the list as its last step. The background variant
 * moves its inputs into a pool task that runs the same synchronous scan, then awaits the result.
 * Nothing is kept between calls; the cancellation token is what links a caller to a running scan.
 */
#include "Library/LocalFirmwareScanner.h"

#include "Library/LibraryCollation.h"
#include "Model/FirmwareFileNames.h"
#include "Model/LockedByteCountFormatter.h"
#include "Support/Async/AwaitFuture.h"
#include "Support/L10n/L10n.h"

#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <numeric>

#include <sys/stat.h>

LocalFirmwareScanner::DeviceLookup LocalFirmwareScanner::deviceLookup(const QList<IPSWDevice>& devices)
{
    DeviceLookup lookup;
    lookup.reserve(devices.size());
    for (const IPSWDevice& device : devices) {
        // Keys are folded to lower case here and again in libraryDevice; both sides must fold
        // alike or no lookup would match.
        const QString key = device.identifier.toLower();
        // QHash::insert replaces an existing value, so this test is what lets the first device
        // keep a shared identifier.
        if (!lookup.contains(key))
            lookup.insert(key, device);
    }
    return lookup;
}

std::optional<IPSWDevice> LocalFirmwareScanner::libraryDevice(const QString& fileName, const DeviceLookup& lookup,
                                                              const QList<IPSWDevice>& devices)
{
    // The identifiers are tried in the order the name gives them, so an unknown first one does not
    // hide a known second one.
    for (const QString& identifier : FirmwareFileNames::deviceIdentifiers(fileName)) {
        if (const auto found = lookup.constFind(identifier.toLower()); found != lookup.cend())
            return *found;
    }
    // Reached when the name yields no identifier or none that the lookup holds.
    return FirmwareFileNames::matchingDevice(fileName, devices);
}

QString LocalFirmwareScanner::modifiedText(const Date& date)
{
    const QString language = L10n::currentLanguage();
    const QLocale locale(language);
    // Converted once, so the date and the time below come from the same local instant, even close
    // to midnight.
    const QDateTime local = date.toDateTime().toLocalTime();
    const QString dateFormat =
        language == QLatin1String("it") ? QStringLiteral("d MMM yyyy") : QStringLiteral("MMM d, yyyy");
    return locale.toString(local.date(), dateFormat) + QLatin1String(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

std::optional<QList<LocalFirmwareRecord>> LocalFirmwareScanner::scanLocalFirmware(const QList<QUrl>& folders,
                                                                                  const QList<IPSWDevice>& devices,
                                                                                  const Async::CancellationToken& token)
{
    // Built once per scan, so matching a file costs hash lookups and walks the device list only in
    // the fallback.
    const DeviceLookup lookup = deviceLookup(devices);
    QList<LocalFirmwareRecord> records;
    for (const QUrl& folder : folders) {
        if (!folder.isLocalFile())
            continue;
        // No QDir::Hidden: hidden entries are left out; no FollowSymlinks: linked folders
        // are not entered; NoSymLinks: linked files are not listed.
        QDirIterator entries(folder.toLocalFile(), QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            // Records gathered so far are dropped: nullopt means cancelled, while an empty list
            // means the scan finished and found nothing.
            if (token.isCancelled())
                return std::nullopt;
            // next() has to come before fileName(), which describes the entry the iterator has
            // just moved to.
            const QString path = entries.next();
            const QString fileName = entries.fileName();
            // Only the text after the last dot counts: "a.IPSW" passes, "a.ipsw.part" is tested as
            // "part" and skipped, and a name without a dot gives -1 and is skipped.
            const qsizetype dot = fileName.lastIndexOf(u'.');
            if (dot < 0 || QStringView(fileName).sliced(dot + 1).compare(u"ipsw", Qt::CaseInsensitive) != 0)
                continue;
            // lstat describes a link itself rather than its target, so a file swapped for a link
            // since it was listed fails S_ISREG. A file that has vanished makes the call fail and
            // is skipped too.
            struct stat status{};
            if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
                continue;

            LocalFirmwareRecord record;
            record.id = path;
            record.fileName = fileName;
            // A file without a matching device is still listed; its device fields just stay as the
            // record was created.
            if (const auto device = libraryDevice(fileName, lookup, devices)) {
                record.deviceIdentifier = device->identifier;
                record.deviceName = device->name;
            }
            record.location = QUrl::fromLocalFile(path);
            record.fileSize = qint64(status.st_size);
            // Whole seconds and nanoseconds join into one fractional value: 100 s and 500000000 ns
            // give 100.5. The date is set for every scanned record, which is why it can be
            // dereferenced below.
            record.modifiedAt =
                Date::fromUnixSeconds(double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9);
            record.sizeText = FirmwareStorage::byteCountFormatter().string(record.fileSize);
            record.modifiedText = modifiedText(*record.modifiedAt);
            records.append(std::move(record));
        }
    }
    // Sorting here keeps that work on the scanning thread, so a background caller receives the
    // list ready to show.
    sortRecords(records);
    return records;
}

namespace {

// Started outside the coroutine: a lambda built inside a coroutine frame from its
// parameters is not something every compiler gets right.
QFuture<std::optional<QList<LocalFirmwareRecord>>> startScan(QList<QUrl> folders, QList<IPSWDevice> devices,
                                                             Async::CancellationToken token)
{
    // The closure owns its inputs, because the pool may run it after startScan has returned and
    // its parameters are gone.
    return QtConcurrent::run([folders = std::move(folders), devices = std::move(devices), token = std::move(token)] {
        return LocalFirmwareScanner::scanLocalFirmware(folders, devices, token);
    });
}

} // namespace

QCoro::Task<std::optional<QList<LocalFirmwareRecord>>>
LocalFirmwareScanner::scanInBackground(QList<QUrl> folders, QList<IPSWDevice> devices, Async::CancellationToken token)
{
    // The token is copied, not moved, since the await below needs it as well: the scan polls one
    // copy while the await watches the other.
    auto future = startScan(std::move(folders), std::move(devices), token);
    co_return co_await Async::await(std::move(future), token);
}

void LocalFirmwareScanner::sortRecords(QList<LocalFirmwareRecord>& records)
{
    // Names and keys are indexed by scan position, so the records must not move until the sort of
    // the indexes is over.
    QStringList names;
    names.reserve(records.size());
    for (const LocalFirmwareRecord& record : records)
        names.append(record.fileName);
    const auto keys = LibraryCollation::sortKeys(names);

    std::vector<qsizetype> order(size_t(records.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    // Uses the prepared keys when both names have one, and otherwise compares the names directly
    // with the collator.
    const auto nameBefore = [&](qsizetype a, qsizetype b) {
        const auto& keyA = keys[size_t(a)];
        const auto& keyB = keys[size_t(b)];
        if (keyA && keyB)
            return keyA->compare(*keyB) < 0;
        return LibraryCollation::collator().compare(names[a], names[b]) < 0;
    };
    // Sorts indexes instead of records, so each record moves only once afterwards. With dates
    // none, 10 and 20 at positions 0, 1 and 2, the order becomes 2, 1, 0.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const auto& dateA = records[a].modifiedAt;
        const auto& dateB = records[b].modifiedAt;
        if (dateA.has_value() != dateB.has_value())
            return dateA.has_value(); // dated records first
        // Two undated records skip this test, as dateA is empty, and fall through to the name
        // comparison.
        if (dateA && *dateA != *dateB)
            return *dateA > *dateB;
        return nameBefore(a, b);
    });

    QList<LocalFirmwareRecord> sorted;
    sorted.reserve(records.size());
    // The order holds each index exactly once, so no record is read again after it has been moved
    // from.
    for (const qsizetype index : order)
        sorted.append(std::move(records[index]));
    records = std::move(sorted);
}
