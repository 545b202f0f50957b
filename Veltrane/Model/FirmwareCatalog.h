#pragma once

#include "Model/DeviceSortMetadata.h"
#include "Model/IPSWFirmware.h"
#include "Support/Json/Date.h"
#include "Support/Json/RawValue.h"

#include <QHash>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace Json {
class JsonReader;
}

// The per-device cache of firmware builds: for every product identifier the build list
// last received, when and from which kind of source, with a digest (newest build, newest
// signed build, earliest release date) kept up to date on every change so that readers
// never walk the lists. A plain value: each owner works on its own copy.
//
// Which list wins: a `device` history is never shrunk by a `bulk` or `fallback` list,
// only extended; every other answer replaces what was stored.
class FirmwareCatalog
{
public:
    // What kind of answer produced an entry. The raw values (RawValueTable below) are the
    // JSON form; the cases' order is also the order of their raw values.
    enum class Source {
        bulk,     // "bulk": a list that covers many devices (every build of one OS version, …)
        device,   // "device": the device's full list from the catalogue service
        fallback, // "fallback": the device's list from the AppleDB fallback
    };

    struct Entry
    {
        // Newest first by IPSWFirmware::newerByVersion when produced by update() or merge();
        // entries handed to the constructor are kept in their order.
        QList<IPSWFirmware> firmwares;
        // When the list was received; a list extended by a merge keeps its entry's date.
        Date fetchedAt;
        Source source = Source::device;

        // {"fetchedAt": seconds since 2001-01-01 UTC, "firmwares": [build objects],
        // "source": raw value}. Reading requires all three, ignores other members and
        // refuses a source outside the three raw values (dataCorrupted at "source").
        QJsonObject toJson() const;
        static Entry fromJson(const Json::JsonReader& reader);

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Digest
    {
        std::optional<IPSWFirmware> newest;       // the newest build
        std::optional<IPSWFirmware> newestSigned; // the newest build Apple still signs
        // The earliest parsed release date of the builds; only for `device` entries,
        // since a partial list says nothing about when the model first appeared.
        std::optional<Date> oldestReleaseDate;
        // Of the reference build (the newest signed one, else the newest): the major
        // version (DeviceClassification::majorVersion) and the parsed release date, which
        // the catalogue's filters read on every refilter.
        std::optional<qint64> referenceTrain;
        std::optional<Date> referenceReleaseDate;

        // The digest of `entry`: one pass over its list, one date parse per build (and
        // none for `bulk` or `fallback` entries). No entry, or an empty list, gives the
        // empty digest `Digest{}`.
        static Digest of(const Entry& entry);

        friend bool operator==(const Digest&, const Digest&) = default;
    };

    using Entries = QHash<QString, Entry>;
    using Digests = QHash<QString, Digest>;

    // An entry younger than this (in seconds) is fresh.
    static constexpr double freshnessInterval = 600;

    FirmwareCatalog() = default;
    // The given entries unchanged (lists are not re-sorted) with the digest of each.
    explicit FirmwareCatalog(Entries entries);

    // Readers look identifiers up here directly. `digests` has exactly the keys of
    // `entries`, each the digest of its entry.
    const Entries& entries() const { return m_entries; }
    const Digests& digests() const { return m_digests; }

    // Stores one device's answer (an absent list counts as empty), sorted newest first.
    // An empty `fallback` answer changes nothing; a `fallback` answer over a `device`
    // entry is merged into it (build ids matched, the fallback's copies winning) and
    // keeps that entry's date and source; any other answer replaces the entry.
    void update(const QString& identifier, std::optional<QList<IPSWFirmware>> firmwares, Date fetchedAt, Source source);

    // Folds in a list of builds of any number of devices, grouped by their identifier:
    // a `device` entry is extended and keeps its date and source; otherwise the group is
    // merged with any stored list into a `bulk` entry dated `fetchedAt`. Identifiers the
    // list does not mention are left alone.
    void merge(const QList<IPSWFirmware>& firmwares, Date fetchedAt);

    // True when the identifier has an entry fetched less than `freshnessInterval` seconds
    // before `now` (an entry dated after `now` is fresh).
    bool isFresh(const QString& identifier, Date now) const;

    // True when the identifier's entry has source `device`.
    bool hasDeviceHistory(const QString& identifier) const;

    // What the device sort compares, from the identifier's digest; none without a digest
    // or when the digest has neither a newest build nor a model release date.
    std::optional<DeviceSortMetadata> sortMetadata(const QString& identifier) const;

    // The union of two lists by build id, a later copy replacing an earlier one with the
    // same build id (incoming over existing, and within one list the last copy), sorted
    // newest first. Builds keep the place of their id's first copy before the stable sort,
    // so the result does not depend on hashing.
    static QList<IPSWFirmware> mergedFirmwares(const QList<IPSWFirmware>& existing,
                                               const QList<IPSWFirmware>& incoming);

    // Stable sort, newest first by IPSWFirmware::newerByVersion.
    static void sortNewestFirst(QList<IPSWFirmware>& firmwares);

    friend bool operator==(const FirmwareCatalog&, const FirmwareCatalog&) = default;

private:
    void store(const QString& identifier, Entry entry);

    Entries m_entries;
    Digests m_digests;
};

template<>
struct RawValueTable<FirmwareCatalog::Source>
{
    static constexpr const char* name = "FirmwareCatalog.Source";
    static constexpr RawValueRow<FirmwareCatalog::Source> rows[] = {
        {FirmwareCatalog::Source::bulk, "bulk"},
        {FirmwareCatalog::Source::device, "device"},
        {FirmwareCatalog::Source::fallback, "fallback"},
    };
};
