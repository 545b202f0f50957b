/*
 * Orders catalogue devices by integer ranks instead of comparing texts during the sort. Both entry
 * points first drop tables made under another locale, then obtain text ranks and hand them to
 * order(), which builds one numeric key per device and sorts those. sorted() ranks only the
 * columns its option needs and returns a reordered list, while sortedPositions() ranks all columns
 * at once and reuses them while the same shared list comes back. Ranks can be compared only within
 * one numbering of a table, so textRanks() reads them all again after a renumbering.
 */
#include "ViewModel/CatalogSorter.h"

#include "Model/NumericStringOrder.h"
#include "ViewModel/CatalogDeviceOrder.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace {

// Beyond this many texts per collator the tables start over at the next sort (names and identifiers of a
// full catalogue stay far below it).
constexpr qsizetype keyCacheLimit = 50000;

// One device's place in the order: compared field by field. `absent` puts devices without
// the compared value last in both directions; `primary` carries the direction (negated
// when descending); `tie` is always ascending; `index` (the place in the input) keeps the
// sort stable.
struct SortKey
{
    bool absent = false;
    double primary = 0;
    int tie = 0;
    int index = 0;
};

bool operator<(const SortKey& a, const SortKey& b)
{
    // When just one side is absent, the side that has a value is the smaller. The direction plays
    // no part here, so a descending sort also ends with the devices lacking the value.
    if (a.absent != b.absent)
        return b.absent;
    if (a.primary != b.primary)
        return a.primary < b.primary;
    if (a.tie != b.tie)
        return a.tie < b.tie;
    // Every key of one sort has its own index, so equal devices fall back to input order.
    // std::sort is not stable by itself and relies on this.
    return a.index < b.index;
}

} // namespace

// Collation sort keys hold only for the locale they were made under, so both tables and the kept
// per-device ranks go together. m_hasLocale makes the first call count as a change, whatever
// locale m_locale was constructed with.
void CatalogSorter::dropKeysOnLocaleChange()
{
    const QLocale current;
    if (m_hasLocale && current == m_locale)
        return;
    m_locale = current;
    m_hasLocale = true;
    m_caseInsensitive.clear();
    m_standard.clear();
    m_rankedDevices.clear();
    m_rankedDeviceRanks = TextRanks();
    m_hasRankedDevices = false;
}

// On first sight the text's sort key is stored with the placeholder rank -1. The placeholder also
// keeps a text that occurs twice in one pass from having its key computed twice; the real number
// comes from rerank().
int CatalogSorter::RankedTexts::rank(const QCollator& collator, const QString& text)
{
    const auto found = ranks.constFind(text);
    if (found != ranks.cend())
        return *found;
    keys.insert(text, collator.sortKey(text));
    ranks.insert(text, -1);
    stale = true;
    return -1;
}

void CatalogSorter::RankedTexts::rerank()
{
    // Pointers into the hash avoid copying keys and texts. They stay valid because only `ranks` is
    // changed below, not `keys`.
    std::vector<std::pair<const QCollatorSortKey*, const QString*>> order;
    order.reserve(size_t(keys.size()));
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        order.emplace_back(&it.value(), &it.key());
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first->compare(*b.first) < 0; });
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        // The rank grows only where the sort key differs from the one before: "a", "A", "b" under
        // a case-insensitive collator get 0, 0, 1.
        if (i > 0 && order[i - 1].first->compare(*order[i].first) != 0)
            ++rank;
        // Replaces the -1 or the older number. A new text in the middle shifts those behind it, so
        // ranks read before this call no longer fit the table.
        ranks.insert(*order[i].second, rank);
    }
    stale = false;
}

void CatalogSorter::RankedTexts::clear()
{
    keys.clear();
    ranks.clear();
    stale = false;
}

