#pragma once

// How one download of the unattended run ended. Only `completed` means the run itself
// brought the file into the library: a task the device had from before (yesterday's
// completed one, say) says nothing about this run.
enum class UnattendedDownloadOutcome {
    completed,  // transferred, verified and booked as completed by this download
    failed,     // started and ended otherwise (engine error, no access, cancelled, replaced)
    notStarted, // no slot in time, the run was cancelled, or the device was being verified
};
