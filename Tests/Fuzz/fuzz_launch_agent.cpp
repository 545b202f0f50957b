// A file at the launch agent's path, as the scheduling code judges it before replacing or
// removing it: any bytes are recognised as the application's own agent or not, never fail.
// A recognised file names a normalised executable in a bundle under the running
// executable's name, and the agent written for that executable and the file's first
// calendar entry (when XML can carry its path) is recognised in turn, naming the same
// executable.

#include "FuzzInput.h"

#include "Automation/LaunchAgentPropertyList.h"
#include "Automation/NormalizedFilePath.h"
#include "Automation/PropertyListReader.h"
#include "Automation/SchedulingServiceError.h"

namespace {

ValidatedIdentity identity()
{
    ValidatedIdentity identity;
    identity.label = QStringLiteral("com.brenhold.veltrane.autolaunch");
    identity.launchAgentsDirectory = QStringLiteral("/home/user/Library/LaunchAgents");
    identity.plistPath = identity.launchAgentsDirectory + QStringLiteral("/com.brenhold.veltrane.autolaunch.plist");
    identity.transactionLockPath =
        identity.launchAgentsDirectory + QStringLiteral("/.com.brenhold.veltrane.autolaunch.lock");
    identity.logDirectory = QStringLiteral("/home/user/Library/Logs/Veltrane");
    identity.standardOutputPath = identity.logDirectory + QStringLiteral("/autolaunch.log");
    identity.standardErrorPath = identity.logDirectory + QStringLiteral("/autolaunch-error.log");
    identity.domain = QStringLiteral("gui/1000");
    identity.serviceIdentifier = identity.domain + QStringLiteral("/com.brenhold.veltrane.autolaunch");
    return identity;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ValidatedIdentity agent = identity();
    static const QString running = QStringLiteral("/opt/Veltrane.app/Contents/MacOS/Veltrane");
    const QByteArray bytes = FuzzInput::bytes(data, size);
    (void)LaunchAgentPropertyList::recognizedExecutablePath(bytes, agent, std::nullopt);
    const std::optional<QString> executable = LaunchAgentPropertyList::recognizedExecutablePath(bytes, agent, running);
    if (!executable)
        return 0;
    FuzzInput::require(executable->startsWith(u'/') && normalizedFilePath(*executable) == *executable
                           && executable->endsWith(QStringLiteral(".app/Contents/MacOS/Veltrane")),
                       "a recognised agent names another executable", executable->toUtf8());

    const PropertyListValue first = PropertyListReader::read(bytes)
                                        ->toDictionary()
                                        .value(QStringLiteral("StartCalendarInterval"))
                                        .toArray()
                                        .first();
    ValidatedConfiguration configuration;
    configuration.identity = agent;
    configuration.executablePath = *executable;
    configuration.hour = int(first.toDictionary().value(QStringLiteral("Hour")).toInteger());
    configuration.minute = int(first.toDictionary().value(QStringLiteral("Minute")).toInteger());
    if (first.toDictionary().contains(QStringLiteral("Weekday")))
        configuration.days = {int(first.toDictionary().value(QStringLiteral("Weekday")).toInteger()) % 7 + 1};
    QByteArray written;
    try {
        written = LaunchAgentPropertyList::propertyListData(configuration);
    } catch (const SchedulingServiceError&) {
        return 0; // a path XML cannot carry (a binary list may hold one)
    }
    FuzzInput::require(LaunchAgentPropertyList::recognizedExecutablePath(written, agent, running) == executable,
                       "the agent written for a recognised executable is not recognised", written);
    return 0;
}
