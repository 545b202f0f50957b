/*
 * Checks how a firmware catalogue stores builds per device identifier and keeps a digest beside
 * each entry. Lists go in through update, merge or the constructor; the tests then read back the
 * entries and compare the digests, sort metadata and freshness derived from them. What happens to
 * a stored list depends on the source of both the old entry and the new answer, so the larger
 * tables walk through those pairs. Each test builds its own catalogue, and the file-level builds
 * and dates they share are constants, so the tests can run in any order. The last part covers the
 * JSON form of an entry: exact round trips, and the kind and place of each decoding error.
 */
#include "Model/FirmwareCatalog.h"
#include "Model/FirmwareDateCache.h"
#include "Support/Fixtures/Printers.h"
#include "Support/Json/JsonReader.h"
#include "Support/Json/JsonWriter.h"
#include "Support/TestProgram/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using Json::DecodingError;
using Json::JsonReader;
using Source = FirmwareCatalog::Source;
using Entry = FirmwareCatalog::Entry;
using Firmwares = QList<IPSWFirmware>;

// Test table columns carry their values as Qt meta types, so the list type is declared as one
// here. The macro specialises a Qt template and therefore has to stand at global scope, before the
// unnamed namespace opens.
Q_DECLARE_METATYPE(Firmwares)

