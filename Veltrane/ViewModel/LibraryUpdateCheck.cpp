/*
 * Compares the library's files with the catalogue and publishes two lists: devices with a newer
 * signed build, and local files whose build is not signed. A run reads the library, the devices
 * and the cached lists once, sets aside devices without a usable list, and asks the presence
 * service where file names cannot settle the matter. Devices set aside keep their earlier results.
 * The presence calls suspend the run, so this object and its host may be gone afterwards; a shared
 * pointer cleared by the destructor tells the run to stop.
 */
#include "ViewModel/LibraryUpdateCheck.h"

#include "Transfers/DownloadQueue.h"

#include "Model/DeviceClassification.h"
#include "Model/FirmwareFileNames.h"
#include "Model/NumericStringOrder.h"
#include "Model/PlanFile.h"
#include "Support/L10n/L10n.h"
#include "Support/L10n/Plural.h"
#include "ViewModel/FirmwarePresenceChecking.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace {

const QString checkTitle = QStringLiteral("library.updates.check.title");

// The name a build's file has in the library: the catalogue's file name, or else the one a
// download saves it under, the last part of its address.
std::optional<QString> catalogueFileName(const IPSWFirmware& firmware)
{
    return firmware.filename ? firmware.filename : PlanFile::plannedFileName(firmware);
}

// The tables of one check, taken from one reading of the library and the devices.
struct CheckTables
{
    QStringList libraryDevices; // in order of first appearance
    QHash<QString, QList<LocalFirmwareRecord>> recordsByDevice;
    QHash<QString, QString> localVersions; // devices with a readable version only
    QHash<QString, IPSWDevice> devicesByIdentifier;
};

// With several files for a device, the first name that yields a version decides, not the highest
// version. Names giving no version, 17.1 and 17.0, in that order, result in 17.1.
CheckTables makeTables(const QList<LocalFirmwareRecord>& library, const QList<IPSWDevice>& devices)
{
    CheckTables tables;
    for (const LocalFirmwareRecord& record : library) {
        if (!record.deviceIdentifier)
            continue;
        const QString& identifier = *record.deviceIdentifier;
        // Tested before operator[] below creates the entry, so each device is listed once.
        if (!tables.recordsByDevice.contains(identifier))
            tables.libraryDevices.append(identifier);
        tables.recordsByDevice[identifier].append(record);
        if (!tables.localVersions.contains(identifier))
            if (const std::optional<QString> version = FirmwareFileNames::firmwareVersion(record.fileName))
                tables.localVersions.insert(identifier, *version);
    }
    for (const IPSWDevice& device : devices)
        if (!tables.devicesByIdentifier.contains(device.identifier))
            tables.devicesByIdentifier.insert(device.identifier, device);
    return tables;
}

// The device's files whose catalogue build (matched by file name, letter case ignored)
// is not signed, in library order.
QList<UnsignedLocalFirmware> unsignedFiles(const IPSWDevice& device, const QList<LocalFirmwareRecord>& records,
                                           const QList<IPSWFirmware>& firmwares)
{
    // The map points into `firmwares`, so that list must stay unchanged while the map is in use.
    QHash<QString, const IPSWFirmware*> byName;
    for (const IPSWFirmware& firmware : firmwares) {
        const std::optional<QString> name = catalogueFileName(firmware);
        if (!name || name->isEmpty())
            continue;
        const QString key = name->toLower();
        // When two builds share a name, the first in the catalogue's list is the one used.
        if (!byName.contains(key))
            byName.insert(key, &firmware);
    }
    QList<UnsignedLocalFirmware> found;
    for (const LocalFirmwareRecord& record : records) {
        const IPSWFirmware* build = byName.value(record.fileName.toLower(), nullptr);
        // A file the catalogue does not know is passed over too: nothing is known about its
        // signing.
        if (!build || build->isSigned)
            continue;
        found.append({record.id, record.fileName, record.deviceName.value_or(device.name), device.identifier,
                      build->version, build->buildid, DeviceClassification::platformName(device.identifier)});
    }
    return found;
}

// Whether one of `records` carries `fileName` (letter case ignored).
bool holdsFileNamed(const QList<LocalFirmwareRecord>& records, const std::optional<QString>& fileName)
{
    // An unknown name must not match a record whose own file name is empty.
    if (!fileName || fileName->isEmpty())
        return false;
    return std::any_of(records.cbegin(), records.cend(), [&](const LocalFirmwareRecord& record) {
        return record.fileName.compare(*fileName, Qt::CaseInsensitive) == 0;
    });
}

