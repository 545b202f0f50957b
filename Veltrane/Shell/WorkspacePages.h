#pragma once

#include "Shell/ContentView.h"

class AppSettings;
class IPSWViewModel;
class TransferOperations;

// The pages the main window shows for the overview, plans, transfers and activity
// workspaces, wired to the window: the links of the overview and the plans page switch the
// workspace, the activity page follows the toolbar's search field and empties it on its
// reset. Other workspaces get none (the
// window's own page). The operations outlive every window made with the factory.
ContentView::PageFactory workspacePages(IPSWViewModel& model, AppSettings& settings, TransferOperations& operations);
