/*
 * Splits the catalogue's device identifiers into excluded ones and ones of a known family, and
 * answers visibility questions from that split. build() fills the maps once, and the lookups and
 * isVisible() only read them. hiddenFamilies() needs no index: it turns the rules into a mask
 * whose bit positions match the family numbers build() stores.
 */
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
        // An identifier caught here skips both maps, so familyKey() and entry() find nothing for
        // it. The prefix test ignores case, the exact one does not.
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

quint32 ProductTypeIndex::hiddenFamilies(const VisibilityRules& rules)
{
    quint32 hidden = 0;
    const QList<ProductTypeFamily>& families = ProductTypeFamily::all();
    // With four families, nothing excluded and the one at position 2 selected, bits 0, 1 and 3 are
    // set, which gives 11. The mask has 32 bits, so positions must stay below 32.
    for (qsizetype i = 0; i < families.size(); ++i)
        if (rules.excludedProductTypes.contains(families.at(i).key)
            || (rules.typeFilter && *rules.typeFilter != families.at(i).key))
            hidden |= quint32(1) << i;
    return hidden;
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
    // No cached answer means unknown, not empty, so the device stays visible until an answer
    // without builds is held.
    if (!catalog.hasDeviceHistory(identifier))
        return true;
    const auto entry = catalog.entries().constFind(identifier);
    return entry != catalog.entries().cend() && !entry->firmwares.isEmpty();
}
