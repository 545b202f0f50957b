/*
 * Exercises installing, removing, inspecting and repairing a per-user launchd agent through
 * SchedulingService. A test builds its own AgentFixture, which supplies a throwaway home, an
 * executable and an environment whose process runner is a fake launchctl. The test sets up the
 * fake's loaded and disabled state or scripts a failure, calls the service, then compares the
 * launchctl verbs, the files left in the home and the fake's state afterwards. Days run from 1 to
 * 7 in a configuration but are written as Weekday 0 to 6 in the property list, so day 3 appears as
 * 2. The last test swaps the fake for the live process runner and a shell script.
 */
#include "Automation/FoundationSchedulingProcessRunner.h"
#include "Automation/LaunchAgentPropertyList.h"
#include "Automation/POSIXSchedulingFileStore.h"
#include "Automation/PropertyListReader.h"
#include "Automation/PropertyListWriter.h"
#include "Automation/SchedulingService.h"
#include "Automation/SchedulingServiceError.h"
#include "BinaryPropertyList.h"
#include "FakeLaunchctl.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/TestProgram/TestMain.h"
#include "TemporaryEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using Kind = SchedulingServiceError::Kind;

namespace {

// Turns a thrown service error into a value that can be compared, with nullopt meaning that the
// operation finished. Any other exception type passes through, which ends the test, or the whole
// process when it happens on a plain std::thread.
std::optional<SchedulingServiceError> failureOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const SchedulingServiceError& error) {
        return error;
    }
    return std::nullopt;
}

// Keeps only the kind, for tests where the message does not matter. Success is nullopt, so a data
// row can expect "no error" with an empty optional.
std::optional<Kind> kindOf(const std::function<void()>& operation)
{
    if (const auto error = failureOf(operation))
        return error->kind();
    return std::nullopt;
}

