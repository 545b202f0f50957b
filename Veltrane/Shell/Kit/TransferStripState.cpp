/*
 * Turns the answers of a transfer source into the plain values the strip shows, keeping no link to
 * the source afterwards.
 */
#include "Shell/Kit/TransferStripState.h"

#include "Shell/Kit/KitStyle.h"
#include "Shell/Kit/TransferStripSource.h"

#include <algorithm>
#include <cmath>

bool TransferStripState::hasUnpausedTransfer(const TransferStripSource& source)
{
    for (const QString& device : source.devicesWithCancellableTransfers()) {
        const DownloadState state = source.downloadState(device).value_or(DownloadState::idle());
        if (!state.is(DownloadState::Kind::paused))
            return true;
    }
    return false;
}

TransferStripState TransferStripState::of(const TransferStripSource& source)
{
    const bool unpaused = hasUnpausedTransfer(source);
    // A NaN or infinite fraction falls back to the minimum, since std::clamp would let NaN
    // through. Otherwise 0 becomes the minimum and 1.4 becomes 1.
    const double progress = source.overallTransferProgress();
    TransferStripState state;
    state.resumeVisible = source.hasPausedTransfers();
    // Also true when no device is listed; resumeVisible alone decides whether the button shows.
    state.resumeProminent = !unpaused;
    state.pauseEnabled = unpaused;
    state.cancelEnabled = !source.devicesWithCancellableTransfers().isEmpty();
    // A fraction from outside is clamped where it is shown.
    state.ringFraction = std::isfinite(progress) ? std::clamp(progress, KitStyle::stripMinimumProgress, 1.0)
                                                 : KitStyle::stripMinimumProgress;
    return state;
}
