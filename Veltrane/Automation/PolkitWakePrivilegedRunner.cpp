/*
 * Sets or cancels a repeating wake by running a shell script as root that installs or removes a
 * systemd service and timer. setRepeatSchedule checks the values, turns them into a calendar
 * expression, resolves the shell and systemctl to real paths and hands everything to the process
 * runner, going through pkexec unless the process is already root. The exit status then decides
 * between a plain return, a cancellation and an error carrying the tool's message. Paths, expected
 * owner and root state come from one System value, which the second constructor lets a caller
 * replace.
 */
#include "Automation/PolkitWakePrivilegedRunner.h"

#include "Automation/SystemWakeTimer.h"
#include "Automation/ToolOutputText.h"
#include "Automation/WakeScheduler.h"
#include "Automation/WakeSchedulerError.h"
#include "Support/L10n/L10n.h"
#include "Support/Problems/ErrorDescription.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bounds the text put into an error, however much the tool printed.
constexpr qsizetype maximumPolkitMessageCharacters = 1024;

// Runs as root with $1 the calendar or "cancel", $2 the unit folder, $3 systemctl. It exits
// 0 or 1, never with pkexec's own 126 or 127, so those always mean pkexec.
const QString wakeScript =
    QStringLiteral(R"SCRIPT(calendar=$1
units=$2
systemctl=$3
marker='%1'
service=$units/%2
timer=$units/%3
staged=
fail() { printf '%s: %s\n' "$0" "$1" >&2; exit 1; }
trap '[ -z "$staged" ] || rm -f -- "$staged"' EXIT
ours() {
  [ -L "$1" ] && return 1
  [ -e "$1" ] || return 0
  [ -f "$1" ] && IFS= read -r first < "$1" && [ "$first" = "$marker" ]
}
for unit in "$service" "$timer"; do
  ours "$unit" || fail "$unit was not written by Veltrane; it is left alone"
done
if [ "$calendar" = cancel ]; then
  if [ -e "$timer" ]; then
    "$systemctl" disable --now %3 || fail "systemctl disable --now %3 failed"
  fi
  rm -f -- "$timer" "$service" || fail "cannot remove the units in $units"
  "$systemctl" daemon-reload || fail "systemctl daemon-reload failed"
  exit 0
fi
case $calendar in
  *'
'*|'') fail "unusable calendar" ;;
esac
write() {
  target=$1
  shift
  staged=$(mktemp "$units/.veltrane-wake.XXXXXX") || fail "cannot write in $units"
  { printf '%s\n' "$marker" "$@" > "$staged" && chmod 644 "$staged" && mv -f -- "$staged" "$target"; } ||
    fail "cannot write $target"
  staged=
}
description='Description=Wake the computer before a scheduled Veltrane run'
write "$service" '[Unit]' "$description" '' '[Service]' 'Type=oneshot' 'ExecStart=/bin/true'
write "$timer" '[Unit]' "$description" '' '[Timer]' "OnCalendar=$calendar" 'WakeSystem=true' 'AccuracySec=1s' \
  '' '[Install]' 'WantedBy=timers.target'
"$systemctl" daemon-reload || fail "systemctl daemon-reload failed"
"$systemctl" enable %3 || fail "systemctl enable %3 failed"
"$systemctl" restart %3 || {
  "$systemctl" disable %3 >&2
  fail "systemctl restart %3 failed"
}
exit 0
)SCRIPT")
        .arg(QLatin1String(SystemWakeTimer::unitMarker), QLatin1String(SystemWakeTimer::serviceName),
             QLatin1String(SystemWakeTimer::timerName));

// lstat judges the entry itself, not what a link points to, and a failed call counts as no. Mode
// 0755 passes, while 0775 fails on the group's write bit.
bool isTrustedEntry(const QString& path, uid_t owner)
{
    struct stat status{};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return status.st_uid == owner && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The program's real path when it and its folder belong to `owner` and no one else may
// change them; nothing otherwise.
std::optional<QString> trustedProgram(const QString& path, uid_t owner)
{
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    // The canonical path is empty for a missing file. A relative path is refused because its
    // meaning depends on the working directory.
    if (!info.isAbsolute() || real.isEmpty() || !QFileInfo(real).isExecutable())
        return std::nullopt;
    // The folder counts too, because whoever may write to it could put another file in the
    // program's place.
    if (!isTrustedEntry(real, owner) || !isTrustedEntry(QFileInfo(real).absolutePath(), owner))
        return std::nullopt;
    // Handing back the resolved path means the file that was checked is the one started: where
    // /bin/sh links to dash, dash's own path is used.
    return real;
}

} // namespace