// A file that cannot be opened reads as empty, just like an empty one, so callers that care about
// the difference also check that the path exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mode is set with chmod after the file is closed, because a mode given at creation would be
// cut down by the umask. False means the open, a short write or the chmod failed.
bool writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0600)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Uses lstat, so a symbolic link reports its own mode and not that of its target. The mask drops
// the file type: 0100600 becomes 0600.
mode_t modeOf(const QString& path)
{
    struct stat status{};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// Tells a replaced file from one rewritten in place: writing into an existing file keeps its
// inode, while renaming a new file over it brings another.
std::uint64_t inodeOf(const QString& path)
{
    struct stat status{};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_ino;
}

// A temporary home, a bundle-shaped executable in the build tree (below /tmp no
// executable can pass the checks), launchd faked in process, and the live file store.
struct AgentFixture
{
    // Members are destroyed in reverse order, so the environment and its hold on the file store go
    // before the two temporary folders are deleted.
    QTemporaryDir home;
    // The X characters are replaced by a unique suffix, so several fixtures or test runs can share
    // one build folder.
    QTemporaryDir bundleRoot{QCoreApplication::applicationDirPath() + QStringLiteral("/agent-bundle-XXXXXX")};
    QString executable;
    // The same object also becomes the environment's process runner, so what a test sets here is
    // what the service meets, and the calls the service makes are recorded here.
    std::shared_ptr<FakeLaunchctl> launchctl = std::make_shared<FakeLaunchctl>();
    SchedulingEnvironment environment;
    ValidatedIdentity identity;

    // QTemporaryDir creates its folder with mode 0700, so the bundle root is opened to 0755 like
    // an ordinary application folder. The identity comes last because it is derived from the
    // environment filled in just before.
    AgentFixture()
    {
        ::chmod(QFile::encodeName(bundleRoot.path()).constData(), 0755);
        const QString macOS = bundleRoot.path() + QStringLiteral("/Veltrane.app/Contents/MacOS");
        QDir().mkpath(macOS);
        // mkpath leaves the modes to the umask: with 002 the folders would come out as 0775, and
        // group write is one of the things the executable checks refuse. Setting 0755 outright
        // keeps the result the same on every machine.
        for (const QString& folder : {bundleRoot.path() + QStringLiteral("/Veltrane.app"),
                                      bundleRoot.path() + QStringLiteral("/Veltrane.app/Contents"), macOS})
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        executable = macOS + QStringLiteral("/Veltrane");
        writeFile(executable, "#!/bin/sh\n", 0755);

        // Everything the fixture creates belongs to the user running the test, so that user has to
        // be the expected owner as well.
        environment.ownerUID = ::getuid();
        environment.homeDirectory = home.path();
        environment.expectedExecutablePath = executable;
        environment.processRunner = launchctl;
        environment.fileStore = std::make_shared<POSIXSchedulingFileStore>(home.path(), ::getuid());
        identity = SchedulingService::derivedIdentity(environment);
    }

    // Whether the executable passes the store's checks; the folders above the build tree
    // decide that.
    bool executableIsAccepted() const
    {
        // Asks the same store that the service uses, so a test is skipped for exactly the reasons
        // that would make the service refuse the executable.
        return !failureOf([&] { environment.fileStore->validateExecutable(executable); });
    }

    // What a caller would hand to the service: the paths and names repeat the derived identity, so
    // the result is valid until a test changes a field. Days count from 1 to 7.
    SchedulingConfiguration configuration(const QSet<int>& days = {}, int hour = 6, int minute = 30) const
    {
        SchedulingConfiguration configuration;
        configuration.plistPath = identity.plistPath;
        configuration.appPath = executable;
        configuration.label = identity.label;
        configuration.domain = identity.domain;
        configuration.serviceIdentifier = identity.serviceIdentifier;
        configuration.hour = hour;
        configuration.minute = minute;
        configuration.days = days;
        return configuration;
    }

    // The counterpart of configuration() for the same arguments, in the form that validation
    // should return. Tests also feed it to propertyListData to get the exact bytes an install
    // should write.
    ValidatedConfiguration validated(const QSet<int>& days = {}, int hour = 6, int minute = 30) const
    {
        ValidatedConfiguration result;
        result.identity = identity;
        result.executablePath = executable;
        result.hour = hour;
        result.minute = minute;
        result.days = days;
        return result;
    }

    // Places a property list of ours (written for `days` at `hour`:30 by the given
    // numbering) as an earlier install would have.
    bool placeOwnPlist(const QByteArray& bytes) const
    {
        // The modes are set after mkpath so that the umask cannot leave Library or LaunchAgents
        // open to others. The steps stop at the first failure, and the file itself gets
        // writeFile's default of 0600. The bytes are not examined, so tests also use this to put a
        // foreign list at our path.
        return QDir().mkpath(identity.launchAgentsDirectory)
            && ::chmod(QFile::encodeName(home.path() + "/Library").constData(), 0700) == 0
            && ::chmod(QFile::encodeName(identity.launchAgentsDirectory).constData(), 0700) == 0
            && writeFile(identity.plistPath, bytes);
    }

    // Schedules for 6:30 and lets the service's exception through, so a call outside failureOf or
    // kindOf fails the test if the install does.
    void install(const QSet<int>& days = {}) const
    {
        SchedulingService::installConfiguration(configuration(days), environment);
    }
};

// Our dictionary with "Weekday" numbered by the day value itself, as older versions wrote.
QByteArray dayValuePlist(const AgentFixture& fixture, const QSet<int>& days, int hour, int minute)
{
    // Starts from the dictionary written today and swaps only the calendar entries, so the
    // numbering is the sole difference. For days 1 and 7 this gives Weekday 1 and 7, where the
    // current writer gives 0 and 6.
    auto root =
        PropertyListReader::read(LaunchAgentPropertyList::propertyListData(fixture.validated(days, hour, minute)))
            ->toDictionary();
    PropertyListValue::Array entries;
    // A QSet has no fixed iteration order, so the days are sorted to give the same entries in the
    // same order on every run.
    QList<int> ordered(days.cbegin(), days.cend());
    std::sort(ordered.begin(), ordered.end());
    for (const int day : ordered)
        entries.append(PropertyListValue::dictionary({{QStringLiteral("Hour"), PropertyListValue::integer(hour)},
                                                      {QStringLiteral("Minute"), PropertyListValue::integer(minute)},
                                                      {QStringLiteral("Weekday"), PropertyListValue::integer(day)}}));
    root[QStringLiteral("StartCalendarInterval")] = PropertyListValue::array(entries);
    return *PropertyListWriter::xml(PropertyListValue::dictionary(root));
}

// Lists the Weekday numbers in file order, so comparisons also cover the order of the entries.
// Bytes that do not parse give an empty list, which then fails against any expected days.
QList<std::int64_t> weekdaysIn(const QByteArray& bytes)
{
    QList<std::int64_t> days;
    const auto parsed = PropertyListReader::read(bytes);
    if (!parsed)
        return days;
    const PropertyListValue intervals = parsed->toDictionary().value(QStringLiteral("StartCalendarInterval"));
    for (const PropertyListValue& entry : intervals.toArray())
        days.append(entry.toDictionary().value(QStringLiteral("Weekday")).toInteger());
    return days;
}

} // namespace

// A macro and not a function because QSKIP returns from the function it stands in; inside a helper
// it would leave only the helper and the test would carry on.
#define REQUIRE_ACCEPTED_EXECUTABLE(fixture)                                                                           \
    if (!(fixture).executableIsAccepted())                                                                             \
    QSKIP("A folder above the build tree fails the executable checks (owner, group or other write, or an "             \
          "access-control entry), so no executable in it can be installed.")

// Qt Test finds the private slots through the meta-object and runs them one by one. A slot ending
// in _data is not a test itself: it supplies the rows for the slot of the same name, which runs
// once for each row.
class TestSchedulingService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void validation_data();
    void validation();
    void freshInstall();
    void installOverOurOwnLoadedAgent();
    void disabledAgentIsEnabledBeforeBootstrap();
    void failedBootstrapRestoresEverything();
    void foreignPlistIsNeverTouched();
    void disabledFlagSpellings_data();
    void disabledFlagSpellings();
    void unreadableDisabledFlagFailsVerification_data();
    void unreadableDisabledFlagFailsVerification();
    void loadedServiceWithoutPlist();
    void removal();
    void removalWithNothingThere();
    void status_data();
    void status();
    void hangingLaunchctl_data();
    void hangingLaunchctl();
    void repair_data();
    void repair();
    void transactionsOfOneProcessTakeTurns();
    void throughTheRealRunner();
};

