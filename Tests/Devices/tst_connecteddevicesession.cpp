/*
 * Runs ConnectedDeviceSession::build over short histories of USB devices and cfgutil records and
 * checks the sessions that come out. In the table-driven build test the result of one refresh is
 * passed as the previous list of the next, so ids, connection times and modes are checked as they
 * carry over, and a changed expectation early in a row affects the steps after it. The other tests
 * look at single pieces with fresh input: fields taken from USB, property parsing, device family,
 * and the mapping of texts and product IDs to a mode. Helpers build the inputs with few arguments,
 * and a one-line summary turns each session into comparable text.
 */
#include "Devices/ConnectedDeviceSession.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <algorithm>
#include <optional>

using Sessions = QList<ConnectedDeviceSession>;
using Records = QList<CfgutilDeviceRecord>;
using OptionalRecords = std::optional<Records>;
using OptionalMode = std::optional<ConnectedDeviceMode>;
// Lets the optional mode travel in a QVariant, which is how the mode column of bootedState_data
// reaches QFETCH.
Q_DECLARE_METATYPE(OptionalMode)

namespace {

// A serial of the key:value form. The expectations below read two parts of it: CPID gives the chip
// 8020, and ECID loses its leading zeros to become the session id 0xABCDE.
const QString dfuSerial = QStringLiteral("CPID:8020 ECID:00000000000ABCDE SRTG:[iBoot 12.5]");

USBAppleDevice usb(quint64 registryID, int productID, const QString& serial = {}, const QString& name = {},
                   std::optional<quint32> location = std::nullopt)
{
    // Name comes before serial here, the reverse of the helper's own parameters. Both are
    // QStrings, so swapping them would still compile and the tests would run with the wrong text
    // in each field.
    return {registryID, productID, name, serial, location};
}

// The ECID goes in as raw text, unparsed, so rows can spell one ECID in several ways or pass an
// unusable one and leave the interpretation to build.
CfgutilDeviceRecord record(const QString& ecid, QHash<QString, QString> properties = {})
{
    return {ecid, std::move(properties), {}, {}};
}

// One refresh: what the sources show, when, and what the hub should see afterwards.
struct Refresh
{
    QList<USBAppleDevice> usb;
    // std::nullopt and an empty list are distinct inputs, and the rows use both. The dfu row
    // passes first one and then the other and expects the same session from each.
    OptionalRecords records;
    // Becomes the connectedAt of sessions first seen in this refresh. Sessions carried over keep
    // their earlier value, so "@1" in a third refresh means the session has survived since the
    // first.
    double now = 0;
    QStringList sessions;   // "id mode {registry IDs} @connectedAt", in list order
    QStringList arrivals;   // ids new in this refresh
    QStringList departures; // ids gone in this refresh
};
using Refreshes = QList<Refresh>;

QString summary(const ConnectedDeviceSession& session)
{
    // Copied to a list and sorted so the text does not depend on the container's iteration order;
    // two services must read as {1,2} every time for the string comparison to hold.
    QList<quint64> ids(session.usbRegistryIDs.cbegin(), session.usbRegistryIDs.cend());
    std::sort(ids.begin(), ids.end());
    QStringList idTexts;
    for (const quint64 id : ids)
        idTexts << QString::number(id);
    // The three-string arg fills %1 to %3 in one pass and leaves %4 for the number. Its default
    // format prints 1.0 as "1", which is why the rows can write @1.
    return QStringLiteral("%1 %2 {%3} @%4")
        .arg(session.id, RawValues::text(session.mode), idTexts.join(u','))
        .arg(session.connectedAt.secondsSinceReferenceDate);
}

// Keeps the order of the list, so comparing arrivals or departures also checks their order, not
// just which ids are present.
QStringList ids(const Sessions& sessions)
{
    QStringList result;
    for (const ConnectedDeviceSession& session : sessions)
        result << session.id;
    return result;
}

} // namespace

// Has to stand at global scope, outside the unnamed namespace, because the macro specialises a Qt
// template. Once Refresh is known, Qt handles QList<Refresh>, the type of the "refreshes" column,
// by itself.
Q_DECLARE_METATYPE(Refresh)

class ConnectedDeviceSessionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs slots by name: it runs build_data first to fill the table, then build once per
    // row. Renaming one of a pair without the other breaks the link, and QFETCH then finds no
    // data.
    void build_data();
    void build();
    void usbFieldsOfASession();
    void chipIsKeptOnceSet();
    void applyPropertiesReadsEveryField();
    void applyPropertiesKeepsWhatARecordLacks();
    void family_data();
    void family();
    void bootedState_data();
    void bootedState();
    void usbProduct_data();
    void usbProduct();
    void modeTexts();
};

// Each row is a history of refreshes rather than a single case. Read its steps in order: the
// expected sessions of one step are the starting point of the next.
void ConnectedDeviceSessionTest::build_data()
{
    QTest::addColumn<Refreshes>("refreshes");

    // The hex digits after the dash carry the ECID, so this serial leads to 0xABCDE, the same id
    // the record spellings below lead to.
    const QString udid = QStringLiteral("00008110-00000000000ABCDE");
    // The three records spell one ECID as 0x000abcde, 0xABCDE and ABCDE, and all land on the same
    // session. While the device is on USB, product ID 0x12A8 makes it normal despite "Recovery" in
    // the record. In the third refresh USB is gone, so "RESTORE" decides and the mode becomes
    // restoring, with connectedAt still 1.
    QTest::newRow("usb mode over bootedState, then the record alone") << Refreshes{
        {{usb(1, 0x12A8, udid)},
         Records{record(QStringLiteral("0x000abcde"), {{"bootedState", "Recovery"}, {"UDID", udid}})},
         1,
         {"0xABCDE normal {1} @1"},
         {"0xABCDE"},
         {}},
        {{usb(1, 0x12A8, udid)},
         Records{record(QStringLiteral("0xABCDE"), {{"bootedState", "Recovery"}})},
         2,
         {"0xABCDE normal {1} @1"},
         {},
         {}},
        {{},
         Records{record(QStringLiteral("ABCDE"), {{"bootedState", "RESTORE"}})},
         3,
         {"0xABCDE restoring {} @1"},
         {},
         {}},
    };

    // "Sleeping" fits no mode. A session that already has a mode keeps it, so 0x1 stays restoring,
    // while 0x2 is new in that refresh, has nothing to keep and starts as unknown.
    QTest::newRow("bootedState of a record without usb") << Refreshes{
        {{}, Records{record(QStringLiteral("0x1"), {{"bootedState", "Booted"}})}, 1, {"0x1 normal {} @1"}, {"0x1"}, {}},
        {{},
         Records{record(QStringLiteral("0x1"), {{"bootedState", "RestoreOS"}})},
         2,
         {"0x1 restoring {} @1"},
         {},
         {}},
        {{},
         Records{record(QStringLiteral("0x1"), {{"bootedState", "Sleeping"}}),
                 record(QStringLiteral("0x2"), {{"bootedState", "Sleeping"}})},
         3,
         {"0x1 restoring {} @1", "0x2 unknown {} @3"},
         {"0x2"},
         {}},
    };

    // USB alone is enough to create and keep a session. The mode follows the current product ID,
    // so the change from 0x1227 to 0x1281 turns dfu into recovery without an arrival or a
    // departure.
    QTest::newRow("dfu device cfgutil does not list, under its ECID") << Refreshes{
        {{usb(5, 0x1227, dfuSerial)}, std::nullopt, 1, {"0xABCDE dfu {5} @1"}, {"0xABCDE"}, {}},
        {{usb(5, 0x1227, dfuSerial)}, Records{}, 2, {"0xABCDE dfu {5} @1"}, {}, {}},
        // Re-enumerated under a new registry ID: the ECID keeps the session.
        {{usb(6, 0x1281, dfuSerial)}, std::nullopt, 3, {"0xABCDE recovery {6} @1"}, {}, {}},
    };

    // The serial holds no ECID, so the id is made from the registry ID seen first. In the third
    // refresh that registry ID is replaced by 10 and the serial differs in letter case, yet the
    // session is found: the id stays usb-9 while its set of registry IDs becomes {10}.
    QTest::newRow("stable usb- id, found by registry ID then by serial") << Refreshes{
        {{usb(9, 0x12A8, QStringLiteral("legacyserial"))}, std::nullopt, 1, {"usb-9 normal {9} @1"}, {"usb-9"}, {}},
        {{usb(9, 0x12A8, QStringLiteral("legacyserial"))}, std::nullopt, 2, {"usb-9 normal {9} @1"}, {}, {}},
        {{usb(10, 0x12A8, QStringLiteral("LEGACYSERIAL"))}, std::nullopt, 3, {"usb-9 normal {10} @1"}, {}, {}},
    };

    // The session is found by registry ID 3 and then renamed. Because changes are reported by id,
    // one refresh shows both an arrival of 0xABCDE and a departure of usb-3, although connectedAt
    // stays 1 and proves it is the same session carried on.
    QTest::newRow("usb- session takes its ECID once readable") << Refreshes{
        {{usb(3, 0x1281, QStringLiteral("SRNM:X"))}, std::nullopt, 1, {"usb-3 recovery {3} @1"}, {"usb-3"}, {}},
        {{usb(3, 0x1281, dfuSerial)}, std::nullopt, 2, {"0xABCDE recovery {3} @1"}, {"0xABCDE"}, {"usb-3"}},
        {{usb(3, 0x1281, dfuSerial)}, std::nullopt, 3, {"0xABCDE recovery {3} @1"}, {}, {}},
    };

    // Grouping is by ECID, so registry IDs 1 and 2 share one session. Adding a record changes
    // nothing, and when service 1 disappears the session goes on with {2} and no departure is
    // reported.
    QTest::newRow("two services with one ECID merge") << Refreshes{
        {{usb(1, 0x1227, dfuSerial), usb(2, 0x1227, dfuSerial)},
         std::nullopt,
         1,
         {"0xABCDE dfu {1,2} @1"},
         {"0xABCDE"},
         {}},
        {{usb(1, 0x1227, dfuSerial), usb(2, 0x1227, dfuSerial)},
         Records{record(QStringLiteral("0xabcde"))},
         2,
         {"0xABCDE dfu {1,2} @1"},
         {},
         {}},
        {{usb(2, 0x1227, dfuSerial)}, std::nullopt, 3, {"0xABCDE dfu {2} @1"}, {}, {}},
    };

    // Sessions connected at the same time are ordered by id text, giving 0x3, 0x5, usb-1. The
    // later 0x1 would sort first by id but goes last, because the connection time 2 outranks the
    // id. When the last refresh shows just registry ID 4, the other three leave together.
    QTest::newRow("ties by id, arrivals after, departures dropped") << Refreshes{
        {{usb(1, 0x12A8, QStringLiteral("no ecid here")), usb(2, 0x12A8, QStringLiteral("00008020-0000000000000005"))},
         Records{record(QStringLiteral("0x3"))},
         1,
         {"0x3 unknown {} @1", "0x5 normal {2} @1", "usb-1 normal {1} @1"},
         {"0x3", "0x5", "usb-1"},
         {}},
        {{usb(1, 0x12A8, QStringLiteral("no ecid here")), usb(2, 0x12A8, QStringLiteral("00008020-0000000000000005")),
          usb(4, 0x1227, QStringLiteral("ECID:1"))},
         Records{record(QStringLiteral("0x3"))},
         2,
         {"0x3 unknown {} @1", "0x5 normal {2} @1", "usb-1 normal {1} @1", "0x1 dfu {4} @2"},
         {"0x1"},
         {}},
        {{usb(4, 0x1227, QStringLiteral("ECID:1"))}, Records{}, 3, {"0x1 dfu {4} @2"}, {}, {"0x3", "0x5", "usb-1"}},
    };

    // The locationID property is decimal text: 17956864 equals 0x01120000, the location of USB
    // device 2. Neither USB device has a readable ECID, so without these two matches there would
    // be separate usb-1 and usb-2 sessions beside the records.
    QTest::newRow("record matches usb by UDID ignoring case, or by location") << Refreshes{
        {{usb(1, 0x12A8, QStringLiteral("abcdef")), usb(2, 0x1281, {}, {}, 0x01120000)},
         Records{record(QStringLiteral("0x7"), {{"UDID", "ABCDEF"}}),
                 record(QStringLiteral("0x8"), {{"locationID", "17956864"}})},
         1,
         {"0x7 normal {1} @1", "0x8 recovery {2} @1"},
         {"0x7", "0x8"},
         {}},
        {{usb(1, 0x12A8, QStringLiteral("abcdef")), usb(2, 0x1281, {}, {}, 0x01120000)},
         Records{record(QStringLiteral("0x7"), {{"UDID", "ABCDEF"}})},
         2,
         // No longer listed, the device keeps its session through its registry ID.
         {"0x7 normal {1} @1", "0x8 recovery {2} @1"},
         {},
         {}},
        {{}, std::nullopt, 3, {}, {}, {"0x7", "0x8"}},
    };

    // "0x0", "zz" and an empty text give no ECID, and such records create no session. The first
    // one even has a UDID equal to the USB serial, but the device must still keep its own usb-1 id
    // rather than take over an ECID of zero.
    QTest::newRow("record without a usable ECID leaves its usb device alone") << Refreshes{
        {{usb(1, 0x12A8, QStringLiteral("serial"))},
         Records{record(QStringLiteral("0x0"), {{"UDID", "serial"}}), record(QStringLiteral("zz"))},
         1,
         {"usb-1 normal {1} @1"},
         {"usb-1"},
         {}},
        {{usb(1, 0x12A8, QStringLiteral("serial"))}, Records{record(QString())}, 2, {"usb-1 normal {1} @1"}, {}, {}},
        {{}, std::nullopt, 3, {}, {}, {"usb-1"}},
    };

    // 0xABCDE and 0x0ABCDE are one ECID after parsing, so the second record must neither add a
    // session nor show up as another arrival.
    QTest::newRow("a record listed twice stays one session") << Refreshes{
        {{usb(1, 0x1227, dfuSerial)},
         Records{record(QStringLiteral("0xABCDE"), {{"name", "first"}}), record(QStringLiteral("0x0ABCDE"))},
         1,
         {"0xABCDE dfu {1} @1"},
         {"0xABCDE"},
         {}},
        {{usb(1, 0x1227, dfuSerial)}, Records{record(QStringLiteral("0xABCDE"))}, 2, {"0xABCDE dfu {1} @1"}, {}, {}},
        {{}, Records{}, 3, {}, {}, {"0xABCDE"}},
    };
}

