/*
 * Checks how a daily or weekly schedule becomes a launchd property list and how such a list is
 * recognised again. The helpers lead from an environment to an identity and a configuration; the
 * writer turns that into XML, and the reader takes XML or binary bytes back to a value.
 * Recognition is tested by changing one aspect of a list the application wrote itself and
 * expecting either the executable path found in it or nothing. All of this works on bytes and
 * strings in memory, and the tests share no changing state.
 */
#include "Automation/LaunchAgentPropertyList.h"
#include "Automation/NormalizedFilePath.h"
#include "Automation/PropertyListReader.h"
#include "Automation/PropertyListWriter.h"
#include "Automation/SchedulingEnvironment.h"
#include "Automation/SchedulingService.h"
#include "Automation/SchedulingServiceError.h"
#include "BinaryPropertyList.h"
#include "Support/TestProgram/TestMain.h"

#include <QTest>

#include <functional>

namespace {

// Used both as the configured program and as the running executable that recognition compares
// with, so an unchanged list counts as the application's own.
const QString executable = QStringLiteral("/Applications/Veltrane.app/Contents/MacOS/Veltrane");

// The user id and home folder feed the derived identity: the id becomes part of the domain, the
// home folder the start of its paths.
SchedulingEnvironment environmentFor(uid_t user, const QString& home = QStringLiteral("/Users/ada"))
{
    SchedulingEnvironment environment;
    environment.ownerUID = user;
    environment.homeDirectory = home;
    environment.expectedExecutablePath = executable;
    return environment;
}

// Days run from 1 to 7, where 1 is Sunday, and an empty set means every day. The identity is that
// of user 501, the same one recognition() derives, so labels and log paths agree.
ValidatedConfiguration configurationFor(const QSet<int>& days, int hour = 6, int minute = 30)
{
    ValidatedConfiguration configuration;
    configuration.identity = SchedulingService::derivedIdentity(environmentFor(501));
    configuration.executablePath = executable;
    configuration.hour = hour;
    configuration.minute = minute;
    configuration.days = days;
    return configuration;
}

// Builds one expected calendar entry in launchd's own numbering, so the weekday here is one less
// than the configured day.
PropertyListValue entry(int hour, int minute, std::optional<int> weekday = std::nullopt)
{
    PropertyListValue::Dictionary fields{{QStringLiteral("Hour"), PropertyListValue::integer(hour)},
                                         {QStringLiteral("Minute"), PropertyListValue::integer(minute)}};
    // Tests whether a weekday was given, not its value: 0 is Sunday and must be written. Without
    // the key launchd starts the job on every weekday.
    if (weekday)
        fields.insert(QStringLiteral("Weekday"), PropertyListValue::integer(*weekday));
    return PropertyListValue::dictionary(fields);
}

// The dictionary the application writes for {1, 7} at 06:30.
PropertyListValue::Dictionary ownDictionary()
{
    // Goes through the writer and the reader, so the rows built on it start from what is really
    // written, here with weekdays 0 and 6. A list that cannot be read gives an empty dictionary,
    // and the rows expecting recognition then fail.
    const auto parsed = PropertyListReader::read(LaunchAgentPropertyList::propertyListData(configurationFor({1, 7})));
    return parsed ? parsed->toDictionary() : PropertyListValue::Dictionary();
}

} // namespace

// The functions ending in "_data" supply rows, and Qt Test calls the function of the same name
// once for each of them.
class TestLaunchAgentPropertyList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void normalisation_data();
    void normalisation();
    void identityOfUser501();
    void writesTheSixKeys();
    void calendarEntries_data();
    void calendarEntries();
    void writerRefusesWhatXmlCannotCarry();
    void readerRoundTrips();
    void readerRefusesMalformedLists_data();
    void readerRefusesMalformedLists();
    void recognition_data();
    void recognition();
};

void TestLaunchAgentPropertyList::normalisation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/Users/ada/Library" << "/Users/ada/Library";
    QTest::newRow("dots and slashes") << "/Users//ada/./Library/" << "/Users/ada/Library";
    // ".." takes away the LaunchAgents before it, and the next part adds it again, so the path is
    // the direct one.
    QTest::newRow("detour") << "/Users/ada/Library/LaunchAgents/../LaunchAgents/x.plist"
                            << "/Users/ada/Library/LaunchAgents/x.plist";
    // The first ".." removes Users and reaches the root; the second would climb above it. The
    // result is then "/" as a whole, and not "/etc/passwd" as a shell would resolve it.
    QTest::newRow("above the root") << "/Users/../../etc/passwd" << "/";
    // The root keeps its slash, although a trailing slash is dropped from longer paths.
    QTest::newRow("root") << "/" << "/";
}

