#include "ViewModel/CatalogSorter.h"

#include "Model/NumericStringOrder.h"
#include "ViewModel/CatalogDeviceOrder.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <vector>

namespace {

// Beyond this many cached texts per collator the cache starts over (names and identifiers
// of a full catalogue stay far below it).
constexpr qsizetype keyCacheLimit = 50000;

struct SortEntry
{
    const IPSWDevice* device = nullptr;
    // Copies (shared, not deep): a later insertion into the cache may move its entries.
    std::optional<QCollatorSortKey> primaryText; // name (name sort)
    std::optional<QCollatorSortKey> tieText;     // identifier (name sort) or name (others)
    int familyRank = 0;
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
    m_caseInsensitiveKeys.clear();
    m_standardKeys.clear();
}

QCollatorSortKey CatalogSorter::key(KeyCache& cache, const QCollator& collator, const QString& text)
{
    auto found = cache.constFind(text);
    if (found != cache.cend())
        return *found;
    if (cache.size() >= keyCacheLimit)
        cache.clear();
    return *cache.insert(text, collator.sortKey(text));
}

QList<IPSWDevice> CatalogSorter::sorted(const QList<IPSWDevice>& devices, SidebarSortOption option, bool ascending,
                                        const MetadataResolver& resolve)
{
    dropKeysOnLocaleChange();
    const QCollator& caseInsensitive = CatalogDeviceOrder::caseInsensitiveCollator();
    const QCollator& standard = CatalogDeviceOrder::standardCollator();

    // The family keys in their collated order, once per sort.
    std::map<QString, int> familyRanks;
    if (option == SidebarSortOption::deviceType) {
        QStringList families;
        for (const IPSWDevice& device : devices) {
            const QString family = CatalogDeviceOrder::familySortKey(device.identifier);
            if (familyRanks.emplace(family, 0).second)
                families.append(family);
        }
        std::stable_sort(families.begin(), families.end(),
                         [&](const QString& a, const QString& b) { return caseInsensitive.compare(a, b) < 0; });
        int rank = 0;
        for (qsizetype i = 0; i < families.size(); ++i) {
            if (i > 0 && caseInsensitive.compare(families.at(i - 1), families.at(i)) != 0)
                ++rank;
            familyRanks[families.at(i)] = rank;
        }
    }

    // Metadata once per identifier; a later device with the same identifier replaces it.
    QHash<QString, DeviceSortMetadata> metadata;
    const bool usesMetadata = option != SidebarSortOption::name && option != SidebarSortOption::deviceType;
    if (usesMetadata) {
        metadata.reserve(devices.size());
        for (const IPSWDevice& device : devices)
            metadata.insert(device.identifier, resolve(device));
    }

    std::vector<SortEntry> entries(size_t(devices.size()));
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const IPSWDevice& device = devices.at(i);
        SortEntry& entry = entries[size_t(i)];
        entry.device = &device;
        switch (option) {
        case SidebarSortOption::name:
            entry.primaryText = key(m_caseInsensitiveKeys, caseInsensitive, device.name);
            entry.tieText = key(m_standardKeys, standard, device.identifier);
            break;
        case SidebarSortOption::deviceType:
            entry.familyRank = familyRanks[CatalogDeviceOrder::familySortKey(device.identifier)];
            entry.tieText = key(m_standardKeys, standard, device.name);
            break;
        case SidebarSortOption::firmwareVersion:
            entry.version = metadata.value(device.identifier).latestFirmwareVersion;
            entry.tieText = key(m_standardKeys, standard, device.name);
            break;
        case SidebarSortOption::firmwareReleaseDate:
            entry.date = metadata.value(device.identifier).latestFirmwareReleaseDate;
            entry.tieText = key(m_standardKeys, standard, device.name);
            break;
        case SidebarSortOption::modelReleaseDate:
            entry.date = metadata.value(device.identifier).modelReleaseDate;
            entry.tieText = key(m_standardKeys, standard, device.name);
            break;
        }
    }

    const auto compareDates = [](const Date& x, const Date& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const auto compareVersions = [](const QString& x, const QString& y) { return NumericStringOrder::compare(x, y); };
    const auto precedes = [&](const SortEntry& a, const SortEntry& b) {
        int order = 0;
        switch (option) {
        case SidebarSortOption::name: order = a.primaryText->compare(*b.primaryText); break;
        case SidebarSortOption::deviceType: order = a.familyRank - b.familyRank; break;
        case SidebarSortOption::firmwareVersion: {
            const int versioned = presentFirst(a.version, b.version, ascending, compareVersions);
            return versioned != 0 ? versioned < 0 : a.tieText->compare(*b.tieText) < 0;
        }
        case SidebarSortOption::firmwareReleaseDate:
        case SidebarSortOption::modelReleaseDate: {
            const int dated = presentFirst(a.date, b.date, ascending, compareDates);
            return dated != 0 ? dated < 0 : a.tieText->compare(*b.tieText) < 0;
        }
        }
        if (order != 0)
            return ascending ? order < 0 : order > 0;
        return a.tieText->compare(*b.tieText) < 0;
    };
    // Positions are sorted, not the entries, which are costly to move.
    std::vector<int> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return precedes(entries[size_t(a)], entries[size_t(b)]); });

    QList<IPSWDevice> result;
    result.reserve(devices.size());
    for (int position : order)
        result.append(*entries[size_t(position)].device);
    return result;
}
