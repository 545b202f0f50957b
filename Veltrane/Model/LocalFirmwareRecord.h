#pragma once

#include "Support/Json/Date.h"

#include <QString>
#include <QUrl>

#include <optional>

// One firmware file found in the library folders. Never persisted.
struct LocalFirmwareRecord
{
    QString id;                              // the file's path; identity
    QString fileName;                        // last path component
    std::optional<QString> deviceIdentifier; // the catalogue device the file was matched to
    std::optional<QString> deviceName;
    QUrl location;                       // the file
    qint64 fileSize = 0;                 // bytes, 0 when unknown
    std::optional<Date> modifiedAt;      // content modification date
    QString sizeText;                    // the size in the shared byte-count style
    std::optional<QString> modifiedText; // abbreviated date and short time; none without a date

    friend bool operator==(const LocalFirmwareRecord&, const LocalFirmwareRecord&) = default;
};
