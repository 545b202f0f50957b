/*
 * Maps each settings destination to the title keys of its cards, as untranslated keys that the
 * caller has to look up. The pointers refer to constants that live as long as the program, so
 * nobody frees them.
 */
#include "SettingsWindow/SettingsCardTitles.h"

namespace SettingsCardTitle {

QList<const char*> ofPage(SettingsDestination destination)
{
    switch (destination) {
    case SettingsDestination::general: return {language, startup, updates, safety, access, privacy};
    case SettingsDestination::appearance: return {theme, bannerBackground, windowBackground, appIcon};
    case SettingsDestination::interface: return {presence, layout, visibility};
    case SettingsDestination::notifications: return {notifyMac, notifyChannels, notifyEvents, notifyTest};
    case SettingsDestination::catalog: return {catalogTypes, catalogVersions};
    case SettingsDestination::downloads: return {parallelDownloads, verification};
    case SettingsDestination::storage: return {storageFolder, superseded, deleting, budget};
    // This destination carries the keys grouped under Processing in the header.
    case SettingsDestination::advanced: return {compression, iCloudCopy, install};
    case SettingsDestination::automation: return {schedule, watchedDevices, wake, lastRun, testRun};
    case SettingsDestination::devices: return {configurator, deviceArrival, automaticInstall};
    case SettingsDestination::about: return {};
    }
    // Reached only by a value outside the cases above, which gets an empty list, as the about page
    // does.
    return {};
}

} // namespace SettingsCardTitle
