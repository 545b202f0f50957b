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

struct SortEntry
{
    int primaryRank = 0; // name (name sort) or family key (type sort)
    int tieRank = 0;     // identifier (name sort) or name (others)
    std::optional<QString> version;
    std::optional<Date> date;
};

template<typename T, typename Compare>
int presentFirst(const std::optional<T>& a, const std::optional<T>& b, bool ascending, Compare compare)
{
    if (a && b) {
        const int order = compare(*a, *b);
        return ascending ? order : -order;
    }
    if (a.has_value() != b.has_value())
        return a ? -1 : 1;
    return 0;
}

} // namespace

void CatalogSorter::dropKeysOnLocaleChange()
{
    const QLocale current;
    if (m_hasLocale && current == m_locale)
        return;
    m_locale = current;
    m_hasLocale = true;
    m_caseInsensitive.clear();
    m_standard.clear();
}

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
    std::vector<std::pair<const QCollatorSortKey*, const QString*>> order;
    order.reserve(size_t(keys.size()));
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        order.emplace_back(&it.value(), &it.key());
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first->compare(*b.first) < 0; });
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && order[i - 1].first->compare(*order[i].first) != 0)
            ++rank;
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

QList<IPSWDevice> CatalogSorter::sorted(QList<IPSWDevice> devices, SidebarSortOption option, bool ascending,
                                        const MetadataResolver& resolve)
{
    dropKeysOnLocaleChange();
    for (RankedTexts* texts : {&m_caseInsensitive, &m_standard})
        if (texts->keys.size() >= keyCacheLimit)
            texts->clear();
    const QCollator& caseInsensitive = CatalogDeviceOrder::caseInsensitiveCollator();
    const QCollator& standard = CatalogDeviceOrder::standardCollator();

    // Metadata once per identifier; a later device with the same identifier replaces it.
    QHash<QString, DeviceSortMetadata> metadata;
    const bool usesMetadata = option != SidebarSortOption::name && option != SidebarSortOption::deviceType;
    if (usesMetadata) {
        metadata.reserve(devices.size());
        for (const IPSWDevice& device : std::as_const(devices))
            metadata.insert(device.identifier, resolve(device));
    }

    // The texts' ranks; a text not seen before makes its table rank everything again, and
    // the pass is read once more (only when the catalogue brought new names).
    std::vector<SortEntry> entries(size_t(devices.size()));
    const auto readRanks = [&] {
        for (qsizetype i = 0; i < devices.size(); ++i) {
            const IPSWDevice& device = devices.at(i);
            SortEntry& entry = entries[size_t(i)];
            switch (option) {
            case SidebarSortOption::name:
                entry.primaryRank = m_caseInsensitive.rank(caseInsensitive, device.name);
                entry.tieRank = m_standard.rank(standard, device.identifier);
                break;
            case SidebarSortOption::deviceType:
                entry.primaryRank =
                    m_caseInsensitive.rank(caseInsensitive, CatalogDeviceOrder::familySortKey(device.identifier));
                entry.tieRank = m_standard.rank(standard, device.name);
                break;
            case SidebarSortOption::firmwareVersion:
            case SidebarSortOption::firmwareReleaseDate:
            case SidebarSortOption::modelReleaseDate: entry.tieRank = m_standard.rank(standard, device.name); break;
            }
        }
    };
    readRanks();
    if (m_caseInsensitive.stale || m_standard.stale) {
        if (m_caseInsensitive.stale)
            m_caseInsensitive.rerank();
        if (m_standard.stale)
            m_standard.rerank();
        readRanks();
    }
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const IPSWDevice& device = devices.at(i);
        SortEntry& entry = entries[size_t(i)];
        switch (option) {
        case SidebarSortOption::name:
        case SidebarSortOption::deviceType: break;
        case SidebarSortOption::firmwareVersion:
            entry.version = metadata.value(device.identifier).latestFirmwareVersion;
            break;
        case SidebarSortOption::firmwareReleaseDate:
            entry.date = metadata.value(device.identifier).latestFirmwareReleaseDate;
            break;
        case SidebarSortOption::modelReleaseDate:
            entry.date = metadata.value(device.identifier).modelReleaseDate;
            break;
        }
    }

    const auto compareDates = [](const Date& x, const Date& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const auto compareVersions = [](const QString& x, const QString& y) { return NumericStringOrder::compare(x, y); };
    const auto precedes = [&](const SortEntry& a, const SortEntry& b) {
        int order = 0;
        switch (option) {
        case SidebarSortOption::name:
        case SidebarSortOption::deviceType: order = a.primaryRank - b.primaryRank; break;
        case SidebarSortOption::firmwareVersion: {
            const int versioned = presentFirst(a.version, b.version, ascending, compareVersions);
            return versioned != 0 ? versioned < 0 : a.tieRank < b.tieRank;
        }
        case SidebarSortOption::firmwareReleaseDate:
        case SidebarSortOption::modelReleaseDate: {
            const int dated = presentFirst(a.date, b.date, ascending, compareDates);
            return dated != 0 ? dated < 0 : a.tieRank < b.tieRank;
        }
        }
        if (order != 0)
            return ascending ? order < 0 : order > 0;
        return a.tieRank < b.tieRank;
    };
    // Positions are sorted, not the entries, which are costly to move.
    std::vector<int> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return precedes(entries[size_t(a)], entries[size_t(b)]); });

    QList<IPSWDevice> result;
    result.reserve(devices.size());
    if (devices.isDetached()) {
        for (int position : order)
            result.append(std::move(devices[position]));
    } else {
        for (int position : order)
            result.append(devices.at(position));
    }
    return result;
}
