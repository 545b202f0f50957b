#include "SettingsWindow/SettingsPages.h"

#include "SettingsWindow/AutomationSettingsPage.h"
#include "SettingsWindow/ConnectedDevicesSettingsPage.h"
#include "SettingsWindow/SettingsPage.h"
#include "Shell/Kit/AppNotificationCenter.h"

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
    case SettingsDestination::notifications: return headerOnly(destination);
    case SettingsDestination::catalog: return headerOnly(destination);
    case SettingsDestination::downloads: return headerOnly(destination);
    case SettingsDestination::storage: return headerOnly(destination);
    case SettingsDestination::advanced: return headerOnly(destination);
    case SettingsDestination::automation:
        return new AutomationSettingsPage(inputs.settings, inputs.loadGate,
                                          inputs.notifications ? *inputs.notifications
                                                               : AppNotificationCenter::shared());
    case SettingsDestination::devices: return new ConnectedDevicesSettingsPage(inputs.settings, inputs.devices);
    case SettingsDestination::about: return headerOnly(destination);
    }
    return headerOnly(destination);
}
