#include "SettingsWindow/SettingsPages.h"

#include "Downloads/ICloudDestinationService.h"
#include "SettingsWindow/NotificationSettingsPage.h"
#include "SettingsWindow/ProcessingSettingsPage.h"
#include "SettingsWindow/SettingsFirmwarePages.h"
#include "SettingsWindow/SettingsPage.h"

namespace {

// The header of a page that has no cards yet.
SettingsPage* headerOnly(SettingsDestination destination)
{
    return new SettingsPage(destination);
}

} // namespace

SettingsPage* SettingsPages::make(SettingsDestination destination, const SettingsPageInputs& inputs)
{
    Q_UNUSED(inputs)
    // One line a page; a page that lands replaces its line, e.g.
    //   case SettingsDestination::general: return new GeneralSettingsPage(inputs.settings);
    switch (destination) {
    case SettingsDestination::general: return headerOnly(destination);
    case SettingsDestination::appearance: return headerOnly(destination);
    case SettingsDestination::interface: return headerOnly(destination);
    case SettingsDestination::notifications: return new NotificationSettingsPage(inputs.settings, inputs.webhookSender);
    case SettingsDestination::catalog: return new CatalogSettingsPage(inputs.settings);
    case SettingsDestination::downloads: return new DownloadSettingsPage(inputs.settings, inputs.navigation);
    case SettingsDestination::storage: return new StorageSettingsPage(inputs.settings, inputs.urlOpener);
    case SettingsDestination::advanced:
        return new ProcessingSettingsPage(inputs.settings, inputs.iCloudDestination, inputs.navigation,
                                          inputs.iCloudDestination ? inputs.iCloudDestination->bookmarkCheck()
                                                                   : std::function<bool()>());
    case SettingsDestination::automation: return headerOnly(destination);
    case SettingsDestination::devices: return headerOnly(destination);
    case SettingsDestination::about: return headerOnly(destination);
    }
    return headerOnly(destination);
}
