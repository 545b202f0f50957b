#pragma once

class TransferStripSource;

// The strip's buttons and ring, worked out from the model: resume all is shown while any
// transfer is paused and is the prominent one when everything active is paused; pause all
// is enabled while something active is not paused; cancel all while anything can be
// cancelled. The ring shows at least 2 %.
struct TransferStripState
{
    bool resumeVisible = false;
    bool resumeProminent = false;
    bool pauseEnabled = false;
    bool cancelEnabled = false;
    double ringFraction = 0.02;

    static TransferStripState of(const TransferStripSource& source);
    // Whether any cancellable device's download is not paused (a device without a task
    // counts as idle, so as not paused).
    static bool hasUnpausedTransfer(const TransferStripSource& source);

    friend bool operator==(const TransferStripState&, const TransferStripState&) = default;
};
