#pragma once

#include "Model/DeviceSortMetadata.h"
#include "Model/IPSWDevice.h"
#include "Model/SidebarSortOption.h"
#include "Support/Json/Date.h"

#include <QCollatorSortKey>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Sorts the catalogue list in the order of CatalogDeviceOrder, stably (devices equal on
// every step keep their order). The catalogue refilters on every keystroke, and a
// collator comparison of two texts costs far more than comparing two numbers: each text
// gets a collation sort key once, and every text seen gets its rank among all of them in
// the collator's order (texts the collator finds equal share a rank). Sorting compares
// ranks; the ranks are recomputed only when a sort meets a text it has not seen. Keys and
// ranks are dropped when the locale changes. Main thread (one sorter per user).
class CatalogSorter
{
public:
    using MetadataResolver = std::function<DeviceSortMetadata(const IPSWDevice&)>;

    // What the three metadata options compare, per device of a list: the rank of the
    // latest version among the list's versions in numeric order (-1 without a version;
    // equal versions share a rank), and the two dates. Metadata is resolved once per
    // device; devices sharing an identifier all take the last one's.
    struct MetadataKeys
    {
        std::vector<int> versionRanks;
        std::vector<std::optional<Date>> latestReleaseDates;
        std::vector<std::optional<Date>> modelReleaseDates;

        static MetadataKeys of(const QList<IPSWDevice>& devices, const MetadataResolver& resolve);
    };

    // `resolve` is called once per device and only for the three metadata options.
    // A list given as a temporary is reordered in place of being copied.
    QList<IPSWDevice> sorted(QList<IPSWDevice> devices, SidebarSortOption option, bool ascending,
                             const MetadataResolver& resolve);

    // The same order over positions into `devices` (each listed once): the positions of
    // the devices in the order sorted() gives them, equal devices keeping their order in
    // `positions`. `metadataKeys` has an entry per device of `devices` and is needed
    // (and read) only for the three metadata options. The texts' ranks are kept per device for as long
    // as the same list (shared data, not an equal copy) comes back.
    std::vector<int> sortedPositions(const QList<IPSWDevice>& devices, const std::vector<int>& positions,
                                     SidebarSortOption option, bool ascending, const MetadataKeys* metadataKeys);

private:
    // The texts one collator has ranked.
    struct RankedTexts
    {
        QHash<QString, QCollatorSortKey> keys;
        QHash<QString, int> ranks; // -1: not ranked yet
        bool stale = false;

        // The text's rank, or -1 (and the table marked stale) for a text not ranked yet.
        int rank(const QCollator& collator, const QString& text);
        // Ranks every text of `keys` again.
        void rerank();
        void clear();
    };
    // Per device of one list, the ranks its texts have (empty columns: not needed).
    struct TextRanks
    {
        std::vector<int> names;         // case-insensitive
        std::vector<int> identifiers;   // standard
        std::vector<int> standardNames; // standard
        std::vector<int> familyKeys;    // case-insensitive
    };
    void dropKeysOnLocaleChange();
    TextRanks textRanks(const QList<IPSWDevice>& devices, bool everyColumn, SidebarSortOption option);
    static std::vector<int> order(const TextRanks& ranks, const MetadataKeys* metadataKeys,
                                  const std::vector<int>& positions, SidebarSortOption option, bool ascending);

    QLocale m_locale;
    bool m_hasLocale = false;
    RankedTexts m_caseInsensitive;
    RankedTexts m_standard;
    // The ranks of the list sortedPositions() last saw, with that list.
    QList<IPSWDevice> m_rankedDevices;
    TextRanks m_rankedDeviceRanks;
    bool m_hasRankedDevices = false;
};