// Replays one row. The checks are macros that return from this function on failure, so the first
// wrong refresh ends the row and later ones, which would build on a wrong state, are not reported.
void ConnectedDeviceSessionTest::build()
{
    QFETCH(Refreshes, refreshes);
    // Starts empty for every row, so whatever the first refresh builds counts as an arrival.
    Sessions sessions;
    for (qsizetype i = 0; i < refreshes.size(); ++i) {
        const Refresh& refresh = refreshes[i];
        const Sessions built = ConnectedDeviceSession::build(refresh.usb, refresh.records, sessions, Date{refresh.now});
        QStringList summaries;
        for (const ConnectedDeviceSession& session : built)
            summaries << summary(session);
        // Counts from 1, as the refreshes are read in the table. A row name alone does not tell
        // which step failed, so the position and the actual sessions go into the message.
        const QByteArray where = "refresh " + QByteArray::number(i + 1);
        const QByteArray got = where + ": " + summaries.join(u" | ").toUtf8();
        QVERIFY2(summaries == refresh.sessions, got.constData());
        // missing returns the entries of its second list whose ids are absent from the first.
        // Previous then new gives arrivals; new then previous gives departures.
        const QStringList arrivals = ids(ConnectedDeviceSession::missing(sessions, built));
        const QStringList departures = ids(ConnectedDeviceSession::missing(built, sessions));
        const QByteArray changes =
            where + ": arrivals " + arrivals.join(u',').toUtf8() + ", departures " + departures.join(u',').toUtf8();
        QVERIFY2(arrivals == refresh.arrivals && departures == refresh.departures, changes.constData());
        // Must come after both missing calls, which still need the previous list.
        sessions = built;
    }
}

