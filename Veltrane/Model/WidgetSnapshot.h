#pragma once

#include "Support/Json/Date.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The one thing the application shares with its widget program: `widget-snapshot.json` in
// the application-group container. One compact JSON object with all seven members
// required: the five counts as integers, "activeTitles" as an array of strings and
// "updatedAt" as ISO 8601 text in UTC in whole seconds ("2024-05-01T12:00:00Z").
struct WidgetSnapshot
{
    qint64 deviceCount = 0;      // distinct device models in the catalogue
    qint64 libraryCount = 0;     // firmware files in the local library
    qint64 activeCount = 0;      // downloads downloading, queued or verifying
    qint64 failedCount = 0;      // downloads in the failed state
    qint64 updatesAvailable = 0; // firmware updates available for the library
    QStringList activeTitles;    // status lines of the active downloads, at most 3
    Date updatedAt;              // when the snapshot was built

    static constexpr const char* writerQueueLabel = "com.brenhold.veltrane.widget-snapshot";

    // The file's bytes; throws Json::EncodingError when a value cannot be written (a
    // date that is not finite or outside the years 0 to 9999).
    QByteArray encode() const;
    // The reading side's rules: throws Json::DecodingError for anything but the format above.
    static WidgetSnapshot decode(const QByteArray& bytes);

    // Resolves the file on the caller's thread and queues an atomic write of a copy of
    // the snapshot on the writer queue (one thread, writes in publish order); returns at
    // once. Creates the folder when needed. Failures are dropped silently; the next publish
    // tries again. Never deletes the file.
    static void publish(const WidgetSnapshot& snapshot);
    // Blocks until every queued write has run (tests, and the end of the process).
    static void waitForPendingWrites();
};
