#pragma once

// What the state-and-catalogue core asks of the download-plan family. Main thread.
class PlanFamilyOperations
{
public:
    virtual ~PlanFamilyOperations() = default;

    // Re-resolves every plan and its status after a short wait; a later call replaces a
    // waiting one. Returns at once.
    virtual void schedulePlanRefresh() = 0;
};