void sortByFileName(QList<UnsignedLocalFirmware>& files)
{
    // Files of the same name keep the order in which they were found. The comparison heeds letter
    // case, so B.ipsw comes before a.ipsw.
    std::stable_sort(files.begin(), files.end(), [](const UnsignedLocalFirmware& a, const UnsignedLocalFirmware& b) {
        return a.fileName < b.fileName;
    });
}

} // namespace

LibraryUpdateCheck::LibraryUpdateCheck(LibraryUpdateCheckHost& host, std::shared_ptr<FirmwarePresenceChecking> presence,
                                       std::function<Date()> now, Announce announce)
    : m_host(host),
      m_presence(std::move(presence)),
      m_now(now ? std::move(now) : std::function<Date()>(&Date::now)),
      m_announce(std::move(announce)),
      m_self(std::make_shared<LibraryUpdateCheck*>(this))
{
}

// A suspended run may resume after this. The pointer is cleared before the token is cancelled, so
// a run woken by the cancellation already finds the object gone.
LibraryUpdateCheck::~LibraryUpdateCheck()
{
    *m_self = nullptr;
    m_token.cancel();
}

QCoro::Task<void> LibraryUpdateCheck::run(bool verifyDigests)
{
    const std::weak_ptr<LibraryUpdateCheck*> self = m_self;
    // The check (and with it the host) may be gone by the end; nothing is touched then.
    const auto alive = [&self] {
        const auto held = self.lock();
        return held && *held;
    };
    LibraryUpdateCheckHost* const host = &m_host;
    // One check runs at a time. The flag is raised before the first suspension, so a second call
    // made meanwhile returns without a log entry.
    if (host->isCheckingFirmwareUpdates())
        co_return;
    if (host->downloadedFirmware().isEmpty() || host->devices().isEmpty()) {
        host->appendActivity(ActivityLogKind::info, std::nullopt, L10n::tr(checkTitle),
                             L10n::tr(QStringLiteral("library.updates.check.nothing_to_compare")));
        co_return;
    }
    host->setIsCheckingFirmwareUpdates(true);
    // The guard lowers the flag on every way out of the run, but leaves the host alone when the
    // object was destroyed during a suspension.
    auto finished = qScopeGuard([&alive, host] {
        if (alive())
            host->setIsCheckingFirmwareUpdates(false);
    });

    const CheckTables tables = makeTables(host->downloadedFirmware(), host->devices());
    const double maxAge = host->freshListMaxAge();
    const Date now = m_now();
    // The local copy keeps the presence service alive during its own call, even if this object is
    // destroyed meanwhile.
    const std::shared_ptr<FirmwarePresenceChecking> presence = m_presence;
    const Async::CancellationToken token = m_token;

    // Classify against one reading of the cache.
    QSet<QString> notCompared;
    // The firmware lists are copied out, because the catalogue may change while the loop below is
    // suspended.
    QList<std::pair<QString, QList<IPSWFirmware>>> fresh;
    {
        const FirmwareCatalog::Entries& entries = host->firmwareCatalog().entries();
        for (const QString& identifier : tables.libraryDevices) {
            const auto entry = entries.constFind(identifier);
            const double age = entry == entries.cend()
                ? -1
                : now.secondsSinceReferenceDate - entry->fetchedAt.secondsSinceReferenceDate;
            // A list is usable when it came from the device source and 0 <= age < maxAge. With a
            // maxAge of 3600, ages of 0 and 3599 pass, while 3600 and a fetch time in the future
            // do not. Written as negations, the tests also reject an age that is not a number.
            if (entry == entries.cend() || entry->source != FirmwareCatalog::Source::device || !(age >= 0)
                || !(age < maxAge)) {
                notCompared.insert(identifier);
                continue;
            }
            fresh.append({identifier, entry->firmwares});
        }
    }

    QList<FirmwareUpdateAvailability> updates;
    QList<UnsignedLocalFirmware> unsignedFound;
    for (const auto& [identifier, firmwares] : fresh) {
        // A device missing from the catalogue is skipped without joining notCompared, so its
        // earlier results are not carried over.
        const auto catalogueDevice = tables.devicesByIdentifier.constFind(identifier);
        if (catalogueDevice == tables.devicesByIdentifier.cend())
            continue;
        const IPSWDevice& device = *catalogueDevice;
        // Done before the newest build is looked up, so a device without any signed build still
        // has its unsigned files reported.
        unsignedFound.append(unsignedFiles(device, tables.recordsByDevice.value(identifier), firmwares));

        const std::optional<IPSWFirmware> newest = DownloadQueue::latestSignedFirmware(firmwares);
        if (!newest)
            continue;
        // A newer catalogue version settles the matter by name alone: with 17.1 here and 17.2
        // signed, the update is listed and no file is read.
        if (const auto local = tables.localVersions.constFind(identifier); local != tables.localVersions.cend()) {
            if (NumericStringOrder::compare(newest->version, *local) > 0) {
                updates.append({device, *local, newest->version, *newest});
                continue;
            }
            // The library holds the newest build by its name. A check that verifies digests
            // also looks at that file: a damaged copy is not the build, and the library is
            // not up to date while it lies there.
            if (!verifyDigests || !presence || token.isCancelled()
                || !holdsFileNamed(tables.recordsByDevice.value(identifier), catalogueFileName(*newest)))
                continue;
            const LocalFirmwareCheck answer = co_await presence->checkPlannedFile(*newest, true, token);
            if (!alive())
                co_return;
            // Only a file that is there but incomplete counts as damaged. One missing from the
            // planned place is no reason to list an update, as the library holds that name
            // already. The reason is compared as translated text, so both sides must come from the
            // same wording.
            if (answer.kind() == LocalFirmwareCheck::Kind::incomplete
                && answer.reason() != L10n::tr(QStringLiteral("download.local_file_missing")))
                updates.append({device, QStringLiteral("?"), newest->version, *newest});
            continue;
        }
        // No file name gave a version, so only the presence check can show that the newest build
        // is there. Without a service, or once cancelled, the answer stays inconclusive and the
        // device is listed with "?" as its local version.
        LocalFirmwareCheck answer = LocalFirmwareCheck::inconclusive();
        if (presence && !token.isCancelled())
            answer = co_await presence->checkPlannedFile(*newest, verifyDigests, token);
        if (!alive())
            co_return;
        if (answer.kind() != LocalFirmwareCheck::Kind::complete
            && answer.kind() != LocalFirmwareCheck::Kind::unverified)
            updates.append({device, QStringLiteral("?"), newest->version, *newest});
    }

    // Counted before earlier results are added, so the closing message speaks only of what this
    // run found.
    const qsizetype newCount = updates.size();
    QList<FirmwareUpdateAvailability> publishedUpdates = updates;
    QList<UnsignedLocalFirmware> publishedUnsigned = unsignedFound;
    // Dropping the earlier results of devices not compared would make them look up to date. If A
    // has a new update and B, not compared, had one before, two are published while newCount is 1.
    if (!notCompared.isEmpty()) {
        for (const FirmwareUpdateAvailability& previous : host->firmwareUpdatesAvailable())
            if (notCompared.contains(previous.device.identifier))
                publishedUpdates.append(previous);
        for (const UnsignedLocalFirmware& previous : host->unsignedLocalFirmware())
            if (notCompared.contains(previous.deviceIdentifier))
                publishedUnsigned.append(previous);
    }
    sortByFileName(publishedUnsigned);
    host->setFirmwareUpdatesAvailable(publishedUpdates);
    host->setUnsignedLocalFirmware(publishedUnsigned);
    if (!notCompared.isEmpty())
        host->appendActivity(ActivityLogKind::warning, std::nullopt, L10n::tr(checkTitle),
                             L10n::trPlural(QStringLiteral("library.updates.check.partial %lld"), notCompared.size(),
                                            qint64(notCompared.size())));

    if (m_announce)
        m_announce(host->unsignedLocalFirmware());
    // The callback runs code outside this class, which may have destroyed the check, so the host
    // is not used again before this test.
    if (!alive())
        co_return;
    // The published list is asked here, so an update carried over from an earlier run also brings
    // the banner back.
    if (!host->firmwareUpdatesAvailable().isEmpty())
        host->setIsUpdateBannerDismissed(false);
    if (newCount > 0)
        host->appendActivity(
            ActivityLogKind::info, std::nullopt, L10n::tr(QStringLiteral("activity.updates_available.title")),
            L10n::trPlural(QStringLiteral("activity.updates_available.message %lld"), newCount, qint64(newCount)));
    else
        host->appendActivity(ActivityLogKind::success, std::nullopt, L10n::tr(checkTitle),
                             L10n::tr(QStringLiteral("library.updates.check.up_to_date")));
}
