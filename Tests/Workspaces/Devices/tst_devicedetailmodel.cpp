/*
 * Checks the functions of DeviceDetailModel, which turn a session, an install progress, an
 * operation or a firmware option into what the device page and the restore sheet show. Most tests
 * are tables: a _data slot lists inputs with the expected look, and the slot of the same name
 * calls the function and compares. The helpers at the top build a fully known phone and typical
 * options, so that a test needs to change just the field it is about. No hub, tool or widget takes
 * part, and the rules of precedence between refusals, panels and picks are fixed here.
 */
#include "Support/L10n/L10n.h"
#include "Support/TestProgram/TestMain.h"
#include "Workspaces/Devices/DeviceDetailModel.h"

#include <QTest>

using namespace DeviceDetailModel;
using Mode = ConnectedDeviceMode;
using ProgressKind = InstallProgress::Kind;

using OptionalRefusal = std::optional<DeviceRefusal>;
using Kinds = QList<DeviceOperation::Kind>;

// These let the test tables carry the project's own types. The macro specialises a Qt template, so
// it has to stand at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(ConnectedDeviceSession)
Q_DECLARE_METATYPE(ConnectedDeviceMode)
Q_DECLARE_METATYPE(DeviceDetailModel::Tone)
Q_DECLARE_METATYPE(InstallProgress)
Q_DECLARE_METATYPE(DeviceOperation)
Q_DECLARE_METATYPE(DeviceFirmwareOption)
Q_DECLARE_METATYPE(OptionalRefusal)

namespace {

// Used both as the session id and as the ECID of the test phone, so an operation's sessionID and
// an install's ECID can match the same session.
const QString ecid = QStringLiteral("0x1A2B");

// A booted, paired phone whose details were read, with every fact.
ConnectedDeviceSession bootedPhone()
{
    // The base that many tests copy and then change. detachedAt stays unset, which makes the phone
    // attached, and detailsUpdatedAt is set, which makes its details count as read.
    ConnectedDeviceSession session;
    session.id = ecid;
    session.ecid = ecid;
    session.mode = Mode::normal;
    session.identifier = QStringLiteral("iPhone15,2");
    session.name = QStringLiteral("Anna's iPhone");
    session.osVersion = QStringLiteral("17.4.1");
    session.buildVersion = QStringLiteral("21E236");
    session.serialNumber = QStringLiteral("F2LXK0QJ0D");
    session.batteryLevel = 80;
    session.isCharging = true;
    session.totalCapacity = 128'000'000'000;
    session.freeSpace = 42'500'000'000;
    session.isPaired = true;
    session.isSupervised = false;
    session.chipID = QStringLiteral("8120");
    session.usbProductName = QStringLiteral("iPhone");
    session.detailsUpdatedAt = Date{100};
    return session;
}

QStringList factTitles(const QList<Fact>& facts)
{
    QStringList list;
    for (const Fact& fact : facts)
        list << fact.title;
    return list;
}

IPSWFirmware catalogueBuild(const QString& version, const QString& build, bool isSigned,
                            std::optional<qint64> size = std::nullopt)
{
    // A missing size stays missing and is not turned into zero, which the option rows rely on for
    // a build whose size is unknown.
    IPSWFirmware firmware;
    firmware.identifier = QStringLiteral("iPhone15,2");
    firmware.version = version;
    firmware.buildid = build;
    firmware.isSigned = isSigned;
    firmware.filesize = size;
    return firmware;
}

DeviceFirmwareOption catalogueOption(const QString& version, const QString& build, bool isSigned,
                                     std::optional<qint64> bytes = std::nullopt)
{
    // The size is stored twice, in the option and in its catalogue entry, so the two cannot
    // disagree in a test.
    DeviceFirmwareOption option;
    option.version = version;
    option.build = build;
    option.source = DeviceFirmwareOption::Source::catalog();
    option.firmware = catalogueBuild(version, build, isSigned, bytes);
    option.bytes = bytes;
    return option;
}

DeviceFirmwareOption localOption(const QString& path, const QString& version, const QString& build)
{
    // The option has no catalogue entry, so nothing is known about its signing. The size is fixed
    // at 7.1 GB, yet the texts expected for local files do not mention it.
    DeviceFirmwareOption option;
    option.version = version;
    option.build = build;
    option.source = DeviceFirmwareOption::Source::local(QUrl::fromLocalFile(path));
    option.bytes = 7'100'000'000;
    return option;
}

} // namespace

