/*
 * Turns download and update counts into the application badge: count() picks the number for the
 * mode and label() formats it.
 */
#include "ViewModel/DockBadgeCount.h"

#include "Support/Numeric/SaturatingAdd.h"

namespace DockBadgeCount {

int count(DockBadgeMode mode, int active, int failed, int updates)
{
    switch (mode) {
    case DockBadgeMode::active: return active;
    case DockBadgeMode::activeAndErrors: return saturatingAdd(active, failed);
    case DockBadgeMode::errors: return failed;
    case DockBadgeMode::updates: return updates;
    case DockBadgeMode::off: return 0;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

QString label(int count)
{
    return count >= 1 ? QString::number(count) : QString();
}

} // namespace DockBadgeCount
