#include "ViewModel/ProductTypeIndex.h"

#include "Model/DeviceClassification.h"
#include "Model/ProductTypeFamily.h"

#include <algorithm>

ProductTypeIndex ProductTypeIndex::build(const QList<IPSWDevice>& devices)
{
    ProductTypeIndex index;
    index.m_keys.reserve(devices.size());
    index.m_entries.reserve(devices.size());
    const QList<ProductTypeFamily>& families = ProductTypeFamily::all();
    for (const IPSWDevice& device : devices) {
        const QString& identifier = device.identifier;
        if (identifier == u"ADP3,2" || identifier.startsWith(u"virtualmac", Qt::CaseInsensitive)) {
            index.m_excluded.insert(identifier);
            continue;
        }
        if (const std::optional<QString> key = ProductTypeFamily::familyKey(identifier)) {
            index.m_keys.insert(identifier, *key);
            const auto family = std::find_if(families.cbegin(), families.cend(),
                                             [&](const ProductTypeFamily& row) { return row.key == *key; });
            index.m_entries.insert(
                identifier, Entry{int(family - families.cbegin()), DeviceClassification::platformName(identifier)});
        }
    }
    return index;
}

std::optional<QString> ProductTypeIndex::familyKey(const QString& identifier) const
{
    const auto found = m_keys.constFind(identifier);
    if (found == m_keys.cend())
        return std::nullopt;
    return *found;
}

const ProductTypeIndex::Entry* ProductTypeIndex::entry(const QString& identifier) const
{
    const auto found = m_entries.constFind(identifier);
    return found == m_entries.cend() ? nullptr : &*found;
}

ProductTypeIndex::Visibility::Visibility(const ProductTypeIndex& index, const VisibilityRules& rules,
                                         const FirmwareCatalog& catalog)
    : m_index(index), m_catalog(catalog), m_showDevicesWithoutFirmware(rules.showDevicesWithoutFirmware)
{
    const QList<ProductTypeFamily>& families = ProductTypeFamily::all();
    for (qsizetype i = 0; i < families.size(); ++i) {
        const bool hidden = rules.excludedProductTypes.contains(families.at(i).key)
            || (rules.typeFilter && *rules.typeFilter != families.at(i).key);
        if (hidden)
            m_hiddenFamilies |= quint32(1) << i;
    }
}

const ProductTypeIndex::Entry* ProductTypeIndex::Visibility::visibleEntry(const QString& identifier) const
{
    // Excluded identifiers have no entry.
    const Entry* entry = m_index.entry(identifier);
    if (!entry || (m_hiddenFamilies & (quint32(1) << entry->family)))
        return nullptr;
    if (m_showDevicesWithoutFirmware)
        return entry;
    const auto stored = m_catalog.entries().constFind(identifier);
    if (stored == m_catalog.entries().cend() || stored->source != FirmwareCatalog::Source::device)
        return entry;
    return stored->firmwares.isEmpty() ? nullptr : entry;
}

bool ProductTypeIndex::isVisible(const QString& identifier, const VisibilityRules& rules,
                                 const FirmwareCatalog& catalog) const
{
    if (m_excluded.contains(identifier))
        return false;
    const auto key = m_keys.constFind(identifier);
    if (key == m_keys.cend())
        return false;
    if (rules.excludedProductTypes.contains(*key))
        return false;
    if (rules.typeFilter && *rules.typeFilter != *key)
        return false;
    if (rules.showDevicesWithoutFirmware)
        return true;
    if (!catalog.hasDeviceHistory(identifier))
        return true;
    const auto entry = catalog.entries().constFind(identifier);
    return entry != catalog.entries().cend() && !entry->firmwares.isEmpty();
}
