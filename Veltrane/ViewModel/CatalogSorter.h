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
// every step keep their order). Texts are compared through collation sort keys kept
// between sorts, so a refilter of an unchanged catalogue builds none: the catalogue
// refilters on every keystroke and a collator comparison of text pairs costs far more
// than comparing two keys. The keys are dropped when the locale changes.
// Main thread (one sorter per user).
class CatalogSorter
{
public:
    using MetadataResolver = std::function<DeviceSortMetadata(const IPSWDevice&)>;

    // `resolve` is called once per device and only for the three metadata options.
    QList<IPSWDevice> sorted(const QList<IPSWDevice>& devices, SidebarSortOption option, bool ascending,
                             const MetadataResolver& resolve);

private:
    using KeyCache = QHash<QString, QCollatorSortKey>;
    // The key of `text`, from the cache or made and cached.
    QCollatorSortKey key(KeyCache& cache, const QCollator& collator, const QString& text);
    void dropKeysOnLocaleChange();

    QLocale m_locale;
    bool m_hasLocale = false;
    KeyCache m_caseInsensitiveKeys;
    KeyCache m_standardKeys;
};
