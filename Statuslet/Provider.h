#pragma once

#include "Statuslet/WidgetSnapshot.h"

#include <QDateTime>

#include <optional>

namespace Statuslet {

class SnapshotReading;

// One moment of the widget: the snapshot read at `date`, or none when nothing could be read.
struct Entry
{
    QDateTime date;
    std::optional<WidgetSnapshot> snapshot;
};

// A timeline holds exactly one entry and the date after which to ask for the next one.
struct Timeline
{
    Entry entry;
    qint64 reloadAfterSeconds = 0;
    QDateTime reloadDate;
};

// The timeline provider: reads the snapshot afresh on every request and keeps nothing
// between them. Every failure to read is the same outcome, an entry without a snapshot.
class Provider
{
public:
    static constexpr qint64 activeReloadSeconds = 60; // downloads are running
    static constexpr qint64 idleReloadSeconds = 900;  // anything else, no snapshot included

    explicit Provider(SnapshotReading& source);

    // Now, without a snapshot; reads nothing.
    Entry placeholder() const;
    // Now, with the snapshot as it is read.
    Entry snapshotEntry() const;
    // One entry and its reload date: 60 s after the call while downloads are active, 900 s otherwise.
    Timeline timeline() const;

    std::optional<WidgetSnapshot> loadSnapshot() const;
    // The snapshot file, for a host that reloads when it changes; empty without one.
    QString snapshotLocation() const;
    static qint64 reloadAfterSeconds(const std::optional<WidgetSnapshot>& snapshot);

private:
    SnapshotReading& m_source;
};

// The timeline as one line of JSON: {"entry":{"date":…,"snapshot":{…}|null},"reloadAfterSeconds":…,"reloadDate":…}.
QByteArray timelineJson(const Timeline& timeline);

} // namespace Statuslet
