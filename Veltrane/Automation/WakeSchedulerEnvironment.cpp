/*
 * Assembles the runners and tool paths the wake schedule uses on the running system, with the
 * platform deciding at compile time which privileged runner is built.
 */
#include "Automation/WakeSchedulerEnvironment.h"

#include "Automation/AppleScriptWakePrivilegedRunner.h"
#include "Automation/FoundationSchedulingProcessRunner.h"
#include "Automation/NormalizedFilePath.h"
#include "Automation/PolkitWakePrivilegedRunner.h"

#include <QCoreApplication>

WakeSchedulerEnvironment WakeSchedulerEnvironment::live()
{
    // Each call makes a new runner, so the query and the privileged side do not share one object.
    const auto runner = [] {
        return std::make_shared<FoundationSchedulingProcessRunner>(
            FoundationSchedulingProcessRunner::defaultMaximumCapturedOutputBytes);
    };
    WakeSchedulerEnvironment environment;
    environment.processRunner = runner();
#ifdef Q_OS_MACOS
    environment.privilegedRunner = std::make_shared<AppleScriptWakePrivilegedRunner>(
        runner(), AppleScriptWakePrivilegedRunner::defaultTimeoutSeconds, environment.tools);
#else
    environment.privilegedRunner =
        std::make_shared<PolkitWakePrivilegedRunner>(runner(), PolkitWakePrivilegedRunner::defaultTimeoutSeconds);
    // applicationDirPath() needs an application object; without one, or with an unusable folder,
    // tools.pmset keeps its default.
    if (QCoreApplication::instance() != nullptr) {
        const QString folder = QCoreApplication::applicationDirPath();
        if (isFilePath(folder))
            environment.tools.pmset = normalizedFilePath(folder + QLatin1Char('/') + QLatin1String(pmsetStandInName));
    }
#endif
    return environment;
}
