#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

// A firmware request from the companion application Tidewell, which opens a link of our own
// scheme: veltrane://firmware?model=Mac14,7&from=tidewell. The model is the device
// identifier asked for; "from" names the sender. Not saved anywhere: the application model
// holds the latest one until the user dismisses it.
struct CompanionFirmwareRequest
{
    // Exactly as the link's "model" value reads once percent-decoded: no case folding, no
    // trimming ("+" stays "+").
    QString identifier;
    // The link's first "from" item says "tidewell" in any letter case.
    bool fromTidewell = false;

    // The request a link carries, or none when it is refused. Accepted: scheme "veltrane"
    // and host "firmware" in any letter case (a link without a host is refused), a query
    // whose first item named exactly "model" has a value passing isValidIdentifier().
    // Only the first item of a name counts; other items, their order, the path and the
    // fragment do not matter. Pure; any thread.
    static std::optional<CompanionFirmwareRequest> fromURL(const QUrl& url);

    // The whole text is 2 to 20 ASCII letters, 1 to 3 ASCII digits, a comma and 1 to 3
    // ASCII digits ("Mac14,7", "iPad13,18"). Any thread.
    static bool isValidIdentifier(QStringView identifier);

    friend bool operator==(const CompanionFirmwareRequest&, const CompanionFirmwareRequest&) = default;
};
