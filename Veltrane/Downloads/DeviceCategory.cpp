/*
 * Sorts device identifiers into managed firmware folders and names those folders, either under a
 * custom download folder or at their system location. "iPad13,4" gives the iPad category with the
 * custom folder "iPad Software Updates"; "Mac14,2" matches no prefix and falls to the
 * configurator.
 */
#include "Downloads/DeviceCategory.h"

#include "Platform/Paths.h"

DeviceCategory DeviceCategory::forIdentifier(const QString& identifier)
{
    const QString lower = identifier.toLower();
    if (lower.startsWith(QLatin1String("iphone")))
        return iTunes(QStringLiteral("iPhone"));
    if (lower.startsWith(QLatin1String("ipad")))
        return iTunes(QStringLiteral("iPad"));
    if (lower.startsWith(QLatin1String("ipod")))
        return iTunes(QStringLiteral("iPod"));
    return configurator();
}

const QList<DeviceCategory>& DeviceCategory::managedCategories()
{
    // These are the same four categories forIdentifier() can return, so a new product type has to
    // be added in both places.
    static const QList<DeviceCategory> categories = {
        iTunes(QStringLiteral("iPhone")),
        iTunes(QStringLiteral("iPad")),
        iTunes(QStringLiteral("iPod")),
        configurator(),
    };
    return categories;
}

QString DeviceCategory::customFolderName() const
{
    if (m_kind == Kind::configurator)
        return QStringLiteral("Configurator Firmware");
    return m_productType + QLatin1String(" Software Updates");
}

QString DeviceCategory::systemFolder(const QString& home) const
{
    if (m_kind == Kind::configurator)
        return Paths::configuratorFirmwareCache(home);
    return Paths::iTunesSoftwareUpdates(m_productType, home);
}