void TestLaunchAgentPropertyList::normalisation()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(normalizedFilePath(path), expected);
}

void TestLaunchAgentPropertyList::identityOfUser501()
{
    // The home folder is given with a trailing slash to show that it leaves no double slash in the
    // derived paths.
    const ValidatedIdentity identity = SchedulingService::derivedIdentity(environmentFor(501, "/Users/ada/"));
    // launchd's domain for the graphical session of a user, made from the user id. The service
    // identifier is this domain, a slash and the label.
    QCOMPARE(identity.domain, QStringLiteral("gui/501"));
    QCOMPARE(identity.serviceIdentifier, QStringLiteral("gui/501/com.brenhold.veltrane"));
    QCOMPARE(identity.label, QStringLiteral("com.brenhold.veltrane"));
    QCOMPARE(identity.plistPath, QStringLiteral("/Users/ada/Library/LaunchAgents/com.brenhold.veltrane.plist"));
    QCOMPARE(identity.launchAgentsDirectory, QStringLiteral("/Users/ada/Library/LaunchAgents"));
    // The lock lies beside the property list, with a leading dot and the ending ".lock" around the
    // label, so its name differs from that of the list it guards.
    QCOMPARE(identity.transactionLockPath,
             QStringLiteral("/Users/ada/Library/LaunchAgents/.com.brenhold.veltrane.lock"));
    QCOMPARE(identity.logDirectory, QStringLiteral("/Users/ada/Library/Logs/Veltrane"));
    QCOMPARE(identity.standardOutputPath, QStringLiteral("/Users/ada/Library/Logs/Veltrane/launch-agent.stdout.log"));
    QCOMPARE(identity.standardErrorPath, QStringLiteral("/Users/ada/Library/Logs/Veltrane/launch-agent.stderr.log"));
}

void TestLaunchAgentPropertyList::writesTheSixKeys()
{
    // The days are given out of order and the minute has one digit: the list must show weekdays 0,
    // 2 and 6 in that order, and 5 rather than 05.
    const QByteArray written = LaunchAgentPropertyList::propertyListData(configurationFor({7, 1, 3}, 6, 5));
    // Compared byte for byte, so the tabs, the order of the keys and the newline at the end belong
    // to the expected value. Reformatting this literal breaks the test.
    const QByteArray expected = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>Label</key>
	<string>com.brenhold.veltrane</string>
	<key>ProgramArguments</key>
	<array>
		<string>/Applications/Veltrane.app/Contents/MacOS/Veltrane</string>
		<string>--auto-launch</string>
	</array>
	<key>RunAtLoad</key>
	<false/>
	<key>StandardErrorPath</key>
	<string>/Users/ada/Library/Logs/Veltrane/launch-agent.stderr.log</string>
	<key>StandardOutPath</key>
	<string>/Users/ada/Library/Logs/Veltrane/launch-agent.stdout.log</string>
	<key>StartCalendarInterval</key>
	<array>
		<dict>
			<key>Hour</key>
			<integer>6</integer>
			<key>Minute</key>
			<integer>5</integer>
			<key>Weekday</key>
			<integer>0</integer>
		</dict>
		<dict>
			<key>Hour</key>
			<integer>6</integer>
			<key>Minute</key>
			<integer>5</integer>
			<key>Weekday</key>
			<integer>2</integer>
		</dict>
		<dict>
			<key>Hour</key>
			<integer>6</integer>
			<key>Minute</key>
			<integer>5</integer>
			<key>Weekday</key>
			<integer>6</integer>
		</dict>
	</array>
</dict>
</plist>
)";
    QCOMPARE(written, expected);
    // Reads the text back to show that the reader accepts what the writer makes, and that no key
    // is lost or added on the way.
    const auto parsed = PropertyListReader::read(written);
    QVERIFY(parsed.has_value());
    QCOMPARE(parsed->toDictionary().size(), 6);
}

