#pragma once

#include <QString>

// The application's badge: a short label on its launcher icon. There is no Dock here; the
// live form (DockTile) shows it on the launcher entry where the desktop supports one and
// keeps it for the status item's tool tip. Main thread.
class DockTileBadging
{
public:
    virtual ~DockTileBadging() = default;

    // An empty label removes the badge.
    virtual void setBadgeLabel(const QString& label) = 0;
};
