#pragma once

// Why a plan's files leave the library; it chooses the summary the removal logs.
enum class PlanRemovalReason {
    superseded, // their replacements are present (the status's removable entries)
    replaced,   // their replacements are about to be downloaded (the waiting entries, before a run)
    orphaned,   // the plan no longer covers their devices
};
