/*
 * Keeps a firmware list per device identifier together with a digest of it, so that sorting data
 * can be looked up without rescanning the list. New data arrives through update for one identifier
 * or merge for a mixed list; both sort or combine the builds and end in store, which writes the
 * entry and its digest together. The source of an entry decides what may replace it: a device
 * history is extended by bulk and fallback data, never replaced by them.
 */
#include "Model/FirmwareCatalog.h"

#include "Model/DeviceClassification.h"
#include "Model/FirmwareDateCache.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"

#include <QJsonArray>

#include <algorithm>
#include <utility>

namespace {

// The release date of a build when its text is present, not empty and parses.
std::optional<Date> parsedReleaseDate(const IPSWFirmware& firmware)
{
    if (!firmware.releasedate || firmware.releasedate->isEmpty())
        return std::nullopt;
    return FirmwareDateCache::shared().date(*firmware.releasedate);
}

} // namespace

// MARK: Entry

QJsonObject FirmwareCatalog::Entry::toJson() const
{
    QJsonArray list;
    for (const IPSWFirmware& firmware : firmwares)
        list.append(firmware.toJson());
    // The digest is not written; the constructor derives it again from the entries.
    QJsonObject object;
    object.insert(QLatin1String("firmwares"), list);
    object.insert(QLatin1String("fetchedAt"), Json::dateValue(fetchedAt));
    object.insert(QLatin1String("source"), RawValues::text(source));
    return object;
}

FirmwareCatalog::Entry FirmwareCatalog::Entry::fromJson(const Json::JsonReader& reader)
{
    Entry entry;
    entry.firmwares = reader.array("firmwares", &IPSWFirmware::fromJson);
    entry.fetchedAt = reader.date("fetchedAt");
    entry.source = reader.rawValue<Source>("source");
    return entry;
}

// MARK: Digest

FirmwareCatalog::Digest FirmwareCatalog::Digest::of(const Entry& entry)
{
    // One pass finds the newest build, the newest signed build and, for a device history, the
    // earliest release date. The list need not be sorted, and on equal versions the build listed
    // first is kept.
    Digest digest;
    // Only a device's full history tells when the model first appeared.
    const bool wantsOldest = entry.source == Source::device;
    const IPSWFirmware* newest = nullptr;
    const IPSWFirmware* newestSigned = nullptr;
    for (const IPSWFirmware& firmware : entry.firmwares) {
        if (!newest || IPSWFirmware::newerByVersion(firmware, *newest))
            newest = &firmware;
        if (firmware.isSigned && (!newestSigned || IPSWFirmware::newerByVersion(firmware, *newestSigned)))
            newestSigned = &firmware;
        if (wantsOldest) {
            const std::optional<Date> date = parsedReleaseDate(firmware);
            // Builds without a readable date are skipped, so the oldest date stays absent when
            // none has one.
            if (date && (!digest.oldestReleaseDate || *date < *digest.oldestReleaseDate))
                digest.oldestReleaseDate = date;
        }
    }
    // The pointers refer into the entry's list, so the digest takes copies that can outlive it.
    if (newest)
        digest.newest = *newest;
    if (newestSigned)
        digest.newestSigned = *newestSigned;
    // The newest signed build is preferred as reference even when a newer unsigned one exists;
    // with nothing signed the newest build serves, and an empty list leaves both reference members
    // unset.
    if (const IPSWFirmware* reference = newestSigned ? newestSigned : newest) {
        digest.referenceTrain = DeviceClassification::majorVersion(reference->version);
        digest.referenceReleaseDate = parsedReleaseDate(*reference);
    }
    return digest;
}

// MARK: Catalogue

FirmwareCatalog::FirmwareCatalog(Entries entries) : m_entries(std::move(entries))
{
    // Digests are built here for all given entries, so both maps start with the same keys.
    m_digests.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        m_digests.insert(it.key(), Digest::of(it.value()));
}

void FirmwareCatalog::sortNewestFirst(QList<IPSWFirmware>& firmwares)
{
    // The stable sort keeps builds of equal version in the order they came in.
    std::stable_sort(firmwares.begin(), firmwares.end(), &IPSWFirmware::newerByVersion);
}

QList<IPSWFirmware> FirmwareCatalog::mergedFirmwares(const QList<IPSWFirmware>& existing,
                                                     const QList<IPSWFirmware>& incoming)
{
    QList<IPSWFirmware> merged;
    merged.reserve(existing.size() + incoming.size());
    // Maps a build id to its index in merged. With existing A, B and incoming B, C, the second B
    // overwrites index 1 and C is appended at index 2, giving three builds. The indexes hold only
    // until the final sort, so nothing may be looked up after it.
    QHash<QString, qsizetype> places;
    places.reserve(existing.size() + incoming.size());
    const auto add = [&](const IPSWFirmware& firmware) {
        const auto found = places.constFind(firmware.buildid);
        if (found != places.constEnd()) {
            merged[*found] = firmware;
        } else {
            places.insert(firmware.buildid, merged.size());
            merged.append(firmware);
        }
    };
    // Existing builds go in first so that an incoming build with the same id wins, for instance
    // with a changed signing status. Repeats within one list collapse the same way, the last one
    // winning.
    for (const IPSWFirmware& firmware : existing)
        add(firmware);
    for (const IPSWFirmware& firmware : incoming)
        add(firmware);
    sortNewestFirst(merged);
    return merged;
}

