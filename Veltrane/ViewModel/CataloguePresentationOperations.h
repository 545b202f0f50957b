#pragma once

// The presentation outputs that follow the model's state: the filtered catalogue list and
// what is derived from it, the Dock badge, the widget snapshot and the companion index.
// Main thread; none of them blocks.
class CataloguePresentationOperations
{
public:
    virtual ~CataloguePresentationOperations() = default;

    // Rebuilds the product-type index of the device list (after every device-list change).
    virtual void rebuildProductTypeIndex() = 0;
    // Recomputes the filtered list, the family chips, the facet counts and the count label now.
    virtual void refreshFilteredDevices() = 0;
    // The same, at most once per short interval, for changes in the background.
    virtual void scheduleCoalescedRefresh() = 0;
    // The same, a moment after the last change of the search text.
    virtual void scheduleSearchRefresh() = 0;
    // Recomputes the per-device local versions after the library list changed.
    virtual void libraryDidChange() = 0;
    virtual void refreshDockBadge() = 0;
    virtual void refreshWidgetSnapshot() = 0;
    virtual void exportCompanionIndex() = 0;
};
