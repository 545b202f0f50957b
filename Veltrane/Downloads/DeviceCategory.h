#pragma once

#include <QList>
#include <QString>

// Which managed firmware folder a build belongs in: one of the per-product-type folders
// ("iPhone", "iPad", "iPod") or Apple Configurator's firmware folder for everything else.
class DeviceCategory
{
public:
    enum class Kind { iTunes, configurator };

    static DeviceCategory iTunes(const QString& productType) { return DeviceCategory(Kind::iTunes, productType); }
    static DeviceCategory configurator() { return DeviceCategory(Kind::configurator, {}); }

    // By the lower-cased device identifier: "iphone…" iPhone, "ipad…" iPad, "ipod…" iPod,
    // anything else the Configurator folder.
    static DeviceCategory forIdentifier(const QString& identifier);

    // iPhone, iPad, iPod, configurator: the order in which the managed folders are listed.
    static const QList<DeviceCategory>& managedCategories();

    Kind kind() const { return m_kind; }
    const QString& productType() const { return m_productType; } // empty for configurator

    // The folder's name under a custom download folder: "<productType> Software Updates" or
    // "Configurator Firmware".
    QString customFolderName() const;
    // The folder without a custom download folder, under `home`:
    // Library/iTunes/<productType> Software Updates, or Apple Configurator's firmware cache
    // Library/Group Containers/K36BKF7T3D.group.com.apple.configurator/Library/Caches/Firmware.
    QString systemFolder(const QString& home) const;

    friend bool operator==(const DeviceCategory&, const DeviceCategory&) = default;

private:
    DeviceCategory(Kind kind, QString productType) : m_kind(kind), m_productType(std::move(productType)) {}

    Kind m_kind;
    QString m_productType;
};