// The change column names a single edit that validation() makes to an otherwise valid
// configuration; an empty expected kind means it must still be accepted.
void TestSchedulingService::validation_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<std::optional<Kind>>("expected");
    QTest::newRow("as derived") << "" << std::optional<Kind>();
    // The path goes through LaunchAgents/../LaunchAgents and so ends at the derived file. Paths
    // are therefore compared after cleaning, not character by character.
    QTest::newRow("plist path with a detour") << "detour" << std::optional<Kind>();
    // The rows sit just outside the limits: hours end at 23, minutes run from 0 to 59 and days
    // from 1 to 7.
    QTest::newRow("hour 24") << "hour24" << std::optional(Kind::invalidConfiguration);
    QTest::newRow("minute 60") << "minute60" << std::optional(Kind::invalidConfiguration);
    QTest::newRow("minute -1") << "minute-1" << std::optional(Kind::invalidConfiguration);
    QTest::newRow("day 0") << "day0" << std::optional(Kind::invalidConfiguration);
    QTest::newRow("day 8") << "day8" << std::optional(Kind::invalidConfiguration);
    QTest::newRow("another copy of the application") << "otherApp" << std::optional(Kind::invalidConfiguration);
    QTest::newRow("no application path") << "noApp" << std::optional(Kind::invalidConfiguration);
    QTest::newRow("another label") << "label" << std::optional(Kind::invalidConfiguration);
    QTest::newRow("another user's domain") << "domain" << std::optional(Kind::invalidConfiguration);
    QTest::newRow("another service") << "service" << std::optional(Kind::invalidConfiguration);
    QTest::newRow("another plist") << "plist" << std::optional(Kind::invalidConfiguration);
    QTest::newRow("no plist path") << "noPlist" << std::optional(Kind::invalidConfiguration);
    // Here the configuration itself is right and the file on disk is not, hence a different kind
    // from the rows above.
    QTest::newRow("a writable executable") << "writableExecutable" << std::optional(Kind::unsafeFilesystem);
}

void TestSchedulingService::validation()
{
    QFETCH(QString, change);
    QFETCH(std::optional<Kind>, expected);
    AgentFixture fixture;
    // Checked before the change is made, so a refusal later on comes from the change and not from
    // the folders around the build tree.
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    SchedulingConfiguration configuration = fixture.configuration({1, 7});
    // The "as derived" row matches no branch and leaves the configuration untouched.
    if (change == QLatin1String("detour"))
        configuration.plistPath =
            fixture.home.path() + QStringLiteral("/Library/LaunchAgents/../LaunchAgents/com.brenhold.veltrane.plist");
    else if (change == QLatin1String("hour24"))
        configuration.hour = 24;
    else if (change == QLatin1String("minute60"))
        configuration.minute = 60;
    else if (change == QLatin1String("minute-1"))
        configuration.minute = -1;
    else if (change == QLatin1String("day0"))
        configuration.days = {0, 1};
    else if (change == QLatin1String("day8"))
        configuration.days = {8};
    else if (change == QLatin1String("otherApp"))
        configuration.appPath = QStringLiteral("/Applications/Veltrane.app/Contents/MacOS/Veltrane");
    else if (change == QLatin1String("noApp"))
        configuration.appPath.reset();
    else if (change == QLatin1String("label"))
        configuration.label = QStringLiteral("com.example.other");
    else if (change == QLatin1String("domain"))
        configuration.domain = QStringLiteral("gui/99999");
    else if (change == QLatin1String("service"))
        configuration.serviceIdentifier = fixture.identity.domain + QStringLiteral("/com.example.other");
    else if (change == QLatin1String("plist"))
        configuration.plistPath = fixture.home.path() + QStringLiteral("/Library/LaunchAgents/other.plist");
    else if (change == QLatin1String("noPlist"))
        configuration.plistPath.reset();
    else if (change == QLatin1String("writableExecutable"))
        QVERIFY(::chmod(QFile::encodeName(fixture.executable).constData(), 0775) == 0);

    QCOMPARE(kindOf([&] { SchedulingService::validatedConfiguration(configuration, fixture.environment); }), expected);
    if (!expected) {
        // validated() carries the derived plist path, so for the detour row this equality also
        // shows that the cleaned path is returned and not the one passed in.
        const ValidatedConfiguration validated =
            SchedulingService::validatedConfiguration(configuration, fixture.environment);
        QCOMPARE(validated, fixture.validated({1, 7}));
    } else {
        // Refused before anything was asked or written.
        QCOMPARE(kindOf([&] { SchedulingService::installConfiguration(configuration, fixture.environment); }),
                 expected);
        QCOMPARE(fixture.launchctl->calls().size(), 0);
        QVERIFY(!QFileInfo::exists(fixture.identity.plistPath));
    }
}

