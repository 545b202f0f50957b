/*
 * Maps log severities to their raw text and back. Parsing compares with the text the first
 * function gives, so both directions share one spelling.
 */
#include "Model/ActivityLogKind.h"

namespace ActivityLogKinds {

QString rawValue(ActivityLogKind kind)
{
    switch (kind) {
    case ActivityLogKind::info:
        return QStringLiteral("info");
    case ActivityLogKind::success:
        return QStringLiteral("success");
    case ActivityLogKind::warning:
        return QStringLiteral("warning");
    case ActivityLogKind::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the four cases.
    return QStringLiteral("info");
}

std::optional<ActivityLogKind> fromRawValue(QStringView text)
{
    for (ActivityLogKind kind : all) {
        if (text == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

} // namespace ActivityLogKinds
