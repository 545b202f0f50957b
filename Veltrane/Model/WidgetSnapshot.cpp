/*
 * Encodes the widget's figures as compact JSON, reads them back strictly and writes the file in
 * the background. publish() resolves the paths on the calling thread, then hands them with a copy
 * of the snapshot to one serial queue, where folder creation, encoding and writing happen.
 * waitForPendingWrites() waits on that same queue.
 */
#include "Model/WidgetSnapshot.h"

#include "Model/AppGroupContainer.h"
#include "Model/FirmwareDateCache.h"
#include "Platform/AtomicFileWriter.h"
#include "Support/Async/SerialQueue.h"
#include "Support/Json/EncodingError.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>


namespace {

Async::SerialQueue& writerQueue()
{
    // Created on first use and shared by every caller, which is what keeps the writes in publish
    // order.
    static Async::SerialQueue queue(QString::fromLatin1(WidgetSnapshot::writerQueueLabel));
    return queue;
}

QString isoText(Date date)
{
    if (std::optional<QString> text = date.iso8601Text())
        return *text;
    // The error's path is fixed to "updatedAt", so this helper fits that member only.
    throw Json::EncodingError({Json::CodingKey::member(QStringLiteral("updatedAt"))},
                              QStringLiteral("The date cannot be written as ISO 8601 text."));
}

} // namespace

QByteArray WidgetSnapshot::encode() const
{
    QJsonObject object;
    object.insert(QLatin1String("deviceCount"), deviceCount);
    object.insert(QLatin1String("libraryCount"), libraryCount);
    object.insert(QLatin1String("activeCount"), activeCount);
    object.insert(QLatin1String("failedCount"), failedCount);
    object.insert(QLatin1String("updatesAvailable"), updatesAvailable);
    object.insert(QLatin1String("activeTitles"), QJsonArray::fromStringList(activeTitles));
    object.insert(QLatin1String("updatedAt"), isoText(updatedAt));
    return Json::writeCompact(object);
}

WidgetSnapshot WidgetSnapshot::decode(const QByteArray& bytes)
{
    const Json::JsonReader reader = Json::JsonReader::parse(bytes);
    WidgetSnapshot snapshot;
    snapshot.deviceCount = reader.int64("deviceCount");
    snapshot.libraryCount = reader.int64("libraryCount");
    snapshot.activeCount = reader.int64("activeCount");
    snapshot.failedCount = reader.int64("failedCount");
    snapshot.updatesAvailable = reader.int64("updatesAvailable");
    snapshot.activeTitles =
        reader.array("activeTitles", [](const Json::JsonReader& element) { return element.string(); });
    const Json::JsonReader updated = reader.at("updatedAt");
    const QString text = updated.string();
    // A fraction of a second is refused before parsing: "2024-05-01T12:00:00.5Z" contains a dot
    // and fails like unreadable text.
    const std::optional<Date> date = text.contains(u'.') ? std::nullopt : FirmwareDateCache::parse(text);
    // This branch must leave by the exception, since the date is dereferenced right after it.
    if (!date)
        updated.fail(QStringLiteral("Expected date string to be ISO8601-formatted."));
    snapshot.updatedAt = *date;
    return snapshot;
}

void WidgetSnapshot::publish(const WidgetSnapshot& snapshot)
{
    const QString folder = AppGroupContainer::folder();
    const QString file = AppGroupContainer::widgetSnapshotPath();
    // Captures copies, because the job can run after publish() has returned and the caller's
    // snapshot is gone.
    writerQueue().run([folder, file, snapshot] {
        // mkpath also succeeds when the folder already exists, so only a real failure ends the job
        // here.
        if (!QDir().mkpath(folder))
            return;
        QByteArray bytes;
        try {
            bytes = snapshot.encode();
        } catch (const Json::EncodingError&) {
            return;
        }
        AtomicFileWriter(0644).write(file, bytes);
    });
}

void WidgetSnapshot::waitForPendingWrites()
{
    writerQueue().waitForDone();
}
