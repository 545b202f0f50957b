#pragma once

#include "Model/PlanTrigger.h"

// What the state-and-catalogue core asks of the download-plan family. Main thread.
class PlanFamilyOperations
{
public:
    virtual ~PlanFamilyOperations() = default;

    // Re-resolves every plan and its status after a short wait; a later call replaces a
    // waiting one. Returns at once.
    virtual void schedulePlanRefresh() = 0;

    // Once at the end of every catalogue load that was not cancelled or superseded:
    // re-resolves the plans against the new catalogue and starts the runs it calls for,
    // with `trigger` (`scheduled` after a load of an unattended run, else `automatic`).
    // A family that keeps no release record just refreshes.
    virtual void refreshPlansAfterCatalogLoad(PlanTrigger /*trigger*/) { schedulePlanRefresh(); }
};
