#pragma once

// Where one download stands in the queue. Every phase but `queued` holds a slot of the
// concurrency limit.
enum class DownloadRuntimePhase {
    queued,       // admitted, no worker yet
    starting,     // a worker exists, no engine registered yet
    running,      // the registered engine is transferring
    pausing,      // the engine was asked to stop with resume data
    retryWaiting, // the attempt failed; the next one waits for its delay
    verifying,    // the engine hashes and commits the file and can no longer be cancelled
};
