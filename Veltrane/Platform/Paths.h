#pragma once

#include <QString>
#include <QStringList>

// The application's places under the user's home folder, kept as the macOS layout has
// them (so the same relative paths hold on every system). The home folder is $HOME,
// or QDir::homePath() when HOME is unset or empty; it is read on every call, so tests can
// point HOME at a temporary folder. Nothing here creates a folder.
class Paths
{
public:
    static QString home();
    static QString library(const QString& homeFolder = home()); // ~/Library
    static QString applicationSupport();                        // ~/Library/Application Support/Veltrane
    static QString caches();                                    // ~/Library/Caches/com.brenhold.Veltrane
    static QString groupContainer();  // ~/Library/Group Containers/R3TW9PQ7XN.group.Brenhold.Veltrane
    static QString launchAgents();    // ~/Library/LaunchAgents
    static QString logs();            // ~/Library/Logs/Veltrane
    static QString preferences();     // ~/Library/Preferences
    static QString preferencesFile(); // ~/Library/Preferences/Brenhold.Veltrane.json

    // Firmware folders the system keeps (under another home folder when one is given).
    // ~/Library/iTunes/<productType> Software Updates, e.g. "iPhone Software Updates".
    static QString iTunesSoftwareUpdates(const QString& productType, const QString& homeFolder = home());
    // Apple Configurator's firmware cache:
    // ~/Library/Group Containers/K36BKF7T3D.group.com.apple.configurator/Library/Caches/Firmware
    static QString configuratorFirmwareCache(const QString& homeFolder = home());
    // The two system firmware folders, in this order: the "iPhone Software Updates"
    // folder and Apple Configurator's firmware cache.
    static QStringList systemFirmwareFolders();

    static constexpr const char* groupIdentifier = "R3TW9PQ7XN.group.Brenhold.Veltrane";
    static constexpr const char* configuratorGroupIdentifier = "K36BKF7T3D.group.com.apple.configurator";
};
