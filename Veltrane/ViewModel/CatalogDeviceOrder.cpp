/*
 * Decides which of two devices goes first by comparing them on the chosen option and, when that is
 * undecided, on a second key. compareDevices looks metadata up just for the options that use it
 * and leaves the comparison to compareDeviceValues. The direction turns the primary result but not
 * the tie-break. The collators come from a per-thread cache tied to the default locale.
 */
#include "ViewModel/CatalogDeviceOrder.h"

#include "Model/LocalizedStandardOrder.h"
#include "Model/NumericStringOrder.h"
#include "Model/ProductTypeFamily.h"

#include <QLocale>

#include <optional>

namespace CatalogDeviceOrder {

namespace {

// Both collators are set together, so testing one tells whether the cache is filled; locale is the
// one they were made for.
struct CollatorCache
{
    QLocale locale;
    std::optional<QCollator> caseInsensitive;
    std::optional<QCollator> standard;
};

CollatorCache& collators()
{
    thread_local CollatorCache cache;
    const QLocale current;
    if (!cache.standard || cache.locale != current) {
        cache.standard = LocalizedStandardOrder::collator();
        // Differs from the standard collator in numeric mode alone: here "Model 10" goes before
        // "Model 9", as 1 sorts before 9, while the standard collator puts 9 first.
        QCollator caseInsensitive = *cache.standard;
        caseInsensitive.setNumericMode(false);
        cache.caseInsensitive = caseInsensitive;
        cache.locale = current;
    }
    return cache;
}

// -1, 0 or 1 for a present/absent pair; `compare` only when both are present.
template<typename T, typename Compare>
std::optional<bool> orderOptional(const std::optional<T>& a, const std::optional<T>& b, bool ascending, Compare compare)
{
    if (a && b) {
        const int order = compare(*a, *b);
        // An empty result means undecided, here for equal values and below when both are absent;
        // the caller then goes on to the names.
        if (order == 0)
            return std::nullopt;
        return ascending ? order < 0 : order > 0;
    }
    if (a.has_value() != b.has_value())
        return a.has_value(); // the one with a value goes first in both directions
    return std::nullopt;
}

bool namesAscending(const IPSWDevice& a, const IPSWDevice& b)
{
    return standardCollator().compare(a.name, b.name) < 0;
}

} // namespace

// The reference leads into the calling thread's cache, so it must not be handed to another thread.
const QCollator& caseInsensitiveCollator()
{
    return *collators().caseInsensitive;
}

const QCollator& standardCollator()
{
    return *collators().standard;
}

QString familySortKey(const QString& identifier)
{
    // Devices without a family share one key and sort as a group at its alphabetical place, not at
    // an end of the list.
    return ProductTypeFamily::familyKey(identifier).value_or(QStringLiteral("Other"));
}

bool compareDeviceValues(const IPSWDevice& a, const IPSWDevice& b, SidebarSortOption option, bool ascending,
                         const DeviceSortMetadata& metadataA, const DeviceSortMetadata& metadataB)
{
    const auto directed = [ascending](int order) { return ascending ? order < 0 : order > 0; };
    const auto compareDates = [](const Date& x, const Date& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (option) {
    case SidebarSortOption::name: {
        // Names that differ only in case tie here and are settled by identifier, ascending even
        // when the names run descending.
        if (const int order = caseInsensitiveCollator().compare(a.name, b.name); order != 0)
            return directed(order);
        return standardCollator().compare(a.identifier, b.identifier) < 0;
    }
    case SidebarSortOption::deviceType: {
        const int order = caseInsensitiveCollator().compare(familySortKey(a.identifier), familySortKey(b.identifier));
        if (order != 0)
            return directed(order);
        return namesAscending(a, b);
    }
    case SidebarSortOption::firmwareVersion: {
        const auto order =
            orderOptional(metadataA.latestFirmwareVersion, metadataB.latestFirmwareVersion, ascending,
                          [](const QString& x, const QString& y) { return NumericStringOrder::compare(x, y); });
        return order ? *order : namesAscending(a, b);
    }
    case SidebarSortOption::firmwareReleaseDate: {
        const auto order = orderOptional(metadataA.latestFirmwareReleaseDate, metadataB.latestFirmwareReleaseDate,
                                         ascending, compareDates);
        return order ? *order : namesAscending(a, b);
    }
    case SidebarSortOption::modelReleaseDate: {
        const auto order =
            orderOptional(metadataA.modelReleaseDate, metadataB.modelReleaseDate, ascending, compareDates);
        return order ? *order : namesAscending(a, b);
    }
    }
    return false;
}

bool compareDevices(const IPSWDevice& a, const IPSWDevice& b, SidebarSortOption option, bool ascending,
                    const MetadataLookup& metadata)
{
    // These two options never read metadata, so the lookup isn't called and may be an empty
    // function.
    if (option == SidebarSortOption::name || option == SidebarSortOption::deviceType)
        return compareDeviceValues(a, b, option, ascending, {}, {});
    return compareDeviceValues(a, b, option, ascending, metadata(a), metadata(b));
}

} // namespace CatalogDeviceOrder