void ConnectedDeviceSessionTest::usbFieldsOfASession()
{
    const QString udid = QStringLiteral("00008110-00000000000ABCDE");
    // Normal mode, USB only: the serial string stands in for the UDID.
    Sessions sessions = ConnectedDeviceSession::build({usb(1, 0x12A8, udid, QStringLiteral("iPhone"), 0x01100000)},
                                                      std::nullopt, {}, Date{1});
    // Checked before any indexing, since sessions[0] on an empty list is out of range; the macro
    // returns from the test first.
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].ecid, std::optional<QString>(QStringLiteral("0xABCDE")));
    QCOMPARE(sessions[0].udid, std::optional<QString>(udid));
    QCOMPARE(sessions[0].usbProductName, std::optional<QString>(QStringLiteral("iPhone")));
    QCOMPARE(sessions[0].locationID, std::optional<quint32>(0x01100000));
    QVERIFY(sessions[0].isAttached());

    // DFU: the serial string is no UDID; the chip comes from it.
    sessions = ConnectedDeviceSession::build({usb(2, 0x1227, dfuSerial)}, std::nullopt, {}, Date{1});
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(sessions[0].udid, std::nullopt);
    // Taken from the "CPID:8020" part of the serial, with no record involved.
    QCOMPARE(sessions[0].chipID, std::optional<QString>(QStringLiteral("8020")));
    // The usb helper passes an empty name by default, and that has to end up as an absent value,
    // not as a present but empty one.
    QCOMPARE(sessions[0].usbProductName, std::nullopt);

    // The hub's own fields pass through a rebuild untouched.
    sessions[0].detailsProblem = QStringLiteral("timed out");
    sessions[0].detailsUpdatedAt = Date{5};
    const Sessions rebuilt = ConnectedDeviceSession::build({usb(2, 0x1227, dfuSerial)}, Records{}, sessions, Date{9});
    QCOMPARE(rebuilt.size(), 1);
    QCOMPARE(rebuilt[0].detailsProblem, std::optional<QString>(QStringLiteral("timed out")));
    QCOMPARE(rebuilt[0].detailsUpdatedAt, std::optional<Date>(Date{5}));
    QCOMPARE(rebuilt[0].connectedAt, Date{1});
}