void FirmwareCatalog::store(const QString& identifier, Entry entry)
{
    // The entry has been moved from, so the digest is computed from the stored value.
    const auto stored = m_entries.insert(identifier, std::move(entry));
    m_digests.insert(identifier, Digest::of(stored.value()));
}

void FirmwareCatalog::update(const QString& identifier, std::optional<QList<IPSWFirmware>> firmwares, Date fetchedAt,
                             Source source)
{
    // An absent list is treated like an empty one.
    QList<IPSWFirmware> list = firmwares ? std::move(*firmwares) : QList<IPSWFirmware>();
    sortNewestFirst(list);

    if (source == Source::fallback) {
        // An empty fallback result leaves the catalogue as it was, whereas an empty list from
        // another source is stored and replaces the entry.
        if (list.isEmpty())
            return;
        const auto existing = m_entries.constFind(identifier);
        if (existing != m_entries.constEnd() && existing->source == Source::device) {
            // A partial list only extends a full history.
            Entry extended = *existing;
            // The copy keeps the old fetchedAt and device source, so a fallback result does not
            // make the history count as newly fetched.
            extended.firmwares = mergedFirmwares(existing->firmwares, list);
            store(identifier, std::move(extended));
            return;
        }
    }
    // Replaces the whole entry, including builds missing from the new list; a fallback list does
    // this too when there is no device history.
    store(identifier, Entry{std::move(list), fetchedAt, source});
}

void FirmwareCatalog::merge(const QList<IPSWFirmware>& firmwares, Date fetchedAt)
{
    // Grouping first means each identifier is merged, sorted and digested once, however many
    // builds it has. Identifiers without a build in the list are not touched.
    QHash<QString, QList<IPSWFirmware>> groups;
    for (const IPSWFirmware& firmware : firmwares)
        groups[firmware.identifier].append(firmware);

    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const QString& identifier = group.key();
        const auto existing = m_entries.constFind(identifier);
        if (existing == m_entries.constEnd()) {
            // Merging with an empty list still removes repeated build ids and sorts the group.
            store(identifier, Entry{mergedFirmwares({}, group.value()), fetchedAt, Source::bulk});
        } else if (existing->source == Source::device) {
            // As in update, the device source and its fetch time stay, so bulk data does not
            // postpone the next full fetch.
            Entry extended = *existing;
            extended.firmwares = mergedFirmwares(existing->firmwares, group.value());
            store(identifier, std::move(extended));
        } else {
            // Older builds missing from the bulk list are kept, but the entry takes the new time
            // and becomes bulk, even if it was a fallback entry before.
            store(identifier, Entry{mergedFirmwares(existing->firmwares, group.value()), fetchedAt, Source::bulk});
        }
    }
}

bool FirmwareCatalog::isFresh(const QString& identifier, Date now) const
{
    const auto entry = m_entries.constFind(identifier);
    if (entry == m_entries.constEnd())
        return false;
    // The bound is exclusive: an entry exactly freshnessInterval seconds old is stale. A fetch
    // time later than now gives a negative age and counts as fresh.
    return now.secondsSinceReferenceDate - entry->fetchedAt.secondsSinceReferenceDate < freshnessInterval;
}

bool FirmwareCatalog::hasDeviceHistory(const QString& identifier) const
{
    const auto entry = m_entries.constFind(identifier);
    // An entry from bulk or fallback data answers false, however many builds it holds.
    return entry != m_entries.constEnd() && entry->source == Source::device;
}

std::optional<DeviceSortMetadata> FirmwareCatalog::sortMetadata(const QString& identifier) const
{
    const auto digest = m_digests.constFind(identifier);
    if (digest == m_digests.constEnd())
        return std::nullopt;
    // An entry stored with an empty list has a digest but nothing to sort by, so it answers like
    // an unknown identifier.
    if (!digest->newest && !digest->oldestReleaseDate)
        return std::nullopt;
    DeviceSortMetadata metadata;
    if (digest->newest) {
        metadata.latestFirmwareVersion = digest->newest->version;
        // This is the date of the newest build, signed or not, which can differ from the digest's
        // reference date.
        metadata.latestFirmwareReleaseDate = parsedReleaseDate(*digest->newest);
    }
    // Absent for bulk and fallback entries, whose digests carry no oldest date.
    metadata.modelReleaseDate = digest->oldestReleaseDate;
    return metadata;
}
