/*
 * Relays each posted name and object as one signal, through a shared instance made on first use.
 */
#include "Shell/Kit/AppNotificationCenter.h"

AppNotificationCenter::AppNotificationCenter(QObject* parent) : QObject(parent) {}

AppNotificationCenter& AppNotificationCenter::shared()
{
    static AppNotificationCenter* center = new AppNotificationCenter();
    return *center;
}

void AppNotificationCenter::post(const QString& name, const std::optional<QString>& object)
{
    Q_EMIT posted(name, object);
}
