/*
 * Answers each request for the widget's content by reading the snapshot source again and pairing
 * the result with times. timeline() builds on snapshotEntry(), which builds on loadSnapshot(), and
 * then picks the reload delay from what was read. timelineJson() turns the finished timeline into
 * text without reading anything.
 */
#include "Statuslet/Provider.h"

#include "Statuslet/SnapshotFile.h"

#include "Support/Json/JsonWriter.h"

namespace Statuslet {

namespace {

QString isoText(const QDateTime& moment)
{
    return moment.toUTC().toString(Qt::ISODate);
}

} // namespace

// Only a reference is kept, so the source has to outlive the provider.
Provider::Provider(SnapshotReading& source) : m_source(source) {}

Entry Provider::placeholder() const
{
    return {QDateTime::currentDateTimeUtc(), std::nullopt};
}

Entry Provider::snapshotEntry() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return {now, loadSnapshot()};
}

Timeline Provider::timeline() const
{
    // If a read begun at 12:00:00 takes 2 s and finds active downloads, the entry is dated
    // 12:00:00 and the reload date is 12:01:02.
    Timeline timeline;
    timeline.entry = snapshotEntry();
    timeline.reloadAfterSeconds = reloadAfterSeconds(timeline.entry.snapshot);
    // From the time the snapshot has been read, not the entry's date.
    timeline.reloadDate = QDateTime::currentDateTimeUtc().addSecs(timeline.reloadAfterSeconds);
    return timeline;
}

std::optional<WidgetSnapshot> Provider::loadSnapshot() const
{
    const std::optional<QByteArray> bytes = m_source.read();
    if (!bytes)
        return std::nullopt;
    return WidgetSnapshot::decode(*bytes);
}

QString Provider::snapshotLocation() const
{
    return m_source.location();
}

qint64 Provider::reloadAfterSeconds(const std::optional<WidgetSnapshot>& snapshot)
{
    // Only the active count decides: pending updates alone still give 900 s.
    return snapshot && snapshot->activeCount > 0 ? activeReloadSeconds : idleReloadSeconds;
}

QByteArray timelineJson(const Timeline& timeline)
{
    QJsonObject entry;
    entry.insert(QLatin1String("date"), isoText(timeline.entry.date));
    // A missing snapshot is written as an explicit null, so the key is present either way.
    entry.insert(QLatin1String("snapshot"),
                 timeline.entry.snapshot ? QJsonValue(timeline.entry.snapshot->toJson())
                                         : QJsonValue(QJsonValue::Null));
    return Json::writeOrdered({{QStringLiteral("entry"), entry},
                               {QStringLiteral("reloadAfterSeconds"), timeline.reloadAfterSeconds},
                               {QStringLiteral("reloadDate"), isoText(timeline.reloadDate)}});
}

} // namespace Statuslet
