#pragma once

#include "SettingsWindow/ConnectedDevicesSettingsPage.h"
#include "SettingsWindow/SettingsDestination.h"

#include <QString>

class AppNotificationCenter;
class AppSettings;
class SettingsPage;
class WorkspaceLoadGate;

// What the settings view hands the pages. A page that needs a service of its own (the
// device hub, the iCloud Drive destination) adds it here as a field, and the window's
// maker fills it in.
struct SettingsPageInputs
{
    AppSettings& settings;
    WorkspaceLoadGate& loadGate;
    // The version line of the sidebar footer, for the about page.
    QString versionText;
    // Where the automation page's run-now button posts; none: the shared centre.
    AppNotificationCenter* notifications = nullptr;
    // The connected-devices page's hub, Configurator status, registry and browser.
    ConnectedDevicesPageServices devices = {};
};

// Where the pages plug in: the page of a destination, made afresh each time the view shows
// it (at its top, with its own state at its start). A page that is not built yet shows
// its header alone.
namespace SettingsPages {

SettingsPage* make(SettingsDestination destination, const SettingsPageInputs& inputs);

} // namespace SettingsPages
