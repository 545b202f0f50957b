#include "Downloads/DeviceCategory.h"

#include <QDir>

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
    QDir base(home);
    if (m_kind == Kind::configurator)
        return base.filePath(QStringLiteral("Library/Group Containers/K36BKF7T3D.group.com.apple.configurator/Library/Caches/Firmware"));
    return base.filePath(QStringLiteral("Library/iTunes/") + customFolderName());
}