// The first chip seen wins for the life of the session. It is tried once with USB alone and once
// with a matching record, since the record must not open a way to overwrite it either.
void ConnectedDeviceSessionTest::chipIsKeptOnceSet()
{
    Sessions sessions = ConnectedDeviceSession::build({usb(1, 0x1227, dfuSerial)}, std::nullopt, {}, Date{1});
    QCOMPARE(sessions[0].chipID, std::optional<QString>(QStringLiteral("8020")));
    // Same ECID as dfuSerial but another CPID, so build finds the existing session and has to
    // choose between 8020 and 8030.
    const QString otherChip = QStringLiteral("CPID:8030 ECID:00000000000ABCDE");
    sessions = ConnectedDeviceSession::build({usb(1, 0x1227, otherChip)}, std::nullopt, sessions, Date{2});
    QCOMPARE(sessions[0].chipID, std::optional<QString>(QStringLiteral("8020")));
    sessions = ConnectedDeviceSession::build({usb(1, 0x1227, otherChip)}, Records{record(QStringLiteral("0xABCDE"))},
                                             sessions, Date{3});
    QCOMPARE(sessions[0].chipID, std::optional<QString>(QStringLiteral("8020")));
}

void ConnectedDeviceSessionTest::applyPropertiesReadsEveryField()
{
    ConnectedDeviceSession session;
    // Where two keys feed one field, both are present with different values so the test shows
    // which wins: deviceType over identifier, totalSpaceAvailable over freeDiskSpace. The name has
    // spaces around it to show trimming. The flags use several spellings: true, yes and 1 read as
    // true, false and 0 as false.
    session.applyProperties(record(QStringLiteral("0x1"),
                                   {
                                       {"deviceType", "iPhone15,2"},
                                       {"identifier", "ignored"},
                                       {"deviceClass", "iPhone"},
                                       {"name", " Anna's iPhone "},
                                       {"firmwareVersion", "17.4.1"},
                                       {"buildVersion", "21E236"},
                                       {"serialNumber", "F2LXXXX"},
                                       {"UDID", "00008120-001A2B3C4D5E6F70"},
                                       {"batteryCurrentCapacity", "87"},
                                       {"batteryIsCharging", "true"},
                                       {"totalDiskCapacity", "128000000000"},
                                       {"totalSpaceAvailable", "64000000000"},
                                       {"freeDiskSpace", "1"},
                                       {"isPaired", "yes"},
                                       {"isSupervised", "0"},
                                       {"activationState", "Activated"},
                                       {"passcodeProtected", "false"},
                                       {"backupWillBeEncrypted", "1"},
                                       {"bootedState", "Booted"},
                                   }));
    QCOMPARE(session.identifier, std::optional<QString>(QStringLiteral("iPhone15,2")));
    QCOMPARE(session.deviceClass, std::optional<QString>(QStringLiteral("iPhone")));
    QCOMPARE(session.name, std::optional<QString>(QStringLiteral("Anna's iPhone")));
    QCOMPARE(session.osVersion, std::optional<QString>(QStringLiteral("17.4.1")));
    QCOMPARE(session.buildVersion, std::optional<QString>(QStringLiteral("21E236")));
    QCOMPARE(session.serialNumber, std::optional<QString>(QStringLiteral("F2LXXXX")));
    QCOMPARE(session.udid, std::optional<QString>(QStringLiteral("00008120-001A2B3C4D5E6F70")));
    QCOMPARE(session.batteryLevel, std::optional<qint64>(87));
    QCOMPARE(session.isCharging, std::optional<bool>(true));
    // Larger than 32 bits can hold, so this also fails if the text is parsed through a plain int.
    QCOMPARE(session.totalCapacity, std::optional<qint64>(128000000000));
    QCOMPARE(session.freeSpace, std::optional<qint64>(64000000000));
    QCOMPARE(session.isPaired, std::optional<bool>(true));
    QCOMPARE(session.isSupervised, std::optional<bool>(false));
    QCOMPARE(session.activationState, std::optional<QString>(QStringLiteral("Activated")));
    QCOMPARE(session.passcodeProtected, std::optional<bool>(false));
    QCOMPARE(session.backupWillBeEncrypted, std::optional<bool>(true));
    // The session has no USB device, so the mode comes from bootedState "Booted".
    QCOMPARE(session.mode, ConnectedDeviceMode::normal);

    // The second key of a pair counts when the first is missing.
    session.applyProperties(
        record(QStringLiteral("0x1"),
               {{"identifier", "iPad13,1"}, {"humanReadableProductVersion", "17.5"}, {"freeDiskSpace", "5"}}));
    // The session already holds iPhone15,2 from the first record, so this also shows that a newly
    // read value replaces the old one.
    QCOMPARE(session.identifier, std::optional<QString>(QStringLiteral("iPad13,1")));
    QCOMPARE(session.osVersion, std::optional<QString>(QStringLiteral("17.5")));
    QCOMPARE(session.freeSpace, std::optional<qint64>(5));
}

