#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Severity of one activity log entry. The raw values are the JSON form and the keys of
// per-kind counts; they are case-sensitive.
enum class ActivityLogKind { info, success, warning, error };

namespace ActivityLogKinds {

// Every case, in declaration order.
inline constexpr ActivityLogKind all[] = {ActivityLogKind::info, ActivityLogKind::success,
                                          ActivityLogKind::warning, ActivityLogKind::error};

// "info", "success", "warning" or "error".
QString rawValue(ActivityLogKind kind);

// The case whose raw value is exactly `text`; none for any other text.
std::optional<ActivityLogKind> fromRawValue(QStringView text);

} // namespace ActivityLogKinds
