#pragma once

#include "Shell/ContentView.h"
#include "Workspaces/Devices/DevicesWorkspace.h"

class AppSettings;
class IPSWViewModel;
class TransferOperations;

// What the devices page needs besides the model and the settings; the hub and the services
// outlive every window made with the factory.
struct DevicesPageServices
{
    ConnectedDeviceHub& hub;
    FilePicking& files;
    URLOpening& browser;
    std::optional<CompanionAccess> companion;
    std::shared_ptr<const ApplicationRegistry> applications;
    std::shared_ptr<ApplicationLaunching> launcher;
};

// The pages the main window shows for the overview, plans, library, transfers, activity
// and (given its services) devices workspaces, wired to the window: the links of the
// overview and the plans page switch the workspace, the library and activity pages follow
// the toolbar's search field and empty it on their reset. Other workspaces get none (the
// window's own page). The operations outlive every window made with the factory.
ContentView::PageFactory workspacePages(IPSWViewModel& model, AppSettings& settings, TransferOperations& operations,
                                        std::shared_ptr<const DevicesPageServices> devices = nullptr);
