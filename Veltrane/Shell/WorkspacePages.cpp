/*
 * Builds a factory that makes one page widget per workspace section and wires it to the window
 * asking for it. Control runs both ways: links in a page switch the window's section, while the
 * window's search text flows into the page and a page's reset empties it again. The model,
 * settings and operations are captured by reference, the device services by shared ownership.
 */
#include "Shell/WorkspacePages.h"

#include "Shell/Kit/SearchField.h"
#include "Workspaces/ActivityWorkspace.h"
#include "Workspaces/Library/FirmwareLibraryWorkspace.h"
#include "Workspaces/OverviewWorkspace.h"
#include "Workspaces/Plans/ModelPlanOperations.h"
#include "Workspaces/Plans/PlansWorkspace.h"
#include "Workspaces/TransfersWorkspace.h"

#include <QPointer>

ContentView::PageFactory workspacePages(IPSWViewModel& model, AppSettings& settings, TransferOperations& operations,
                                        std::shared_ptr<const DevicesPageServices> devices)
{
    // The library's companion button reaches the same application as the devices page's.
    std::shared_ptr<CompanionAccess> companion =
        devices && devices->companion ? std::make_shared<CompanionAccess>(*devices->companion) : nullptr;
    return [&model, &settings, &operations, devices, companion](WorkspaceSection section,
                                                                ContentView& window) -> QWidget* {
        switch (section) {
        case WorkspaceSection::overview: {
            // The link holds the window weakly, so using it after the window is gone does nothing.
            QPointer<ContentView> owner(&window);
            return new OverviewWorkspace(model, settings, operations, [owner](WorkspaceSection target) {
                if (owner)
                    owner->setSelectedWorkspace(target);
            });
        }
        case WorkspaceSection::plans: {
            QPointer<ContentView> owner(&window);
            return new PlansWorkspace(model, settings,
                                      std::make_shared<ModelPlanOperations>(model, window.destinationProbing()),
                                      [owner](WorkspaceSection target) {
                                          if (owner)
                                              owner->setSelectedWorkspace(target);
                                      });
        }
        case WorkspaceSection::transfers: return new TransfersWorkspace(model, settings, operations);
        case WorkspaceSection::activity: {
            auto* page = new ActivityWorkspace(model, settings);
            // The signal reports only later changes, so the current text is handed over first;
            // otherwise a page made during a search would start without it.
            page->setSearchText(window.activitySearch());
            QObject::connect(&window, &ContentView::activitySearchChanged, page, &ActivityWorkspace::setSearchText);
            // A reset has to empty both the window's stored text and the visible field, which may
            // not exist. With the window as context object, the captured reference is not used
            // after its destruction.
            QObject::connect(page, &ActivityWorkspace::searchTextReset, &window, [&window] {
                window.setSearchText(QString());
                if (SearchField* field = window.searchField())
                    field->clear();
            });
            return page;
        }
        case WorkspaceSection::library: {
            FirmwareLibraryWorkspace::Inputs inputs(model, settings, operations);
            // A plain pointer into the copy this factory owns, null without a companion; it stays
            // valid only while a copy of the factory exists.
            inputs.companion = companion.get();
            inputs.verifier = window.firmwareVerifier();
            auto* page = new FirmwareLibraryWorkspace(std::move(inputs));
            page->setSearchText(window.librarySearch());
            QObject::connect(&window, &ContentView::librarySearchChanged, page,
                             &FirmwareLibraryWorkspace::setSearchText);
            QObject::connect(page, &FirmwareLibraryWorkspace::searchTextReset, &window, [&window] {
                window.setSearchText(QString());
                if (SearchField* field = window.searchField())
                    field->clear();
            });
            return page;
        }
        case WorkspaceSection::devices: {
            // Without services the section is treated like one that has no page here.
            if (!devices)
                return nullptr;
            return new DevicesWorkspace({devices->hub, model, settings, devices->files, devices->browser,
                                         devices->companion, devices->applications, devices->launcher});
        }
        default: return nullptr;
        }
    };
}
