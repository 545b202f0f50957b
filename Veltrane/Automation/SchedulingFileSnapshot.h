#pragma once

#include "Automation/SchedulingFileIdentity.h"

#include <QByteArray>

#include <optional>

// What one managed file held at one moment. Both fields absent: there is no file. Both
// present: that file with those bytes. A snapshot with only one of them is never produced,
// and is refused where a snapshot is handed in as an expectation.
struct SchedulingFileSnapshot
{
    // The largest file the store reads or writes.
    static constexpr qsizetype maximumBytes = 1048576;

    std::optional<QByteArray> data;
    std::optional<SchedulingFileIdentity> identity;

    static SchedulingFileSnapshot noFile() { return {}; }
    bool isNoFile() const { return !data && !identity; }
    bool isFile() const { return data && identity; }

    friend bool operator==(const SchedulingFileSnapshot&, const SchedulingFileSnapshot&) = default;
};
