#pragma once

#include "Support/Json/Date.h"

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace Statuslet {

// The widget's own copy of the record the application writes to `widget-snapshot.json`:
// the same seven members under the same keys, all required. Read only.
struct WidgetSnapshot
{
    qint64 deviceCount = 0;      // not shown
    qint64 libraryCount = 0;     // footer
    qint64 activeCount = 0;      // headline; also picks the reload interval
    qint64 failedCount = 0;      // footer, only above 0
    qint64 updatesAvailable = 0; // headline when nothing is active
    QStringList activeTitles;    // the application's status lines; the view shows two
    Date updatedAt;              // not shown

    // The strict reading: a JSON object with all seven keys (others are ignored), the
    // counts as exact integers, the titles as an array of strings and "updatedAt" as
    // "yyyy-MM-ddTHH:mm:ss" with a zone and no fraction of a second. Anything else, null
    // included, gives none.
    static std::optional<WidgetSnapshot> decode(const QByteArray& bytes);

    // The seven members as JSON, "updatedAt" as ISO 8601 text in UTC (--print-timeline).
    QJsonObject toJson() const;

    friend bool operator==(const WidgetSnapshot&, const WidgetSnapshot&) = default;
};

} // namespace Statuslet
