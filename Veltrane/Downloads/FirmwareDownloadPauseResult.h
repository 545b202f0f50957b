#pragma once

#include "Support/Json/RawValue.h"

#include <QByteArray>

#include <optional>

// The answer to a pause.
struct FirmwareDownloadPauseResult
{
    enum class Kind {
        paused,           // stopped; `resumeData` holds what is needed to go on, if anything
        unavailable,      // nothing to pause, or the download was cancelled meanwhile
        nonInterruptible, // the file is being verified
        finished,         // the transfer completed first; verification goes on
    };

    Kind kind = Kind::unavailable;
    std::optional<QByteArray> resumeData;

    static FirmwareDownloadPauseResult paused(std::optional<QByteArray> data)
    {
        return {Kind::paused, std::move(data)};
    }
    static FirmwareDownloadPauseResult of(Kind kind) { return {kind, std::nullopt}; }

    friend bool operator==(const FirmwareDownloadPauseResult&, const FirmwareDownloadPauseResult&) = default;
};

template<>
struct RawValueTable<FirmwareDownloadPauseResult::Kind>
{
    static constexpr const char* name = "FirmwareDownloadPauseResult.Kind";
    static constexpr RawValueRow<FirmwareDownloadPauseResult::Kind> rows[] = {
        {FirmwareDownloadPauseResult::Kind::paused, "paused"},
        {FirmwareDownloadPauseResult::Kind::unavailable, "unavailable"},
        {FirmwareDownloadPauseResult::Kind::nonInterruptible, "nonInterruptible"},
        {FirmwareDownloadPauseResult::Kind::finished, "finished"},
    };
};