namespace {

// One marker for several kinds of absence: no release date in build(), no firmware in buildOf(),
// and no stored entry or no expected date in the tables. An empty string could not do this job,
// because an empty release date is itself a case under test.
const QString none = QStringLiteral("<none>");
const QString phone = QStringLiteral("iPhone15,2");
const QString pad = QStringLiteral("iPad13,16");

// A build of `identifier`; `date` is the release date text, `none` for no member.
IPSWFirmware build(const QString& version, const QString& buildid, const QString& date = none, bool isSigned = false,
                   const QString& identifier = phone)
{
    // Fields not set here keep the record's defaults. The address is put together from identifier,
    // version and build id, so builds that differ in one of these also differ in address.
    IPSWFirmware firmware;
    firmware.identifier = identifier;
    firmware.version = version;
    firmware.buildid = buildid;
    firmware.url =
        QStringLiteral("https://updates.cdn-apple.com/%1_%2_%3_Restore.ipsw").arg(identifier, version, buildid);
    // The marker leaves the optional unset, while an empty text is stored as a present but empty
    // date. build("17.1", "21B80", "") thus differs from build("17.1", "21B80").
    if (date != none)
        firmware.releasedate = date;
    firmware.isSigned = isSigned;
    return firmware;
}

// The same build as another source copied it: equal build id, other fields differ.
IPSWFirmware otherCopy(IPSWFirmware firmware, bool isSigned)
{
    // The new address depends on the build id alone, so a copy of a copy gets the same address
    // again and can differ from the first copy only in its signed flag.
    firmware.url =
        QStringLiteral("https://secure-appldnld.apple.com/copy/") + firmware.buildid + QStringLiteral(".ipsw");
    firmware.isSigned = isSigned;
    return firmware;
}

Date parsed(const QString& text)
{
    // A date that does not parse stops the whole program. If it came back as an empty optional
    // instead, a mistyped expectation could pass as "no date".
    const std::optional<Date> date = FirmwareDateCache::parse(text);
    if (!date)
        qFatal("bad test date %s", qPrintable(text));
    return *date;
}

QString buildOf(const std::optional<IPSWFirmware>& firmware)
{
    // Turning the optional into text gives the comparisons a readable failure message and lets
    // table rows state "no build" as a plain string.
    return firmware ? firmware->buildid : none;
}

QStringList builds(const Firmwares& firmwares)
{
    // The ids keep the order of the list, so comparing them also checks sorting. Two copies of one
    // build look alike here; tests that care which copy survived compare whole records as well.
    QStringList ids;
    for (const IPSWFirmware& firmware : firmwares)
        ids << firmware.buildid;
    return ids;
}

// Every digest must be the one its entry gives, and there must be one per entry.
bool digestsMatchEntries(const FirmwareCatalog& catalog)
{
    // Equal sizes plus a digest found for each entry key mean that both maps have the same keys.
    // Without the size check, a digest left behind for an entry that is gone would go unnoticed.
    if (catalog.digests().size() != catalog.entries().size())
        return false;
    for (auto it = catalog.entries().cbegin(); it != catalog.entries().cend(); ++it) {
        // The lookup uses constFind because value() would return a default digest for a missing
        // key, which could equal the digest of an empty entry and hide the gap.
        const auto digest = catalog.digests().constFind(it.key());
        if (digest == catalog.digests().cend() || !(*digest == FirmwareCatalog::Digest::of(it.value())))
            return false;
    }
    return true;
}

// The two instants are 3600 seconds apart. A test can tell from fetchedAt whether an entry kept
// its old date or took that of the new answer.
const Date t0 = Date{720000000};
const Date t1 = Date{720003600};

// Stored for iPhone15,2 before an update: two signed builds.
const IPSWFirmware stored171 = build("17.1", "21B80", "2023-10-25T17:00:00Z", true);
const IPSWFirmware stored1703 = build("17.0.3", "21A360", "2023-10-04T17:00:00Z", true);
// An answer, unsorted: another copy of 21B80 (unsigned), an older build and a newer one.
const IPSWFirmware incoming171 = otherCopy(stored171, false);
const IPSWFirmware incoming1701 = build("17.0.1", "21A340", "2023-09-21T17:00:00Z", false);
const IPSWFirmware incoming1711 = build("17.1.1", "21B91", "2023-11-07T18:00:00Z", false);

QString errorPlace(const DecodingError& error)
{
    // For a missing key the coding path ends at the enclosing object, so the key is appended. A
    // missing buildid in the second build gives "firmwares[1]" plus ".buildid", while a missing
    // top-level member has an empty path and gives just "source".
    QString place = error.codingPathText();
    if (error.kind() == DecodingError::Kind::keyNotFound)
        place += (place.isEmpty() ? QString() : QStringLiteral(".")) + error.key();
    return place;
}

using Changes = QList<std::pair<QString, QJsonValue>>;
// Undefined is distinct from JSON null: a null change is written into the object as a member,
// while this one takes the member out. The decoding tables need both cases, since they lead to
// different errors.
const QJsonValue removed(QJsonValue::Undefined);

// An entry object with two builds, with `changes` applied to the entry (`removed`
// deletes a member) and `firmwareChanges` to its second build.
QByteArray entryJson(const Changes& changes, const Changes& firmwareChanges = {})
{
    // The second build gets a file size because build() sets none. Its digits occur once in the
    // finished text, so the decoding rows can swap them for another number by replacing bytes.
    QJsonObject second = incoming1711.toJson();
    second.insert("filesize", qint64(7304385547));
    for (const auto& [key, value] : firmwareChanges) {
        if (value.isUndefined())
            second.remove(key);
        else
            second.insert(key, value);
    }
    // The builds stand oldest first, 17.1 before 17.1.1. A decoder that sorted its list would
    // therefore be caught by the order checks.
    QJsonObject object{
        {"firmwares", QJsonArray{stored171.toJson(), second}},
        {"fetchedAt", 721692812.5},
        {"source", "device"},
    };
    for (const auto& [key, value] : changes) {
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class FirmwareCatalogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected order is version first, then release date if both dates parse and differ, then
    // build id. Each row gives two builds and whether the first must sort ahead of the second.
    void newerByVersion_data()
    {
        QTest::addColumn<IPSWFirmware>("a");
        QTest::addColumn<IPSWFirmware>("b");
        QTest::addColumn<bool>("aFirst");

        const QString oct25 = "2023-10-25T17:00:00Z";
        const QString sep18 = "2023-09-18T17:00:00Z";
        // Version parts compare as numbers: 10 is greater than 9, although as text "17.10" would
        // sort before "17.9".
        QTest::newRow("17.10 before 17.9") << build("17.10", "21X1") << build("17.9", "21H1") << true;
        QTest::newRow("17.9 not before 17.10") << build("17.9", "21H1") << build("17.10", "21X1") << false;
        QTest::newRow("17.1.1 before 17.1") << build("17.1.1", "21B91") << build("17.1", "21B80") << true;
        QTest::newRow("version beats a later date")
            << build("17.2", "21C62", sep18) << build("17.1", "21B80", oct25) << true;
        // The builds alone would decide the other way, since 21B91 is above 21B80. The later date
        // of 21B80 has to win before builds are looked at.
        QTest::newRow("equal versions: later date first, against the builds")
            << build("17.1", "21B80", oct25) << build("17.1", "21B91", sep18) << true;
        QTest::newRow("equal versions: earlier date second")
            << build("17.1", "21B91", sep18) << build("17.1", "21B80", oct25) << false;
        // A date on one side alone says nothing about which is newer, so it is ignored and 21B91
        // beats 21B80. The next two rows expect the same for an empty date and for one that does
        // not parse.
        QTest::newRow("one date missing: builds") << build("17.1", "21B91") << build("17.1", "21B80", oct25) << true;
        QTest::newRow("empty date: builds") << build("17.1", "21B80", "") << build("17.1", "21B91", oct25) << false;
        // Read as a date, 2019-09-10 would make 21B91 the older one and turn the result round.
        // Expecting true shows that the text is treated as no date at all.
        QTest::newRow("date alone does not parse: builds")
            << build("17.1", "21B91", "2019-09-10") << build("17.1", "21B80", oct25) << true;
        QTest::newRow("equal dates: builds") << build("17.1", "21B91", oct25) << build("17.1", "21B80", oct25) << true;
        QTest::newRow("builds compare numerically") << build("17.1", "21A10") << build("17.1", "21A9") << true;
        // A sort needs a strict order, in which no element comes before itself. Answering true
        // here would break the precondition of the standard sort algorithms.
        QTest::newRow("a build against itself") << stored171 << stored171 << false;
        // Leading zeros do not count, so 17.01 equals 17.1 and 021B80 equals 21B80. Different
        // texts can therefore tie, which is why tiesKeepTheFirst checks that such builds keep
        // their order.
        QTest::newRow("numerically equal: neither first")
            << build("17.01", "021B80") << build("17.1", "21B80") << false;
    }
    void newerByVersion()
    {
        QFETCH(IPSWFirmware, a);
        QFETCH(IPSWFirmware, b);
        QFETCH(bool, aFirst);
        QCOMPARE(IPSWFirmware::newerByVersion(a, b), aFirst);
    }

    void updateSortsAndDigests()
    {
        // The list is handed over as 21B80, 21A360, 21B91, so neither the stored order nor the
        // digest's newest build can come from the input order by chance.
        FirmwareCatalog catalog;
        catalog.update(phone, Firmwares{build("17.1", "21B80"), build("17.0.3", "21A360"), build("17.1.1", "21B91")},
                       t0, Source::device);
        QCOMPARE(builds(catalog.entries().value(phone).firmwares), QStringList({"21B91", "21B80", "21A360"}));
        QCOMPARE(buildOf(catalog.digests().value(phone).newest), QStringLiteral("21B91"));
        QVERIFY(catalog.hasDeviceHistory(phone));
    }

    // One update over each kind of stored entry. The stored entry (when there is one) holds
    // 17.1 and 17.0.3, both signed, fetched at t0; the answer comes at t1.
    void update_data()
    {
        // A fallback answer without builds changes nothing. With builds, it extends a device entry
        // and replaces the other kinds. Device and bulk answers replace whatever is stored, even
        // when they bring no builds. An oldest date is expected only where the resulting entry has
        // the device source.
        QTest::addColumn<QString>("storedSource"); // `none` for no entry
        QTest::addColumn<Source>("source");
        QTest::addColumn<QString>("answer");  // "absent", "empty" or "builds"
        QTest::addColumn<QString>("outcome"); // "unchanged", "replaced" or "extended"
        QTest::addColumn<QString>("newest");
        QTest::addColumn<QString>("newestSigned");
        QTest::addColumn<QString>("oldest"); // release date text or `none`

        // 21A340 of 21 September is the oldest build in the answer and also older than the stored
        // 21A360 of 4 October, so it sets the model date wherever the answer ends up in a device
        // entry.
        const QString sep21 = incoming1701.releasedate.value();
        QTest::newRow("fallback, absent list, no entry")
            << none << Source::fallback << "absent" << "unchanged" << none << none << none;
        QTest::newRow("fallback, empty list, no entry")
            << none << Source::fallback << "empty" << "unchanged" << none << none << none;
        // The device entry stays whole: 21B80 is still its newest and newest signed build, and the
        // date of 21A360 is still the oldest.
        QTest::newRow("fallback, empty list, over device") << "device" << Source::fallback << "empty" << "unchanged"
                                                           << "21B80" << "21B80" << stored1703.releasedate.value();
        // The stored 21B80 is replaced by the fallback's unsigned copy, so the newest signed
        // build falls back to 21A360, and the new older build moves the model date.
        QTest::newRow("fallback over device extends it")
            << "device" << Source::fallback << "builds" << "extended" << "21B91" << "21A360" << sep21;
        // All three builds in the answer are unsigned, so once the stored list is gone no signed
        // build is left. The entry now has the fallback source, and so no model date.
        QTest::newRow("fallback over bulk replaces it")
            << "bulk" << Source::fallback << "builds" << "replaced" << "21B91" << none << none;
        QTest::newRow("fallback over fallback")
            << "fallback" << Source::fallback << "builds" << "replaced" << "21B91" << none << none;
        QTest::newRow("fallback, no entry")
            << none << Source::fallback << "builds" << "replaced" << "21B91" << none << none;
        // An empty list from the device source counts as a real answer and clears the stored
        // builds. The same empty list from the fallback source leaves them alone.
        QTest::newRow("device, empty list, over device")
            << "device" << Source::device << "empty" << "replaced" << none << none << none;
        // For a device answer, an absent list ends in the same state as an empty one: an entry
        // without builds, dated t1.
        QTest::newRow("device, absent list, over bulk")
            << "bulk" << Source::device << "absent" << "replaced" << none << none << none;
        QTest::newRow("device over fallback")
            << "fallback" << Source::device << "builds" << "replaced" << "21B91" << none << sep21;
        QTest::newRow("device, no entry")
            << none << Source::device << "builds" << "replaced" << "21B91" << none << sep21;
        // A bulk answer given to update() drops the device history. Extending that history with
        // bulk data is the work of merge(), tested in mergeBulkList.
        QTest::newRow("bulk answer over device replaces it")
            << "device" << Source::bulk << "builds" << "replaced" << "21B91" << none << none;
    }
    void update()
    {
        QFETCH(QString, storedSource);
        QFETCH(Source, source);
        QFETCH(QString, answer);
        QFETCH(QString, outcome);
        QFETCH(QString, newest);
        QFETCH(QString, newestSigned);
        QFETCH(QString, oldest);

        FirmwareCatalog catalog;
        // A second device is stored first as a bystander. The update below is made for the phone,
        // and this entry must come out of it unchanged.
        catalog.update(pad, Firmwares{build("17.1", "21B80", none, true, pad)}, t0, Source::device);
        // The builds are seeded oldest first and left to update() to sort. The parsed source is
        // dereferenced without a check, so a row may use only the marker or a valid source text.
        if (storedSource != none)
            catalog.update(phone, Firmwares{stored1703, stored171}, t0, *RawValues::parse<Source>(storedSource));
        // The catalogue is copied as a value before the update. The "unchanged" rows compare all
        // of it, which also covers the fetch date.
        const FirmwareCatalog before = catalog;

        // The optional stays unset for "absent", so the update sees "no list" and "a list without
        // builds" as two different inputs.
        std::optional<Firmwares> list;
        if (answer == "empty")
            list = Firmwares{};
        else if (answer == "builds")
            list = Firmwares{incoming171, incoming1701, incoming1711};
        catalog.update(phone, list, t1, source);

        if (outcome == "unchanged") {
            QVERIFY(catalog == before);
        } else {
            // In the extended case three incoming and two stored builds share 21B80, which leaves
            // four. The incoming copy of 21B80 replaces the stored one, 21A360 survives, and the
            // entry keeps t0 and the device source. A replaced entry takes t1 and the answer's
            // source.
            Entry expected;
            if (outcome == "extended")
                expected = Entry{{incoming1711, incoming171, stored1703, incoming1701}, t0, Source::device};
            else if (answer == "builds")
                expected = Entry{{incoming1711, incoming171, incoming1701}, t1, source};
            else
                expected = Entry{{}, t1, source};
            // The ids are compared first because a mismatch then prints both lists. The full
            // comparison after it also covers the addresses, signed flags, date and source.
            QCOMPARE(builds(catalog.entries().value(phone).firmwares), builds(expected.firmwares));
            QVERIFY(catalog.entries().value(phone) == expected);
        }
        // Other devices are left alone, and the digests follow the entries.
        QVERIFY(catalog.entries().value(pad) == before.entries().value(pad));
        QVERIFY(digestsMatchEntries(catalog));

        const FirmwareCatalog::Digest digest = catalog.digests().value(phone);
        QCOMPARE(buildOf(digest.newest), newest);
        QCOMPARE(buildOf(digest.newestSigned), newestSigned);
        QCOMPARE(digest.oldestReleaseDate,
                 oldest == none ? std::optional<Date>() : std::optional<Date>(parsed(oldest)));
        // Copies that share a build id are told apart by their address.
        if (newest == "21B91")
            QVERIFY(*digest.newest == incoming1711);
        if (newestSigned == "21B80")
            QVERIFY(*digest.newestSigned == stored171);
    }

    void mergeBulkList()
    {
        // These devices cover the other states an entry can be in when a bulk list arrives: a bulk
        // entry, a fallback entry, and a device entry that the list does not mention.
        const QString older = QStringLiteral("iPhone14,5");
        const QString fallbackPhone = QStringLiteral("iPhone13,1");
        const QString untouched = QStringLiteral("iPhone12,1");
        FirmwareCatalog catalog;
        catalog.update(phone, Firmwares{stored171, stored1703}, t0, Source::device);
        catalog.update(older, Firmwares{build("17.0.3", "21A360", none, true, older)}, t0, Source::bulk);
        catalog.update(fallbackPhone, Firmwares{build("17.0.3", "21A360", none, true, fallbackPhone)}, t0,
                       Source::fallback);
        catalog.update(untouched, Firmwares{build("17.0.3", "21A360", none, true, untouched)}, t0, Source::device);
        const FirmwareCatalog before = catalog;

        // Builds of different devices are interleaved, so merge() has to group them by their
        // identifier field. Those of the pad come oldest first, which makes its later order a
        // result of sorting.
        const Firmwares bulk{
            build("17.1", "21B80", none, false, pad),   incoming171,
            build("17.1.1", "21B91", none, false, pad), incoming1711,
            build("17.1", "21B80", none, true, older),  build("17.1", "21B80", none, true, fallbackPhone),
        };
        catalog.merge(bulk, t1);

        // The device history is extended, keeping its date, source and model date.
        QCOMPARE(builds(catalog.entries().value(phone).firmwares), QStringList({"21B91", "21B80", "21A360"}));
        // The build at index 1 is 21B80, and it must be the unsigned incoming copy even though the
        // entry otherwise keeps its device history.
        QVERIFY(catalog.entries().value(phone).firmwares.at(1) == incoming171);
        QCOMPARE(catalog.entries().value(phone).fetchedAt, t0);
        QCOMPARE(catalog.entries().value(phone).source, Source::device);
        // The model date comes from the earliest of 7 November, 25 October and 4 October, so the
        // stored 21A360 still decides it after the merge.
        QCOMPARE(catalog.digests().value(phone).oldestReleaseDate, parsed(stored1703.releasedate.value()));
        // A device without an entry gets a sorted bulk entry dated by the merge.
        QCOMPARE(builds(catalog.entries().value(pad).firmwares), QStringList({"21B91", "21B80"}));
        QCOMPARE(catalog.entries().value(pad).fetchedAt, t1);
        QCOMPARE(catalog.entries().value(pad).source, Source::bulk);
        // Bulk and fallback entries become bulk entries with the union and the new date.
        for (const QString& identifier : {older, fallbackPhone}) {
            const Entry entry = catalog.entries().value(identifier);
            // 21B80 comes from the bulk list and 21A360 from the stored entry. Unlike update(),
            // merge() does not drop builds that are missing from the new list.
            QCOMPARE(builds(entry.firmwares), QStringList({"21B80", "21A360"}));
            QCOMPARE(entry.fetchedAt, t1);
            QCOMPARE(entry.source, Source::bulk);
            QCOMPARE(catalog.digests().value(identifier).oldestReleaseDate, std::optional<Date>());
            QCOMPARE(buildOf(catalog.digests().value(identifier).newestSigned), QStringLiteral("21B80"));
        }
        QVERIFY(catalog.entries().value(untouched) == before.entries().value(untouched));
        // Four devices were stored before the merge and the pad was added by it. A larger count
        // would mean that some build was filed under a wrong identifier.
        QCOMPARE(catalog.entries().size(), 5);
        QVERIFY(digestsMatchEntries(catalog));

        // The same list again duplicates nothing.
        const FirmwareCatalog once = catalog;
        // The second merge runs 60 seconds later, so bulk entries may take a new date. For that
        // reason the loop compares the build lists and not the whole entries.
        catalog.merge(bulk, Date{t1.secondsSinceReferenceDate + 60});
        for (auto it = once.entries().cbegin(); it != once.entries().cend(); ++it)
            QVERIFY(catalog.entries().value(it.key()).firmwares == it.value().firmwares);
        QVERIFY(digestsMatchEntries(catalog));

        // Nothing to merge changes nothing.
        const FirmwareCatalog twice = catalog;
        // The date passed here differs from that of the previous merge. Comparing whole catalogues
        // therefore shows that an empty list does not even touch fetchedAt.
        catalog.merge({}, t1);
        QVERIFY(catalog == twice);
    }

    void mergedFirmwaresLastCopyWins()
    {
        // Within one list the last copy of a build id wins; an incoming copy wins over a stored one.
        const IPSWFirmware third = otherCopy(incoming171, true);
        // 21B80 appears three times, once stored and twice incoming. The last incoming copy has to
        // win over both others, and 21A360 is kept because it has no rival.
        const Firmwares merged = FirmwareCatalog::mergedFirmwares({stored171, stored1703}, {incoming171, third});
        QCOMPARE(builds(merged), QStringList({"21B80", "21A360"}));
        QVERIFY(merged.at(0) == third);
        // Duplicates inside the stored list collapse by the same rule, even with nothing incoming:
        // of the two copies of 21B80 the later one is returned.
        QVERIFY(FirmwareCatalog::mergedFirmwares({incoming171, stored171}, {}).at(0) == stored171);
    }

    // Digests of entries handed in as they are (the constructor does not sort).
    void digest_data()
    {
        QTest::addColumn<Firmwares>("firmwares");
        QTest::addColumn<Source>("source");
        QTest::addColumn<QString>("newest");
        QTest::addColumn<QString>("newestSigned");
        QTest::addColumn<QString>("oldest");

        // The list is unsorted and holds two dates that do not count, an empty one and a day
        // without a time. If the 2019 text were accepted it would be the earliest, so expecting
        // 2020-09-16 shows that it is skipped.
        const Firmwares dated{
            build("14.0", "18A373", "2020-09-16T17:00:00Z"),
            build("14.5", "18E199", "2021-04-26T17:00:00Z"),
            build("14.1", "18A8395", ""),
            build("13.0", "17A577", "2019-09-10"),
        };
        QTest::newRow("empty list") << Firmwares{} << Source::device << none << none << none;
        QTest::newRow("nothing signed") << Firmwares{build("17.1", "21B80"), build("17.0", "21A329")} << Source::device
                                        << "21B80" << none << none;
        QTest::newRow("only an older build signed")
            << Firmwares{build("17.1", "21B80"), build("17.0", "21A329", none, true)} << Source::device << "21B80"
            << "21A329" << none;
        // The newest build is in the middle and the newest signed one is last. A digest that
        // trusted the list to be sorted would report 21A329 for both.
        QTest::newRow("unsorted list is walked")
            << Firmwares{build("17.0", "21A329", none, true), build("17.2", "21C62"),
                         build("17.1", "21B80", none, true)}
            << Source::bulk << "21C62" << "21B80" << none;
        QTest::newRow("device: earliest parsed date")
            << dated << Source::device << "18E199" << none << "2020-09-16T17:00:00Z";
        QTest::newRow("bulk: no model date") << dated << Source::bulk << "18E199" << none << none;
        QTest::newRow("fallback: no model date") << dated << Source::fallback << "18E199" << none << none;
        // 01:00 at +02:00 is 23:00 UTC on 24 October, which is before 00:30 UTC on the 25th.
        // Compared as text, the second date would wrongly count as the earlier one.
        QTest::newRow("offset dates compare as instants")
            << Firmwares{build("17.1", "21B80", "2023-10-25T01:00:00+02:00"),
                         build("17.0", "21A329", "2023-10-25T00:30:00Z")}
            << Source::device << "21B80" << none << "2023-10-25T01:00:00+02:00";
    }
    void digest()
    {
        QFETCH(Firmwares, firmwares);
        QFETCH(Source, source);
        QFETCH(QString, newest);
        QFETCH(QString, newestSigned);
        QFETCH(QString, oldest);

        // The entry goes in through the constructor because update() would sort the list first,
        // and the unsorted rows would then no longer test the digest's own search.
        const FirmwareCatalog catalog(FirmwareCatalog::Entries{{phone, Entry{firmwares, t0, source}}});
        QVERIFY(catalog.entries().value(phone).firmwares == firmwares);
        QCOMPARE(catalog.digests().keys(), QStringList({phone}));
        const FirmwareCatalog::Digest digest = catalog.digests().value(phone);
        QCOMPARE(buildOf(digest.newest), newest);
        QCOMPARE(buildOf(digest.newestSigned), newestSigned);
        QCOMPARE(digest.oldestReleaseDate,
                 oldest == none ? std::optional<Date>() : std::optional<Date>(parsed(oldest)));
    }

    void tiesKeepTheFirst()
    {
        // "021B80" and "21B80" are equal in the numeric order: the sort is stable and the
        // digest keeps the first of equals.
        const IPSWFirmware padded = build("17.1", "021B80");
        // The two ids tie under the comparison but differ as text, so the result shows which of
        // them came first.
        const IPSWFirmware plain = build("17.1", "21B80");
        Firmwares list{build("17.0", "21A329"), padded, plain};
        FirmwareCatalog::sortNewestFirst(list);
        QCOMPARE(builds(list), QStringList({"021B80", "21B80", "21A329"}));

        // Long enough that an unstable sort would reorder equals.
        Firmwares many;
        QStringList newerFirst;
        QStringList olderFirst;
        // Each id gets i zeros in front of 21B80, which makes 40 distinct texts of equal numeric
        // value. Odd i goes to 17.1 and even i to 17.0, so a stable sort must give 1, 3, ... 39
        // zeros followed by 0, 2, ... 38.
        for (int i = 0; i < 40; ++i) {
            const QString id = QString(i, u'0') + QStringLiteral("21B80");
            many << build(i % 2 ? QStringLiteral("17.1") : QStringLiteral("17.0"), id);
            (i % 2 ? newerFirst : olderFirst) << id;
        }
        FirmwareCatalog::sortNewestFirst(many);
        QCOMPARE(builds(many), newerFirst + olderFirst);

        FirmwareCatalog catalog;
        // Here the plain id comes before the padded one, the reverse of the list above. Winning
        // again as the first shows that position decides and not the text of the id.
        catalog.update(phone, Firmwares{plain, build("17.0", "21A329"), padded}, t0, Source::device);
        QVERIFY(catalog.entries().value(phone).firmwares.at(0) == plain);
        QVERIFY(*catalog.digests().value(phone).newest == plain);
    }

    void sortMetadata_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("releaseDate");
        QTest::addColumn<QString>("modelDate");

        // No entry and an entry without builds both give no metadata at all, so a caller cannot
        // tell the two apart by this result.
        QTest::newRow("no entry") << "iPhone99,9" << false << "" << none << none;
        QTest::newRow("empty device entry") << "empty" << false << "" << none << none;
        QTest::newRow("device entry") << "device" << true << "17.1" << "2023-10-25T17:00:00Z" << "2023-10-04T17:00:00Z";
        QTest::newRow("bulk entry") << "bulk" << true << "17.1" << "2023-10-25T17:00:00Z" << none;
        // The newest build keeps its version but has no usable date. The release date then stays
        // empty and is not borrowed from the older build, while the model date still comes from
        // that older build.
        QTest::newRow("newest date does not parse") << "undated" << true << "17.1" << none << "2023-10-04T17:00:00Z";
    }
    void sortMetadata()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, present);
        QFETCH(QString, version);
        QFETCH(QString, releaseDate);
        QFETCH(QString, modelDate);

