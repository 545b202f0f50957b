#pragma once

#include "Model/DownloadProgressDetails.h"

#include <QtGlobal>

#include <variant>

// What the engine tells its event handler: progress, then (once) that verification began.
struct FirmwareDownloadEvent
{
    struct Verifying
    {
        friend bool operator==(const Verifying&, const Verifying&) = default;
    };

    std::variant<DownloadProgressDetails, Verifying> value;

    static FirmwareDownloadEvent progress(DownloadProgressDetails details) { return {details}; }
    static FirmwareDownloadEvent verifying() { return {Verifying{}}; }
    bool isVerifying() const { return std::holds_alternative<Verifying>(value); }
    const DownloadProgressDetails* progressDetails() const { return std::get_if<DownloadProgressDetails>(&value); }

    friend bool operator==(const FirmwareDownloadEvent&, const FirmwareDownloadEvent&) = default;
};