void TestSchedulingService::freshInstall()
{
    AgentFixture fixture;
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    fixture.install({1, 7});

    // The first print asks whether the label is already loaded, print-disabled reads its flag,
    // bootstrap loads it, and the second print confirms that launchd now knows it.
    QCOMPARE(fixture.launchctl->verbs(), (QStringList{"print", "print-disabled", "bootstrap", "print"}));
    for (const FakeLaunchctl::Call& call : fixture.launchctl->calls()) {
        // The fixture leaves launchctlPath alone, so this is the environment's default. The time
        // limit holds for the queries as well as for bootstrap.
        QCOMPARE(call.executablePath, QStringLiteral("/bin/launchctl"));
        QCOMPARE(call.timeoutSeconds, 5.0);
    }
    // Index 2 is the bootstrap in the verb list above. It takes the domain and the file path, not
    // the service identifier.
    QCOMPARE(fixture.launchctl->calls().at(2).arguments,
             (QStringList{"bootstrap", fixture.identity.domain, fixture.identity.plistPath}));
    QVERIFY(fixture.launchctl->loaded);
    // The fixture creates neither of these folders, so the modes are the installer's own work.
    // Exact equality also rejects modes that are too strict for the owner.
    QCOMPARE(modeOf(fixture.identity.logDirectory), mode_t(0700));
    QCOMPARE(modeOf(fixture.identity.standardOutputPath), mode_t(0600));
    QCOMPARE(modeOf(fixture.identity.standardErrorPath), mode_t(0600));
    QCOMPARE(modeOf(fixture.identity.launchAgentsDirectory), mode_t(0700));

    const QByteArray written = readFile(fixture.identity.plistPath);
    // The comparison is by bytes, and the fake's copy has to match as well: the file must already
    // hold its final content when bootstrap runs, since launchd reads it at that moment.
    QCOMPARE(written, LaunchAgentPropertyList::propertyListData(fixture.validated({1, 7})));
    QCOMPARE(fixture.launchctl->bootstrappedPlist, written);
    const auto parsed = PropertyListReader::read(written);
    QVERIFY(parsed.has_value());
    // The whole key list is compared, so a key added to the writer fails here until it is listed.
    QCOMPARE(parsed->toDictionary().keys(),
             (QStringList{"Label", "ProgramArguments", "RunAtLoad", "StandardErrorPath", "StandardOutPath",
                          "StartCalendarInterval"}));
    // Days 1 and 7 become 0 and 6, one less than the configured value.
    QCOMPARE(weekdaysIn(written), (QList<std::int64_t>{0, 6}));
    QCOMPARE(temporaryEntries(fixture.home.path()), QStringList());
}

void TestSchedulingService::installOverOurOwnLoadedAgent()
{
    AgentFixture fixture;
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    // The first install only provides the agent to replace; its calls are cleared below so that
    // the verb list shows the second install alone.
    fixture.install({2});
    const std::uint64_t before = inodeOf(fixture.identity.plistPath);
    fixture.launchctl->clearCalls();

    fixture.install({3});
    // The label is loaded this time, so it has to be booted out before the new file can be
    // bootstrapped. The print after bootout checks that the old service is really gone.
    QCOMPARE(fixture.launchctl->verbs(),
             (QStringList{"print", "print-disabled", "bootout", "print", "bootstrap", "print"}));
    // A different inode shows that a new file took the place of the old one, so a reader never
    // meets a half-written list at this path.
    QVERIFY(inodeOf(fixture.identity.plistPath) != before);
    QCOMPARE(weekdaysIn(readFile(fixture.identity.plistPath)), (QList<std::int64_t>{2}));
    QCOMPARE(weekdaysIn(fixture.launchctl->bootstrappedPlist), (QList<std::int64_t>{2}));
    QVERIFY(fixture.launchctl->loaded);
    QCOMPARE(temporaryEntries(fixture.home.path()), QStringList());
}

void TestSchedulingService::disabledAgentIsEnabledBeforeBootstrap()
{
    AgentFixture fixture;
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    fixture.launchctl->disabled = true;
    fixture.install();
    // launchd does not bootstrap a service that is disabled, so enable has to come before it. The
    // flag afterwards is an explicit false, not an absent entry.
    QCOMPARE(fixture.launchctl->verbs(), (QStringList{"print", "print-disabled", "enable", "bootstrap", "print"}));
    QCOMPARE(fixture.launchctl->disabled, std::optional(false));
    QVERIFY(fixture.launchctl->loaded);
}

void TestSchedulingService::failedBootstrapRestoresEverything()
{
    AgentFixture fixture;
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    // Our agent from before, loaded and disabled; no logs yet.
    const QByteArray previous = LaunchAgentPropertyList::propertyListData(fixture.validated({5}, 4, 0));
    // The earlier agent runs on day 5 at 4:00 and the new one on day 1 at 6:30, so the two files
    // cannot be mistaken for each other below.
    QVERIFY(fixture.placeOwnPlist(previous));
    fixture.launchctl->loaded = true;
    fixture.launchctl->disabled = true;
    // Only the next bootstrap gets this reply; the one issued by the rollback goes through and can
    // load the earlier agent again.
    fixture.launchctl->scriptNext(QStringLiteral("bootstrap"),
                                  {5, {}, QStringLiteral("Bootstrap failed: 5: Input/output error\n")});

    const auto error = failureOf([&] { fixture.install({1}); });
    QVERIFY(error.has_value());
    // launchctl's own text becomes the message, with its trailing newline removed.
    QCOMPARE(*error, SchedulingServiceError::commandFailed(QStringLiteral("Bootstrap failed: 5: Input/output error")));
    QCOMPARE(error->errorDescription(), QStringLiteral("Bootstrap failed: 5: Input/output error"));

    QCOMPARE(readFile(fixture.identity.plistPath), previous);
    QVERIFY(fixture.launchctl->loaded);
    // The last plist bootstrapped is the earlier one, so the file was put back before the rollback
    // loaded it.
    QCOMPARE(fixture.launchctl->bootstrappedPlist, previous);
    QCOMPARE(fixture.launchctl->disabled, std::optional(true));
    // In the rollback the order matters: the label is enabled so that bootstrap can succeed, and
    // only after the print confirms it is loaded does disable restore the flag. Disabling first
    // would block the reload.
    QCOMPARE(fixture.launchctl->verbs(),
             (QStringList{"print", "print-disabled", "bootout", "print", "enable", "bootstrap", // the install
                          "bootout", "enable", "bootstrap", "print", "disable"}));              // the rollback
    // There were no logs before this install, so the folder it made has to go again.
    QVERIFY(!QFileInfo::exists(fixture.identity.logDirectory));
    QCOMPARE(temporaryEntries(fixture.home.path()), QStringList());
}