// A value that cannot be read counts as absent, and an absent value leaves the field as it was.
// Blank name, "lots", "maybe" and "Sleeping" cover text, number, flag and mode.
void ConnectedDeviceSessionTest::applyPropertiesKeepsWhatARecordLacks()
{
    ConnectedDeviceSession session;
    session.applyProperties(record(
        QStringLiteral("0x1"),
        {{"name", "Phone"}, {"batteryCurrentCapacity", "50"}, {"isPaired", "true"}, {"bootedState", "Recovery"}}));
    const ConnectedDeviceSession before = session;
    session.applyProperties(record(
        QStringLiteral("0x1"),
        {{"name", "   "}, {"batteryCurrentCapacity", "lots"}, {"isPaired", "maybe"}, {"bootedState", "Sleeping"}}));
    // Compares whole sessions, so a change to a field the record did not mention would show up as
    // well, as far as operator== covers it.
    QCOMPARE(session, before);
    session.applyProperties(record(QStringLiteral("0x1")));
    QCOMPARE(session, before);
}

// The three texts are consulted in the order deviceClass, identifier, usbProductName, and the
// first one present decides alone. An iPad class with a Mac identifier therefore stays an iPad and
// is not a Mac.
void ConnectedDeviceSessionTest::family_data()
{
    QTest::addColumn<QString>("deviceClass");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("usbProductName");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("isMac");

    // An empty column stands for an absent text.
    QTest::newRow("ipad class") << "iPad" << "" << "" << "ipad" << false;
    QTest::newRow("apple tv identifier") << "" << "AppleTV14,1" << "" << "appletv" << false;
    QTest::newRow("apple tv with a space") << "Apple TV" << "" << "" << "appletv" << false;
    QTest::newRow("ipod") << "iPod" << "" << "" << "ipodtouch" << false;
    // Macs share one symbol, so a notebook identifier and the iMac class both give macbook.
    QTest::newRow("mac identifier") << "" << "Mac14,2" << "" << "macbook" << true;
    QTest::newRow("imac") << "iMac" << "" << "" << "macbook" << true;
    QTest::newRow("vision") << "" << "RealityDevice14,1" << "" << "visionpro" << false;
    // A text that names no known family falls back to the iphone symbol, as does having no text at
    // all.
    QTest::newRow("usb name of no family") << "" << "" << "Apple Mobile Device (DFU Mode)" << "iphone" << false;
    QTest::newRow("watch") << "Watch" << "" << "" << "iphone" << false;
    QTest::newRow("nothing") << "" << "" << "" << "iphone" << false;
    QTest::newRow("only the first present text counts") << "iPad" << "Mac14,2" << "" << "ipad" << false;
    QTest::newRow("identifier before usb name") << "" << "iPhone15,2" << "iMac" << "iphone" << false;
}

