#pragma once

#include "Settings/DockBadgeMode.h"

#include <QString>

// What the application badge shows under each badge mode. Pure.
namespace DockBadgeCount {

// active: the active downloads; activeAndErrors: active plus failed; errors: failed;
// updates: the available updates; off: 0.
int count(DockBadgeMode mode, int active, int failed, int updates);

// The decimal count when it is 1 or more, else empty (no badge).
QString label(int count);

} // namespace DockBadgeCount