void TestSchedulingService::foreignPlistIsNeverTouched()
{
    AgentFixture fixture;
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    // A well-formed list with another label: it is refused for whose it is, not because it cannot
    // be read.
    const QByteArray foreign = *PropertyListWriter::xml(PropertyListValue::dictionary(
        {{QStringLiteral("Label"), PropertyListValue::string(QStringLiteral("com.example.other"))},
         {QStringLiteral("ProgramArguments"), PropertyListValue::array({PropertyListValue::string("/bin/sh")})}}));
    QVERIFY(fixture.placeOwnPlist(foreign));
    QCOMPARE(kindOf([&] { fixture.install(); }), Kind::unexpectedExistingPlist);
    QCOMPARE(kindOf([&] { SchedulingService::removeConfiguration(fixture.configuration(), fixture.environment); }),
             Kind::unexpectedExistingPlist);
    QCOMPARE(readFile(fixture.identity.plistPath), foreign);
    // Both refusals come before launchctl is asked anything, so the contents of the file alone
    // decide.
    QCOMPARE(fixture.launchctl->calls().size(), 0);
    QVERIFY(!QFileInfo::exists(fixture.identity.logDirectory));
}

void TestSchedulingService::disabledFlagSpellings_data()
{
    // The first column picks the wording the fake prints, the second the state that it stands for.
    QTest::addColumn<bool>("olderSpelling");
    QTest::addColumn<bool>("disabled");
    QTest::newRow("=> enabled") << false << false;
    QTest::newRow("=> disabled") << false << true;
    // The list is one of disabled services, so "false" in this spelling means not disabled, that
    // is, enabled.
    QTest::newRow("=> false") << true << false;
    QTest::newRow("=> true") << true << true;
}

// The label listed by print-disabled in either spelling: an install goes through (enabling
// the label first only where it is disabled), and so does the removal after it.
void TestSchedulingService::disabledFlagSpellings()
{
    QFETCH(bool, olderSpelling);
    QFETCH(bool, disabled);
    AgentFixture fixture;
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    fixture.launchctl->olderSpelling = olderSpelling;
    fixture.launchctl->disabled = disabled;

    fixture.install({2});
    // Inserting at index 2 puts enable between print-disabled and bootstrap, the same place as in
    // disabledAgentIsEnabledBeforeBootstrap.
    QStringList expected{"print", "print-disabled", "bootstrap", "print"};
    if (disabled)
        expected.insert(2, QStringLiteral("enable"));
    QCOMPARE(fixture.launchctl->verbs(), expected);
    QVERIFY(fixture.launchctl->loaded);
    QCOMPARE(fixture.launchctl->disabled, std::optional(false));

    fixture.launchctl->clearCalls();
    SchedulingService::removeConfiguration(fixture.configuration(), fixture.environment);
    // Removal reads the flag but issues neither enable nor disable, so the label stays enabled
    // after the agent is gone.
    QCOMPARE(fixture.launchctl->verbs(), (QStringList{"print", "print-disabled", "bootout", "print"}));
    QVERIFY(!fixture.launchctl->loaded);
    QVERIFY(!QFileInfo::exists(fixture.identity.plistPath));
    QCOMPARE(temporaryEntries(fixture.home.path()), QStringList());
}

void TestSchedulingService::unreadableDisabledFlagFailsVerification_data()
{
    // Only a complete, known word counts as an answer. "enabledness" would get past a prefix test
    // and "disabled enabled" past one that looks only at the first word.
    QTest::addColumn<QString>("value");
    QTest::newRow("unknown word") << "maybe";
    QTest::newRow("nothing") << "";
    QTest::newRow("longer word") << "enabledness";
    QTest::newRow("number") << "1";
    QTest::newRow("two words") << "disabled enabled";
}

void TestSchedulingService::unreadableDisabledFlagFailsVerification()
{
    QFETCH(QString, value);
    AgentFixture fixture;
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    fixture.launchctl->disabledText = value;
    // A flag that cannot be understood stops the install instead of being taken for enabled, and
    // nothing is left on disk or loaded.
    QCOMPARE(kindOf([&] { fixture.install(); }), Kind::verificationFailed);
    QVERIFY(!QFileInfo::exists(fixture.identity.plistPath));
    QVERIFY(!fixture.launchctl->loaded);
}

void TestSchedulingService::loadedServiceWithoutPlist()
{
    AgentFixture fixture;
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    // launchd knows the label but there is no file to show whose service it is. Both install and
    // removal refuse, and the missing bootout below shows that the running service is left alone.
    fixture.launchctl->loaded = true;
    QCOMPARE(kindOf([&] { fixture.install(); }), Kind::verificationFailed);
    QCOMPARE(kindOf([&] { SchedulingService::removeConfiguration(fixture.configuration(), fixture.environment); }),
             Kind::verificationFailed);
    QVERIFY(fixture.launchctl->loaded);
    QVERIFY(!QFileInfo::exists(fixture.identity.plistPath));
    QVERIFY(!fixture.launchctl->verbs().contains(QStringLiteral("bootout")));
}

