#pragma once

#include "Model/DownloadProgressDetails.h"

#include <QByteArray>
#include <QtGlobal>

#include <variant>

// What the engine tells its event handler: progress, then (once) that verification began.
// Between them, and just before a failed transfer's error, `resumable` hands over what it
// takes to continue the transfer from what is on disk (resume data, as a pause answers it);
// the owner keeps the latest and passes it to the next run.
struct FirmwareDownloadEvent
{
    struct Verifying
    {
        friend bool operator==(const Verifying&, const Verifying&) = default;
    };
    struct Resumable
    {
        QByteArray resumeData;
        friend bool operator==(const Resumable&, const Resumable&) = default;
    };

    // The transfer's data began to arrive: at `offset` (more than 0: the interrupted file
    // is continued), or from the first byte (0). Once per transfer, before any progress.
    struct Began
    {
        qint64 offset = 0;
        friend bool operator==(const Began&, const Began&) = default;
    };

    std::variant<DownloadProgressDetails, Verifying, Resumable, Began> value;

    static FirmwareDownloadEvent progress(DownloadProgressDetails details) { return {details}; }
    static FirmwareDownloadEvent verifying() { return {Verifying{}}; }
    static FirmwareDownloadEvent resumable(QByteArray resumeData) { return {Resumable{std::move(resumeData)}}; }
    static FirmwareDownloadEvent began(qint64 offset) { return {Began{offset}}; }
    const Began* beginning() const { return std::get_if<Began>(&value); }
    bool isVerifying() const { return std::holds_alternative<Verifying>(value); }
    const DownloadProgressDetails* progressDetails() const { return std::get_if<DownloadProgressDetails>(&value); }
    const QByteArray* resumeData() const
    {
        const Resumable* resumable = std::get_if<Resumable>(&value);
        return resumable ? &resumable->resumeData : nullptr;
    }

    friend bool operator==(const FirmwareDownloadEvent&, const FirmwareDownloadEvent&) = default;
};
