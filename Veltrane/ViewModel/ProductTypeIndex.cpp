#include "ViewModel/ProductTypeIndex.h"

#include "Model/ProductTypeFamily.h"

ProductTypeIndex ProductTypeIndex::build(const QList<IPSWDevice>& devices)
{
    ProductTypeIndex index;
    index.m_keys.reserve(devices.size());
    for (const IPSWDevice& device : devices) {
        const QString& identifier = device.identifier;
        if (identifier == u"ADP3,2" || identifier.startsWith(u"virtualmac", Qt::CaseInsensitive)) {
            index.m_excluded.insert(identifier);
            continue;
        }
        if (const std::optional<QString> key = ProductTypeFamily::familyKey(identifier))
            index.m_keys.insert(identifier, *key);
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