void TestSchedulingService::removal()
{
    AgentFixture fixture;
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    fixture.install({1});
    fixture.launchctl->clearCalls();
    SchedulingService::removeConfiguration(fixture.configuration(), fixture.environment);
    // The closing print confirms that the service is gone after bootout, as it does when an
    // install replaces an agent.
    QCOMPARE(fixture.launchctl->verbs(), (QStringList{"print", "print-disabled", "bootout", "print"}));
    QVERIFY(!fixture.launchctl->loaded);
    QVERIFY(!QFileInfo::exists(fixture.identity.plistPath));
    QCOMPARE(temporaryEntries(fixture.home.path()), QStringList());

    // A failing bootout puts nothing out of place.
    fixture.install({1});
    // Taken after the second install, so the comparison below covers the exact bytes. The test
    // looks at the end state only: it does not matter whether the file stayed in place or was put
    // back.
    const QByteArray installed = readFile(fixture.identity.plistPath);
    fixture.launchctl->scriptNext(QStringLiteral("bootout"), {37, {}, QStringLiteral("Operation now in progress")});
    QCOMPARE(kindOf([&] { SchedulingService::removeConfiguration(fixture.configuration(), fixture.environment); }),
             Kind::commandFailed);
    QCOMPARE(readFile(fixture.identity.plistPath), installed);
    QVERIFY(fixture.launchctl->loaded);
}

void TestSchedulingService::removalWithNothingThere()
{
    // There is no skip here, so removal has to work even where the executable would fail its
    // checks.
    AgentFixture fixture;
    SchedulingService::removeConfiguration(fixture.configuration(), fixture.environment);
    // With neither a file nor a loaded service, removal asks its two questions and returns without
    // an error, so removing twice does no harm.
    QCOMPARE(fixture.launchctl->verbs(), (QStringList{"print", "print-disabled"}));
    QVERIFY(!QFileInfo::exists(fixture.identity.plistPath));
}

void TestSchedulingService::status_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("error"); // "fallback", "" for none, or the expected text
    // Taken from the error itself, so the rows follow if the wording changes.
    const QString generic = SchedulingServiceError::verificationFailed().errorDescription();
    QTest::newRow("no property list") << "none" << false << false << "fallback";
    QTest::newRow("a foreign property list") << "foreign" << false << false << generic;
    QTest::newRow("ours, loaded") << "loaded" << true << true << "";
    // An agent of ours that is merely not loaded is no new error, so the text the caller passed in
    // is kept.
    QTest::newRow("ours, not loaded") << "notLoaded" << true << false << "fallback";
    QTest::newRow("ours, print fails") << "printFails" << true << false << "launchd is unhappy";
    // Our file is in place in this row, yet it is reported as not installed because the identifier
    // asked about is not the derived one.
    QTest::newRow("another service identifier") << "otherService" << false << false << generic;
}

void TestSchedulingService::status()
{
    QFETCH(QString, situation);
    QFETCH(bool, installed);
    QFETCH(bool, loaded);
    QFETCH(QString, error);
    AgentFixture fixture;
    const QByteArray ours = LaunchAgentPropertyList::propertyListData(fixture.validated({1}));
    // An empty dictionary has no label and no program, so it is readable but cannot be recognised
    // as ours.
    if (situation == QLatin1String("foreign"))
        QVERIFY(fixture.placeOwnPlist("<plist version=\"1.0\"><dict/></plist>"));
    else if (situation != QLatin1String("none"))
        QVERIFY(fixture.placeOwnPlist(ours));
    // The printFails row is not loaded either; only the scripted reply sets it apart from
    // notLoaded. That shows a failing print is reported with its own text, while a service that is
    // simply absent is not.
    fixture.launchctl->loaded = situation == QLatin1String("loaded");
    if (situation == QLatin1String("printFails"))
        fixture.launchctl->scriptNext(QStringLiteral("print"), {1, {}, QStringLiteral("launchd is unhappy\n")});
    const QString service =
        situation == QLatin1String("otherService") ? QStringLiteral("gui/0/other") : fixture.identity.serviceIdentifier;
    const QString fallback = QStringLiteral("shown before");
    const SchedulingStatusSnapshot snapshot =
        SchedulingService::status(fixture.identity.plistPath, service, fallback, fixture.environment);
    QCOMPARE(snapshot.installed, installed);
    QCOMPARE(snapshot.loaded, loaded);
    // The word "fallback" in a row is a marker, not the expected text, so it has to be tested
    // before the literal comparison.
    if (error == QLatin1String("fallback"))
        QCOMPARE(snapshot.error, std::optional(fallback));
    else if (error.isEmpty())
        QCOMPARE(snapshot.error, std::nullopt);
    else
        QCOMPARE(snapshot.error, std::optional(error));
}

void TestSchedulingService::hangingLaunchctl_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<bool>("existingAgent");
    // The verbs stop the install at different depths: before anything is changed, after the new
    // file is in place, and while an agent of ours is being replaced.
    QTest::newRow("print-disabled, fresh") << "print-disabled" << false;
    QTest::newRow("bootstrap, fresh") << "bootstrap" << false;
    QTest::newRow("bootout, over ours") << "bootout" << true;
}

