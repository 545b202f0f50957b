#include "Automation/SystemdLaunchctl.h"

#include "Automation/FoundationSchedulingProcessRunner.h"
#include "Automation/PropertyListReader.h"
#include "Automation/SchedulingServiceError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <utility>

namespace {

// A property list larger than this is not one the application wrote.
constexpr qint64 maximumPlistBytes = 1024 * 1024;

SchedulingProcessResult launchctlAnswer(int status, const QString& standardOutput = {},
                                        const QString& standardError = {})
{
    SchedulingProcessResult result;
    result.status = status;
    result.standardOutput = standardOutput;
    result.standardError = standardError;
    return result;
}

SchedulingProcessResult launchctlFailure(const QString& message)
{
    return launchctlAnswer(SystemdLaunchctl::failureStatus, {}, message + QLatin1Char('\n'));
}

// A label names two unit files: letters, digits, ".", "_" and "-", not starting with "." or "-".
bool isUsableLabel(const QString& label)
{
    if (label.isEmpty() || label.size() > 200 || label.startsWith(QLatin1Char('.'))
        || label.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : label) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || u == u'.' || u == u'_' || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

enum class UnitOwner { none, ours, foreign };

UnitOwner ownerOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return UnitOwner::none;
    if (info.isSymLink() || !info.isFile())
        return UnitOwner::foreign;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return UnitOwner::foreign;
    const QByteArray firstLine = file.readLine(4096);
    return firstLine == QByteArray(SystemdLaunchctl::unitMarker) + '\n' ? UnitOwner::ours : UnitOwner::foreign;
}

// Writes `contents` under a temporary name beside `path` and renames it into place.
bool writeAtomically(const QString& path, const QByteArray& contents, QString* error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The agent as the application's property list describes it.
struct Agent
{
    QString label;
    QString program;
    QString standardOutputPath;
    QString standardErrorPath;
    QStringList calendarLines;
};

// Reads exactly the form the application writes; the reason it is not, otherwise.
std::optional<Agent> agentFrom(const QByteArray& bytes, QString* reason)
{
    const std::optional<PropertyListValue> parsed = PropertyListReader::read(bytes);
    if (!parsed || !parsed->isDictionary()) {
        *reason = QStringLiteral("not a property list dictionary");
        return std::nullopt;
    }
    const PropertyListValue::Dictionary& top = parsed->toDictionary();
    const QStringList keys{QStringLiteral("Label"),           QStringLiteral("ProgramArguments"),
                           QStringLiteral("RunAtLoad"),       QStringLiteral("StandardErrorPath"),
                           QStringLiteral("StandardOutPath"), QStringLiteral("StartCalendarInterval")};
    if (top.keys() != keys) {
        *reason = QStringLiteral("unexpected keys");
        return std::nullopt;
    }
    Agent agent;
    const PropertyListValue& label = top.value(QStringLiteral("Label"));
    if (!label.isString() || !isUsableLabel(label.toString())) {
        *reason = QStringLiteral("unusable Label");
        return std::nullopt;
    }
    agent.label = label.toString();
    const PropertyListValue& runAtLoad = top.value(QStringLiteral("RunAtLoad"));
    if (!runAtLoad.isBoolean() || runAtLoad.toBoolean()) {
        *reason = QStringLiteral("RunAtLoad is not false");
        return std::nullopt;
    }
    const PropertyListValue& arguments = top.value(QStringLiteral("ProgramArguments"));
    if (!arguments.isArray() || arguments.toArray().size() != 2 || !arguments.toArray().at(0).isString()
        || arguments.toArray().at(1) != PropertyListValue::string(QStringLiteral("--auto-launch"))
        || !SystemdLaunchctl::execStart(arguments.toArray().at(0).toString())) {
        *reason = QStringLiteral("ProgramArguments are not an absolute program path and --auto-launch");
        return std::nullopt;
    }
    agent.program = arguments.toArray().at(0).toString();
    const PropertyListValue& standardOutput = top.value(QStringLiteral("StandardOutPath"));
    const PropertyListValue& standardError = top.value(QStringLiteral("StandardErrorPath"));
    if (!standardOutput.isString() || !standardError.isString()
        || !SystemdLaunchctl::appendPath(standardOutput.toString())
        || !SystemdLaunchctl::appendPath(standardError.toString())) {
        *reason = QStringLiteral("unusable log paths");
        return std::nullopt;
    }
    agent.standardOutputPath = standardOutput.toString();
    agent.standardErrorPath = standardError.toString();
    const PropertyListValue& intervals = top.value(QStringLiteral("StartCalendarInterval"));
    if (!intervals.isArray() || intervals.toArray().isEmpty()) {
        *reason = QStringLiteral("no calendar entries");
        return std::nullopt;
    }
    const QStringList timeKeys{QStringLiteral("Hour"), QStringLiteral("Minute")};
    const QStringList dayKeys{QStringLiteral("Hour"), QStringLiteral("Minute"), QStringLiteral("Weekday")};
    for (const PropertyListValue& entry : intervals.toArray()) {
        const PropertyListValue::Dictionary fields = entry.toDictionary();
        const bool shaped = entry.isDictionary() && (fields.keys() == timeKeys || fields.keys() == dayKeys);
        bool valid = shaped;
        for (auto it = fields.cbegin(); valid && it != fields.cend(); ++it)
            valid = it.value().isInteger();
        const auto value = [&](const char* key) { return fields.value(QLatin1String(key)).toInteger(); };
        valid = valid && value("Hour") >= 0 && value("Hour") <= 23 && value("Minute") >= 0 && value("Minute") <= 59;
        const bool hasDay = fields.contains(QStringLiteral("Weekday"));
        valid = valid && (!hasDay || (value("Weekday") >= 0 && value("Weekday") <= 7));
        if (!valid) {
            *reason = QStringLiteral("unusable calendar entry");
            return std::nullopt;
        }
        const QString line =
            SystemdLaunchctl::calendarLine(hasDay ? std::optional<int>(int(value("Weekday"))) : std::nullopt,
                                           int(value("Hour")), int(value("Minute")));
        if (!agent.calendarLines.contains(line))
            agent.calendarLines.append(line);
    }
    return agent;
}

QByteArray serviceUnit(const Agent& agent)
{
    QString text = QString::fromLatin1(SystemdLaunchctl::unitMarker) + QLatin1Char('\n');
    text += QStringLiteral("[Unit]\nDescription=Veltrane scheduled run (%1)\n\n").arg(agent.label);
    text += QStringLiteral("[Service]\nType=exec\n");
    text += QStringLiteral("ExecStart=%1\n").arg(*SystemdLaunchctl::execStart(agent.program));
    text += QStringLiteral("StandardOutput=append:%1\n").arg(*SystemdLaunchctl::appendPath(agent.standardOutputPath));
    text += QStringLiteral("StandardError=append:%1\n").arg(*SystemdLaunchctl::appendPath(agent.standardErrorPath));
    return text.toUtf8();
}

QByteArray timerUnit(const Agent& agent)
{
    QString text = QString::fromLatin1(SystemdLaunchctl::unitMarker) + QLatin1Char('\n');
    text += QStringLiteral("[Unit]\nDescription=Veltrane schedule (%1)\n\n").arg(agent.label);
    text += QStringLiteral("[Timer]\nUnit=%1.service\n").arg(agent.label);
    for (const QString& line : agent.calendarLines)
        text += QStringLiteral("OnCalendar=%1\n").arg(line);
    text += QStringLiteral("AccuracySec=1s\nPersistent=false\n\n[Install]\nWantedBy=timers.target\n");
    return text.toUtf8();
}

} // namespace

SystemdLaunchctl::SystemdLaunchctl(QString systemctlPath, QString unitDirectory, QString stateDirectory, uid_t ownerUID,
                                   std::shared_ptr<const SchedulingProcessRunning> runner)
    : m_systemctlPath(std::move(systemctlPath)),
      m_unitDirectory(std::move(unitDirectory)),
      m_stateDirectory(std::move(stateDirectory)),
      m_ownerUID(ownerUID),
      m_runner(std::move(runner))
{
    if (!m_runner)
        m_runner = std::make_shared<FoundationSchedulingProcessRunner>();
}

QString SystemdLaunchctl::liveUnitDirectory()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/systemd/user");
}