void ConnectedDeviceSessionTest::family()
{
    QFETCH(QString, deviceClass);
    QFETCH(QString, identifier);
    QFETCH(QString, usbProductName);
    QFETCH(QString, symbol);
    QFETCH(bool, isMac);
    // Turns an empty column into nullopt, so the fields are truly absent; an empty string would be
    // a present value and would test something else.
    const auto present = [](const QString& text) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    ConnectedDeviceSession session;
    session.deviceClass = present(deviceClass);
    session.identifier = present(identifier);
    session.usbProductName = present(usbProductName);
    QCOMPARE(session.symbolName(), symbol);
    QCOMPARE(session.isMac(), isMac);
}

void ConnectedDeviceSessionTest::bootedState_data()
{
    QTest::addColumn<QString>("bootedState");
    QTest::addColumn<OptionalMode>("mode");

    QTest::newRow("Booted") << "Booted" << OptionalMode(ConnectedDeviceMode::normal);
    QTest::newRow("Normal") << "Normal" << OptionalMode(ConnectedDeviceMode::normal);
    QTest::newRow("Recovery") << "Recovery" << OptionalMode(ConnectedDeviceMode::recovery);
    QTest::newRow("DFU") << "DFU" << OptionalMode(ConnectedDeviceMode::dfu);
    // Matching ignores letter case and looks for words inside the text, so "RESTORE OS" here and
    // "RestoreOS" in the build rows give the same mode.
    QTest::newRow("RESTORE OS") << "RESTORE OS" << OptionalMode(ConnectedDeviceMode::restoring);
    // This text and the next contain words of two modes, so they pin the order in which the rules
    // are tried; reordering the rules would turn them into recovery and normal.
    QTest::newRow("dfu before recovery") << "recovery-dfu" << OptionalMode(ConnectedDeviceMode::dfu);
    QTest::newRow("restore before boot") << "Booted into restore" << OptionalMode(ConnectedDeviceMode::restoring);
    // No match gives nullopt, not unknown. That lets a caller tell "nothing learned" from a mode
    // and keep the one it had, as the build row with "Sleeping" expects.
    QTest::newRow("no rule") << "Sleeping" << OptionalMode();
    QTest::newRow("empty") << "" << OptionalMode();
}

void ConnectedDeviceSessionTest::bootedState()
{
    QFETCH(QString, bootedState);
    QFETCH(OptionalMode, mode);
    QCOMPARE(ConnectedDeviceModes::fromBootedState(bootedState), mode);
}