void TestSchedulingService::hangingLaunchctl()
{
    QFETCH(QString, verb);
    QFETCH(bool, existingAgent);
    AgentFixture fixture;
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    QByteArray previous;
    // This install must finish before hang() is called, or it would be the one to time out.
    if (existingAgent) {
        fixture.install({2});
        previous = readFile(fixture.identity.plistPath);
    }
    fixture.launchctl->hang(verb);
    QCOMPARE(kindOf([&] { fixture.install({4}); }), Kind::processTimedOut);
    // The loop covers the calls of the rollback too, so undoing the work is bound by the same
    // limit.
    for (const FakeLaunchctl::Call& call : fixture.launchctl->calls())
        QCOMPARE(call.timeoutSeconds, 5.0);
    // Whatever had changed is back.
    QCOMPARE(readFile(fixture.identity.plistPath), previous);
    // Needed beside the content check: in the fresh rows previous is empty, and readFile gives the
    // same for a missing file as for an empty one.
    QCOMPARE(QFileInfo::exists(fixture.identity.plistPath), existingAgent);
    QCOMPARE(fixture.launchctl->loaded, existingAgent);
    QCOMPARE(QFileInfo::exists(fixture.identity.logDirectory), existingAgent);
    QCOMPARE(temporaryEntries(fixture.home.path()), QStringList());
}

// Repair rewrites a list only if it differs from the configured one in nothing but the day
// numbering and the agent is loaded and enabled. In the other rows the numbers stay as they were
// placed.
void TestSchedulingService::repair_data()
{
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QSet<int>>("configuredDays");
    QTest::addColumn<QList<std::int64_t>>("weekdaysAfter");
    QTest::newRow("day values, loaded and enabled") << "dayValues" << QSet<int>{1, 7} << QList<std::int64_t>{0, 6};
    QTest::newRow("already 0 and 6") << "current" << QSet<int>{1, 7} << QList<std::int64_t>{0, 6};
    // The file says 7:30 and the configuration 6:30, so this is another schedule and not just
    // another numbering; it keeps 1 and 7.
    QTest::newRow("another hour") << "otherHour" << QSet<int>{1, 7} << QList<std::int64_t>{1, 7};
    QTest::newRow("no days configured") << "dayValues" << QSet<int>{} << QList<std::int64_t>{1, 7};
    QTest::newRow("not loaded") << "notLoaded" << QSet<int>{1, 7} << QList<std::int64_t>{1, 7};
    QTest::newRow("disabled") << "disabled" << QSet<int>{1, 7} << QList<std::int64_t>{1, 7};
}

void TestSchedulingService::repair()
{
    QFETCH(QString, agent);
    QFETCH(QSet<int>, configuredDays);
    QFETCH(QList<std::int64_t>, weekdaysAfter);
    AgentFixture fixture;
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    // Every row but "current" starts with Weekday 1 and 7. Minute 30 and hour 6 match the defaults
    // of configuration(), which makes otherHour the only row with a different time.
    const QByteArray placed = agent == QLatin1String("current")
        ? LaunchAgentPropertyList::propertyListData(fixture.validated({1, 7}))
        : dayValuePlist(fixture, {1, 7}, agent == QLatin1String("otherHour") ? 7 : 6, 30);
    QVERIFY(fixture.placeOwnPlist(placed));
    fixture.launchctl->loaded = agent != QLatin1String("notLoaded");
    fixture.launchctl->disabled = agent == QLatin1String("disabled");

    // Nullopt means that no error occurred, not that something was repaired: the rows left alone
    // return it too. Whether the file was rewritten is read from its bytes below.
    const auto outcome =
        SchedulingService::repairInstalledAgent(fixture.configuration(configuredDays), fixture.environment);
    QCOMPARE(outcome, std::nullopt);
    QCOMPARE(weekdaysIn(readFile(fixture.identity.plistPath)), weekdaysAfter);
    const bool rewritten = readFile(fixture.identity.plistPath) != placed;
    QCOMPARE(rewritten, agent == QLatin1String("dayValues") && !configuredDays.isEmpty());
    if (rewritten) {
        QVERIFY(fixture.launchctl->loaded);
        // launchd holds the schedule it read when loading, so a corrected file takes effect only
        // once it has been bootstrapped again.
        QCOMPARE(fixture.launchctl->bootstrappedPlist, readFile(fixture.identity.plistPath));
    } else {
        QVERIFY(!fixture.launchctl->verbs().contains(QStringLiteral("bootstrap")));
    }
}

// Record locks never conflict inside one process: without the process-wide lock two
// threads would both read "no agent" and the second write would find the first's file.
void TestSchedulingService::transactionsOfOneProcessTakeTurns()
{
    AgentFixture fixture;
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    // Each result is written by one thread and read only after both joins, so the two need no lock
    // of their own.
    std::optional<SchedulingServiceError> first;
    std::optional<SchedulingServiceError> second;
    std::thread one([&] { first = failureOf([&] { fixture.install({1}); }); });
    std::thread two([&] { second = failureOf([&] { fixture.install({2}); }); });
    one.join();
    two.join();
    QCOMPARE(first, std::nullopt);
    QCOMPARE(second, std::nullopt);
    const QList<std::int64_t> weekdays = weekdaysIn(readFile(fixture.identity.plistPath));
    // Either thread may go last and replace the other's agent: day 1 leaves 0 and day 2 leaves 1.
    // Both numbers together, or neither, would mean that the transactions had mixed.
    QVERIFY(weekdays == QList<std::int64_t>{0} || weekdays == QList<std::int64_t>{1});
    // The file and the loaded agent must come from the same transaction, whichever one was last.
    QCOMPARE(fixture.launchctl->bootstrappedPlist, readFile(fixture.identity.plistPath));
    QCOMPARE(temporaryEntries(fixture.home.path()), QStringList());
}