QString SystemdLaunchctl::liveStateDirectory()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/veltrane");
}

std::optional<QString> SystemdLaunchctl::execStart(const QString& program)
{
    if (!program.startsWith(QLatin1Char('/')) || hasControlCharacter(program))
        return std::nullopt;
    const auto quoted = [&](bool expandsVariables) {
        QString word = QStringLiteral("\"");
        for (const QChar c : program) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                word += QLatin1Char('\\');
            else if (c == QLatin1Char('%') || (expandsVariables && c == QLatin1Char('$')))
                word += c;
            word += c;
        }
        return word + QLatin1Char('"');
    };
    if (!program.contains(QLatin1Char('"')) && !program.contains(QLatin1Char('\''))
        && !program.contains(QLatin1Char('\\')))
        return quoted(false) + QStringLiteral(" --auto-launch");
    return QStringLiteral("/bin/sh -c \"exec \\\"$$0\\\" --auto-launch\" ") + quoted(true);
}

std::optional<QString> SystemdLaunchctl::appendPath(const QString& path)
{
    // The unit reader drops white space at the end of a value and reads a backslash there
    // as a continued line: such a path cannot be said verbatim.
    if (!path.startsWith(QLatin1Char('/')) || hasControlCharacter(path) || path.back().isSpace()
        || path.endsWith(QLatin1Char('\\')))
        return std::nullopt;
    QString escaped = path;
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return escaped;
}

