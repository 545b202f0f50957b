#pragma once

#include <QString>

#include <optional>

// What a checked firmware file turned out to be: its size, and its digest as lower-case
// hexadecimal when the expectation named one (absent when only the size was expected).
struct FirmwareVerificationResult
{
    qint64 fileSize = 0;
    std::optional<QString> digest;

    friend bool operator==(const FirmwareVerificationResult&, const FirmwareVerificationResult&) = default;
};
