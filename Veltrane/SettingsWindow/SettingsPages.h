#pragma once

#include "SettingsWindow/ConnectedDevicesSettingsPage.h"
#include "SettingsWindow/SettingsDestination.h"

#include <QString>

class AppNotificationCenter;
class AppSettings;
class BackgroundImageStore;
class FdaStatusModel;
class FeedbackMailComposer;
class LinkConstants;
class Relaunching;
class SettingsPage;
class URLOpening;
class UpdateViewSource;
class ICloudDestinationService;
class SettingsNavigation;
class WebhookSender;
class WorkspaceLoadGate;

// What the settings view hands the pages. A page that needs a service of its own (the
// device hub, the iCloud Drive destination) adds it here as a field, and the window's
// maker fills it in.
struct SettingsPageInputs
{
    AppSettings& settings;
    WorkspaceLoadGate& loadGate;
    // The user's own background pictures, for the appearance page.
    BackgroundImageStore& backgroundImages;
    // The version line of the sidebar footer, for the about page.
    QString versionText;

    // The general page's services: the language picker's relaunch and the language this
    // process started in, the update checker, the Full Disk Access status. A card whose
    // service is missing is left out.
    Relaunching* relauncher = nullptr;
    QString launchLanguage = QString();
    UpdateViewSource* updates = nullptr;
    FdaStatusModel* fullDiskAccess = nullptr;
    // The about page's support links; without them the support card is left out.
    const LinkConstants* links = nullptr;
    // Opens web pages and folders (the support links, the custom download folder); without
    // it those buttons do nothing.
    URLOpening* opener = nullptr;
    // Filled in by the settings view: the link rows of the pages switch pages through it.
    SettingsNavigation* navigation = nullptr;
    // The processing page's iCloud Drive folder and its availability check.
    ICloudDestinationService* iCloudDestination = nullptr;
    // The notification page's test send; without it the test reports no channel.
    WebhookSender* webhookSender = nullptr;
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