QString SystemdLaunchctl::calendarLine(std::optional<int> weekday, int hour, int minute)
{
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const QString time =
        QStringLiteral("*-*-* %1:%2:00").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
    if (!weekday || *weekday < 0 || *weekday > 7)
        return time;
    return QString::fromLatin1(names[*weekday]) + QLatin1Char(' ') + time;
}

SchedulingProcessResult SystemdLaunchctl::run(const QStringList& arguments) const
{
    const QString verb = arguments.value(0);
    if (verb == QLatin1String("print") && arguments.size() == 2)
        return print(arguments.at(1));
    if (verb == QLatin1String("print-disabled") && arguments.size() == 2)
        return printDisabled(arguments.at(1));
    if (verb == QLatin1String("bootstrap") && arguments.size() == 3)
        return bootstrap(arguments.at(1), arguments.at(2));
    if (verb == QLatin1String("bootout") && arguments.size() == 2)
        return bootout(arguments.at(1));
    if (verb == QLatin1String("enable") && arguments.size() == 2)
        return setDisabled(arguments.at(1), false);
    if (verb == QLatin1String("disable") && arguments.size() == 2)
        return setDisabled(arguments.at(1), true);
    return launchctlAnswer(usageStatus, {},
                           QStringLiteral("Usage: veltrane-launchctl print|bootout|enable|disable gui/<uid>/<label>\n"
                                          "       veltrane-launchctl print-disabled gui/<uid>\n"
                                          "       veltrane-launchctl bootstrap gui/<uid> <property list>\n"));
}

bool SystemdLaunchctl::isOwnDomain(const QString& domain) const
{
    return domain == QStringLiteral("gui/%1").arg(m_ownerUID);
}

