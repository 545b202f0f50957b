#pragma once

#include <QtGlobal>

#include <variant>

// Progress of one transfer as the engine reports it.
struct DownloadProgressDetails
{
    double fractionCompleted = 0;
    qint64 bytesWritten = 0;
    qint64 totalBytesExpected = 0;
    double bytesPerSecond = 0;

    friend bool operator==(const DownloadProgressDetails&, const DownloadProgressDetails&) = default;
};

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