// Each distinct version first gets a slot number in order of appearance; the slots are then sorted
// and each slot number is replaced by its rank. All three result columns have one entry per
// device, in the order of `devices`.
CatalogSorter::MetadataKeys CatalogSorter::MetadataKeys::of(const QList<IPSWDevice>& devices,
                                                            const MetadataResolver& resolve)
{
    // Metadata once per identifier; a later device with the same identifier replaces it.
    QHash<QString, qsizetype> lastPositions;
    lastPositions.reserve(devices.size());
    for (qsizetype i = 0; i < devices.size(); ++i)
        lastPositions.insert(devices.at(i).identifier, i);
    std::vector<DeviceSortMetadata> metadata(size_t(devices.size()));
    for (qsizetype i = 0; i < devices.size(); ++i)
        if (lastPositions.value(devices.at(i).identifier) == i)
            metadata[size_t(i)] = resolve(devices.at(i));
    // The loop above has resolved each last occurrence, so earlier duplicates can copy from it:
    // with identifiers A, B, A position 0 takes the metadata of position 2.
    for (qsizetype i = 0; i < devices.size(); ++i)
        if (const qsizetype last = lastPositions.value(devices.at(i).identifier); last != i)
            metadata[size_t(i)] = metadata[size_t(last)];

    MetadataKeys keys;
    keys.versionRanks.assign(metadata.size(), -1);
    keys.latestReleaseDates.reserve(metadata.size());
    keys.modelReleaseDates.reserve(metadata.size());
    // Each distinct version once, then their ranks in numeric order.
    QHash<QString, int> versionSlots;
    std::vector<const QString*> versions;
    for (size_t i = 0; i < metadata.size(); ++i) {
        keys.latestReleaseDates.push_back(metadata[i].latestFirmwareReleaseDate);
        keys.modelReleaseDates.push_back(metadata[i].modelReleaseDate);
        if (const std::optional<QString>& version = metadata[i].latestFirmwareVersion) {
            const auto slot = versionSlots.constFind(*version);
            if (slot != versionSlots.cend()) {
                keys.versionRanks[i] = *slot;
            } else {
                keys.versionRanks[i] = int(versions.size());
                versionSlots.insert(*version, int(versions.size()));
                // Points into `metadata`, which must not be resized or moved while `versions` is
                // in use.
                versions.push_back(&*version);
            }
        }
    }
    std::vector<int> bySlot(versions.size());
    std::iota(bySlot.begin(), bySlot.end(), 0);
    std::sort(bySlot.begin(), bySlot.end(), [&](int a, int b) {
        return NumericStringOrder::compare(*versions[size_t(a)], *versions[size_t(b)]) < 0;
    });
    // Versions met as 18.1, 9.3, 18.1 have the slots 0, 1, 0. Sorted, the slots are 1, 0, so
    // rankOfSlot becomes {1, 0} and the devices end with the ranks 1, 0, 1.
    std::vector<int> rankOfSlot(versions.size());
    int rank = 0;
    for (size_t i = 0; i < bySlot.size(); ++i) {
        if (i > 0 && NumericStringOrder::compare(*versions[size_t(bySlot[i - 1])], *versions[size_t(bySlot[i])]) != 0)
            ++rank;
        rankOfSlot[size_t(bySlot[i])] = rank;
    }
    for (int& slot : keys.versionRanks)
        if (slot >= 0)
            slot = rankOfSlot[size_t(slot)];
    return keys;
}

// Columns the option does not need stay empty, so a result made without `everyColumn` must go to
// order() with the same option.
CatalogSorter::TextRanks CatalogSorter::textRanks(const QList<IPSWDevice>& devices, bool everyColumn,
                                                  SidebarSortOption option)
{
    // Tested only before reading starts, because clearing in the middle of a pass would drop texts
    // already counted on. Ranks handed out earlier stay usable, as they are compared only with one
    // another.
    for (RankedTexts* texts : {&m_caseInsensitive, &m_standard})
        if (texts->keys.size() >= keyCacheLimit)
            texts->clear();
    const QCollator& caseInsensitive = CatalogDeviceOrder::caseInsensitiveCollator();
    const QCollator& standard = CatalogDeviceOrder::standardCollator();
    const bool names = everyColumn || option == SidebarSortOption::name;
    const bool types = everyColumn || option == SidebarSortOption::deviceType;
    // The name option breaks ties on the identifier, the other options on the name under the
    // standard collator.
    const bool standardNames = everyColumn || option != SidebarSortOption::name;

    // Family keys are worked out once; the texts' ranks are read, and read once more after
    // a table met a text it had not seen (only when the catalogue brought new names).
    QStringList familyKeys;
    if (types) {
        familyKeys.reserve(devices.size());
        for (const IPSWDevice& device : devices)
            familyKeys.append(CatalogDeviceOrder::familySortKey(device.identifier));
    }
    TextRanks ranks;
    const auto readRanks = [&] {
        ranks = TextRanks();
        for (qsizetype i = 0; i < devices.size(); ++i) {
            const IPSWDevice& device = devices.at(i);
            if (names) {
                ranks.names.push_back(m_caseInsensitive.rank(caseInsensitive, device.name));
                ranks.identifiers.push_back(m_standard.rank(standard, device.identifier));
            }
            if (types)
                ranks.familyKeys.push_back(m_caseInsensitive.rank(caseInsensitive, familyKeys.at(i)));
            if (standardNames)
                ranks.standardNames.push_back(m_standard.rank(standard, device.name));
        }
    };
    readRanks();
    // The first pass may have read -1 for new texts. Both tables are renumbered before the second
    // pass, which then finds a real rank for each text.
    if (m_caseInsensitive.stale || m_standard.stale) {
        if (m_caseInsensitive.stale)
            m_caseInsensitive.rerank();
        if (m_standard.stale)
            m_standard.rerank();
        readRanks();
    }
    return ranks;
}