QString PolkitWakePrivilegedRunner::System::liveSystemctl()
{
    // This path is also the result when neither file exists, so the later error names it.
    const QString usual = QStringLiteral("/usr/bin/systemctl");
    if (QFileInfo::exists(usual) || !QFileInfo::exists(QStringLiteral("/bin/systemctl")))
        return usual;
    return QStringLiteral("/bin/systemctl");
}

PolkitWakePrivilegedRunner::System PolkitWakePrivilegedRunner::System::live()
{
    System live;
    live.pkexec = QStringLiteral("/usr/bin/pkexec");
    live.shell = QStringLiteral("/bin/sh");
    live.systemctl = liveSystemctl();
    live.unitDirectory = QString::fromLatin1(SystemWakeTimer::liveUnitDirectory);
    live.trustedOwner = 0;
    // The effective user decides, since that is what gives the process its rights.
    live.runsAsRoot = ::geteuid() == 0;
    return live;
}

PolkitWakePrivilegedRunner::PolkitWakePrivilegedRunner(std::shared_ptr<const SchedulingProcessRunning> runner,
                                                       double timeoutSeconds)
    : PolkitWakePrivilegedRunner(std::move(runner), timeoutSeconds, System::live())
{
}

PolkitWakePrivilegedRunner::PolkitWakePrivilegedRunner(std::shared_ptr<const SchedulingProcessRunning> runner,
                                                       double timeoutSeconds, System where)
    : processRunner(std::move(runner)), timeout(timeoutSeconds), system(std::move(where))
{
}

// The script checks both units for the marker before changing either. Each unit is staged in the
// unit folder and then renamed, so systemd finds the old text or the complete new one. The reload
// has to precede enabling, or systemd would work from the old definition, and the restart applies
// a changed calendar to a timer already running. If the restart fails, the timer is disabled
// again.
const QString& PolkitWakePrivilegedRunner::script()
{
    return wakeScript;
}

// Absent days mean cancel, though the hour and minute still go through the validation below.
void PolkitWakePrivilegedRunner::setRepeatSchedule(const std::optional<QList<WakeDayCode>>& days, int hour,
                                                   int minute) const
{
    // The same validation as pmset's command line: bad values start nothing.
    WakeScheduler::repeatCommand(days, hour, minute, QStringLiteral("pmset"));
    QString target = QStringLiteral("cancel");
    if (days) {
        const std::optional<QString> calendar = SystemWakeTimer::calendar(*days, hour, minute);
        if (!calendar)
            throw WakeSchedulerError::invalidConfiguration();
        target = *calendar;
    }
    // Comes after the validation, so bad values are reported as such even without a runner.
    if (!processRunner)
        throw WakeSchedulerError::commandFailed({});

    // Resolved on each call, because links, owners and permissions can change between calls.
    const std::optional<QString> shell = trustedProgram(system.shell, system.trustedOwner);
    const std::optional<QString> systemctl = trustedProgram(system.systemctl, system.trustedOwner);
    if (!shell || !systemctl) {
        throw WakeSchedulerError::commandFailed(
            QStringLiteral("%1 is not a program of the administrator's own and may not run with administrator rights")
                .arg(shell ? system.systemctl : system.shell));
    }

    // With -c, the word after the script becomes $0, which the script prints before its error
    // messages. The three values after it are $1 to $3 and must keep the order in which the script
    // reads them.
    QStringList arguments{*shell, QStringLiteral("-c"), script(),  QStringLiteral("veltrane-wake"),
                          target, system.unitDirectory, *systemctl};
    QString program = system.pkexec;
    // As root the shell moves from the list to become the program, leaving -c first. Otherwise it
    // stays behind pkexec's option as the command to run; the option keeps pkexec from falling
    // back to its own text prompt.
    if (system.runsAsRoot)
        program = arguments.takeFirst();
    else
        arguments.prepend(QStringLiteral("--disable-internal-agent"));

    SchedulingProcessResult result;
    try {
        result = processRunner->run(program, arguments, timeout);
    } catch (const WakeSchedulerError&) {
        // Passed on unchanged, so the handler below does not turn its kind into commandFailed.
        throw;
    } catch (...) {
        throw WakeSchedulerError::commandFailed(describeError(std::current_exception()));
    }
    if (result.status == 0)
        return;
    // As root no pkexec took part, so the same status would be an ordinary failure.
    if (!system.runsAsRoot && result.status == dismissedStatus)
        throw WakeSchedulerError::cancelled();
    // A tool may fail without printing anything usable; the localized text then stands in, so the
    // error is not left blank.
    QString message = ToolOutputText::explanation(result);
    if (message.isEmpty())
        message = L10n::LocalizedString{QStringLiteral("wake.error.unknown"), {}}.text();
    throw WakeSchedulerError::commandFailed(ToolOutputText::firstCharacters(message, maximumPolkitMessageCharacters));
}
