#pragma once

#include "Support/Json/RawValue.h"

// Severity of one activity log entry. The raw values ("info", "success", "warning",
// "error") are the JSON form and the keys of per-kind counts; they are case-sensitive.
enum class ActivityLogKind { info, success, warning, error };

template<>
struct RawValueTable<ActivityLogKind>
{
    static constexpr const char* name = "ActivityLogKind";
    static constexpr RawValueRow<ActivityLogKind> rows[] = {
        {ActivityLogKind::info, "info"},
        {ActivityLogKind::success, "success"},
        {ActivityLogKind::warning, "warning"},
        {ActivityLogKind::error, "error"},
    };
};