// Returns the entries of `positions` rearranged, not indices into it. `metadataKeys` is
// dereferenced only for the three metadata options, so the two text options accept null.
std::vector<int> CatalogSorter::order(const TextRanks& ranks, const MetadataKeys* metadataKeys,
                                      const std::vector<int>& positions, SidebarSortOption option, bool ascending)
{
    // Negating the primary value reverses the order but not the ties: ranks 0, 1, 2 become 0, -1,
    // -2, so 2 comes first, while equal ranks still go by ascending tie and index.
    const double direction = ascending ? 1.0 : -1.0;
    std::vector<SortKey> keys(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        // The rank columns are indexed by the place in the full device list, key.index by the
        // place in `positions`; the two differ as soon as the list is filtered.
        const size_t position = size_t(positions[i]);
        SortKey& key = keys[i];
        key.index = int(i);
        switch (option) {
        case SidebarSortOption::name:
            key.primary = direction * ranks.names[position];
            key.tie = ranks.identifiers[position];
            break;
        case SidebarSortOption::deviceType:
            key.primary = direction * ranks.familyKeys[position];
            key.tie = ranks.standardNames[position];
            break;
        case SidebarSortOption::firmwareVersion: {
            const int version = metadataKeys->versionRanks[position];
            key.absent = version < 0;
            key.primary = key.absent ? 0 : direction * version;
            key.tie = ranks.standardNames[position];
            break;
        }
        case SidebarSortOption::firmwareReleaseDate:
        case SidebarSortOption::modelReleaseDate: {
            const std::optional<Date>& date = option == SidebarSortOption::firmwareReleaseDate
                ? metadataKeys->latestReleaseDates[position]
                : metadataKeys->modelReleaseDates[position];
            key.absent = !date;
            key.primary = date ? direction * date->secondsSinceReferenceDate : 0;
            key.tie = ranks.standardNames[position];
            break;
        }
        }
    }
    std::sort(keys.begin(), keys.end());
    std::vector<int> sorted;
    sorted.reserve(keys.size());
    for (const SortKey& key : keys)
        sorted.push_back(positions[size_t(key.index)]);
    return sorted;
}

std::vector<int> CatalogSorter::sortedPositions(const QList<IPSWDevice>& devices, const std::vector<int>& positions,
                                                SidebarSortOption option, bool ascending,
                                                const MetadataKeys* metadataKeys)
{
    dropKeysOnLocaleChange();
    // The kept list holds a reference to the shared data, so a caller that modifies its own list
    // gets a new block, the test fails and the ranks are made afresh.
    if (!m_hasRankedDevices || !m_rankedDevices.isSharedWith(devices) || m_rankedDevices.size() != devices.size()) {
        // With all columns ranked, a later call with another option or direction needs no new
        // ranks.
        m_rankedDeviceRanks = textRanks(devices, true, option);
        m_rankedDevices = devices;
        m_hasRankedDevices = true;
    }
    return order(m_rankedDeviceRanks, metadataKeys, positions, option, ascending);
}

QList<IPSWDevice> CatalogSorter::sorted(QList<IPSWDevice> devices, SidebarSortOption option, bool ascending,
                                        const MetadataResolver& resolve)
{
    dropKeysOnLocaleChange();
    const bool usesMetadata = option != SidebarSortOption::name && option != SidebarSortOption::deviceType;
    const MetadataKeys metadataKeys = usesMetadata ? MetadataKeys::of(devices, resolve) : MetadataKeys();
    const TextRanks ranks = textRanks(devices, false, option);
    std::vector<int> positions(size_t(devices.size()));
    std::iota(positions.begin(), positions.end(), 0);
    const std::vector<int> sortedPositions = order(ranks, &metadataKeys, positions, option, ascending);

    QList<IPSWDevice> result;
    result.reserve(devices.size());
    // With no other owner the devices can be moved out; each position occurs once, so none is read
    // after its move. Shared data is copied from with at(), since the non-const access would first
    // detach the whole list.
    if (devices.isDetached()) {
        for (int position : sortedPositions)
            result.append(std::move(devices[position]));
    } else {
        for (int position : sortedPositions)
            result.append(devices.at(position));
    }
    return result;
}