class tst_DeviceDetailModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Texts come back as their key plus arguments, so the tables below can compare them without
    // regard to language.
    void initTestCase() { L10n::setKeyEchoMode(true); }

    void chip_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("attached");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<Tone>("tone");
        // Two different modes with attached false give the same look: once a device has left, its
        // last mode no longer decides the chip. An attached device gets a look of its own for each
        // of the five modes below.
        QTest::newRow("departed normal") << Mode::normal << false << "devices.reconnecting"
                                         << "arrow.triangle.2.circlepath" << Tone::secondary;
        QTest::newRow("departed dfu") << Mode::dfu << false << "devices.reconnecting" << "arrow.triangle.2.circlepath"
                                      << Tone::secondary;
        QTest::newRow("normal") << Mode::normal << true << "devices.mode.normal" << "checkmark.circle.fill"
                                << Tone::green;
        QTest::newRow("recovery") << Mode::recovery << true << "devices.mode.recovery" << "wrench.and.screwdriver.fill"
                                  << Tone::orange;
        QTest::newRow("dfu") << Mode::dfu << true << "devices.mode.dfu" << "bolt.horizontal.circle.fill"
                             << Tone::purple;
        QTest::newRow("restoring") << Mode::restoring << true << "devices.mode.restoring"
                                   << "arrow.triangle.2.circlepath.circle.fill" << Tone::blue;
        QTest::newRow("unknown") << Mode::unknown << true << "devices.mode.unknown" << "questionmark.circle.fill"
                                 << Tone::secondary;
    }
    void chip()
    {
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(Tone, tone);
        QFETCH(Mode, mode);
        QFETCH(bool, attached);
        // The namespace has to be written out. Inside the class the slot chip() hides the function
        // of the same name that the using directive brings in; the same holds for facts, actions
        // and the other slots named after what they test.
        const ChipLook look = DeviceDetailModel::chip(mode, attached);
        QCOMPARE(look.title, title);
        QCOMPARE(look.symbol.toString(), symbol);
        QCOMPARE(look.tone, tone);
    }

    void facts_data()
    {
        QTest::addColumn<ConnectedDeviceSession>("session");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("values");

        const QString dot = QStringLiteral(" \u00B7 ");
        ConnectedDeviceSession booted = bootedPhone();
        // Sizes are decimal: 128'000'000'000 bytes read "128 GB" and 42'500'000'000 read "42.5
        // GB". The phone is not supervised and has a chip id, yet gets no row for either.
        QTest::newRow("booted, paired, charging")
            << booted << QStringList{"devices.fact.system", "devices.fact.battery", "devices.fact.storage",
                                     "devices.fact.trust",  "devices.fact.serial",  "ECID"}
            << QStringList{"17.4.1 (21E236)",
                           "80%" + dot + "devices.fact.charging",
                           "128 GB" + dot + "devices.fact.storage_free 42.5 GB",
                           "devices.fact.trust.yes",
                           "F2LXK0QJ0D",
                           ecid};

        // Outside the booted mode the chip is listed, after the ECID. The booted phone above has
        // chip 8120 and no such row, so the mode decides and not the mere presence of a chip id.
        ConnectedDeviceSession dfu;
        dfu.id = ecid;
        dfu.ecid = ecid;
        dfu.mode = Mode::dfu;
        dfu.chipID = QStringLiteral("8020");
        QTest::newRow("dfu adds the chip")
            << dfu << QStringList{"ECID", "devices.fact.chip"} << QStringList{ecid, "CPID 8020"};

        // Leaves out one part of several facts at a time. Without a build the brackets go, without
        // free space only the total is shown, and without charging the dot goes too. The id is set
        // but the ECID is not, so there is no ECID row. Supervision is listed when it is true,
        // with the same "yes" text as trust.
        ConnectedDeviceSession sparse;
        sparse.id = ecid;
        sparse.mode = Mode::normal;
        sparse.osVersion = QStringLiteral("18.0");
        sparse.batteryLevel = 5;
        sparse.isCharging = false;
        sparse.totalCapacity = 64'000'000'000;
        sparse.isPaired = false;
        sparse.isSupervised = true;
        QTest::newRow("no build, not charging, total only, unpaired, supervised")
            << sparse
            << QStringList{"devices.fact.system", "devices.fact.battery", "devices.fact.storage", "devices.fact.trust",
                           "devices.fact.supervised"}
            << QStringList{"18.0", "5%", "64 GB", "devices.fact.trust.no", "devices.fact.trust.yes"};

        // An unknown field gives no row at all, not a row with an empty value, so a blank session
        // ends in an empty list.
        QTest::newRow("nothing known") << ConnectedDeviceSession{} << QStringList{} << QStringList{};
    }
    void facts()
    {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, values);
        QFETCH(ConnectedDeviceSession, session);
        const QList<Fact> list = DeviceDetailModel::facts(session);
        // Titles are compared before values, so a missing or misplaced row is reported by name
        // before the values that have shifted along with it.
        QCOMPARE(factTitles(list), titles);
        QStringList shownValues;
        for (const Fact& fact : list)
            shownValues << fact.value;
        QCOMPARE(shownValues, values);
    }

    void factSymbols()
    {
        ConnectedDeviceSession session = bootedPhone();
        // Positions follow the order fixed in facts: 1 is the battery, 3 the trust and the last
        // one the ECID. While charging, a level of 80 gives the full battery with a bolt.
        QCOMPARE(DeviceDetailModel::facts(session).at(1).symbol.toString(), QStringLiteral("battery.100percent.bolt"));
        QCOMPARE(DeviceDetailModel::facts(session).at(3).symbol.toString(), QStringLiteral("lock.open"));
        QVERIFY(DeviceDetailModel::facts(session).last().monospaced);
        session.isCharging = false;
        session.isPaired = false;
        // Not charging, the same level of 80 falls to the 75 percent symbol, so the symbols move
        // in steps and do not show the exact level. The text beside it still carries the real
        // number.
        QCOMPARE(DeviceDetailModel::facts(session).at(1).symbol.toString(), QStringLiteral("battery.75percent"));
        QCOMPARE(DeviceDetailModel::facts(session).at(3).symbol.toString(), QStringLiteral("lock"));
    }

    void identityLine_data()
    {
        QTest::addColumn<ConnectedDeviceSession>("session");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<std::optional<QString>>("catalogName");
        QTest::addColumn<QString>("line");
        const ConnectedDeviceSession booted = bootedPhone();
        // The parts run from model name to identifier to system and are joined by a middle dot.
        QTest::newRow("catalogue name, identifier, system")
            << booted << "Anna's iPhone" << std::optional<QString>("iPhone 14 Pro")
            << QStringLiteral("iPhone 14 Pro \u00B7 iPhone15,2 \u00B7 17.4.1 (21E236)");
        // The shown name already stands above this line, so a catalogue name equal to it is
        // dropped instead of being repeated.
        QTest::newRow("catalogue name that is the shown name is left out")
            << booted << "iPhone 14 Pro" << std::optional<QString>("iPhone 14 Pro")
            << QStringLiteral("iPhone15,2 \u00B7 17.4.1 (21E236)");
        // The USB name is a fallback. The booted phone has one as well, "iPhone", and its line
        // above does not include it. With no USB name either, the line is an empty string.
        ConnectedDeviceSession bare;
        bare.usbProductName = QStringLiteral("Apple Mobile Device (DFU Mode)");
        QTest::newRow("nothing but USB") << bare << "x" << std::optional<QString>() << "Apple Mobile Device (DFU Mode)";
        QTest::newRow("nothing at all") << ConnectedDeviceSession{} << "x" << std::optional<QString>() << QString();
    }
    void identityLine()
    {
        QFETCH(QString, line);
        QFETCH(ConnectedDeviceSession, session);
        QFETCH(QString, displayName);
        QFETCH(std::optional<QString>, catalogName);
        QCOMPARE(DeviceDetailModel::identityLine(session, displayName, catalogName), line);
    }

    void readDetailsRow_data()
    {
        QTest::addColumn<ConnectedDeviceSession>("session");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<bool>("showsCard");
        ConnectedDeviceSession read = bootedPhone();
        // A set detailsUpdatedAt ends the offer to read, while the facts themselves keep the card.
        QTest::newRow("read already") << read << false << true;
        ConnectedDeviceSession never;
        never.id = ecid;
        never.mode = Mode::normal;
        // There is no fact to list, yet the card must appear, because it holds the row through
        // which the details can be read.
        QTest::newRow("normal, never read, no facts") << never << true << true;
        ConnectedDeviceSession departed = never;
        departed.detachedAt = Date{5};
        // A phone that has left cannot be read, so the row goes. The card stays even without
        // facts, so the page does not lose it at the moment of unplugging.
        QTest::newRow("departed") << departed << false << true;
        ConnectedDeviceSession recovery = never;
        recovery.mode = Mode::recovery;
        // In recovery mode there is nothing to read and, with no ECID or chip set, nothing to
        // list, so an empty card is avoided.
        QTest::newRow("recovery without facts: no card") << recovery << false << false;
    }
    void readDetailsRow()
    {
        QFETCH(bool, shows);
        QFETCH(bool, showsCard);
        QFETCH(ConnectedDeviceSession, session);
        QCOMPARE(DeviceDetailModel::showsReadDetails(session), shows);
        QCOMPARE(DeviceDetailModel::showsFactsCard(session), showsCard);
    }

    void readDetailsHint()
    {
        ConnectedDeviceSession session;
        QCOMPARE(DeviceDetailModel::readDetailsHint(session), QStringLiteral("devices.details.trust_hint"));
        // A reported problem replaces the general hint, since it tells the user more precisely why
        // the reading did not work.
        session.detailsProblem = QStringLiteral("The device is locked.");
        QCOMPARE(DeviceDetailModel::readDetailsHint(session), QStringLiteral("The device is locked."));
    }

    // The restore panel by progress: cancel only before anything is written, the warning
    // while the device must stay connected, close once it has ended.
    void restorePanel_data()
    {
        QTest::addColumn<InstallProgress>("progress");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<bool>("dismiss");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("done");
        // Cancel, warning and close exclude one another in this table: the first three stages
        // allow cancelling, the three that write to the device warn, and the ended ones can be
        // closed.
        QTest::newRow("detecting") << InstallProgress::detectingDevices() << true << false << false << false << false;
        QTest::newRow("found") << InstallProgress::deviceFound("iPhone", "iPhone15,2") << true << false << false
                               << false << false;
        QTest::newRow("preparing") << InstallProgress::preparing() << true << false << false << false << false;
        // Finding no device ends the run and can be closed, but it counts neither as failed nor as
        // done, so the panel must not be drawn as an error or a success.
        QTest::newRow("no device") << InstallProgress::noDeviceFound() << false << false << true << false << false;
        QTest::newRow("erasing") << InstallProgress::erasing() << false << true << false << false << false;
        QTest::newRow("restoring") << InstallProgress::restoring(0.4) << false << true << false << false << false;
        QTest::newRow("verifying") << InstallProgress::verifying() << false << true << false << false << false;
        QTest::newRow("completed") << InstallProgress::completed(300) << false << false << true << false << true;
        QTest::newRow("failed") << InstallProgress::failed("boom") << false << false << true << true << false;
    }
    void restorePanel()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, warning);
        QFETCH(bool, dismiss);
        QFETCH(bool, failed);
        QFETCH(bool, done);
        QFETCH(InstallProgress, progress);
        // The fields are the installing ECID, its progress, the operation and whether a restore is
        // queued. Queued is true on purpose, so that the waiting panel is also possible and the
        // install has to win over it.
        PanelInputs inputs{ecid, progress, std::nullopt, true};
        const std::optional<Panel> made = DeviceDetailModel::panel(bootedPhone(), inputs);
        QVERIFY(made);
        QCOMPARE(made->work, Panel::Work::install); // the restore beats the waiting panel
        QCOMPARE(made->title, QStringLiteral("devices.restore.running"));
        QCOMPARE(made->stage, progress.statusText());
        QCOMPARE(made->cancellable, cancel);
        QCOMPARE(made->warning.has_value(), warning);
        QCOMPARE(made->dismissible, dismiss);
        QCOMPARE(made->failed, failed);
        QCOMPARE(made->done, done);
        // Only the restoring stage knows how far it has come. The other stages, ended ones
        // included, must leave the fraction empty and not report zero.
        QCOMPARE(made->fraction.has_value(), progress.kind == ProgressKind::restoring);
    }

    void restorePanelNeedsThisDevice()
    {
        // An install of another device must not appear on this page, even while it is erasing.
        PanelInputs inputs{QStringLiteral("0xFFFF"), InstallProgress::erasing(), std::nullopt, false};
        QVERIFY(!DeviceDetailModel::panel(bootedPhone(), inputs));
        ConnectedDeviceSession withoutECID = bootedPhone();
        // Two empty optionals compare equal in C++. A plain comparison of the ECIDs would
        // therefore show the running erase on a device that has none, so the model has to require
        // a value first.
        withoutECID.ecid.reset();
        inputs.installingECID.reset();
        QVERIFY(!DeviceDetailModel::panel(withoutECID, inputs));
        // The progress is still set to erasing, but with no ECID it belongs to nobody, and the
        // queued restore gives the waiting panel.
        inputs.restoreQueued = true;
        QCOMPARE(DeviceDetailModel::panel(bootedPhone(), inputs)->work, Panel::Work::waiting);
        QCOMPARE(DeviceDetailModel::panel(bootedPhone(), inputs)->stage,
                 QStringLiteral("devices.restore.waiting_download.detail"));
    }

    void operationPanel_data()
    {
        using Kind = DeviceOperation::Kind;
        using Outcome = DeviceOperation::Outcome;
        QTest::addColumn<DeviceOperation>("operation");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<bool>("dismiss");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("done");
        // The fraction is 0.3 in every case, finished ones too, so that the check on running
        // operations below proves that the panel drops it at the end.
        const auto make = [](Kind kind, std::optional<QString> stage, bool cancellable,
                             std::optional<Outcome> outcome) {
            DeviceOperation operation;
            operation.kind = kind;
            operation.sessionID = ecid;
            operation.stage = std::move(stage);
            operation.fraction = 0.3;
            operation.isCancellable = cancellable;
            operation.outcome = std::move(outcome);
            return operation;
        };
        // Pairing needs the user to act on the device, so its instructions take precedence over
        // the tool's own stage, here "Waiting".
        QTest::newRow("pair shows its instructions")
            << make(Kind::pair, QStringLiteral("Waiting"), true, std::nullopt) << "devices.pair.instructions" << true
            << false << false << false << false;
        QTest::newRow("backup before a stage")
            << make(Kind::backup, std::nullopt, true, std::nullopt) << "devices.operation.starting" << true << false
            << false << false << false;
        QTest::newRow("backup with a stage") << make(Kind::backup, QStringLiteral("Copying"), true, std::nullopt)
                                             << "Copying" << true << false << false << false << false;
        // The warning needs both a revive and the loss of cancelling. The backup in the next row
        // also can no longer be cancelled but gets no warning.
        QTest::newRow("revive past the point of no return")
            << make(Kind::revive, QStringLiteral("Erasing"), false, std::nullopt) << "Erasing" << false << true << false
            << false << false;
        QTest::newRow("backup no longer cancellable, no warning")
            << make(Kind::backup, QStringLiteral("Finishing"), false, std::nullopt) << "Finishing" << false << false
            << false << false << false;
        // The text is the done message with the operation's title as its argument, hence the two
        // keys in one string.
        QTest::newRow("succeeded") << make(Kind::backup, std::nullopt, false, Outcome::succeeded())
                                   << "devices.operation.done devices.operation.backup" << false << false << true
                                   << false << true;
        // The operation is still marked as cancellable, but it has an outcome, and an ended
        // operation offers close and not cancel. Being cancelled is neither failed nor done.
        QTest::newRow("cancelled") << make(Kind::pair, std::nullopt, true, Outcome::cancelled())
                                   << "devices.operation.cancelled" << false << false << true << false << false;
        // The message of the failure is shown as it came, since it is the one place where the user
        // learns the cause.
        QTest::newRow("failed keeps its message")
            << make(Kind::revive, std::nullopt, false, Outcome::failed("No device")) << "No device" << false << false
            << true << true << false;
    }
    void operationPanel()
    {
        QFETCH(QString, stage);
        QFETCH(bool, cancel);
        QFETCH(bool, warning);
        QFETCH(bool, dismiss);
        QFETCH(bool, failed);
        QFETCH(bool, done);
        QFETCH(DeviceOperation, operation);
        // There is no install here, and a restore is queued, so this also checks that an operation
        // wins over the waiting panel.
        const std::optional<Panel> made =
            DeviceDetailModel::panel(bootedPhone(), {std::nullopt, std::nullopt, operation, true});
        QVERIFY(made);
        QCOMPARE(made->work, Panel::Work::operation);
        QCOMPARE(made->title, DeviceOperation::title(operation.kind));
        QCOMPARE(made->stage, stage);
        QCOMPARE(made->cancellable, cancel);
        QCOMPARE(made->warning.has_value(), warning);
        QCOMPARE(made->dismissible, dismiss);
        QCOMPARE(made->failed, failed);
        QCOMPARE(made->done, done);
        QCOMPARE(made->fraction.has_value(), operation.isRunning());
        // Another session's operation is not this one's.
        operation.sessionID = QStringLiteral("0x99");
        QVERIFY(!DeviceDetailModel::panel(bootedPhone(), {std::nullopt, std::nullopt, operation, false}));
    }

    void actions_data()
    {
        using Kind = DeviceOperation::Kind;
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<std::optional<bool>>("paired");
        QTest::addColumn<Kinds>("kinds");
        // Recovery and DFU offer revive whatever the pairing says: it is known to be paired here
        // and unknown in the next row.
        QTest::newRow("recovery") << Mode::recovery << std::optional<bool>(true) << QList<Kind>{Kind::revive};
        QTest::newRow("dfu") << Mode::dfu << std::optional<bool>() << QList<Kind>{Kind::revive};
        // An unpaired device in the restoring or unknown mode gets no actions, not even pairing,
        // which is offered in the booted mode alone.
        QTest::newRow("restoring") << Mode::restoring << std::optional<bool>(false) << QList<Kind>{};
        QTest::newRow("unknown") << Mode::unknown << std::optional<bool>(false) << QList<Kind>{};
        QTest::newRow("normal, unpaired")
            << Mode::normal << std::optional<bool>(false) << QList<Kind>{Kind::pair, Kind::backup};
        QTest::newRow("normal, paired") << Mode::normal << std::optional<bool>(true) << QList<Kind>{Kind::backup};
        // Pairing is offered only when the phone is known to be unpaired. While that is still
        // unknown, the list is the same as for a paired one.
        QTest::newRow("normal, pairing unknown") << Mode::normal << std::optional<bool>() << QList<Kind>{Kind::backup};
    }
    void actions()
    {
        QFETCH(Kinds, kinds);
        QFETCH(Mode, mode);
        QFETCH(std::optional<bool>, paired);
        ConnectedDeviceSession session = bootedPhone();
        session.mode = mode;
        session.isPaired = paired;
        Kinds offered;
        for (const Action& action : DeviceDetailModel::actions(session))
            offered << action.kind;
        // Compares the order too, because the buttons appear in it: pair stands before backup.
        QCOMPARE(offered, kinds);
    }

    void actionCommands()
    {
        ConnectedDeviceSession session = bootedPhone();
        // Makes the list hold pair at 0 and backup at 1, which the indexes below depend on.
        session.isPaired = false;
        session.backupWillBeEncrypted = true;
        const QList<Action> list = DeviceDetailModel::actions(session);
        // The arguments are the bare command; whatever names the device is not part of the action.
        QCOMPARE(list.at(0).arguments, QStringList{"pair"});
        QVERIFY(!list.at(0).showsProgress);
        QCOMPARE(list.at(1).arguments, QStringList{"backup"});
        QVERIFY(list.at(1).showsProgress);
        QCOMPARE(list.at(1).detail, QStringLiteral("devices.backup.detail.encrypted"));
        session.backupWillBeEncrypted = false;
        QCOMPARE(DeviceDetailModel::actions(session).at(1).detail, QStringLiteral("devices.backup.detail"));
        // The phone is still marked as unpaired, yet revive is now at index 0, because the mode is
        // looked at before the pairing.
        session.mode = Mode::dfu;
        QCOMPARE(DeviceDetailModel::actions(session).at(0).arguments, QStringList{"revive"});
        QVERIFY(DeviceDetailModel::actions(session).at(0).showsProgress);
    }

    void actionsNote_data()
    {
        using R = std::optional<DeviceRefusal>;
        QTest::addColumn<QList<R>>("refusals");
        QTest::addColumn<R>("note");
        // The list holds one entry per action, in their order, and an empty entry means that the
        // action is allowed.
        QTest::newRow("none") << QList<R>{R(), R()} << R();
        QTest::newRow("configurator first")
            << QList<R>{R(DeviceRefusal::configuratorMissing)} << R(DeviceRefusal::configuratorMissing);
        // Allowed actions are skipped, so a refusal further down can still give the note.
        QTest::newRow("configurator after a skipped one")
            << QList<R>{R(), R(DeviceRefusal::configuratorMissing)} << R(DeviceRefusal::configuratorMissing);
        QTest::newRow("disconnected gives no note") << QList<R>{R(DeviceRefusal::disconnected)} << R();
        // The first refusal decides alone. Here it is notPaired, which gives no note, and the
        // search does not go on to the missing configurator behind it.
        QTest::newRow("not paired first")
            << QList<R>{R(DeviceRefusal::notPaired), R(DeviceRefusal::configuratorMissing)} << R();
    }
    void actionsNote()
    {
        QFETCH(OptionalRefusal, note);
        QFETCH(QList<OptionalRefusal>, refusals);
        QCOMPARE(DeviceDetailModel::actionsNote(refusals), note);
    }

    void optionRows_data()
    {
        QTest::addColumn<DeviceFirmwareOption>("option");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("preferred");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("badges");
        QTest::addColumn<QString>("button");
        // The recommended badge comes first, then where the file is. 7'300'000'000 bytes are
        // written as 7.3 GB in the badge and in the button alike.
        QTest::newRow("signed catalogue build, recommended")
            << catalogueOption("17.5", "21F79", true, 7'300'000'000) << "iPhone15,2" << true << "iOS 17.5"
            << QStringList{"devices.firmware.recommended", "devices.firmware.to_download 7.3 GB"}
            << "devices.restore.download_action 7.3 GB";
        // An unknown size becomes a dash in the badge but an empty argument in the button's title.
        // The space at the end of the expected title is what key echo leaves in front of that
        // empty argument, so it must stay.
        QTest::newRow("catalogue build without size")
            << catalogueOption("17.5", "21F79", true) << "iPhone15,2" << false << "iOS 17.5"
            << QStringList{QStringLiteral("devices.firmware.to_download \u2014")} << "devices.restore.download_action ";
        // The unsigned badge takes the place in front of the download badge. The button's title
        // does not change for it; whether the button can be pressed is decided by restoreEnabled.
        QTest::newRow("unsigned build") << catalogueOption("17.4", "21E219", false, 1'000'000) << "iPhone15,2" << false
                                        << "iOS 17.4"
                                        << QStringList{"devices.firmware.unsigned", "devices.firmware.to_download 1 MB"}
                                        << "devices.restore.download_action 1 MB";
        // The system's name follows the device's identifier, so the same version 17.5 reads iPadOS
        // here. A local file without a catalogue entry gets no unsigned badge, as nothing is known
        // against it.
        QTest::newRow("library file on an iPad")
            << localOption("/lib/iPad13,1_17.5_21F79_Restore.ipsw", "17.5", "21F79") << "iPad13,1" << false
            << "iPadOS 17.5" << QStringList{"devices.firmware.on_mac"} << "devices.restore.action";
        // The identifier is matched without regard to case. Otherwise "IPAD8,1" would fall through
        // to the iOS name.
        QTest::newRow("upper-case iPad identifier")
            << localOption("/lib/a.ipsw", "18.0", "") << "IPAD8,1" << false << "iPadOS 18.0"
            << QStringList{"devices.firmware.on_mac"} << "devices.restore.action";
        QTest::newRow("a TV") << localOption("/lib/b.ipsw", "18.0", "") << "AppleTV14,1" << false << "tvOS 18.0"
                              << QStringList{"devices.firmware.on_mac"} << "devices.restore.action";
    }
    void optionRows()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, title);
        QFETCH(QStringList, badges);
        QFETCH(QString, button);
        QFETCH(DeviceFirmwareOption, option);
        QFETCH(bool, preferred);
        // The third argument is the preferred option. Passing the option itself earns it the
        // recommended badge, and passing nothing leaves the badge out.
        const OptionRow row =
            DeviceDetailModel::optionRow(option, identifier, preferred ? std::optional(option) : std::nullopt);
        QCOMPARE(row.title, title);
        QCOMPARE(row.build, option.build);
        QStringList shownBadges;
        for (const Badge& badge : row.badges)
            shownBadges << badge.text;
        QCOMPARE(shownBadges, badges);
        QCOMPARE(DeviceDetailModel::restoreButtonTitle(option), button);
    }

    // Eight options list six; the button still acts on the preferred one, wherever it lies,
    // and a pick that is no longer offered gives way to it.
    void chosenOption()
    {
        QList<DeviceFirmwareOption> options;
        for (int i = 0; i < 6; ++i)
            options << localOption(QStringLiteral("/lib/old%1.ipsw").arg(i), QStringLiteral("16.%1").arg(i), "");
        // A local file with no catalogue entry may be restored, as restoreEnabled shows. Marking
        // these six as unsigned leaves the two catalogue builds at the end as the signed ones.
        for (DeviceFirmwareOption& option : options)
            option.firmware = catalogueBuild(option.version, QStringLiteral("B%1").arg(option.version), false);
        options << catalogueOption("17.5", "21F79", true) << catalogueOption("17.4", "21E236", true);
        QCOMPARE(options.size(), 8);
        QCOMPARE(DeviceDetailModel::listedOptionCount, 6);
        // Build 21F79 lies at index 6 of 8, just past the six that are listed. The choice
        // therefore has to search all options and not the visible part.
        QCOMPARE(DeviceDetailModel::chosenOption(options, std::nullopt)->build, QStringLiteral("21F79"));
        // A pick that is still on offer is kept even though it is unsigned; refusing to start it
        // is left to restoreEnabled.
        QCOMPARE(DeviceDetailModel::chosenOption(options, options.at(2).id())->version, QStringLiteral("16.2"));
        QCOMPARE(DeviceDetailModel::chosenOption(options, QStringLiteral("local:/gone.ipsw"))->build,
                 QStringLiteral("21F79"));
        // With no options there is nothing to fall back on, so callers have to expect an empty
        // result.
        QVERIFY(!DeviceDetailModel::chosenOption({}, std::nullopt));
    }

    void restoreEnabled()
    {
        // Restoring needs three things at once: no refusal, an option, and no catalogue entry that
        // says unsigned. The checks below take these away one at a time.
        const auto signedBuild = std::optional(catalogueOption("17.5", "21F79", true));
        const auto unsignedBuild = std::optional(catalogueOption("17.4", "21E219", false));
        QVERIFY(DeviceDetailModel::restoreEnabled(std::nullopt, signedBuild));
        QVERIFY(!DeviceDetailModel::restoreEnabled(std::nullopt, unsignedBuild));
        QVERIFY(!DeviceDetailModel::restoreEnabled(DeviceRefusal::disconnected, signedBuild));
        QVERIFY(!DeviceDetailModel::restoreEnabled(std::nullopt, std::nullopt));
        // A file without a catalogue entry is allowed, since its signing is unknown and not
        // denied.
        QVERIFY(DeviceDetailModel::restoreEnabled(std::nullopt, localOption("/a.ipsw", "1", "")));
    }

    void fileOption()
    {
        // The two readers stand in for the parsing of file names and know only names that begin
        // with "iPhone". This keeps the test on how fileOption uses their answers, the empty one
        // included.
        const auto version = [](const QString& name) -> std::optional<QString> {
            return name.startsWith(u"iPhone") ? std::optional<QString>("17.5") : std::nullopt;
        };
        const auto build = [](const QString& name) -> std::optional<QString> {
            return name.startsWith(u"iPhone") ? std::optional<QString>("21F79") : std::nullopt;
        };
        const QUrl named = QUrl::fromLocalFile("/tmp/iPhone15,2_17.5_21F79_Restore.ipsw");
        DeviceFirmwareOption option = DeviceDetailModel::fileOption(named, 123, version, build);
        QCOMPARE(option.version, QStringLiteral("17.5"));
        QCOMPARE(option.build, QStringLiteral("21F79"));
        QCOMPARE(option.source, DeviceFirmwareOption::Source::local(named));
        QCOMPARE(option.bytes, std::optional<qint64>(123));
        // The option does not get a catalogue entry here, even when the name gives a build that
        // the catalogue might know.
        QVERIFY(!option.firmware);
        // When the readers find nothing, the file name becomes the version so that the option
        // still has a title, while the build stays an empty string and the unknown size stays
        // empty.
        option = DeviceDetailModel::fileOption(QUrl::fromLocalFile("/tmp/mystery.ipsw"), std::nullopt, version, build);
        QCOMPARE(option.version, QStringLiteral("mystery.ipsw"));
        QCOMPARE(option.build, QString());
        QVERIFY(!option.bytes);
    }

    void sheet_data()
    {
        QTest::addColumn<DeviceFirmwareOption>("option");
        QTest::addColumn<std::optional<QString>>("identifier");
        QTest::addColumn<QStringList>("extraRows");
        QTest::addColumn<QString>("confirm");
        const std::optional<QString> phone("iPhone15,2");
        // A catalogue build adds a row about the download and has its own confirm title, because
        // the restore cannot start until the file is there.
        QTest::newRow("catalogue build") << catalogueOption("17.5", "21F79", true) << phone
                                         << QStringList{"devices.restore.confirm.download"}
                                         << "devices.restore.confirm.download_action";
        // A name without a comma holds no model identifier such as "iPhone15,2", so there is
        // nothing to compare and no warning, even though the model is not confirmed.
        QTest::newRow("local file without comma") << localOption("/lib/restore-image.ipsw", "17.5", "") << phone
                                                  << QStringList{} << "devices.restore.confirm.action";
        QTest::newRow("local file for this model")
            << localOption("/lib/iPhone15,2_17.5_21F79_Restore.ipsw", "17.5", "21F79") << phone << QStringList{}
            << "devices.restore.confirm.action";
        // iPhone15,3 in the name does not match the session's iPhone15,2. The warning names the
        // connected device's identifier and not the one from the file, and the confirm title stays
        // the same.
        QTest::newRow("local file for another model")
            << localOption("/lib/iPhone15,3_17.5_21F79_Restore.ipsw", "17.5", "21F79") << phone
            << QStringList{"devices.restore.confirm.mismatch iPhone15,2"} << "devices.restore.confirm.action";
        // The same file name as above, but with no identifier in the session there is nothing to
        // hold it against, so the warning is left out.
        QTest::newRow("session without identifier")
            << localOption("/lib/iPhone15,3_17.5_21F79_Restore.ipsw", "17.5", "21F79") << std::optional<QString>()
            << QStringList{} << "devices.restore.confirm.action";
    }
    void sheet()
    {
        QFETCH(std::optional<QString>, identifier);
        QFETCH(QStringList, extraRows);
        QFETCH(QString, confirm);
        QFETCH(DeviceFirmwareOption, option);
        ConnectedDeviceSession session = bootedPhone();
        session.identifier = identifier;
        const SheetInputs inputs{session, QStringLiteral("Anna's iPhone"), QStringLiteral("iPhone 14 Pro"), option};
        QStringList texts;
        for (const SheetRow& row : DeviceDetailModel::sheetRows(inputs))
            texts << row.text;
        // Three rows stand in front for every kind of option. mid(3) then gives whatever follows
        // them, which is an empty list when nothing does.
        QCOMPARE(texts.mid(0, 3),
                 (QStringList{"devices.restore.confirm.erase", "devices.restore.confirm.activation",
                              "devices.restore.confirm.time"}));
        QCOMPARE(texts.mid(3), extraRows);
        QCOMPARE(DeviceDetailModel::sheetConfirmTitle(inputs), confirm);
        const QList<SheetRow> rows = DeviceDetailModel::sheetRows(inputs);
        // The last row is red exactly when the file names another model. This also checks that
        // neither the download row nor the row about time, when it comes last, is drawn in red.
        QCOMPARE(rows.last().tone == Tone::red, DeviceDetailModel::fileNamesAnotherModel(inputs));
    }

    void sheetSummary()
    {
        SheetInputs inputs{bootedPhone(), QStringLiteral("Anna's iPhone"), QStringLiteral("iPhone 14 Pro"),
                           catalogueOption("17.5", "21F79", true)};
        QCOMPARE(DeviceDetailModel::sheetTitle(inputs), QStringLiteral("devices.restore.confirm.title Anna's iPhone"));
        QCOMPARE(DeviceDetailModel::sheetSummary(inputs),
                 QStringLiteral("devices.restore.confirm.summary 17.5 (21F79) iPhone 14 Pro"));
        // Without a build the brackets go as well, giving "17.5" instead of "17.5 (21F79)".
        // Without a model name the device's own name takes its place, so the sentence does not end
        // in a gap.
        inputs.option.build.clear();
        inputs.modelName.clear();
        QCOMPARE(DeviceDetailModel::sheetSummary(inputs),
                 QStringLiteral("devices.restore.confirm.summary 17.5 Anna's iPhone"));
    }
};

// These tests create no widgets, so the variant without a GUI is enough. A test that builds a
// widget would need the main macro that the widget tests use.
VELTRANE_GUILESS_TEST_MAIN(tst_DeviceDetailModel)
#include "tst_devicedetailmodel.moc"
