#pragma once

#include <QHash>
#include <QString>

#include <optional>

// One device of a cfgutil JSON result: its ECID as the document spells it (not
// normalised), every scalar member of its object as text, and the errors the tool
// reported per property (the empty text when it gave no message) with their codes.
struct CfgutilDeviceRecord
{
    QString ecid;
    QHash<QString, QString> properties;
    QHash<QString, QString> errors;
    // The numeric code of each error that carried an integer one (cfgutil's are negative).
    QHash<QString, qint64> errorCodes;

    // The value trimmed of white space and line ends; nothing when missing or empty.
    std::optional<QString> string(const QString& key) const;
    // A decimal integer with optional sign that fits 64 bits; else a decimal number
    // truncated toward zero when it is finite and in range; else nothing.
    std::optional<qint64> int64(const QString& key) const;
    // "true", "yes", "1" / "false", "no", "0" in any letter case; else nothing.
    std::optional<bool> boolean(const QString& key) const;

    friend bool operator==(const CfgutilDeviceRecord&, const CfgutilDeviceRecord&) = default;
};