        FirmwareCatalog catalog;
        // The entries are filed under the identifier passed to update(), not under the one inside
        // the builds, which is iPhone15,2 throughout. That allows short names as keys here.
        catalog.update("empty", Firmwares{}, t0, Source::device);
        catalog.update("device", Firmwares{stored171, stored1703}, t0, Source::device);
        catalog.update("bulk", Firmwares{stored171, stored1703}, t0, Source::bulk);
        catalog.update("undated", Firmwares{build("17.1", "21B80", "2023-10-25"), stored1703}, t0, Source::device);

        const std::optional<DeviceSortMetadata> metadata = catalog.sortMetadata(identifier);
        QCOMPARE(metadata.has_value(), present);
        // Leaving here keeps the checks below from dereferencing an empty optional.
        if (!present)
            return;
        const auto date = [](const QString& text) {
            return text == none ? std::optional<Date>() : std::optional<Date>(parsed(text));
        };
        QCOMPARE(metadata->latestFirmwareVersion, std::optional<QString>(version));
        QCOMPARE(metadata->latestFirmwareReleaseDate, date(releaseDate));
        QCOMPARE(metadata->modelReleaseDate, date(modelDate));
    }

    void isFresh_data()
    {
        QTest::addColumn<bool>("hasEntry");
        QTest::addColumn<double>("age"); // now minus fetchedAt, in seconds
        QTest::addColumn<bool>("fresh");

        // An entry is fresh while its age is below 600 seconds, with the limit itself excluded. An
        // entry dated in the future has a negative age and so counts as fresh.
        QTest::newRow("599 s") << true << 599.0 << true;
        QTest::newRow("599.999 s") << true << 599.999 << true;
        QTest::newRow("600 s") << true << 600.0 << false;
        QTest::newRow("a day") << true << 86400.0 << false;
        QTest::newRow("dated in the future") << true << -3600.0 << true;
        QTest::newRow("no entry") << false << 0.0 << false;
    }
    void isFresh()
    {
        QFETCH(bool, hasEntry);
        QFETCH(double, age);
        QFETCH(bool, fresh);

        FirmwareCatalog catalog;
        // An entry without builds is enough, since freshness is expected to follow from the fetch
        // date and not from what the list holds.
        if (hasEntry)
            catalog.update(phone, Firmwares{}, t0, Source::bulk);
        QCOMPARE(catalog.isFresh(phone, Date{t0.secondsSinceReferenceDate + age}), fresh);
    }

    void hasDeviceHistory_data()
    {
        // Having builds is not enough for a history: each stored row holds the same build, and
        // only the entry's source changes the answer.
        QTest::addColumn<QString>("storedSource");
        QTest::addColumn<bool>("history");
        QTest::newRow("device") << "device" << true;
        QTest::newRow("bulk") << "bulk" << false;
        QTest::newRow("fallback") << "fallback" << false;
        QTest::newRow("no entry") << none << false;
    }
    void hasDeviceHistory()
    {
        QFETCH(QString, storedSource);
        QFETCH(bool, history);
        FirmwareCatalog catalog;
        if (storedSource != none)
            catalog.update(phone, Firmwares{stored171}, t0, *RawValues::parse<Source>(storedSource));
        QCOMPARE(catalog.hasDeviceHistory(phone), history);
    }

    void sourceRawValues()
    {
        // These texts are what toJson() writes for an entry's source, so changing one would make
        // entries written earlier unreadable.
        QCOMPARE(RawValues::text(Source::bulk), QStringLiteral("bulk"));
        QCOMPARE(RawValues::text(Source::device), QStringLiteral("device"));
        QCOMPARE(RawValues::text(Source::fallback), QStringLiteral("fallback"));
        for (const Source source : {Source::bulk, Source::device, Source::fallback})
            QCOMPARE(RawValues::parse<Source>(RawValues::text(source)), source);
        // Matching is exact and case-sensitive. An unknown or empty text gives an empty optional
        // and is not mapped to a default source.
        QCOMPARE(RawValues::parse<Source>(u"Device"), std::optional<Source>());
        QCOMPARE(RawValues::parse<Source>(u""), std::optional<Source>());
        // With the same seed, a source must hash like its raw text.
        QVERIFY(qHash(Source::bulk, 0) == qHash(QStringLiteral("bulk"), 0));
    }

    void entryRoundTrip()
    {
        for (const Source source : {Source::bulk, Source::device, Source::fallback}) {
            // A fetch date with a fraction that a decimal rounding would lose.
            const Entry entry{{incoming1711, stored171}, Date{721692812.1234567}, source};
            // The entry passes through actual JSON bytes, not just a QJsonObject, so a loss of
            // digits in the number writer would show in the comparison.
            const QByteArray written = Json::writeCompact(entry.toJson());
            const QJsonObject object = QJsonDocument::fromJson(written).object();
            // QJsonObject returns its keys sorted, so this also proves that nothing beyond the
            // three members is written.
            QCOMPARE(object.keys(), QStringList({"fetchedAt", "firmwares", "source"}));
            QCOMPARE(object.value("source").toString(), RawValues::text(source));
            QCOMPARE(object.value("fetchedAt").toDouble(), 721692812.1234567);
            QVERIFY(Entry::fromJson(JsonReader::parse(written)) == entry);
        }
        // An empty list is written as [] and read back.
        const Entry empty{{}, t0, Source::device};
        const QByteArray written = Json::writeCompact(empty.toJson());
        QVERIFY(written.contains("\"firmwares\":[]"));
        QVERIFY(Entry::fromJson(JsonReader::parse(written)) == empty);
    }

    void entryDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("errorKind"); // -1 when the read succeeds
        QTest::addColumn<QString>("place"); // the path, with the missing key for keyNotFound

        // Success is coded as -1 so that one integer column can hold either outcome; the error
        // kinds are cast to int for the same reason.
        const int ok = -1;
        const int typeMismatch = int(DecodingError::Kind::typeMismatch);
        const int keyNotFound = int(DecodingError::Kind::keyNotFound);
        QTest::newRow("complete") << entryJson({}) << ok << "";
        QTest::newRow("other members ignored") << entryJson({{"etag", "x"}, {"formatVersion", 9}}) << ok << "";
        // A bad source fails in four ways: an unknown text is corrupted data, a number is a type
        // mismatch, null is a value not found, and a missing member is a key not found.
        QTest::newRow("source legacy") << entryJson({{"source", "legacy"}}) << int(DecodingError::Kind::dataCorrupted)
                                       << "source";
        QTest::newRow("source in capitals")
            << entryJson({{"source", "Device"}}) << int(DecodingError::Kind::dataCorrupted) << "source";
        QTest::newRow("source as number") << entryJson({{"source", 1}}) << typeMismatch << "source";
        QTest::newRow("source null") << entryJson({{"source", QJsonValue::Null}})
                                     << int(DecodingError::Kind::valueNotFound) << "source";
        QTest::newRow("no source") << entryJson({{"source", removed}}) << keyNotFound << "source";
        QTest::newRow("no fetchedAt") << entryJson({{"fetchedAt", removed}}) << keyNotFound << "fetchedAt";
        QTest::newRow("fetchedAt as text")
            << entryJson({{"fetchedAt", "2023-10-25T17:00:00Z"}}) << typeMismatch << "fetchedAt";
        QTest::newRow("no firmwares") << entryJson({{"firmwares", removed}}) << keyNotFound << "firmwares";
        QTest::newRow("firmwares as object")
            << entryJson({{"firmwares", QJsonObject()}}) << typeMismatch << "firmwares";
        // The changes apply to the second build, so the path must carry index 1. The first build
        // is complete and decodes without error.
        QTest::newRow("build without buildid")
            << entryJson({}, {{"buildid", removed}}) << keyNotFound << "firmwares[1].buildid";
        QTest::newRow("filesize with a fraction")
            << entryJson({}, {{"filesize", 1.5}}) << typeMismatch << "firmwares[1].filesize";
        // 2^63 is one more than the largest signed 64-bit value, so it cannot be put in as a
        // qint64. Replacing the digits in the finished text brings the exact number to the parser;
        // the last row shows that 2^63-1 is still accepted.
        QTest::newRow("filesize 2^63") << entryJson({}).replace("7304385547", "9223372036854775808") << typeMismatch
                                       << "firmwares[1].filesize";
        QTest::newRow("filesize 1e300") << entryJson({}).replace("7304385547", "1e300") << typeMismatch
                                        << "firmwares[1].filesize";
        QTest::newRow("filesize 2^63-1") << entryJson({}).replace("7304385547", "9223372036854775807") << ok << "";
    }
    void entryDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, errorKind);
        QFETCH(QString, place);
        try {
            const Entry entry = Entry::fromJson(JsonReader::parse(json));
            // If reading succeeds in a row that expects an error, this comparison fails and
            // reports the expected kind.
            QCOMPARE(errorKind, -1);
            QCOMPARE(builds(entry.firmwares), QStringList({"21B80", "21B91"})); // kept as written
            QCOMPARE(entry.fetchedAt, Date{721692812.5});
            QCOMPARE(entry.source, Source::device);
        } catch (const DecodingError& error) {
            // An error in a row that should succeed is reported with its own message, which says
            // more than a mismatch of two numbers.
            QVERIFY2(errorKind != -1, error.what());
            QCOMPARE(int(error.kind()), errorKind);
            QCOMPARE(errorPlace(error), place);
        }
    }

    void catalogueFromDecodedEntries()
    {
        // Entries read from a file keep their order; digests are computed on construction.
        const Entry entry = Entry::fromJson(JsonReader::parse(entryJson({})));
        const FirmwareCatalog catalog(FirmwareCatalog::Entries{{phone, entry}});
        QCOMPARE(builds(catalog.entries().value(phone).firmwares), QStringList({"21B80", "21B91"}));
        QCOMPARE(buildOf(catalog.digests().value(phone).newest), QStringLiteral("21B91"));
        QCOMPARE(catalog.digests().value(phone).oldestReleaseDate, parsed(stored171.releasedate.value()));
        QVERIFY(FirmwareCatalog() == FirmwareCatalog(FirmwareCatalog::Entries{}));
        QVERIFY(!(catalog == FirmwareCatalog()));
    }
};

// The test class with Q_OBJECT is defined in this source file, so the generated .moc has to be
// included here, after the class is complete.
VELTRANE_GUILESS_TEST_MAIN(FirmwareCatalogTest)
#include "tst_firmwarecatalog.moc"
