#pragma once

#include "Devices/ConnectedDeviceMode.h"
#include "Devices/ConnectedDeviceSession.h"
#include "Devices/DeviceFirmwareOption.h"
#include "Devices/DeviceOperation.h"
#include "Devices/DeviceRefusal.h"
#include "Devices/InstallProgress.h"
#include "Shell/Kit/SymbolName.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The decisions of the connected-device views, apart from any widget: what the mode chip
// says, which facts the detail lists, which progress panel it shows, which actions a mode
// offers, how a firmware option and its restore button read, and what the restore sheet
// warns about. Every text is in the language in use; colours are named by tone and the
// widgets pick the colour of a tone. Pure functions.
namespace DeviceDetailModel {

// A named colour; `tint` is the page's accent.
enum class Tone { secondary, green, orange, purple, blue, red, tint };

// " · ": between the parts of the identity line and inside a fact's value.
QString separator();

// The symbol of the device's family (ConnectedDeviceSession::symbolName()).
SymbolName deviceSymbol(const ConnectedDeviceSession& session);

// --- Mode chip ------------------------------------------------------------------------------
struct ChipLook
{
    QString title;
    SymbolName symbol;
    Tone tone = Tone::secondary;
};
// A departed device reads "devices.reconnecting" whatever its mode.
ChipLook chip(ConnectedDeviceMode mode, bool isAttached);
// The mode line under the name: the mode's detail, or "devices.reconnecting.detail".
QString modeLine(const ConnectedDeviceSession& session);

// --- Header and facts -----------------------------------------------------------------------
// The catalogue name (when it differs from `displayName`), the identifier and the system
// version with its build, joined by the separator; without any of them the USB product
// name, else empty.
QString identityLine(const ConnectedDeviceSession& session, const QString& displayName,
                     const std::optional<QString>& catalogName);

struct Fact
{
    QString title;
    QString value;
    SymbolName symbol;
    bool monospaced = false;
};
// System, battery, storage, trust, supervision, serial, ECID and (outside normal mode) chip,
// each only when the session knows it.
QList<Fact> facts(const ConnectedDeviceSession& session);
// The facts card is left out only when there are no facts and the device is not in normal
// mode (a normal device may still offer to read its details).
bool showsFactsCard(const ConnectedDeviceSession& session);
// The row that offers to read the details: a normal, attached device never read.
bool showsReadDetails(const ConnectedDeviceSession& session);
// Its hint: the stored problem of the last read, else "devices.details.trust_hint".
QString readDetailsHint(const ConnectedDeviceSession& session);

// --- Progress panel -------------------------------------------------------------------------
struct Panel
{
    // Whose work the panel's buttons act on.
    enum class Work { install, operation, waiting };

    Work work = Work::install;
    QString title;
    QString stage;
    std::optional<double> fraction; // as reported; the panel clamps it for display
    bool failed = false;
    bool done = false;
    std::optional<QString> warning;
    bool cancellable = false; // shows cancel
    bool dismissible = false; // shows close
};
struct PanelInputs
{
    std::optional<QString> installingECID;
    std::optional<InstallProgress> installProgress;
    std::optional<DeviceOperation> operation;
    bool restoreQueued = false;
};
// The first that applies: this device's restore, an operation on this session, a restore
// waiting for its download; none otherwise.
std::optional<Panel> panel(const ConnectedDeviceSession& session, const PanelInputs& inputs);
// The stage line of an operation, running or finished.
QString operationStage(const DeviceOperation& operation);

// --- Actions --------------------------------------------------------------------------------
struct Action
{
    DeviceOperation::Kind kind = DeviceOperation::Kind::pair;
    SymbolName symbol;
    QString title;
    QString detail;
    QString button;
    // What the hub runs: the tool's subcommand, and whether it reports progress.
    QStringList arguments;
    bool showsProgress = false;
};
// Recovery and DFU: revive. Restoring and unknown: none. Normal: pair (only when known to
// be unpaired), then backup.
QList<Action> actions(const ConnectedDeviceSession& session);
// The card's note: only when the first refusal among the actions is a missing Configurator.
std::optional<DeviceRefusal> actionsNote(const QList<std::optional<DeviceRefusal>>& refusals);

// --- Restore card ---------------------------------------------------------------------------
inline constexpr int listedOptionCount = 6;

// The pick when it is still on offer, else the preferred option, else none.
std::optional<DeviceFirmwareOption> chosenOption(const QList<DeviceFirmwareOption>& options,
                                                 const std::optional<QString>& chosenID);

struct Badge
{
    QString text;
    Tone tone = Tone::secondary;
};
struct OptionRow
{
    QString id;
    QString title; // platform and version
    QString build;
    QList<Badge> badges;
};
// "iPadOS" for identifiers that begin with "ipad", else the identifier's platform name.
QString platformName(const QString& identifier);
OptionRow optionRow(const DeviceFirmwareOption& option, const QString& identifier,
                    const std::optional<DeviceFirmwareOption>& preferred);
// True when the option carries a catalogue build that Apple no longer signs.
bool isUnsigned(const DeviceFirmwareOption& option);
QString restoreButtonTitle(const DeviceFirmwareOption& option);
SymbolName restoreButtonSymbol(const DeviceFirmwareOption& option);
bool restoreEnabled(const std::optional<DeviceRefusal>& refusal, const std::optional<DeviceFirmwareOption>& chosen);
// A file the user chose: its version and build read from its name (the name itself and
// nothing without them), its size when known.
DeviceFirmwareOption fileOption(const QUrl& file, const std::optional<qint64>& bytes,
                                const DeviceFirmwareOption::FileNameReader& versionReader,
                                const DeviceFirmwareOption::FileNameReader& buildReader);

// --- Restore sheet --------------------------------------------------------------------------
struct SheetRow
{
    SymbolName symbol;
    QString text;
    Tone tone = Tone::secondary;
};
struct SheetInputs
{
    ConnectedDeviceSession session;
    QString deviceName;
    QString modelName; // empty: the device name stands in
    DeviceFirmwareOption option;
};
QString sheetTitle(const SheetInputs& inputs);
QString sheetSummary(const SheetInputs& inputs);
// Whether a local file's name says it was made for another model than the session's. A name
// without a comma is never judged.
bool fileNamesAnotherModel(const SheetInputs& inputs);
// Erase, activation, time; the download for a catalogue build; the mismatch warning.
QList<SheetRow> sheetRows(const SheetInputs& inputs);
QString sheetConfirmTitle(const SheetInputs& inputs);

} // namespace DeviceDetailModel