void TestLaunchAgentPropertyList::calendarEntries_data()
{
    QTest::addColumn<QSet<int>>("days");
    QTest::addColumn<PropertyListValue::Array>("expected");
    // No chosen day gives a single entry without a weekday, rather than seven entries or an empty
    // array, which recognition would refuse.
    QTest::newRow("every day") << QSet<int>{} << PropertyListValue::Array{entry(6, 30)};
    // A QSet has no fixed order, so the entries must be sorted to make equal schedules produce
    // equal bytes. Subtracting one turns 1, 3, 7 into 0, 2, 6.
    QTest::newRow("7, 1, 3") << QSet<int>{7, 1, 3}
                             << PropertyListValue::Array{entry(6, 30, 0), entry(6, 30, 2), entry(6, 30, 6)};
    QTest::newRow("one day") << QSet<int>{4} << PropertyListValue::Array{entry(6, 30, 3)};
}

void TestLaunchAgentPropertyList::calendarEntries()
{
    QFETCH(QSet<int>, days);
    QFETCH(PropertyListValue::Array, expected);
    QCOMPARE(LaunchAgentPropertyList::calendarIntervals(6, 30, days), PropertyListValue::array(expected));
}

// Values without a valid XML form must be refused and not written damaged. The writer itself
// answers with an empty optional, while propertyListData throws invalidConfiguration. In the date
// rows the seconds count from the start of 2001 in UTC: 252423993600 is the first second of the
// year 10000, one past the last that fits.
void TestLaunchAgentPropertyList::writerRefusesWhatXmlCannotCarry()
{
    ValidatedConfiguration configuration = configurationFor({});
    // XML 1.0 has no way to carry the character U+0001, not even as a reference. The escape ends
    // before the dot, since a dot is no hexadecimal digit.
    configuration.executablePath = QStringLiteral("/Applications/V\x01.app/Contents/MacOS/Veltrane");
    try {
        LaunchAgentPropertyList::propertyListData(configuration);
        // Reached when nothing was thrown; it fails the test and returns, so the rest is not run.
        QFAIL("a control character was written");
    } catch (const SchedulingServiceError& error) {
        QCOMPARE(error.kind(), SchedulingServiceError::Kind::invalidConfiguration);
    }
    // Markup characters are escaped and read back unchanged.
    const PropertyListValue text = PropertyListValue::string(QStringLiteral("a<b>&c \"d\" é 😀\r\n\r"));
    // The returns at the end are the hard part: an XML parser turns a raw "\r\n" or "\r" into
    // "\n", so they survive only if written as character references.
    QCOMPARE(PropertyListReader::read(*PropertyListWriter::xml(text)), text);
    // A date has text only for the years 1 to 9999 (a binary list may hold any number).
    for (const double seconds : {-63113904001.0, 252423993600.0, qInf(), qQNaN()})
        QCOMPARE(PropertyListWriter::xml(PropertyListValue::date(seconds)), std::nullopt);
}

void TestLaunchAgentPropertyList::readerRoundTrips()
{
    // Covers what tends to get lost: a negative number, one beyond 32 bits, empty containers
    // inside another and non-ASCII text. The bytes get an explicit length because they begin with
    // a zero. The "first date" is 730485 days of 86400 seconds before 2001, the start of year 1;
    // one second earlier is refused in the test above.
    const PropertyListValue value = PropertyListValue::dictionary({
        {QStringLiteral("flag"), PropertyListValue::boolean(true)},
        {QStringLiteral("negative"), PropertyListValue::integer(-5)},
        {QStringLiteral("large"), PropertyListValue::integer(1LL << 40)},
        {QStringLiteral("real"), PropertyListValue::real(2.5)},
        {QStringLiteral("bytes"), PropertyListValue::data(QByteArray("\x00\x01\xff", 3))},
        {QStringLiteral("unicode"), PropertyListValue::string(QStringLiteral("Città"))},
        {QStringLiteral("date"), PropertyListValue::date(789012345)},
        {QStringLiteral("first date"), PropertyListValue::date(-63113904000)},
        {QStringLiteral("nested"),
         PropertyListValue::array({PropertyListValue::array({}), PropertyListValue::dictionary({})})},
    });
    QCOMPARE(PropertyListReader::read(*PropertyListWriter::xml(value)), value);
    // The same value as binary: the reader finds out the format from the bytes, and its callers
    // need not know it.
    QCOMPARE(PropertyListReader::read(BinaryPropertyList::encode(value)), value);
    // An integer and a boolean stay apart.
    QCOMPARE(PropertyListReader::read(BinaryPropertyList::encode(PropertyListValue::integer(0)))->type(),
             PropertyListValue::Type::integer);
}