// The same fresh install and its removal, through the live runner and a launchctl script
// that keeps launchd's state in files; the label was enabled once before, so print-disabled
// lists it as current systems do.
void TestSchedulingService::throughTheRealRunner()
{
    AgentFixture fixture;
    REQUIRE_ACCEPTED_EXECUTABLE(fixture);
    FakeTool tool(QStringLiteral("launchctl"));
    QVERIFY(tool.isValid());
    // The state file stands for a loaded service merely by existing, while the flag file holds the
    // word "enabled" or "disabled". The paths are quoted because they are pasted into shell
    // source.
    const QByteArray state = FakeTool::shellQuote(fixture.home.path() + QStringLiteral("/.launchd-loaded"));
    const QByteArray flag = FakeTool::shellQuote(fixture.home.path() + QStringLiteral("/.launchd-flag"));
    const QByteArray label = FakeTool::shellQuote(fixture.identity.label);
    // In the script $1 is the verb and, for bootstrap, $3 is the plist path; if that file is
    // missing the test fails and so does the command. print-disabled ends with a printf, so it
    // exits with 0 even when our label is not listed. The foreign label in the list checks that
    // the service picks out its own line.
    QVERIFY(
        tool.setScript("case \"$1\" in\n"
                       "  print) if [ -f "
                       + state
                       + " ]; then echo 'state = running'; exit 0; fi\n"
                         "         echo 'Could not find service' >&2; exit 113 ;;\n"
                         "  print-disabled) printf 'disabled services = {\\n\\t\"com.example.other\" => disabled\\n'\n"
                         "                  [ -f "
                       + flag + " ] && printf '\\t\"%s\" => %s\\n' " + label + " \"$(cat " + flag
                       + ")\"\n"
                         "                  printf '}\\n' ;;\n"
                         "  enable) echo enabled > "
                       + flag
                       + " ;;\n"
                         "  disable) echo disabled > "
                       + flag
                       + " ;;\n"
                         "  bootstrap) [ -f \"$3\" ] && touch "
                       + state
                       + " ;;\n"
                         "  bootout) rm -f "
                       + state
                       + " ;;\n"
                         "esac\n"));
    // From here on the fixture's fake is out of the loop, so the checks use the script's recorded
    // invocations and the files instead.
    fixture.environment.processRunner = std::make_shared<FoundationSchedulingProcessRunner>();
    fixture.environment.launchctlPath = tool.path();
    const SchedulingProcessResult enabled = fixture.environment.processRunner->run(
        tool.path(), {QStringLiteral("enable"), fixture.identity.serviceIdentifier}, 10);
    QCOMPARE(enabled.status, 0);
    const SchedulingProcessResult listing = fixture.environment.processRunner->run(
        tool.path(), {QStringLiteral("print-disabled"), fixture.identity.domain}, 10);
    // Checks the script itself before the service relies on it: without this line in the listing,
    // the install would run against an unlisted label and not the case meant here.
    QVERIFY2(
        listing.standardOutput.contains(QLatin1Char('"') + fixture.identity.label + QStringLiteral("\" => enabled\n")),
        qPrintable(listing.standardOutput));
    // The enable and print-disabled calls above are recorded as well, so counting them first lets
    // mid() return only what the install does.
    const qsizetype before = tool.invocations().size();

    fixture.install({3});
    // Full arguments are compared: print takes the service identifier, print-disabled the domain,
    // and bootstrap the domain followed by the file.
    QCOMPARE(tool.invocations().mid(before),
             (QList<QStringList>{{"print", fixture.identity.serviceIdentifier},
                                 {"print-disabled", fixture.identity.domain},
                                 {"bootstrap", fixture.identity.domain, fixture.identity.plistPath},
                                 {"print", fixture.identity.serviceIdentifier}}));
    // With no fallback text passed in, an empty error can only mean that nothing went wrong.
    const SchedulingStatusSnapshot snapshot = SchedulingService::status(
        fixture.identity.plistPath, fixture.identity.serviceIdentifier, std::nullopt, fixture.environment);
    QCOMPARE(snapshot, (SchedulingStatusSnapshot{true, true, std::nullopt}));

    const qsizetype installed = tool.invocations().size();
    SchedulingService::removeConfiguration(fixture.configuration(), fixture.environment);
    QCOMPARE(tool.invocations().mid(installed),
             (QList<QStringList>{{"print", fixture.identity.serviceIdentifier},
                                 {"print-disabled", fixture.identity.domain},
                                 {"bootout", fixture.identity.serviceIdentifier},
                                 {"print", fixture.identity.serviceIdentifier}}));
    QVERIFY(!QFileInfo::exists(fixture.identity.plistPath));

    // Where there is no launchctl at all, the system's reason is what the user sees.
    fixture.environment.launchctlPath = fixture.home.path() + QStringLiteral("/no-launchctl");
    // No process can be started from this path, which is reported as a failed command. The message
    // is only required to be non-empty because its wording comes from the system.
    const auto error = failureOf([&] { fixture.install({3}); });
    QVERIFY(error.has_value());
    QCOMPARE(error->kind(), Kind::commandFailed);
    QVERIFY(!error->message().isEmpty());
}

// The class with Q_OBJECT is declared in a source file and not in a header, so the generated moc
// code has to be included after it for the program to link.
VELTRANE_GUILESS_TEST_MAIN(TestSchedulingService)
#include "tst_schedulingservice.moc"
