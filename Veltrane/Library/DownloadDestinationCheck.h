#pragma once

#include "Model/IPSWError.h"

#include <optional>

// The answer of the storage preflight of one download attempt.
struct DownloadDestinationCheck
{
    // Set when the attempt must not start (always IPSWError::stagingFailure).
    std::optional<IPSWError> refusal;
    // The preflight warned that free space is short; only then may superseded builds be
    // cleared before the transfer.
    bool reportedShortfall = false;
};
