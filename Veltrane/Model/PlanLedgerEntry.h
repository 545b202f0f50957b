#pragma once

#include "Support/Json/Date.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace Json {
class JsonReader;
}

// One firmware file in the library that belongs to a download plan. The file name
// identifies the entry within its plan's ledger; which entries are recorded, kept,
// cleaned up or forgotten is decided by the plan status computation.
struct PlanLedgerEntry
{
    QString fileName;              // the file's name in the library folder
    QStringList deviceIdentifiers; // the devices the file served when recorded, in the planned file's order
    QString version;               // the build's firmware version, as the catalogue gives it
    QString build;                 // the build identifier
    Date recordedAt;               // when the plan first found the file in the library

    // JSON form: "fileName", "deviceIdentifiers" (array of strings), "version", "build",
    // "recordedAt" (seconds since 2001-01-01Z), always all five. Reading requires all five
    // in that order; a missing key, a null or another type throws Json::DecodingError.
    QJsonObject toJson() const;
    static PlanLedgerEntry fromJson(const Json::JsonReader& reader);

    // Equal when all five fields are equal; the order of the device identifiers counts.
    friend bool operator==(const PlanLedgerEntry&, const PlanLedgerEntry&) = default;
};

// Covers all five fields, so equal entries hash alike.
size_t qHash(const PlanLedgerEntry& entry, size_t seed = 0) noexcept;