std::optional<QString> SystemdLaunchctl::labelOf(const QString& target) const
{
    const QString prefix = QStringLiteral("gui/%1/").arg(m_ownerUID);
    if (!target.startsWith(prefix))
        return std::nullopt;
    const QString label = target.mid(prefix.size());
    if (!isUsableLabel(label))
        return std::nullopt;
    return label;
}

SchedulingProcessResult SystemdLaunchctl::systemctl(const QStringList& arguments) const
{
    try {
        return m_runner->run(m_systemctlPath, QStringList{QStringLiteral("--user")} + arguments,
                             systemctlTimeoutSeconds);
    } catch (const SchedulingServiceError& error) {
        if (error.kind() == SchedulingServiceError::Kind::processTimedOut)
            return launchctlFailure(QStringLiteral("systemctl --user did not answer in time"));
        return launchctlFailure(error.message().isEmpty() ? QStringLiteral("systemctl could not be run")
                                                          : error.message());
    }
}

namespace {

// What `systemctl --user is-active` said of a unit: active, inactive, or the failed call.
struct Activity
{
    bool active = false;
    std::optional<SchedulingProcessResult> failed;
};

Activity activityFrom(const SchedulingProcessResult& result)
{
    if (result.status == 0)
        return {true, std::nullopt};
    // Inactive units are named by one state word on standard output; a manager that cannot
    // be reached leaves standard output empty and says why on standard error.
    const QString state = result.standardOutput.trimmed();
    static const QSet<QString> states{QStringLiteral("inactive"),    QStringLiteral("failed"),
                                      QStringLiteral("activating"),  QStringLiteral("deactivating"),
                                      QStringLiteral("reloading"),   QStringLiteral("unknown"),
                                      QStringLiteral("maintenance"), QStringLiteral("refreshing")};
    if (states.contains(state))
        return {false, std::nullopt};
    QString message = result.standardError.trimmed();
    if (message.isEmpty())
        message = state.isEmpty() ? QStringLiteral("systemctl --user failed with status %1").arg(result.status) : state;
    return {false, launchctlFailure(message)};
}

SchedulingProcessResult notFound(const QString& label, uid_t uid)
{
    return launchctlAnswer(SystemdLaunchctl::notFoundStatus, {},
                           QStringLiteral("Could not find service \"%1\" in domain gui/%2\n").arg(label).arg(uid));
}

} // namespace

SchedulingProcessResult SystemdLaunchctl::print(const QString& target) const
{
    const std::optional<QString> label = labelOf(target);
    if (!label)
        return launchctlFailure(QStringLiteral("Unusable service target: %1").arg(target));
    const QString timer = *label + QStringLiteral(".timer");
    const Activity activity = activityFrom(systemctl({QStringLiteral("is-active"), timer}));
    if (activity.failed)
        return *activity.failed;
    if (!activity.active || ownerOf(m_unitDirectory + QLatin1Char('/') + timer) != UnitOwner::ours)
        return notFound(*label, m_ownerUID);
    return launchctlAnswer(0, QStringLiteral("%1 = {\n\tstate = active\n\ttimer = %2\n}\n").arg(target, timer));
}

namespace {

// The disabled record: label to flag. Nothing and a reason when it cannot be read.
std::optional<QJsonObject> readRecord(const QString& path, QString* reason)
{
    QFile file(path);
    if (!file.exists())
        return QJsonObject();
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(maximumPlistBytes), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *reason = QStringLiteral("%1 is damaged").arg(path);
        return std::nullopt;
    }
    const QJsonObject record = document.object();
    for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
        if (!it.value().isBool() || !isUsableLabel(it.key())) {
            *reason = QStringLiteral("%1 is damaged").arg(path);
            return std::nullopt;
        }
    }
    return record;
}

} // namespace