void TestLaunchAgentPropertyList::readerRefusesMalformedLists_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A small valid binary list of an array with two elements. The last rows each damage one place
    // in a copy of it, so the damage alone explains the refusal.
    const QByteArray binary = BinaryPropertyList::encode(
        PropertyListValue::array({PropertyListValue::string(QStringLiteral("a")), PropertyListValue::integer(1)}));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not XML") << QByteArray("Label = x");
    // A dictionary that would be valid by itself is refused without the plist element around it.
    QTest::newRow("no plist element") << QByteArray("<dict><key>a</key><true/></dict>");
    QTest::newRow("unknown element") << QByteArray("<plist><dict><key>a</key><maybe/></dict></plist>");
    // Keys and values must come in pairs; a key at the end of the dictionary has no value to take.
    QTest::newRow("key without value") << QByteArray("<plist><dict><key>a</key></dict></plist>");
    // Refused as a whole, rather than letting the first or last value win, since the two would
    // give the list different meanings.
    QTest::newRow("duplicate key") << QByteArray("<plist><dict><key>a</key><true/><key>a</key><false/></dict></plist>");
    QTest::newRow("integer text") << QByteArray("<plist><integer>six</integer></plist>");
    QTest::newRow("date text") << QByteArray("<plist><date>yesterday</date></plist>");
    // Property list dates are in UTC and end in "Z"; an offset is refused instead of being
    // converted or ignored.
    QTest::newRow("date with an offset") << QByteArray("<plist><date>2026-01-02T03:04:05+01:00</date></plist>");
    // A list holds one top value, so anything after the first is an error and not skipped.
    QTest::newRow("two top values") << QByteArray("<plist><true/><false/></plist>");
    QTest::newRow("unclosed") << QByteArray("<plist><array><true/></plist>");
    // The reader finds the trailer from the end of the data, so one missing byte shifts its
    // fields.
    QTest::newRow("binary truncated") << binary.left(binary.size() - 1);
    QByteArray badOffset = binary;
    // The last byte is the low end of the offset table's position in the trailer. 0x7F moves that
    // position to 127, beyond this short list.
    badOffset[badOffset.size() - 1] = char(0x7F);
    QTest::newRow("binary offset table outside") << badOffset;
    // The array refers to itself: object 0's first reference is 0.
    QByteArray loop = binary;
    // The header takes bytes 0 to 7 and the array's marker byte 8, so byte 9 is its first
    // reference. A reader that followed it without noticing the loop would never come to an end.
    loop[9] = char(0);
    QTest::newRow("binary reference loop") << loop;
    QByteArray badReference = binary;
    // The list holds far fewer than ten objects, so index 9 has no entry in the offset table and
    // must be checked before the lookup.
    badReference[9] = char(9);
    QTest::newRow("binary reference past the objects") << badReference;
}

void TestLaunchAgentPropertyList::readerRefusesMalformedLists()
{
    QFETCH(QByteArray, bytes);
    // Malformed input gives an empty optional and no exception, so callers have one case to
    // handle.
    QCOMPARE(PropertyListReader::read(bytes), std::nullopt);
}

