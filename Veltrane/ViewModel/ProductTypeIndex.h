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

    ProductTypeIndex() = default;
    // In list order; a later device with the same identifier overwrites the entry.
    static ProductTypeIndex build(const QList<IPSWDevice>& devices);

    // Case kept; an identifier without a known family has no entry.
    const QHash<QString, QString>& keysByIdentifier() const { return m_keys; }
    const QSet<QString>& structurallyExcludedIdentifiers() const { return m_excluded; }
    std::optional<QString> familyKey(const QString& identifier) const;

    // Whether the device may be shown: not excluded, of a known family that is not hidden
    // (and is the selected family, when there is one); then shown when devices without
    // firmware are shown, when the catalogue cache holds no per-device answer for it, or
    // when that answer lists at least one build.
    bool isVisible(const QString& identifier, const VisibilityRules& rules, const FirmwareCatalog& catalog) const;

private:
    QHash<QString, QString> m_keys;
    QSet<QString> m_excluded;
};
