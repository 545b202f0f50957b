/*
 * Drives AutoInstaller with a shell script in place of cfgutil and checks three things: the
 * progress values a consumer sees, the error that ends the stream, and the command lines the
 * script was started with. Rig holds the script, a small firmware file and the installer settings,
 * and a test sets the script's answers before it starts anything. Rig::run() starts the install,
 * lets consume() take the values one by one, and returns once the consumer has ended and the run's
 * channel reports that it has finished. The callback passed to run() is how tests stop a run at a
 * chosen value. Device choice is a static function and is tested without a script.
 */
#include "Devices/AutoInstaller.h"
#include "Devices/ConfiguratorLocator.h"
#include "Devices/InstallError.h"
#include "Devices/SignatureCache.h"
#include "Downloads/FirmwareFileOperations.h"
#include "InstallProgressPrinter.h"
#include "Model/IPSWError.h"
#include "Platform/LiveCodeSignatureVerifier.h"
#include "Support/Async/ManualClock.h"
#include "Support/Doubles/FixedApplicationRegistry.h"
#include "Support/Fixtures/FakeTool.h"
#include "Support/Fixtures/TaskOutcome.h"
#include "Support/Fixtures/UnstartableTool.h"
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>

#include <functional>
#include <signal.h>

namespace {

using Values = QList<InstallProgress>;

// The exact command of a device listing. The fake scripts recognise it by its last word, "list"; a
// restore ends with the firmware path and so does not match.
const QStringList listArguments{"--format", "JSON", "--timeout", "2", "list"};

// A record is a group of Key=value lines closed by its Type line. stepRecord("Erasing") gives
// "Step=Erasing;" and then "Type=Step;", each on a line of its own.
QByteArray stepRecord(const QByteArray& step)
{
    return "Step=" + step + ";\nType=Step;\n";
}

QByteArray progressRecord(const QByteArray& fraction)
{
    return "Progress=" + fraction + ";\nType=Progress;\n";
}

// A listing in cfgutil's list form; each device is a JSON object text.
QByteArray listingJSON(const QList<QByteArray>& devices)
{
    QByteArray joined;
    // Puts a comma before every entry but the first. Without devices the result is "devices":[],
    // which is a valid empty listing.
    for (const QByteArray& device : devices)
        joined += (joined.isEmpty() ? "" : ",") + device;
    return R"({"Type":"CommandOutput","Output":{"devices":[)" + joined + "]}}";
}

// The leading zeros in the ECID matter: tests ask for 0xABCDE and expect this spelling in the
// restore command.
const QByteArray phone = R"({"ECID":"0x000abcde","deviceType":"iPhone15,2","name":"Phone","serialNumber":"F1"})";
// Has a UDID where the phone has a serialNumber, so it covers the other source of
// ConnectedDevice's serial.
const QByteArray pad = R"({"ECID":"0x1F","deviceType":"iPad13,1","name":"Tablet","UDID":"U2"})";

ConnectedDevice device(QString ecid, QString name, QString identifier, QString serial = {})
{
    return ConnectedDevice{std::move(ecid), std::move(name), std::move(identifier), std::move(serial)};
}

// The text that InstallProgress::failed is expected to carry. With the key echo set in
// initTestCase() it is the message key followed by its arguments.
QString text(const InstallError& error)
{
    return error.description().text();
}

// How a stream was consumed: its values, and its end.
struct Consumed
{
    Values values;
    // Null after a plain end, which is also how a stream ends for a consumer that stopped by
    // itself.
    std::exception_ptr error;
    // Set last, for a plain end and for an error alike, so the other two fields are final once it
    // is true.
    bool ended = false;