void TestLaunchAgentPropertyList::recognition_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<QString>>("expected");
    // The expected value is the path found in the list, or an empty optional if the list is not
    // taken for the application's own.
    const std::optional<QString> ours = executable;
    const auto xml = [](const PropertyListValue::Dictionary& dictionary) {
        return *PropertyListWriter::xml(PropertyListValue::dictionary(dictionary));
    };
    // Takes a fresh dictionary for every row, so changes do not add up and a row differs from the
    // accepted list just by its own change.
    const auto changed = [&](const std::function<void(PropertyListValue::Dictionary&)>& change) {
        PropertyListValue::Dictionary dictionary = ownDictionary();
        change(dictionary);
        return xml(dictionary);
    };
    // Replaces the path and keeps the flag, so these rows test the rules for the path alone.
    const auto withExecutable = [&](const QString& path) {
        return changed([&](auto& d) {
            d[QStringLiteral("ProgramArguments")] = PropertyListValue::array(
                {PropertyListValue::string(path), PropertyListValue::string(QStringLiteral("--auto-launch"))});
        });
    };
    const auto withLogs = [&](const QString& out, const QString& error) {
        return changed([&](auto& d) {
            d[QStringLiteral("StandardOutPath")] = PropertyListValue::string(out);
            d[QStringLiteral("StandardErrorPath")] = PropertyListValue::string(error);
        });
    };
    // Replaces the whole schedule, leaving the other five keys as written.
    const auto withIntervals = [&](const PropertyListValue::Array& entries) {
        return changed(
            [&](auto& d) { d[QStringLiteral("StartCalendarInterval")] = PropertyListValue::array(entries); });
    };
    const QString out = QStringLiteral("/Users/ada/Library/Logs/Veltrane/launch-agent.stdout.log");
    const QString error = QStringLiteral("/Users/ada/Library/Logs/Veltrane/launch-agent.stderr.log");

    QTest::newRow("ours") << xml(ownDictionary()) << ours;
    // Recognition depends on the content, not the format: the same dictionary in binary form gives
    // the same answer.
    QTest::newRow("ours, binary") << BinaryPropertyList::encode(PropertyListValue::dictionary(ownDictionary())) << ours;
    // The keys must be exactly the six the application writes. One more is refused even if its
    // value changes nothing.
    QTest::newRow("an extra key") << changed([](auto& d) {
        d[QStringLiteral("KeepAlive")] = PropertyListValue::boolean(false);
    }) << std::optional<QString>();
    QTest::newRow("a key missing") << changed([](auto& d) { d.remove(QStringLiteral("RunAtLoad")); })
                                   << std::optional<QString>();
    QTest::newRow("RunAtLoad true") << changed([](auto& d) {
        d[QStringLiteral("RunAtLoad")] = PropertyListValue::boolean(true);
    }) << std::optional<QString>();
    // Types count as well as values: the integer 0 is not the boolean false. This relies on the
    // reader keeping the two apart.
    QTest::newRow("RunAtLoad 0") << changed([](auto& d) {
        d[QStringLiteral("RunAtLoad")] = PropertyListValue::integer(0);
    }) << std::optional<QString>();
    QTest::newRow("another label") << changed([](auto& d) {
        d[QStringLiteral("Label")] = PropertyListValue::string(QStringLiteral("com.example.other"));
    }) << std::optional<QString>();
    // The right executable and flag are not enough; the array must hold those two elements and
    // nothing after them.
    QTest::newRow("three arguments") << changed([](auto& d) {
        d[QStringLiteral("ProgramArguments")] = PropertyListValue::array(
            {PropertyListValue::string(executable), PropertyListValue::string(QStringLiteral("--auto-launch")),
             PropertyListValue::string(QStringLiteral("--more"))});
    }) << std::optional<QString>();
    QTest::newRow("another flag") << changed([](auto& d) {
        d[QStringLiteral("ProgramArguments")] = PropertyListValue::array(
            {PropertyListValue::string(executable), PropertyListValue::string(QStringLiteral("--now"))});
    }) << std::optional<QString>();
    // Accepted, and the path returned is the one in the list, not that of the running executable.
    // Where the bundle lies and what it is called may differ.
    QTest::newRow("another copy of the bundle")
        << withExecutable(QStringLiteral("/Users/ada/Downloads/Veltrane 2.app/Contents/MacOS/Veltrane"))
        << std::optional(QStringLiteral("/Users/ada/Downloads/Veltrane 2.app/Contents/MacOS/Veltrane"));
    QTest::newRow("in the bundle's resources")
        << withExecutable(QStringLiteral("/Applications/Veltrane.app/Contents/Resources/Veltrane"))
        << std::optional<QString>();
    // The last part of the path must match the running executable's name, even inside an otherwise
    // fitting bundle.
    QTest::newRow("another executable name")
        << withExecutable(QStringLiteral("/Applications/Veltrane.app/Contents/MacOS/Other"))
        << std::optional<QString>();
    // The folder above Contents must end in ".app"; here it is "local".
    QTest::newRow("not in a bundle") << withExecutable(QStringLiteral("/usr/local/Contents/MacOS/Veltrane"))
                                     << std::optional<QString>();
    // Normalising would give exactly the accepted path, but the text is judged as it stands, so a
    // path with ".." is refused.
    QTest::newRow("a step back") << withExecutable(
        QStringLiteral("/Applications/Veltrane.app/Contents/MacOS/../MacOS/Veltrane"))
                                 << std::optional<QString>();
    QTest::newRow("a relative path") << withExecutable(QStringLiteral("Veltrane.app/Contents/MacOS/Veltrane"))
                                     << std::optional<QString>();
    // The pair in /tmp is accepted beside the one from the identity, so lists with the old log
    // paths still count as the application's own.
    QTest::newRow("the old log pair") << withLogs(QStringLiteral("/tmp/veltrane.log"),
                                                  QStringLiteral("/tmp/veltrane-error.log"))
                                      << ours;
    // Log paths are compared as a pair. Either half is known by itself, but the mixture belongs to
    // neither pair.
    QTest::newRow("a mixed log pair") << withLogs(out, QStringLiteral("/tmp/veltrane-error.log"))
                                      << std::optional<QString>();
    // The writer uses 0 to 6, yet 7 is accepted too, as launchd knows both 0 and 7 as Sunday. The
    // row with weekday 8 marks the first value beyond the range.
    QTest::newRow("day values as weekdays") << withIntervals({entry(6, 30, 1), entry(6, 30, 7)}) << ours;
    // 23:59 is the last valid time and has no weekday, the form written for an empty set of days.
    // Hour 24 below is one too many.
    QTest::newRow("every day") << withIntervals({entry(23, 59)}) << ours;
    QTest::newRow("weekday 8") << withIntervals({entry(6, 30, 8)}) << std::optional<QString>();
    QTest::newRow("hour 24") << withIntervals({entry(24, 0)}) << std::optional<QString>();
    // An empty array is never written, since no chosen days still give one entry, so it cannot be
    // the application's own.
    QTest::newRow("no entries") << withIntervals({}) << std::optional<QString>();
    // Entries are as strict as the top level: Hour, Minute and an optional Weekday are known, and
    // Day is not.
    QTest::newRow("an extra entry key") << withIntervals(
        {PropertyListValue::dictionary({{QStringLiteral("Hour"), PropertyListValue::integer(1)},
                                        {QStringLiteral("Minute"), PropertyListValue::integer(1)},
                                        {QStringLiteral("Day"), PropertyListValue::integer(1)}})})
                                        << std::optional<QString>();
    // 6.0 equals 6 in value, but the writer uses integers, so a real number is refused.
    QTest::newRow("a real hour") << withIntervals(
        {PropertyListValue::dictionary({{QStringLiteral("Hour"), PropertyListValue::real(6)},
                                        {QStringLiteral("Minute"), PropertyListValue::integer(1)}})})
                                 << std::optional<QString>();
    QTest::newRow("not a list") << QByteArray("garbage") << std::optional<QString>();
    // A valid property list, unlike the row before, but its top value is no dictionary and so has
    // no keys to compare.
    QTest::newRow("an array at the top") << *PropertyListWriter::xml(PropertyListValue::array({}))
                                         << std::optional<QString>();
}

void TestLaunchAgentPropertyList::recognition()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<QString>, expected);
    // The same user and home folder as in configurationFor; with another identity the label or the
    // log paths would not match and even the unchanged list would be refused.
    const ValidatedIdentity identity = SchedulingService::derivedIdentity(environmentFor(501));
    // The last argument is the running executable, which supplies the name to look for. The second
    // comparison repeats the rows without it, including those accepted here.
    QCOMPARE(LaunchAgentPropertyList::recognizedExecutablePath(bytes, identity, executable), expected);
    // Without a running executable to compare with, nothing is recognised.
    QCOMPARE(LaunchAgentPropertyList::recognizedExecutablePath(bytes, identity, std::nullopt), std::nullopt);
}

// Supplies main for a program without a graphical interface. The include below has to follow the
// class, as it holds the meta-object code for it.
VELTRANE_GUILESS_TEST_MAIN(TestLaunchAgentPropertyList)
#include "tst_launchagentpropertylist.moc"
