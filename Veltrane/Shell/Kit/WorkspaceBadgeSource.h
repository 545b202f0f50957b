#pragma once

#include "Model/ActivityLogKind.h"

// What the sidebar's badges count, read from the application model and the device hub.
// The main window hands in an adapter over them; tests hand in fixed numbers.
class WorkspaceBadgeSource
{
public:
    virtual ~WorkspaceBadgeSource() = default;

    // Devices for which a newer firmware than the local one is available.
    virtual int firmwareUpdatesAvailableCount() const = 0;
    // Catalogue devices currently selected.
    virtual int selectedDeviceCount() const = 0;
    virtual int plansNeedingAttentionCount() const = 0;
    // Connected-device sessions still attached (a detached one that is still listed does
    // not count).
    virtual int attachedDeviceSessionCount() const = 0;
    // Downloads that are downloading, queued or verifying (paused ones do not count).
    virtual int activeTransferCount() const = 0;
    // Records in the library list.
    virtual int libraryRecordCount() const = 0;
    virtual int activityCount(ActivityLogKind kind) const = 0;
};