// A listed product ID decides even against the name: 0x1227 called "Recovery" is dfu and 0x1283
// called "DFU" is recovery.
void ConnectedDeviceSessionTest::usbProduct_data()
{
    QTest::addColumn<int>("productID");
    QTest::addColumn<QString>("name");
    QTest::addColumn<ConnectedDeviceMode>("mode");

    QTest::newRow("0x1222") << 0x1222 << "" << ConnectedDeviceMode::dfu;
    QTest::newRow("0x1227") << 0x1227 << "Recovery" << ConnectedDeviceMode::dfu;
    QTest::newRow("0x1280") << 0x1280 << "" << ConnectedDeviceMode::recovery;
    QTest::newRow("0x1283") << 0x1283 << "DFU" << ConnectedDeviceMode::recovery;
    QTest::newRow("0x1290") << 0x1290 << "" << ConnectedDeviceMode::normal;
    QTest::newRow("0x12A8") << 0x12A8 << "Apple Mobile Device (DFU Mode)" << ConnectedDeviceMode::normal;
    QTest::newRow("0x12AF") << 0x12AF << "" << ConnectedDeviceMode::normal;
    // 0x1284 and 0x12B0 lie one past the IDs tested above, 0x1283 and 0x12AF. There the name is
    // consulted, and without a telling name, as with 0x1200, the result is normal.
    QTest::newRow("0x1284 by dfu name") << 0x1284 << "Apple Mobile Device (DFU Mode)" << ConnectedDeviceMode::dfu;
    QTest::newRow("0x12B0 by recovery name")
        << 0x12B0 << "Apple Mobile Device (Recovery Mode)" << ConnectedDeviceMode::recovery;
    QTest::newRow("0x1281 range") << 0x1281 << "" << ConnectedDeviceMode::recovery;
    QTest::newRow("other without name") << 0x1200 << "" << ConnectedDeviceMode::normal;
}

void ConnectedDeviceSessionTest::usbProduct()
{
    QFETCH(int, productID);
    QFETCH(QString, name);
    QFETCH(ConnectedDeviceMode, mode);
    QCOMPARE(ConnectedDeviceModes::fromUsbProduct(productID, name), mode);
}

void ConnectedDeviceSessionTest::modeTexts()
{
    // Fixes the order of the cases as well as the set, so adding, removing or moving a mode has to
    // be repeated here.
    QCOMPARE(RawValues::allCases<ConnectedDeviceMode>(),
             (QList<ConnectedDeviceMode>{ConnectedDeviceMode::normal, ConnectedDeviceMode::recovery,
                                         ConnectedDeviceMode::dfu, ConnectedDeviceMode::restoring,
                                         ConnectedDeviceMode::unknown}));
    QCOMPARE(RawValues::parse<ConnectedDeviceMode>(u"dfu"), OptionalMode(ConnectedDeviceMode::dfu));
    // Parsing a raw value is exact about letter case, unlike fromBootedState, which accepts "DFU".
    QCOMPARE(RawValues::parse<ConnectedDeviceMode>(u"DFU"), OptionalMode());
    QCOMPARE(ConnectedDeviceModes::titleKey(ConnectedDeviceMode::restoring), QStringLiteral("devices.mode.restoring"));
    QCOMPARE(ConnectedDeviceModes::detailKey(ConnectedDeviceMode::unknown),
             QStringLiteral("devices.mode.unknown.detail"));
    for (const ConnectedDeviceMode mode : RawValues::allCases<ConnectedDeviceMode>()) {
        const bool expected = mode == ConnectedDeviceMode::recovery || mode == ConnectedDeviceMode::dfu;
        QCOMPARE(ConnectedDeviceModes::isRecoveryOrDFU(mode), expected);
        // Every key is in the string tables: a missing one would show as the key itself.
        QVERIFY(ConnectedDeviceModes::title(mode) != ConnectedDeviceModes::titleKey(mode));
        QVERIFY(ConnectedDeviceModes::detail(mode) != ConnectedDeviceModes::detailKey(mode));
    }
}

// The Q_OBJECT class is defined in this .cpp, so its moc output is included at the end, after the
// class is complete; without it the meta-object would be undefined at link time.
VELTRANE_GUILESS_TEST_MAIN(ConnectedDeviceSessionTest)
#include "tst_connecteddevicesession.moc"
