#pragma once

#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Which catalogue devices may be shown at all and the family of each: the index from
// identifier to family key and the identifiers never shown ("ADP3,2" and the virtual
// Macs). Rebuilt as a whole from every new device list, so a refilter looks a family up
// instead of running the family rule. Pure value; main thread in practice.
class ProductTypeIndex
{
public:
    // What visibility depends on besides the index.
    struct VisibilityRules
    {
        QSet<QString> excludedProductTypes; // hidden families (the setting)
        bool showDevicesWithoutFirmware = false;
        // The selected family, when the test honours it; none: every family.
        std::optional<QString> typeFilter;
    };

    // What the refilter needs of one indexed identifier, found with one lookup.
    struct Entry
    {
        int family = 0;  // position in ProductTypeFamily::all()
        QString osLabel; // DeviceClassification::platformName of the identifier
    };

    ProductTypeIndex() = default;
    // In list order; a later device with the same identifier overwrites the entry.
    static ProductTypeIndex build(const QList<IPSWDevice>& devices);

    // Case kept; an identifier without a known family has no entry.
    const QHash<QString, QString>& keysByIdentifier() const { return m_keys; }
    const QSet<QString>& structurallyExcludedIdentifiers() const { return m_excluded; }
    std::optional<QString> familyKey(const QString& identifier) const;
    // The entry of an indexed identifier; null without one.
    const Entry* entry(const QString& identifier) const;

    // Whether the device may be shown: not excluded, of a known family that is not hidden
    // (and is the selected family, when there is one); then shown when devices without
    // firmware are shown, when the catalogue cache holds no per-device answer for it, or
    // when that answer lists at least one build.
    bool isVisible(const QString& identifier, const VisibilityRules& rules, const FirmwareCatalog& catalog) const;
    // The families the rules hide, one bit per position in ProductTypeFamily::all(): the
    // hidden families and, when there is one, every family but the selected one. The rest
    // of the rule (excluded identifiers, no family, devices without firmware) is per device.
    static quint32 hiddenFamilies(const VisibilityRules& rules);

    // Whether `other` is this index or a copy of it (shared data, not an equal value).
    bool isSharedWith(const ProductTypeIndex& other) const
    {
        return m_entries.isSharedWith(other.m_entries) && m_keys.isSharedWith(other.m_keys);
    }

private:
    QHash<QString, QString> m_keys;
    QHash<QString, Entry> m_entries;
    QSet<QString> m_excluded;
};
