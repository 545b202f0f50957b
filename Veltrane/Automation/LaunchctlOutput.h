#pragma once

#include "Automation/SchedulingProcessResult.h"

#include <QString>

// How the scheduling code reads what launchctl answered.
namespace LaunchctlOutput {

// Whether a failed `launchctl print` says the service is not loaded: status 113, or
// "could not find service", "service not found" or "no such process" in its output in any
// letter case.
bool reportsNotFound(const SchedulingProcessResult& result);

// What `launchctl print-disabled <domain>` lists for one label. Its lines read
// `"<label>" => disabled` (older systems: `=> true`, and `=> false` for enabled), the
// label quoted or bare; the first line whose whole label is `label` decides.
enum class DisabledFlag { notListed, enabled, disabled, unreadable };
DisabledFlag disabledFlag(const QString& output, const QString& label);

} // namespace LaunchctlOutput
