#include "SettingsWindow/SettingsPages.h"

#include "SettingsWindow/AboutSettingsPage.h"
#include "SettingsWindow/GeneralSettingsPage.h"
#include "SettingsWindow/AppearanceSettingsPage.h"
#include "SettingsWindow/InterfaceSettingsPage.h"
#include "SettingsWindow/SettingsPage.h"
#include "Shell/Kit/BackgroundImageStore.h"

namespace {

// The header of a page that has no cards yet.
SettingsPage* headerOnly(SettingsDestination destination)
{
    return new SettingsPage(destination);
}

} // namespace

SettingsPage* SettingsPages::make(SettingsDestination destination, const SettingsPageInputs& inputs)
{
    // One line a page; a page that lands replaces its line, e.g.
    //   case SettingsDestination::general: return new GeneralSettingsPage(inputs.settings);
    switch (destination) {
    case SettingsDestination::general: return new GeneralSettingsPage(inputs);
    case SettingsDestination::appearance:
        return new AppearanceSettingsPage(inputs.settings, BackgroundImageStore::shared(), inputs.loadGate);
    case SettingsDestination::interface: return new InterfaceSettingsPage(inputs.settings);
    case SettingsDestination::notifications: return headerOnly(destination);
    case SettingsDestination::catalog: return headerOnly(destination);
    case SettingsDestination::downloads: return headerOnly(destination);
    case SettingsDestination::storage: return headerOnly(destination);
    case SettingsDestination::advanced: return headerOnly(destination);
    case SettingsDestination::automation: return headerOnly(destination);
    case SettingsDestination::devices: return headerOnly(destination);
    case SettingsDestination::about: return new AboutSettingsPage(inputs);
    }
    return headerOnly(destination);
}
