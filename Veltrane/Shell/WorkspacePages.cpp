#include "Shell/WorkspacePages.h"

#include "Shell/Kit/SearchField.h"
#include "Workspaces/ActivityWorkspace.h"
#include "Workspaces/OverviewWorkspace.h"
#include "Workspaces/TransfersWorkspace.h"

#include <QPointer>

ContentView::PageFactory workspacePages(IPSWViewModel& model, AppSettings& settings, TransferOperations& operations,
                                        std::shared_ptr<const DevicesPageServices> devices)
{
    return [&model, &settings, &operations, devices](WorkspaceSection section, ContentView& window) -> QWidget* {
        switch (section) {
        case WorkspaceSection::overview: {
            QPointer<ContentView> owner(&window);
            return new OverviewWorkspace(model, settings, operations, [owner](WorkspaceSection target) {
                if (owner)
                    owner->setSelectedWorkspace(target);
            });
        }
        case WorkspaceSection::transfers: return new TransfersWorkspace(model, settings, operations);
        case WorkspaceSection::activity: {
            auto* page = new ActivityWorkspace(model, settings);
            page->setSearchText(window.activitySearch());
            QObject::connect(&window, &ContentView::activitySearchChanged, page, &ActivityWorkspace::setSearchText);
            QObject::connect(page, &ActivityWorkspace::searchTextReset, &window, [&window] {
                window.setSearchText(QString());
                if (SearchField* field = window.searchField())
                    field->clear();
            });
            return page;
        }
        case WorkspaceSection::devices: {
            if (!devices)
                return nullptr;
            return new DevicesWorkspace({devices->hub, model, settings, devices->files, devices->browser,
                                         devices->companion, devices->applications, devices->launcher});
        }
        default: return nullptr;
        }
    };
}
