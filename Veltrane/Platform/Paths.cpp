/*
 * Builds the application's folder paths as plain strings, without checking that they exist. Nearly
 * all of them start from the library folder, which in turn starts from the home folder, so a
 * changed HOME moves them together on the next call. Only the firmware paths accept another home
 * folder.
 */
#include "Platform/Paths.h"

#include <QDir>

QString Paths::home()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = QDir::homePath();
    // Trailing slashes go so that suffixes join cleanly: "/home/u//" becomes "/home/u", while "/"
    // stays as it is.
    while (home.size() > 1 && home.endsWith(u'/'))
        home.chop(1);
    return home;
}

QString Paths::library(const QString& homeFolder)
{
    QString h = homeFolder;
    while (h.size() > 1 && h.endsWith(u'/'))
        h.chop(1);
    // For a root home the prefix is dropped, giving "/Library" instead of "//Library"; an empty
    // argument gives the same result.
    return (h == QLatin1String("/") ? QString() : h) + QStringLiteral("/Library");
}

QString Paths::applicationSupport()
{
    return library() + QStringLiteral("/Application Support/Veltrane");
}

QString Paths::caches()
{
    return library() + QStringLiteral("/Caches/com.brenhold.Veltrane");
}

QString Paths::groupContainer()
{
    return library() + QStringLiteral("/Group Containers/") + QLatin1String(groupIdentifier);
}

QString Paths::launchAgents()
{
    return library() + QStringLiteral("/LaunchAgents");
}

QString Paths::logs()
{
    return library() + QStringLiteral("/Logs/Veltrane");
}

QString Paths::preferences()
{
    return library() + QStringLiteral("/Preferences");
}

QString Paths::preferencesFile()
{
    return preferences() + QStringLiteral("/Brenhold.Veltrane.json");
}

QString Paths::iTunesSoftwareUpdates(const QString& productType, const QString& homeFolder)
{
    return library(homeFolder) + QStringLiteral("/iTunes/") + productType + QStringLiteral(" Software Updates");
}

QString Paths::configuratorFirmwareCache(const QString& homeFolder)
{
    return library(homeFolder) + QStringLiteral("/Group Containers/") + QLatin1String(configuratorGroupIdentifier)
        + QStringLiteral("/Library/Caches/Firmware");
}

QStringList Paths::systemFirmwareFolders()
{
    // Both calls rely on the default argument, so this list always follows the current home
    // folder.
    return {iTunesSoftwareUpdates(QStringLiteral("iPhone")), configuratorFirmwareCache()};
}
