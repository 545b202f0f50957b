/*
 * Turns device sessions, running work and firmware options into the texts, symbols, tones and
 * flags that the device views show. The functions keep no state and work from their arguments, so
 * a caller asks again after a change. Optional session fields steer the result: in facts() and
 * identityLine() an unset field leaves its part out. Several functions build on others here:
 * panel() takes its text from operationStage(), sheetRows() relies on fileNamesAnotherModel(), and
 * optionRow() and restoreEnabled() share isUnsigned().
 */
#include "Workspaces/Devices/DeviceDetailModel.h"

#include "Devices/FirmwareFileNameMatch.h"
#include "Model/DeviceClassification.h"
#include "Model/LockedByteCountFormatter.h"
#include "Support/L10n/L10n.h"

#include <QFileInfo>

namespace DeviceDetailModel {

namespace {

QString byteText(qint64 bytes)
{
    // Storage facts, option badges and the restore button all format sizes here, so the same
    // number reads alike in each.
    return FirmwareStorage::byteCountFormatter().string(bytes);
}

// "17.4.1 (21E236)", or the version alone without a build.
QString versionWithBuild(const QString& version, const std::optional<QString>& build)
{
    // An empty build counts as none. fileOption() stores an empty string when a file name gives no
    // build, and sheetSummary() passes it on to here.
    if (build && !build->isEmpty())
        return version + QStringLiteral(" (") + *build + u')';
    return version;
}

} // namespace

QString separator()
{
    return QStringLiteral(" \u00B7 ");
}

SymbolName deviceSymbol(const ConnectedDeviceSession& session)
{
    const QString name = session.symbolName();
    if (name == u"ipad")
        return "ipad"_sym;
    if (name == u"ipodtouch")
        return "ipodtouch"_sym;
    if (name == u"appletv")
        return "appletv"_sym;
    if (name == u"macbook")
        return "macbook"_sym;
    if (name == u"visionpro")
        return "visionpro"_sym;
    // A name without a branch above ends up with the iPhone symbol, so a new family needs its own
    // branch.
    return "iphone"_sym;
}

ChipLook chip(ConnectedDeviceMode mode, bool isAttached)
{
    // Being detached outranks the mode: a device that departed in recovery reads as reconnecting,
    // not as recovery.
    if (!isAttached)
        return {L10n::tr(QStringLiteral("devices.reconnecting")), "arrow.triangle.2.circlepath"_sym, Tone::secondary};
    const QString title = ConnectedDeviceModes::title(mode);
    // There is no default label, so a compiler that checks enum switches can point out a mode
    // added later. Unknown leaves the switch and takes the neutral look below.
    switch (mode) {
    case ConnectedDeviceMode::normal: return {title, "checkmark.circle.fill"_sym, Tone::green};
    case ConnectedDeviceMode::recovery: return {title, "wrench.and.screwdriver.fill"_sym, Tone::orange};
    case ConnectedDeviceMode::dfu: return {title, "bolt.horizontal.circle.fill"_sym, Tone::purple};
    case ConnectedDeviceMode::restoring: return {title, "arrow.triangle.2.circlepath.circle.fill"_sym, Tone::blue};
    case ConnectedDeviceMode::unknown: break;
    }
    return {title, "questionmark.circle.fill"_sym, Tone::secondary};
}

QString modeLine(const ConnectedDeviceSession& session)
{
    // Uses the same precedence as chip(), so the line and the chip agree about a departed device.
    if (!session.isAttached())
        return L10n::tr(QStringLiteral("devices.reconnecting.detail"));
    return ConnectedDeviceModes::detail(session.mode);
}

QString identityLine(const ConnectedDeviceSession& session, const QString& displayName,
                     const std::optional<QString>& catalogName)
{
    // Joins the known parts in a fixed order. With the display name "Test phone", catalog name
    // "iPhone 15", identifier "iPhone15,4", version 17.4.1 and build 21E236, the result is "iPhone
    // 15 · iPhone15,4 · 17.4.1 (21E236)".
    QStringList parts;
    // A device that already goes by its catalog name does not get it a second time.
    if (catalogName && *catalogName != displayName)
        parts << *catalogName;
    if (session.identifier)
        parts << *session.identifier;
    if (session.osVersion)
        parts << versionWithBuild(*session.osVersion, session.buildVersion);
    // When none of the three is known, the USB product name stands in, or an empty string if that
    // is unset too.
    if (parts.isEmpty())
        return session.usbProductName.value_or(QString());
    return parts.join(separator());
}

QList<Fact> facts(const ConnectedDeviceSession& session)
{
    // The order of the checks below is the order of the rows.
    QList<Fact> list;
    if (session.osVersion)
        list.append({L10n::tr(QStringLiteral("devices.fact.system")),
                     versionWithBuild(*session.osVersion, session.buildVersion), "gearshape"_sym, false});
    if (session.batteryLevel) {
        // An unset charging state counts as not charging, so a level of 80 then reads just "80%".
        const bool charging = session.isCharging.value_or(false);
        QString value = QString::number(*session.batteryLevel) + u'%';
        if (charging)
            value += separator() + L10n::tr(QStringLiteral("devices.fact.charging"));
        // The symbol only tells charging from not charging; the level is left to the text.
        list.append({L10n::tr(QStringLiteral("devices.fact.battery")), value,
                     charging ? "battery.100percent.bolt"_sym : "battery.75percent"_sym, false});
    }
    // Free space is an addition to the total: without a known total there is no storage row, even
    // if the free space is known.
    if (session.totalCapacity) {
        QString value = byteText(*session.totalCapacity);
        if (session.freeSpace)
            value +=
                separator() + L10n::tr(QStringLiteral("devices.fact.storage_free %@"), byteText(*session.freeSpace));
        list.append({L10n::tr(QStringLiteral("devices.fact.storage")), value, "internaldrive"_sym, false});
    }
    // Pairing has three states: unset adds no row, while true and false each get their own text
    // and symbol.
    if (session.isPaired) {
        const bool paired = *session.isPaired;
        list.append(
            {L10n::tr(QStringLiteral("devices.fact.trust")),
             L10n::tr(paired ? QStringLiteral("devices.fact.trust.yes") : QStringLiteral("devices.fact.trust.no")),
             paired ? "lock.open"_sym : "lock"_sym, false});
    }
    // Unlike pairing, only a known true adds a row; false and unset look the same.
    if (session.isSupervised.value_or(false))
        list.append({L10n::tr(QStringLiteral("devices.fact.supervised")),
                     L10n::tr(QStringLiteral("devices.fact.trust.yes")), "building.2"_sym, false});
    if (session.serialNumber)
        list.append({L10n::tr(QStringLiteral("devices.fact.serial")), *session.serialNumber, "number"_sym, true});
    if (session.ecid)
        list.append({QStringLiteral("ECID"), *session.ecid, "cpu"_sym, true});
    // The chip ID is left out in normal mode, even when it is known.
    if (session.chipID && session.mode != ConnectedDeviceMode::normal)
        list.append({L10n::tr(QStringLiteral("devices.fact.chip")), QStringLiteral("CPID ") + *session.chipID,
                     "memorychip"_sym, true});
    return list;
}

bool showsFactsCard(const ConnectedDeviceSession& session)
{
    // A device in normal mode gets the card even with no facts, which is also the mode in which
    // showsReadDetails() can offer to read them. In other modes an empty list means no card.
    return session.mode == ConnectedDeviceMode::normal || !facts(session).isEmpty();
}

bool showsReadDetails(const ConnectedDeviceSession& session)
{
    // The offer ends once detailsUpdatedAt is set, and it is withheld while the device is
    // detached.
    return session.mode == ConnectedDeviceMode::normal && !session.detailsUpdatedAt && session.isAttached();
}

QString readDetailsHint(const ConnectedDeviceSession& session)
{
    // A reported problem replaces the general hint about trust.
    if (session.detailsProblem)
        return *session.detailsProblem;
    return L10n::tr(QStringLiteral("devices.details.trust_hint"));
}

QString operationStage(const DeviceOperation& operation)
{
    using Status = DeviceOperation::Outcome::Status;
    // The outcome is checked first, so a stage text left from the run does not hide how it ended.
    if (operation.outcome) {
        switch (operation.outcome->status) {
        case Status::succeeded:
            return L10n::tr(QStringLiteral("devices.operation.done %@"), DeviceOperation::title(operation.kind));
        case Status::cancelled: return L10n::tr(QStringLiteral("devices.operation.cancelled"));
        case Status::failed: return operation.outcome->message;
        }
    }
    // While pairing runs, the instructions stay up even if the operation reports a stage.
    if (operation.kind == DeviceOperation::Kind::pair)
        return L10n::tr(QStringLiteral("devices.pair.instructions"));
    if (operation.stage)
        return *operation.stage;
    return L10n::tr(QStringLiteral("devices.operation.starting"));
}

// The order of the three blocks sets the precedence: an install on this device, then an operation
// on it, then a queued restore. The first match is returned, and without a match there is no
// panel.
std::optional<Panel> panel(const ConnectedDeviceSession& session, const PanelInputs& inputs)
{
    using Kind = InstallProgress::Kind;
    // The test of session.ecid matters because two unset optionals compare equal: without it, a
    // session with no ECID would match whenever installingECID is unset too.
    if (session.ecid && inputs.installingECID == session.ecid && inputs.installProgress) {
        const InstallProgress& progress = *inputs.installProgress;
        Panel made;
        made.work = Panel::Work::install;
        made.title = L10n::tr(QStringLiteral("devices.restore.running"));
        made.stage = progress.statusText();
        // The other steps leave the fraction at its default.
        if (progress.kind == Kind::restoring)
            made.fraction = progress.fractionCompleted;
        made.failed = progress.kind == Kind::failed;
        made.done = progress.kind == Kind::completed;
        // The steps fall into three groups. Up to preparing the install can be cancelled, from
        // erasing to verifying the panel carries the warning instead, and once it has ended it can
        // be dismissed.
        switch (progress.kind) {
        case Kind::detectingDevices:
        case Kind::deviceFound:
        case Kind::preparing: made.cancellable = true; break;
        case Kind::erasing:
        case Kind::restoring:
        case Kind::verifying: made.warning = L10n::tr(QStringLiteral("devices.restore.keep_connected")); break;
        case Kind::noDeviceFound:
        case Kind::completed:
        case Kind::failed: made.dismissible = true; break;
        }
        return made;
    }
    // Operations are matched by session ID, so one that runs on another device falls through to
    // the check below.
    if (inputs.operation && inputs.operation->sessionID == session.id) {
        const DeviceOperation& operation = *inputs.operation;
        Panel made;
        made.work = Panel::Work::operation;
        made.title = DeviceOperation::title(operation.kind);
        made.stage = operationStage(operation);
        if (operation.isRunning()) {
            made.fraction = operation.fraction;
            // Revive brings the warning only once it can no longer be cancelled.
            if (operation.kind == DeviceOperation::Kind::revive && !operation.isCancellable)
                made.warning = L10n::tr(QStringLiteral("devices.restore.keep_connected"));
            made.cancellable = operation.isCancellable;
        } else {
            // This branch counts on an operation that is not running having an outcome, which is
            // read without a test. A cancelled one sets neither failed nor done and can only be
            // dismissed.
            made.failed = operation.outcome->status == DeviceOperation::Outcome::Status::failed;
            made.done = operation.outcome->status == DeviceOperation::Outcome::Status::succeeded;
            made.dismissible = true;
        }
        return made;
    }
    // The flag is not compared with the session here, so the caller has to set it for the session
    // it passes in.
    if (inputs.restoreQueued) {
        Panel made;
        made.work = Panel::Work::waiting;
        made.title = L10n::tr(QStringLiteral("devices.restore.waiting_download"));
        made.stage = L10n::tr(QStringLiteral("devices.restore.waiting_download.detail"));
        return made;
    }
    return std::nullopt;
}

QList<Action> actions(const ConnectedDeviceSession& session)
{
    using Kind = DeviceOperation::Kind;
    const Action pair{Kind::pair,
                      "lock.open"_sym,
                      DeviceOperation::title(Kind::pair),
                      L10n::tr(QStringLiteral("devices.pair.detail")),
                      L10n::tr(QStringLiteral("devices.pair.action")),
                      {QStringLiteral("pair")},
                      false};
    // An unset encryption state gets the plain detail text, the same as a known false.
    const Action backup{Kind::backup,
                        "externaldrive.badge.timemachine"_sym,
                        DeviceOperation::title(Kind::backup),
                        L10n::tr(session.backupWillBeEncrypted.value_or(false)
                                     ? QStringLiteral("devices.backup.detail.encrypted")
                                     : QStringLiteral("devices.backup.detail")),
                        L10n::tr(QStringLiteral("devices.backup.action")),
                        {QStringLiteral("backup")},
                        true};
    const Action revive{Kind::revive,
                        "cross.case"_sym,
                        DeviceOperation::title(Kind::revive),
                        L10n::tr(QStringLiteral("devices.revive.detail")),
                        L10n::tr(QStringLiteral("devices.revive.action")),
                        {QStringLiteral("revive")},
                        true};
    switch (session.mode) {
    case ConnectedDeviceMode::recovery:
    case ConnectedDeviceMode::dfu: return {revive};
    case ConnectedDeviceMode::restoring:
    case ConnectedDeviceMode::unknown: return {};
    case ConnectedDeviceMode::normal:
        // Comparing the optional with false is true only when it is set and false. With an unset
        // pairing state the pair action is therefore not offered, and only backup is returned.
        if (session.isPaired == false)
            return {pair, backup};
        return {backup};
    }
    // Each case above returns, so only a value outside the enum gets here.
    return {};
}

std::optional<DeviceRefusal> actionsNote(const QList<std::optional<DeviceRefusal>>& refusals)
{
    // The first refusal decides and later ones are not looked at. An empty entry followed by
    // configuratorMissing gives that note; a different refusal followed by configuratorMissing
    // gives none.
    for (const std::optional<DeviceRefusal>& refusal : refusals) {
        if (refusal)
            return *refusal == DeviceRefusal::configuratorMissing ? refusal : std::nullopt;
    }
    return std::nullopt;
}

std::optional<DeviceFirmwareOption> chosenOption(const QList<DeviceFirmwareOption>& options,
                                                 const std::optional<QString>& chosenID)
{
    if (chosenID) {
        for (const DeviceFirmwareOption& option : options) {
            if (option.id() == *chosenID)
                return option;
        }
    }
    // Also reached when the chosen ID is no longer in the list, so an outdated choice falls back
    // to the preferred option.
    return DeviceFirmwareOption::preferred(options);
}

QString platformName(const QString& identifier)
{
    // Tested before the general classification and without regard to case, so "iPad14,1" gives
    // iPadOS.
    if (identifier.toLower().startsWith(u"ipad"))
        return QStringLiteral("iPadOS");
    return DeviceClassification::platformName(identifier);
}

bool isUnsigned(const DeviceFirmwareOption& option)
{
    // An option without a firmware record does not count as unsigned: it gets no red badge, and
    // restoreEnabled() does not hold it back on that ground.
    return option.firmware && !option.firmware->isSigned;
}

OptionRow optionRow(const DeviceFirmwareOption& option, const QString& identifier,
                    const std::optional<DeviceFirmwareOption>& preferred)
{
    OptionRow row;
    row.id = option.id();
    row.title = platformName(identifier) + u' ' + option.version;
    row.build = option.build;
    // Badges are appended in display order. The first two depend on the option, while exactly one
    // of the two about its location is added, so a row has from one to three.
    if (preferred && preferred->id() == row.id)
        row.badges.append({L10n::tr(QStringLiteral("devices.firmware.recommended")), Tone::tint});
    if (isUnsigned(option))
        row.badges.append({L10n::tr(QStringLiteral("devices.firmware.unsigned")), Tone::red});
    if (option.source.isLocal())
        row.badges.append({L10n::tr(QStringLiteral("devices.firmware.on_mac")), Tone::green});
    else
        row.badges.append({L10n::tr(QStringLiteral("devices.firmware.to_download %@"),
                                    option.bytes ? byteText(*option.bytes) : QStringLiteral("\u2014")),
                           Tone::secondary});
    return row;
}

QString restoreButtonTitle(const DeviceFirmwareOption& option)
{
    if (option.source.isLocal())
        return L10n::tr(QStringLiteral("devices.restore.action"));
    // An unknown size leaves its place in the title empty, where the badge in optionRow() shows a
    // dash.
    return L10n::tr(QStringLiteral("devices.restore.download_action %@"),
                    option.bytes ? byteText(*option.bytes) : QString());
}

SymbolName restoreButtonSymbol(const DeviceFirmwareOption& option)
{
    return option.source.isLocal() ? "arrow.triangle.2.circlepath"_sym : "arrow.down.circle"_sym;
}

bool restoreEnabled(const std::optional<DeviceRefusal>& refusal, const std::optional<DeviceFirmwareOption>& chosen)
{
    // The test of chosen has to stand before the dereference.
    return !refusal && chosen && !isUnsigned(*chosen);
}

DeviceFirmwareOption fileOption(const QUrl& file, const std::optional<qint64>& bytes,
                                const DeviceFirmwareOption::FileNameReader& versionReader,
                                const DeviceFirmwareOption::FileNameReader& buildReader)
{
    const QString name = QFileInfo(file.toLocalFile()).fileName();
    DeviceFirmwareOption option;
    // A missing reader and one that finds nothing are treated alike. If neither reader yields
    // anything for "custom.ipsw", the version becomes "custom.ipsw" and the build an empty string.
    option.version = (versionReader ? versionReader(name) : std::nullopt).value_or(name);
    option.build = (buildReader ? buildReader(name) : std::nullopt).value_or(QString());
    option.source = DeviceFirmwareOption::Source::local(file);
    option.bytes = bytes;
    return option;
}

QString sheetTitle(const SheetInputs& inputs)
{
    return L10n::tr(QStringLiteral("devices.restore.confirm.title %@"), inputs.deviceName);
}

QString sheetSummary(const SheetInputs& inputs)
{
    const QString version = versionWithBuild(inputs.option.version, inputs.option.build);
    // Without a model name the summary falls back to the device's own name.
    const QString model = inputs.modelName.isEmpty() ? inputs.deviceName : inputs.modelName;
    return L10n::tr(QStringLiteral("devices.restore.confirm.summary %@ %@"), version, model);
}

bool fileNamesAnotherModel(const SheetInputs& inputs)
{
    // Only a local file can be judged by its name, and only against a known identifier.
    if (!inputs.option.source.isLocal() || !inputs.session.identifier)
        return false;
    const QString name = QFileInfo(inputs.option.source.url.path()).fileName();
    // Identifiers such as "iPhone15,2" contain a comma. A name without one, like "custom.ipsw",
    // names no model and so raises no mismatch.
    if (!name.contains(u','))
        return false;
    return !firmwareFileNameMatchesIdentifier(name, *inputs.session.identifier);
}

QList<SheetRow> sheetRows(const SheetInputs& inputs)
{
    QList<SheetRow> rows{
        {"trash"_sym, L10n::tr(QStringLiteral("devices.restore.confirm.erase")), Tone::secondary},
        {"person.badge.key"_sym, L10n::tr(QStringLiteral("devices.restore.confirm.activation")), Tone::secondary},
        {"cable.connector"_sym, L10n::tr(QStringLiteral("devices.restore.confirm.time")), Tone::secondary},
    };
    // This row needs a source that is not local and the mismatch row needs a local one, so the
    // list has three or four rows and never five.
    if (!inputs.option.source.isLocal())
        rows.append(
            {"arrow.down.circle"_sym, L10n::tr(QStringLiteral("devices.restore.confirm.download")), Tone::secondary});
    // A true result implies that the session has an identifier, which makes the dereference below
    // valid.
    if (fileNamesAnotherModel(inputs))
        rows.append({"questionmark.diamond"_sym,
                     L10n::tr(QStringLiteral("devices.restore.confirm.mismatch %@"), *inputs.session.identifier),
                     Tone::red});
    return rows;
}

QString sheetConfirmTitle(const SheetInputs& inputs)
{
    // Splits on the same test as restoreButtonTitle(), so the sheet and the button agree on
    // whether a download comes first.
    return L10n::tr(inputs.option.source.isLocal() ? QStringLiteral("devices.restore.confirm.action")
                                                   : QStringLiteral("devices.restore.confirm.download_action"));
}

} // namespace DeviceDetailModel
