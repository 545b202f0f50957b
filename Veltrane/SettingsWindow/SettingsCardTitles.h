#pragma once

#include "SettingsWindow/SettingsDestination.h"

#include <QList>

// The title keys of the settings cards, shared by the pages that show the cards and the
// search index that leads to them: a search result names its card by the card's localised
// title, so both must use the same key. A page retitling a card changes it here, and a new
// card the search should find gets its key here and in the page's list.
namespace SettingsCardTitle {

// General.
inline constexpr const char* language = "settings.language.title";
inline constexpr const char* startup = "prefs.startup.title";
inline constexpr const char* updates = "settings.updates.title";
inline constexpr const char* safety = "prefs.safety.title";
inline constexpr const char* access = "prefs.access.title";
inline constexpr const char* privacy = "prefs.privacy.title";
// Appearance.
inline constexpr const char* theme = "settings.appearance.theme.title";
inline constexpr const char* bannerBackground = "settings.background.banner.title";
inline constexpr const char* windowBackground = "settings.background.window.title";
inline constexpr const char* appIcon = "prefs.appicon.title";
// Interface.
inline constexpr const char* presence = "prefs.presence.title";
inline constexpr const char* layout = "prefs.layout.title";
inline constexpr const char* visibility = "prefs.visibility.title";
// Notifications.
inline constexpr const char* notifyMac = "prefs.notify.mac.title";
inline constexpr const char* notifyChannels = "prefs.notify.channels.title";
inline constexpr const char* notifyEvents = "prefs.notify.events.title";
inline constexpr const char* notifyTest = "prefs.notify.test.title";
// Catalogue.
inline constexpr const char* catalogTypes = "prefs.catalog.types.title";
inline constexpr const char* catalogVersions = "prefs.catalog.versions.title";
// Downloads.
inline constexpr const char* parallelDownloads = "prefs.downloads.parallel.title";
inline constexpr const char* verification = "prefs.downloads.verify.title";
// Storage.
inline constexpr const char* storageFolder = "prefs.storage.folder.title";
inline constexpr const char* superseded = "prefs.storage.superseded.title";
inline constexpr const char* deleting = "prefs.storage.delete.title";
inline constexpr const char* budget = "prefs.storage.budget.title";
// Processing.
inline constexpr const char* compression = "prefs.processing.compression.title";
inline constexpr const char* iCloudCopy = "prefs.processing.icloud.title";
inline constexpr const char* install = "prefs.processing.install.title";
// Automation.
inline constexpr const char* schedule = "prefs.automation.schedule.title";
inline constexpr const char* watchedDevices = "prefs.automation.watched.title";
inline constexpr const char* wake = "prefs.automation.wake.title";
inline constexpr const char* lastRun = "prefs.automation.report.title";
inline constexpr const char* testRun = "prefs.automation.test.title";
// Connected devices.
inline constexpr const char* configurator = "settings.advanced.installer.get_configurator";
inline constexpr const char* deviceArrival = "prefs.devices.arrival.title";
inline constexpr const char* automaticInstall = "prefs.devices.install.title";

// The card title keys of a page, top to bottom. The about page has no cards.
QList<const char*> ofPage(SettingsDestination destination);

} // namespace SettingsCardTitle
