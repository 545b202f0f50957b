#pragma once

#include "Model/StagingFailureReason.h"

#include <QString>

#include <functional>
#include <optional>

// A real write test in a folder: creates ".veltrane-<UUID>.probe" there exclusively (mode
// 0600, no link followed), writes one zero byte, flushes it to disk and removes the file
// again whatever happened.
class DestinationWriteProbe
{
public:
    // The write-and-flush step on the open probe file: 0 on success, else an error number.
    // Tests replace it to make the step fail; the default writes one byte and calls fsync.
    using WriteStep = std::function<int(int fd)>;

    // Nothing when the folder took the byte; otherwise the reason of the first failure (of
    // opening the folder, creating the probe file or the write step). The folder path is
    // made absolute, cleaned and resolved before it is opened; a folder that is itself a
    // symbolic link after that is refused.
    static std::optional<StagingFailureReason> run(const QString& folder, const WriteStep& writeStep = {});

    // The probe-file prefix and suffix, for callers that sweep leftovers.
    static constexpr const char* namePrefix = ".veltrane-";
    static constexpr const char* nameSuffix = ".probe";
};

// The destination write probe with the real write step.
inline std::optional<StagingFailureReason> probeDestinationWrite(const QString& folder)
{
    return DestinationWriteProbe::run(folder);
}