SchedulingProcessResult SystemdLaunchctl::printDisabled(const QString& domain) const
{
    if (!isOwnDomain(domain))
        return launchctlFailure(QStringLiteral("Unusable domain: %1").arg(domain));
    QString reason;
    const std::optional<QJsonObject> record =
        readRecord(m_stateDirectory + QLatin1Char('/') + QLatin1String(disabledRecordName), &reason);
    if (!record)
        return launchctlFailure(reason);
    QString text = QStringLiteral("disabled agents = {\n");
    for (auto it = record->constBegin(); it != record->constEnd(); ++it)
        text += QStringLiteral("\t\"%1\" => %2\n")
                    .arg(it.key(), it.value().toBool() ? QStringLiteral("disabled") : QStringLiteral("enabled"));
    return launchctlAnswer(0, text + QStringLiteral("}\n"));
}

SchedulingProcessResult SystemdLaunchctl::setDisabled(const QString& target, bool disabled) const
{
    const std::optional<QString> label = labelOf(target);
    if (!label)
        return launchctlFailure(QStringLiteral("Unusable service target: %1").arg(target));
    const QString recordPath = m_stateDirectory + QLatin1Char('/') + QLatin1String(disabledRecordName);
    QString reason;
    std::optional<QJsonObject> record = readRecord(recordPath, &reason);
    if (!record)
        return launchctlFailure(reason);
    const QString timer = *label + QStringLiteral(".timer");
    const bool linked = ownerOf(m_unitDirectory + QLatin1Char('/') + timer) == UnitOwner::ours;
    if (linked) {
        const SchedulingProcessResult result =
            systemctl({disabled ? QStringLiteral("disable") : QStringLiteral("enable"), timer});
        if (result.status != 0)
            return launchctlFailure(result.standardError.trimmed().isEmpty()
                                        ? QStringLiteral("systemctl --user failed with status %1").arg(result.status)
                                        : result.standardError.trimmed());
    }
    record->insert(*label, disabled);
    QString error;
    if (!writeAtomically(recordPath, QJsonDocument(*record).toJson(QJsonDocument::Indented), &error)) {
        // The record decides what the next bootstrap does: put the link back as it was.
        if (linked)
            systemctl({disabled ? QStringLiteral("enable") : QStringLiteral("disable"), timer});
        return launchctlFailure(error);
    }
    return launchctlAnswer(0);
}

SchedulingProcessResult SystemdLaunchctl::bootstrap(const QString& domain, const QString& plistPath) const
{
    if (!isOwnDomain(domain))
        return launchctlFailure(QStringLiteral("Bootstrap failed: unusable domain %1").arg(domain));
    QFile file(plistPath);
    if (!file.open(QIODevice::ReadOnly))
        return launchctlFailure(
            QStringLiteral("Bootstrap failed: cannot read %1: %2").arg(plistPath, file.errorString()));
    const QByteArray bytes = file.read(maximumPlistBytes + 1);
    QString reason = QStringLiteral("too large");
    const std::optional<Agent> agent = bytes.size() > maximumPlistBytes ? std::nullopt : agentFrom(bytes, &reason);
    if (!agent)
        return launchctlFailure(
            QStringLiteral("Bootstrap failed: %1 is not a launch agent of Veltrane (%2)").arg(plistPath, reason));

    const std::optional<QJsonObject> record =
        readRecord(m_stateDirectory + QLatin1Char('/') + QLatin1String(disabledRecordName), &reason);
    if (!record)
        return launchctlFailure(QStringLiteral("Bootstrap failed: %1").arg(reason));
    if (record->value(agent->label).toBool())
        return launchctlFailure(QStringLiteral("Bootstrap failed: service \"%1\" is disabled").arg(agent->label));

    const QString service = agent->label + QStringLiteral(".service");
    const QString timer = agent->label + QStringLiteral(".timer");
    const QString servicePath = m_unitDirectory + QLatin1Char('/') + service;
    const QString timerPath = m_unitDirectory + QLatin1Char('/') + timer;
    for (const QString& path : {servicePath, timerPath}) {
        if (ownerOf(path) == UnitOwner::foreign)
            return launchctlFailure(
                QStringLiteral("Bootstrap failed: %1 was not written by veltrane-launchctl").arg(path));
    }
    const Activity activity = activityFrom(systemctl({QStringLiteral("is-active"), timer}));
    if (activity.failed)
        return *activity.failed;
    if (activity.active)
        return launchctlFailure(QStringLiteral("Bootstrap failed: service \"%1\" is already loaded").arg(agent->label));

    // From here on a failure removes both units again: a failed bootstrap leaves nothing loaded.
    const auto undo = [&](const QString& message) {
        QFile::remove(timerPath);
        QFile::remove(servicePath);
        systemctl({QStringLiteral("daemon-reload")});
        return launchctlFailure(message);
    };
    QString error;
    if (!writeAtomically(servicePath, serviceUnit(*agent), &error)
        || !writeAtomically(timerPath, timerUnit(*agent), &error))
        return undo(QStringLiteral("Bootstrap failed: %1").arg(error));
    for (const QStringList& call : {QStringList{QStringLiteral("daemon-reload")},
                                    QStringList{QStringLiteral("enable"), QStringLiteral("--now"), timer}}) {
        const SchedulingProcessResult result = systemctl(call);
        if (result.status != 0) {
            const QString said = result.standardError.trimmed();
            return undo(said.isEmpty() ? QStringLiteral("Bootstrap failed: systemctl --user %1 failed with status %2")
                                             .arg(call.join(QLatin1Char(' ')))
                                             .arg(result.status)
                                       : said);
        }
    }
    return launchctlAnswer(0);
}

