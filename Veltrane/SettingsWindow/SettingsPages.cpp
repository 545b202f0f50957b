/*
 * Maps a destination to a newly built page and picks from the shared inputs what that page's
 * constructor takes. Optional services are passed on as pointers, except where a constructor needs
 * a value or a reference; there a null pointer is replaced first.
 */
#include "SettingsWindow/SettingsPages.h"

#include "Downloads/ICloudDestinationService.h"
#include "SettingsWindow/AboutSettingsPage.h"
#include "SettingsWindow/AppearanceSettingsPage.h"
#include "SettingsWindow/AutomationSettingsPage.h"
#include "SettingsWindow/ConnectedDevicesSettingsPage.h"
#include "SettingsWindow/GeneralSettingsPage.h"
#include "SettingsWindow/InterfaceSettingsPage.h"
#include "SettingsWindow/NotificationSettingsPage.h"
#include "SettingsWindow/ProcessingSettingsPage.h"
#include "SettingsWindow/SettingsFirmwarePages.h"
#include "SettingsWindow/SettingsPage.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "Shell/Kit/BackgroundImageStore.h"

namespace {

// The header of a page that has no cards yet.
SettingsPage* headerOnly(SettingsDestination destination)
{
    return new SettingsPage(destination);
}

} // namespace

// Each call builds another page and passes it no parent, so the caller has to put it in a widget
// tree or delete it.
SettingsPage* SettingsPages::make(SettingsDestination destination, const SettingsPageInputs& inputs)
{
    // One line a page; a page that lands replaces its line, e.g.
    //   case SettingsDestination::general: return new GeneralSettingsPage(inputs.settings);
    switch (destination) {
    // The general and about pages receive the whole bundle; the other cases pass just the fields
    // they name.
    case SettingsDestination::general: return new GeneralSettingsPage(inputs);
    case SettingsDestination::appearance:
        return new AppearanceSettingsPage(inputs.settings, inputs.backgroundImages, inputs.loadGate);
    case SettingsDestination::interface: return new InterfaceSettingsPage(inputs.settings);
    case SettingsDestination::notifications: return new NotificationSettingsPage(inputs.settings, inputs.webhookSender);
    case SettingsDestination::catalog: return new CatalogSettingsPage(inputs.settings);
    case SettingsDestination::downloads: return new DownloadSettingsPage(inputs.settings, inputs.navigation);
    case SettingsDestination::storage: return new StorageSettingsPage(inputs.settings, inputs.opener);
    case SettingsDestination::advanced:
        // The check is fetched from the service here, so a null service must be tested first. The
        // page then gets an empty function, which has to be tested before it is called.
        return new ProcessingSettingsPage(inputs.settings, inputs.iCloudDestination, inputs.navigation,
                                          inputs.iCloudDestination ? inputs.iCloudDestination->bookmarkCheck()
                                                                   : std::function<bool()>());
    case SettingsDestination::automation:
        // The constructor is given an object, not a pointer, so a missing centre is replaced by
        // the shared one before the dereference.
        return new AutomationSettingsPage(inputs.settings, inputs.loadGate,
                                          inputs.notifications ? *inputs.notifications
                                                               : AppNotificationCenter::shared());
    case SettingsDestination::devices: return new ConnectedDevicesSettingsPage(inputs.settings, inputs.devices);
    case SettingsDestination::about: return new AboutSettingsPage(inputs);
    }
    // Reached just for a value with no case above, so the caller still gets a page, not null.
    return headerOnly(destination);
}
