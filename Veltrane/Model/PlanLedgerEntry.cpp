/*
 * Converts a ledger entry to and from its JSON object and hashes it for use as a key. Writer and
 * reader must agree on the five member names, and the hash must stay consistent with the defaulted
 * equality.
 */
#include "Model/PlanLedgerEntry.h"

#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"

#include <QJsonArray>

QJsonObject PlanLedgerEntry::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("fileName"), fileName);
    object.insert(QLatin1String("deviceIdentifiers"), QJsonArray::fromStringList(deviceIdentifiers));
    object.insert(QLatin1String("version"), version);
    object.insert(QLatin1String("build"), build);
    object.insert(QLatin1String("recordedAt"), Json::dateValue(recordedAt));
    return object;
}

PlanLedgerEntry PlanLedgerEntry::fromJson(const Json::JsonReader& reader)
{
    PlanLedgerEntry entry;
    // Members are read one after another, so when several are bad, the first in this order decides
    // the error thrown.
    entry.fileName = reader.string("fileName");
    entry.deviceIdentifiers =
        reader.array("deviceIdentifiers", [](const Json::JsonReader& element) { return element.string(); });
    entry.version = reader.string("version");
    entry.build = reader.string("build");
    entry.recordedAt = reader.date("recordedAt");
    return entry;
}

size_t qHash(const PlanLedgerEntry& entry, size_t seed) noexcept
{
    // 0.0 and -0.0 are equal dates, so they must hash alike.
    const double seconds =
        entry.recordedAt.secondsSinceReferenceDate == 0 ? 0.0 : entry.recordedAt.secondsSinceReferenceDate;
    // The device list is hashed in its stored order, matching equality, which also tells reordered
    // lists apart.
    return qHashMulti(seed, entry.fileName, entry.deviceIdentifiers, entry.version, entry.build, seconds);
}