SchedulingProcessResult SystemdLaunchctl::bootout(const QString& target) const
{
    const std::optional<QString> label = labelOf(target);
    if (!label)
        return launchctlFailure(QStringLiteral("Unusable service target: %1").arg(target));
    const QString timer = *label + QStringLiteral(".timer");
    const QString servicePath = m_unitDirectory + QLatin1Char('/') + *label + QStringLiteral(".service");
    const QString timerPath = m_unitDirectory + QLatin1Char('/') + timer;
    const UnitOwner serviceOwner = ownerOf(servicePath);
    const UnitOwner timerOwner = ownerOf(timerPath);
    if (serviceOwner == UnitOwner::foreign || timerOwner == UnitOwner::foreign) {
        return launchctlFailure(QStringLiteral("Boot-out failed: %1 was not written by veltrane-launchctl")
                                    .arg(serviceOwner == UnitOwner::foreign ? servicePath : timerPath));
    }
    if (serviceOwner == UnitOwner::none && timerOwner == UnitOwner::none) {
        const Activity activity = activityFrom(systemctl({QStringLiteral("is-active"), timer}));
        if (activity.failed)
            return *activity.failed;
        return notFound(*label, m_ownerUID);
    }
    // Stopping the timer leaves a run in progress alone: its service unit stays loaded until
    // the run ends, even with its file gone.
    const auto systemctlFailure = [](const SchedulingProcessResult& result) {
        const QString said = result.standardError.trimmed();
        return launchctlFailure(
            said.isEmpty() ? QStringLiteral("systemctl --user failed with status %1").arg(result.status) : said);
    };
    if (timerOwner == UnitOwner::ours) {
        const SchedulingProcessResult stopped = systemctl({QStringLiteral("disable"), QStringLiteral("--now"), timer});
        if (stopped.status != 0)
            return systemctlFailure(stopped);
    }
    for (const QString& path : {timerPath, servicePath}) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            return launchctlFailure(QStringLiteral("Boot-out failed: cannot remove %1").arg(path));
    }
    const SchedulingProcessResult reloaded = systemctl({QStringLiteral("daemon-reload")});
    if (reloaded.status != 0)
        return systemctlFailure(reloaded);
    return launchctlAnswer(0);
}
