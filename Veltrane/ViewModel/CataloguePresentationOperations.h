#pragma once

// The presentation outputs that follow the model's state: the library's per-device
// versions, the Dock badge, the widget snapshot and the companion index. (The catalogue
// list is the model's own CatalogPresenter.) Main thread; none of them blocks.
class CataloguePresentationOperations
{
public:
    virtual ~CataloguePresentationOperations() = default;

    // Recomputes the per-device local versions after the library list changed.
    virtual void libraryDidChange() = 0;
    virtual void refreshDockBadge() = 0;
    virtual void refreshWidgetSnapshot() = 0;
    virtual void exportCompanionIndex() = 0;
};