    // Returns a copy of the error if it is an E. No error and an error of another type both give
    // nullopt, so a test that expects no error has to look at `error` itself.
    template<class E>
    std::optional<E> errorAs() const
    {
        // Rethrowing a null exception_ptr is undefined.
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

// Takes values until the end; `onValue` may cancel the token or drop the run.
QCoro::Task<void> consume(std::shared_ptr<std::optional<InstallRun>> run, Async::CancellationToken token,
                          std::shared_ptr<Consumed> out, std::function<void(const InstallProgress&)> onValue)
{
    // The parameters are taken by value, so the coroutine keeps its own share of the run, the
    // token and the result while it is suspended.
    try {
        for (;;) {
            // Looked at on each round, because onValue may have emptied the optional since the
            // last one, and next() needs a run to work on.
            if (!*run)
                break;
            std::optional<InstallProgress> value = co_await (*run)->next(token);
            // An empty value is the normal end of the stream; failures arrive as exceptions.
            if (!value)
                break;
            // Stored before onValue runs, so the value on which a test stops is still part of the
            // result.
            out->values.append(*value);
            // No next() is pending at this point, so the callback can drop the run without pulling
            // it from under an await.
            if (onValue)
                onValue(*value);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    // Rig::run() waits for this flag, so it must be set on every way out of the loop, also after
    // an exception.
    out->ended = true;
}

} // namespace

namespace QTest {
template<>
char* toString(const ConnectedDevice& device)
{
    // Qt Test frees the returned text with delete[], so it has to be a copy made by qstrdup().
    return qstrdup(qPrintable(
        QStringLiteral("%1 %2 %3 %4").arg(device.ecid, device.name, device.identifier, device.serialNumber)));
}
} // namespace QTest

// A fake cfgutil answering "list" and "restore", a firmware file and an installer that runs them.
class Rig
{
public:
    // The member initialisers have already run here, so the folder exists and `firmware` holds its
    // bytes before the file is written.
    Rig() : tool(QStringLiteral("cfgutil"))
    {
        firmwarePath = QDir(folder.path()).filePath(QStringLiteral("iPhone_Restore.ipsw"));
        QFile file(firmwarePath);
        if (file.open(QIODevice::WriteOnly))
            file.write(firmware);
        // Computed from the same bytes that go into the file, so it is the digest a correct check
        // must find.
        sha256 = QString::fromLatin1(QCryptographicHash::hash(firmware, QCryptographicHash::Sha256).toHex());
    }

    // The listing's output and status, and the shell code of a restore.
    bool answer(const QByteArray& listOutput, const QByteArray& restoreBody, int listStatus = 0)
    {
        // Arguments ending in "list" print the listing and leave with `listStatus`; everything
        // else falls through to `restoreBody`. The listing goes through '%s', so printf does not
        // interpret its backslashes or percent signs.
        return tool.setScript("case \"$*\" in\n"
                              "*list) printf '%s' "
                              + FakeTool::shellQuote(QString::fromUtf8(listOutput)) + "; exit "
                              + QByteArray::number(listStatus) + " ;;\n" + "esac\n" + restoreBody + "\n");
    }

    // `pinned` replaces the path of the fake tool, for tests whose tool is missing or cannot be
    // started. Each call builds a new locator with an empty cache, so nothing found earlier is
    // reused.
    AutoInstaller installer(std::optional<QString> pinned = std::nullopt) const
    {
        auto locator = std::make_shared<ConfiguratorLocator>(
            std::make_shared<FixedApplicationRegistry>(), std::make_shared<LiveCodeSignatureVerifier>(),
            std::make_shared<SignatureCache>(), pinned.value_or(tool.path()));
        return AutoInstaller(locator, FirmwareFileOperations::live(), clock);
    }

    // Picks the restores out of the tool's log. contains() compares whole arguments, so the
    // firmware path does not count as "restore", even though its name contains the word.
    QList<QStringList> restores() const
    {
        QList<QStringList> found;
        for (const QStringList& arguments : tool.invocations()) {
            if (arguments.contains(QStringLiteral("restore")))
                found.append(arguments);
        }
        return found;
    }

    // The full command expected for a restore. `ecid` must be in the spelling of the listing,
    // since that is what the installer passes on.
    QStringList restoreArguments(const QString& ecid) const
    {
        return {"--progress", "--ecid", ecid, "restore", "--ipsw", firmwarePath};
    }

    // Runs a restore to its end; `onValue` sees each value as it arrives.
    std::shared_ptr<Consumed> run(std::optional<QString> targetIdentifier, std::optional<QString> targetECID,
                                  std::optional<QString> expectedSHA256 = std::nullopt,
                                  std::function<void(const InstallProgress&)> onValue = {},
                                  Async::CancellationToken token = {}, std::optional<QString> pinned = std::nullopt,
                                  std::optional<QString> file = std::nullopt)
    {
        // The run sits in a shared optional, so that a callback can destroy it through lastRun
        // while consume() still holds the box around it.
        lastRun = std::make_shared<std::optional<InstallRun>>(
            installer(std::move(pinned))
                .install(QUrl::fromLocalFile(file.value_or(firmwarePath)), std::move(targetIdentifier),
                         std::move(targetECID), std::move(expectedSHA256)));
        // Fetched before consume() starts. A callback may drop the run, and the channel is then
        // the only way left to ask whether it has finished.
        channel = (*lastRun)->channel();
        auto out = std::make_shared<Consumed>();
        // A QCoro task starts at the call and goes on when its handle is discarded. The result is
        // shared through `out`, not returned.
        consume(lastRun, std::move(token), out, std::move(onValue));
        // Waits for both, since a consumer that stops early ends before the run has cleaned up.
        // The event loop runs meanwhile. After 30 seconds there is only a warning, so tests check
        // `ended` or the values themselves.
        if (!QTest::qWaitFor([&] { return out->ended && channel->isRunFinished(); }, 30000))
            qWarning("the restore did not end");
        return out;
    }

    // 4 + 5000 = 5004 bytes. Must stay an initialised member, because the constructor writes and
    // hashes it.
    const QByteArray firmware = QByteArray("PK\x03\x04", 4) + QByteArray(5000, 'f');
    QTemporaryDir folder;
    QString firmwarePath;
    QString sha256;
    FakeTool tool;
    // Shared by the installers of this rig; none of the tests moves it.
    std::shared_ptr<Async::ManualClock> clock = std::make_shared<Async::ManualClock>();
    // Kept as a member so that a callback can reset it and so drop the stream in the middle of a
    // restore.
    std::shared_ptr<std::optional<InstallRun>> lastRun;
    std::shared_ptr<InstallRun::Channel> channel;
};

class AutoInstallerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Messages then read as key and arguments, as in "installer.error.firmware_changed", so the
    // expected texts do not depend on a translation.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void listing_data();
    void listing();
    void listingWithoutTool();
    void deviceChoice_data();
    void deviceChoice();
    void restoreOutcomes_data();
    void restoreOutcomes();
    void digestCheck_data();
    void digestCheck();
    void refusalsStartNoProcess_data();
    void refusalsStartNoProcess();
    void noDeviceListed();
    void wrongDeviceIsNotRestored();
    void launchFailures_data();
    void launchFailures();
    void cancelDuringListing();
    void terminationAfterTheLastCheck_data();
    void terminationAfterTheLastCheck();
    void stoppingDuringRestore_data();
    void stoppingDuringRestore();
};

void AutoInstallerTest::listing_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<ConnectedDevice>>("expected");
    QTest::addColumn<bool>("parseError");

    // The ECIDs keep the spelling of the listing, zeros and upper case included; only the
    // comparison in chooseDevice() evens them out.
    QTest::newRow("two devices in order, serial or UDID")
        << listingJSON({phone, pad}) << 0
        << QList<ConnectedDevice>{device("0x000abcde", "Phone", "iPhone15,2", "F1"),
                                  device("0x1F", "Tablet", "iPad13,1", "U2")}
        << false;
    // The spaces around the value are trimmed: " Mac14,3 " becomes "Mac14,3".
    QTest::newRow("\"identifier\" when there is no \"deviceType\"")
        << listingJSON({R"({"ECID":"0x2","identifier":" Mac14,3 ","name":"Studio"})"}) << 0
        << QList<ConnectedDevice>{device("0x2", "Studio", "Mac14,3")} << false;
    QTest::newRow("a blank name is the identifier")
        << listingJSON({R"({"ECID":"0x2","deviceType":"iPhone9,1","name":" \n"})"}) << 0
        << QList<ConnectedDevice>{device("0x2", "iPhone9,1", "iPhone9,1")} << false;
    // A deviceType of spaces counts as missing. The record is dropped, and the good one after it
    // is still returned.
    QTest::newRow("a record without identifier is skipped")
        << listingJSON({R"({"ECID":"0x3","name":"Nameless","deviceType":"  "})", pad}) << 0
        << QList<ConnectedDevice>{device("0x1F", "Tablet", "iPad13,1", "U2")} << false;
    // Records were listed but none was usable, which is an error; an empty listing, in the next
    // row, is a valid answer.
    QTest::newRow("only skipped records")
        << listingJSON({R"({"ECID":"0x3","name":"Nameless"})"}) << 0 << QList<ConnectedDevice>{} << true;
    QTest::newRow("no devices") << listingJSON({}) << 0 << QList<ConnectedDevice>{} << false;
    // The output is complete, so the device is returned although the tool left with 7.
    QTest::newRow("the exit status is ignored")
        << listingJSON({pad}) << 7 << QList<ConnectedDevice>{device("0x1F", "Tablet", "iPad13,1", "U2")} << false;
    // JSON that breaks off in the middle, with exit status 0: the output is judged, not the
    // status.
    QTest::newRow("unreadable output") << QByteArray("{\"Output\":") << 0 << QList<ConnectedDevice>{} << true;
}

void AutoInstallerTest::listing()
{
    QFETCH(QByteArray, output);
    QFETCH(int, status);
    QFETCH(QList<ConnectedDevice>, expected);
    QFETCH(bool, parseError);

    Rig rig;
    QVERIFY(rig.answer(output, "exit 99", status));
    const auto outcome = finish(rig.installer().connectedDevices(), 30000);

    QVERIFY(outcome->finished());
    // Exactly one process with exactly these arguments; neither a retry nor a restore may appear,
    // even after a parse error.
    QCOMPARE(rig.tool.invocations(), QList<QStringList>{listArguments});
    if (parseError) {
        // Checks the type first, because the next line dereferences the optional.
        QVERIFY(outcome->errorAs<InstallError>());
        QCOMPARE(outcome->errorAs<InstallError>()->kind(), InstallError::Kind::parseError);
    } else {
        QVERIFY(!outcome->error);
        QCOMPARE(*outcome->value, expected);
    }
}

void AutoInstallerTest::listingWithoutTool()
{
    Rig rig;
    // The rig's own tool exists, but a pinned path is not replaced by another tool when nothing is
    // there.
    const auto outcome =
        finish(rig.installer(QDir(rig.folder.path()).filePath(QStringLiteral("missing"))).connectedDevices());
    QVERIFY(outcome->errorAs<InstallError>());
    QCOMPARE(outcome->errorAs<InstallError>()->kind(), InstallError::Kind::cfgutilNotFound);
}

void AutoInstallerTest::deviceChoice_data()
{
    using Target = std::optional<QString>;
    QTest::addColumn<QList<ConnectedDevice>>("devices");
    QTest::addColumn<Target>("identifier");
    QTest::addColumn<Target>("ecid");
    // A row with an index leaves `expected` and `found` empty, since the test returns before it
    // compares them.
    QTest::addColumn<int>("chosen"); // index, or -1 for a mismatch
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("found");

    const QList<ConnectedDevice> two{device("0x000abcde", "Phone", "iPhone15,2"), device("0x1F", "Tablet", "iPad13,1")};
    QTest::newRow("no target: the first device") << two << Target() << Target() << 0 << QString() << QStringList();
    // Differs from an empty identifier, which does count as a target in the last row.
    QTest::newRow("an empty ECID is no target") << two << Target() << Target("") << 0 << QString() << QStringList();
    // "0xABCDE" and "0x000abcde" name the same number; leading zeros and letter case do not
    // matter.
    QTest::newRow("ECID in another spelling")
        << two << Target() << Target("0xABCDE") << 0 << QString() << QStringList();
    // "1f" matches "0x1F" without its prefix, and the identifier of that device agrees, so both
    // conditions hold.
    QTest::newRow("ECID without prefix, any case")
        << two << Target("iPad13,1") << Target("1f") << 1 << QString() << QStringList();
    // `expected` is the ECID as the caller wrote it, and `found` lists every device with its ECID.
    QTest::newRow("unknown ECID, two devices") << two << Target() << Target("0x99") << -1 << "0x99"
                                               << QStringList{"iPhone15,2 (0x000abcde)", "iPad13,1 (0x1F)"};
    // The ECID finds the tablet, but its identifier differs. The error then names the wanted
    // identifier and only the one device that was matched.
    QTest::newRow("matching ECID, other identifier")
        << two << Target("iPhone14,1") << Target("0x1f") << -1 << "iPhone14,1" << QStringList{"iPad13,1 (0x1F)"};
    // "0x0" has no normal form, so it is compared as plain text and finds the second device. It
    // must not match the first merely because that ECID has no normal form either.
    QTest::newRow("an ECID that does not normalise compares exactly")
        << QList<ConnectedDevice>{device("serial-less", "X", "iPhone1,1"), device("0x0", "Y", "iPhone2,1")} << Target()
        << Target("0x0") << 1 << QString() << QStringList();
    QTest::newRow("identifier only") << two << Target("iPad13,1") << Target() << 1 << QString() << QStringList();
    // Without an ECID in the request, the error lists bare identifiers and leaves the ECIDs out.
    QTest::newRow("unknown identifier lists identifiers")
        << two << Target("Mac14,3") << Target() << -1 << "Mac14,3" << QStringList{"iPhone15,2", "iPad13,1"};
    QTest::newRow("an empty identifier counts as a target")
        << two << Target("") << Target() << -1 << "" << QStringList{"iPhone15,2", "iPad13,1"};
}

void AutoInstallerTest::deviceChoice()
{
    using Target = std::optional<QString>;
    QFETCH(QList<ConnectedDevice>, devices);
    QFETCH(Target, identifier);
    QFETCH(Target, ecid);
    QFETCH(int, chosen);
    QFETCH(QString, expected);
    QFETCH(QStringList, found);

    // The result is a variant, either the chosen device or the mismatch error. Nothing is thrown,
    // so the test asks which of the two it holds.
    const auto choice = AutoInstaller::chooseDevice(devices, identifier, ecid);
    if (chosen >= 0) {
        QVERIFY(std::holds_alternative<ConnectedDevice>(choice));
        QCOMPARE(std::get<ConnectedDevice>(choice), devices.at(chosen));
        return;
    }
    QVERIFY(std::holds_alternative<InstallError>(choice));
    const InstallError& error = std::get<InstallError>(choice);
    QCOMPARE(error.kind(), InstallError::Kind::deviceMismatch);
    QCOMPARE(error.expected(), expected);
    QCOMPARE(error.found(), found);
    // For the ECID 0x99 this gives "installer.error.device_mismatch 0x99 iPhone15,2 (0x000abcde),
    // iPad13,1 (0x1F)".
    QCOMPARE(text(error), QStringLiteral("installer.error.device_mismatch %1 %2").arg(expected, found.join(", ")));
}

void AutoInstallerTest::restoreOutcomes_data()
{
    QTest::addColumn<QByteArray>("restore");
    QTest::addColumn<Values>("reported");                     // after deviceFound and preparing
    QTest::addColumn<std::optional<InstallError>>("failure"); // nothing: completed

    // The records map to the values below one by one: Erasing gives erasing, Restoring gives
    // restoring(0), the two fractions give restoring(0.25) and restoring(0.5), StepComplete gives
    // verifying. The exit with 0 adds completed.
    const QByteArray whole = stepRecord("Erasing") + stepRecord("Restoring") + progressRecord("0.25")
        + progressRecord("0.5") + "Type=StepComplete;\n";
    QTest::newRow("a whole restore") << "printf '%s' " + FakeTool::shellQuote(QString::fromUtf8(whole))
                                     << Values{InstallProgress::erasing(),       InstallProgress::restoring(0),
                                               InstallProgress::restoring(0.25), InstallProgress::restoring(0.5),
                                               InstallProgress::verifying(),     InstallProgress::completed(0)}
                                     << std::optional<InstallError>();
    // The error line comes last, unterminated, just before the exit: it still counts.
    QTest::newRow("exit 1 after erasing")
        << "printf '%s' " + FakeTool::shellQuote(QString::fromUtf8(stepRecord("Erasing")))
            + "; printf 'working\\n'; printf 'cfgutil: error: Device went away' >&2; exit 1"
        << Values{InstallProgress::erasing()}
        << std::optional(InstallError::restoreInterrupted(1, "cfgutil: error: Device went away"));
    // The same exit status as above, but no erasing step was seen, so the error is
    // restorationFailed and not restoreInterrupted.
    QTest::newRow("exit 1 while preparing")
        << QByteArray("printf 'cfgutil: error: No restore possible\\n' >&2; exit 1") << Values{}
        << std::optional(InstallError::restorationFailed(1, "cfgutil: error: No restore possible"));
    // The exit status decides: an error line on stderr does not turn a 0 into a failure, and
    // completed follows preparing directly.
    QTest::newRow("exit 0 is completed whatever was printed")
        << QByteArray("printf 'cfgutil: error: nothing really\\n' >&2; exit 0") << Values{InstallProgress::completed(0)}
        << std::optional<InstallError>();
}

void AutoInstallerTest::restoreOutcomes()
{
    QFETCH(QByteArray, restore);
    QFETCH(Values, reported);
    QFETCH(std::optional<InstallError>, failure);

    Rig rig;
    // The phone is listed second, so taking the first device would restore the tablet and fail the
    // test.
    QVERIFY(rig.answer(listingJSON({pad, phone}), restore));
    const auto out = rig.run(std::nullopt, QStringLiteral("0xABCDE"));

    QVERIFY(out->ended);
    Values expected{InstallProgress::detectingDevices(), InstallProgress::deviceFound("Phone", "iPhone15,2"),
                    InstallProgress::preparing()};
    expected += reported;
    // A failed restore shows up twice, as the last value of the stream and as the error that ends
    // it.
    if (failure)
        expected.append(InstallProgress::failed(text(*failure)));
    QCOMPARE(out->values, expected);
    // Only the chosen device, by the listing's own spelling, with the given file.
    QCOMPARE(rig.restores(), QList<QStringList>{rig.restoreArguments("0x000abcde")});
    if (!failure) {
        QVERIFY(!out->error);
        return;
    }
    // Takes the error out once, so that its kind, exit code and output can be compared with the
    // row one after the other.
    const auto error = out->errorAs<InstallError>();
    QVERIFY(error);
    QCOMPARE(error->kind(), failure->kind());
    QCOMPARE(error->exitCode(), failure->exitCode());
    QCOMPARE(error->output(), failure->output());
}

void AutoInstallerTest::digestCheck_data()
{
    QTest::addColumn<QString>("digest"); // "good" and "GOOD": the file's own digest
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("outcome"); // "completed", "changed", "malformed"

    // An empty digest means that no check was asked for, so the stream does not begin with
    // preparing.
    QTest::newRow("empty: no check") << "" << false << "completed";
    QTest::newRow("lower case") << "good" << true << "completed";
    QTest::newRow("upper case is accepted") << "GOOD" << true << "completed";
    // 64 characters, so well formed, but not the digest of the file.
    QTest::newRow("mismatch") << QString(64, QLatin1Char('0')) << true << "changed";
    // One character short of a SHA-256 in hexadecimal: refused as a bad value, not as a changed
    // file.
    QTest::newRow("63 characters") << QString(63, QLatin1Char('a')) << true << "malformed";
}

void AutoInstallerTest::digestCheck()
{
    QFETCH(QString, digest);
    QFETCH(bool, checked);
    QFETCH(QString, outcome);

    Rig rig;
    QVERIFY(rig.answer(listingJSON({phone}), "exit 0"));
    // The rows are built before there is a Rig, so they hold a word that is replaced here by the
    // digest of the file.
    if (digest == u"good")
        digest = rig.sha256;
    else if (digest == u"GOOD")
        digest = rig.sha256.toUpper();
    const auto out = rig.run(std::nullopt, std::nullopt, digest);

    QVERIFY(out->ended);
    // With a digest, preparing comes before any device detection. Without one the first value is a
    // different one, so this single comparison covers both cases.
    QCOMPARE(!out->values.isEmpty() && out->values.first() == InstallProgress::preparing(), checked);
    if (outcome == u"completed") {
        QVERIFY(!out->error);
        QCOMPARE(out->values.last(), InstallProgress::completed(0));
        QCOMPARE(rig.restores().size(), 1);
        return;
    }
    // The digest is checked before cfgutil is started at all, so not even a listing is in the log.
    QCOMPARE(rig.tool.invocationCount(), 0);
    if (outcome == u"changed") {
        QCOMPARE(out->values,
                 (Values{InstallProgress::preparing(), InstallProgress::failed("installer.error.firmware_changed")}));
        QVERIFY(out->errorAs<InstallError>());
        QCOMPARE(out->errorAs<InstallError>()->kind(), InstallError::Kind::firmwareChanged);
    } else {
        // A malformed digest ends the stream with an IPSWError and without a failed value, unlike
        // a mismatch.
        QCOMPARE(out->values, Values{InstallProgress::preparing()});
        QVERIFY(out->errorAs<IPSWError>());
        QCOMPARE(out->errorAs<IPSWError>()->kind(), IPSWError::Kind::invalidIntegrityMetadata);
    }
}

void AutoInstallerTest::refusalsStartNoProcess_data()
{
    QTest::addColumn<QString>("refusal");

    QTest::newRow("no tool") << "tool";
    // A tool the system cannot start is refused before any launch, as a missing one.
    QTest::newRow("tool not executable") << "tool:not executable";
    QTest::newRow("tool is a folder") << "tool:a folder";
    QTest::newRow("no firmware file") << "file";
    QTest::newRow("a folder at the firmware path") << "folder";
}

void AutoInstallerTest::refusalsStartNoProcess()
{
    QFETCH(QString, refusal);
    // True for the plain "tool" and for both "tool:" rows; they share one expected error.
    const bool toolMissing = refusal.startsWith(u"tool");
    const InstallError expected = toolMissing ? InstallError::cfgutilNotFound() : InstallError::ipswNotFound();

    Rig rig;
    QVERIFY(rig.answer(listingJSON({phone}), "exit 0"));
    const QString missing = QDir(rig.folder.path()).filePath(QStringLiteral("missing"));
    std::optional<QString> pinned;
    std::optional<QString> file;
    // Declared out here so that the object lives until the run is over; its path is needed for
    // that long.
    std::optional<UnstartableTool> unstartable;
    if (refusal.startsWith(u"tool:")) {
        // The text after "tool:" names the kind of defect: "tool:a folder" gives mid(5) = "a
        // folder".
        unstartable.emplace(refusal.mid(5), QStringLiteral("cfgutil"));
        QVERIFY(unstartable->isValid());
        pinned = unstartable->path();
    } else if (toolMissing) {
        // Only the plain "tool" row gets here, since the "tool:" rows were handled above.
        pinned = missing;
    } else if (refusal == u"file")
        file = missing;
    else
        file = rig.folder.path();
    const auto out = rig.run(std::nullopt, std::nullopt, std::nullopt, {}, {}, pinned, file);

    // The refusal is the only value. detectingDevices is absent, so it came before the device
    // search.
    QCOMPARE(out->values, Values{InstallProgress::failed(text(expected))});
    QVERIFY(out->errorAs<InstallError>());
    QCOMPARE(out->errorAs<InstallError>()->kind(), expected.kind());
    QCOMPARE(rig.tool.invocationCount(), 0);
}

void AutoInstallerTest::noDeviceListed()
{
    Rig rig;
    QVERIFY(rig.answer(listingJSON({}), "exit 0"));
    const auto out = rig.run(std::nullopt, std::nullopt);

    // An empty listing has a value of its own, noDeviceFound, in place of failed; the stream still
    // ends with an error.
    QCOMPARE(out->values, (Values{InstallProgress::detectingDevices(), InstallProgress::noDeviceFound()}));
    QVERIFY(out->errorAs<InstallError>());
    QCOMPARE(out->errorAs<InstallError>()->kind(), InstallError::Kind::noDeviceConnected);
    QVERIFY(rig.restores().isEmpty());
}

void AutoInstallerTest::wrongDeviceIsNotRestored()
{
    Rig rig;
    QVERIFY(rig.answer(listingJSON({phone, pad}), "exit 0"));
    // No device has this ECID. With an explicit target the installer must not settle for the first
    // device, as it does without one.
    const auto out = rig.run(std::nullopt, QStringLiteral("0x77"));

    const QString message = "installer.error.device_mismatch 0x77 iPhone15,2 (0x000abcde), iPad13,1 (0x1F)";
    QCOMPARE(out->values, (Values{InstallProgress::detectingDevices(), InstallProgress::failed(message)}));
    QVERIFY(out->errorAs<InstallError>());
    QCOMPARE(out->errorAs<InstallError>()->kind(), InstallError::Kind::deviceMismatch);
    QVERIFY(rig.restores().isEmpty());
}

void AutoInstallerTest::launchFailures_data()
{
    QTest::addColumn<bool>("listingFails");
    QTest::newRow("the listing cannot start") << true;
    QTest::newRow("the restore cannot start") << false;
}

// A tool that cannot be started (its interpreter is missing) ends the stream with
// processLaunchFailed and no failed value.
void AutoInstallerTest::launchFailures()
{
    QFETCH(bool, listingFails);

    Rig rig;
    // The file exists and can be marked executable, so it passes the search for the tool; only the
    // attempt to start it fails, because the kernel finds no interpreter.
    const QByteArray badInterpreter = "#!/nonexistent/interpreter\n";
    std::optional<QString> pinned;
    if (listingFails) {
        pinned = QDir(rig.folder.path()).filePath(QStringLiteral("broken-cfgutil"));
        QFile file(*pinned);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(badInterpreter);
        // Has to be closed before the run: the content is then on its way to the file system, and
        // Linux refuses to execute a file that is still open for writing.
        file.close();
        // The execute bit is what separates this case from "tool not executable", which is refused
        // earlier with cfgutilNotFound.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    } else {
        // The listing answers, then breaks the tool for the restore.
        QVERIFY(rig.tool.setScript("case \"$*\" in\n*list) printf '%s' "
                                   + FakeTool::shellQuote(QString::fromUtf8(badInterpreter)) + " > \"$0\"; printf '%s' "
                                   + FakeTool::shellQuote(QString::fromUtf8(listingJSON({phone})))
                                   + "; exit 0 ;;\nesac\n"));
    }
    const auto out = rig.run(std::nullopt, std::nullopt, std::nullopt, {}, {}, pinned);

    Values expected{InstallProgress::detectingDevices()};
    // When the restore is what fails, the listing has already succeeded, so two more values come
    // before the error.
    if (!listingFails)
        expected += Values{InstallProgress::deviceFound("Phone", "iPhone15,2"), InstallProgress::preparing()};
    QCOMPARE(out->values, expected);
    QVERIFY(out->errorAs<InstallError>());
    QCOMPARE(out->errorAs<InstallError>()->kind(), InstallError::Kind::processLaunchFailed);
}

// The consumer stops while the device listing runs: the listing is stopped, the consumer
// sees a plain end, and the restore never starts.
void AutoInstallerTest::cancelDuringListing()
{
    Rig rig;
    // exec puts sleep in the place of the shell, so stopping the process stops the wait itself and
    // leaves no child behind.
    QVERIFY(rig.tool.setScript("case \"$*\" in *list) exec sleep 300 ;; esac\nexit 0"));
    // Copies of a token share their state, so cancelling the copy in the callback also cancels the
    // one given to run().
    const Async::CancellationToken token;
    Rig* rigPointer = &rig;
    const auto out = rig.run(
        std::nullopt, std::nullopt, std::nullopt,
        [rigPointer, token](const InstallProgress& value) {
            if (value.kind != InstallProgress::Kind::detectingDevices)
                return;
            // The listing is logged once the tool runs; then stop listening.
            QTimer::singleShot(0, [rigPointer, token] {
                // Runs from the event loop, after the callback has returned. Waiting inside the
                // callback would hold up the very step that starts the listing. Waiting for the
                // log entry makes sure that the cancellation meets a running process.
                if (!QTest::qWaitFor([rigPointer] { return rigPointer->tool.invocationCount() == 1; }, 10000))
                    qWarning("the listing did not start");
                token.cancel();
            });
        },
        token);

    QVERIFY(out->ended);
    QVERIFY(!out->error);
    QCOMPARE(out->values, Values{InstallProgress::detectingDevices()});
    // Only the listing is logged. Had the run gone on after the stop, the script would have logged
    // a restore too.
    QCOMPARE(rig.tool.invocations(), QList<QStringList>{listArguments});
    // The channel remembers that the consumer stopped, which the plain end of the stream does not
    // tell.
    QVERIFY(rig.channel->isTerminated());
    QVERIFY(rig.channel->isRunFinished());
}

// A consumer that stops as soon as it sees a value, which it gets inside the run's own
// step: a stop on detectingDevices starts no listing; one on deviceFound, after the last
// check, still keeps the restore from starting (the launch refuses).
void AutoInstallerTest::terminationAfterTheLastCheck_data()
{
    QTest::addColumn<InstallProgress::Kind>("stopAt");
    QTest::addColumn<Values>("expected");
    QTest::addColumn<QList<QStringList>>("invocations");

    // No command at all: the stop takes effect before the listing would be started.
    QTest::newRow("on detectingDevices") << InstallProgress::Kind::detectingDevices
                                         << Values{InstallProgress::detectingDevices()} << QList<QStringList>{};
    // The listing has already run, but preparing is absent and no restore is logged.
    QTest::newRow("on deviceFound") << InstallProgress::Kind::deviceFound
                                    << Values{InstallProgress::detectingDevices(),
                                              InstallProgress::deviceFound("Phone", "iPhone15,2")}
                                    << QList<QStringList>{listArguments};
}

void AutoInstallerTest::terminationAfterTheLastCheck()
{
    QFETCH(InstallProgress::Kind, stopAt);
    QFETCH(Values, expected);
    QFETCH(QList<QStringList>, invocations);

    Rig rig;
    QVERIFY(rig.answer(listingJSON({phone}), "exit 0"));
    const Async::CancellationToken token;
    const auto out = rig.run(
        std::nullopt, std::nullopt, std::nullopt,
        [token, stopAt](const InstallProgress& value) {
            // Cancels directly in the callback, not through a timer as in cancelDuringListing(),
            // so the run has no chance to go on in between.
            if (value.kind == stopAt)
                token.cancel();
        },
        token);

    QVERIFY(!out->error);
    QCOMPARE(out->values, expected);
    QCOMPARE(rig.tool.invocations(), invocations);
}

void AutoInstallerTest::stoppingDuringRestore_data()
{
    QTest::addColumn<bool>("dropRun");
    QTest::newRow("token cancelled") << false;
    QTest::newRow("stream dropped") << true;
}

// A consumer that stops during the restore ends normally, and cfgutil is gone by the
// time the run has finished.
void AutoInstallerTest::stoppingDuringRestore()
{
    QFETCH(bool, dropRun);

    Rig rig;
    const QString pidFile = QDir(rig.folder.path()).filePath(QStringLiteral("pid"));
    // The script reports the erasing step, notes its process number and then becomes sleep. exec
    // keeps the number, so the file names the process that has to disappear.
    QVERIFY(rig.answer(listingJSON({phone}),
                       "printf '%s' " + FakeTool::shellQuote(QString::fromUtf8(stepRecord("Erasing"))) + "; echo $$ > "
                           + FakeTool::shellQuote(pidFile) + "; exec sleep 300"));
    const Async::CancellationToken token;
    Rig* rigPointer = &rig;
    const auto out = rig.run(
        std::nullopt, std::nullopt, std::nullopt,
        [=](const InstallProgress& value) {
            // Erasing shows that the restore is running; a stop at an earlier value would be the
            // case of the test above.
            if (value.kind != InstallProgress::Kind::erasing)
                return;
            // Two ways to stop: emptying the optional destroys the run, and consume() then finds
            // nothing to read; cancelling the token leaves the run in place.
            if (dropRun)
                rigPointer->lastRun->reset();
            else
                token.cancel();
        },
        token);

    QVERIFY(out->ended);
    QVERIFY(!out->error);
    // The last value before the stop; no failed value may follow, since stopping is not an error.
    QCOMPARE(out->values.last(), InstallProgress::erasing());
    QVERIFY(rig.channel->isRunFinished());
    QCOMPARE(rig.restores().size(), 1);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(file.readAll().trimmed().toLongLong());
    // An empty or unreadable file gives 0, and kill() with 0 addresses the whole process group of
    // the test instead of one process.
    QVERIFY(pid > 0);
    // Signal 0 delivers nothing and only asks whether the process exists. A process that has ended
    // but was not yet waited for would still be found, so the run must also have collected it.
    QVERIFY(::kill(pid, 0) != 0);
}

VELTRANE_GUILESS_TEST_MAIN(AutoInstallerTest)
#include "tst_autoinstaller.moc"
