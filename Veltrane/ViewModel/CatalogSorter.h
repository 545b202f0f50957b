#pragma once

#include "Model/DeviceSortMetadata.h"
#include "Model/IPSWDevice.h"
#include "Model/SidebarSortOption.h"

#include <QCollatorSortKey>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include <functional>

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

    // `resolve` is called once per device and only for the three metadata options.
    // A list given as a temporary is reordered in place of being copied.
    QList<IPSWDevice> sorted(QList<IPSWDevice> devices, SidebarSortOption option, bool ascending,
                             const MetadataResolver& resolve);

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
    void dropKeysOnLocaleChange();

    QLocale m_locale;
    bool m_hasLocale = false;
    RankedTexts m_caseInsensitive;
    RankedTexts m_standard;
};
