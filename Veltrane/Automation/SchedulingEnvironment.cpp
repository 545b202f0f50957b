/*
 * Gathers what scheduling needs from the running process: user, home folder, program paths,
 * process runner and file store. The store comes after the home folder and user id because it is
 * built from both.
 */
#include "Automation/SchedulingEnvironment.h"

#include "Automation/FoundationSchedulingProcessRunner.h"
#include "Automation/NormalizedFilePath.h"
#include "Automation/POSIXSchedulingFileStore.h"
#include "Platform/Paths.h"

#include <QCoreApplication>

#include <unistd.h>

SchedulingEnvironment SchedulingEnvironment::live()
{
    SchedulingEnvironment environment;
    environment.ownerUID = ::getuid();
    environment.homeDirectory = normalizedFilePath(Paths::home());
    // Qt needs an application object to tell these paths. Without one, or when isFilePath()
    // refuses a path, the field keeps its default.
    if (QCoreApplication::instance() != nullptr) {
        const QString executable = QCoreApplication::applicationFilePath();
        if (isFilePath(executable))
            environment.expectedExecutablePath = normalizedFilePath(executable);
        const QString folder = QCoreApplication::applicationDirPath();
        if (isFilePath(folder))
            environment.launchctlPath =
                normalizedFilePath(folder + QLatin1Char('/') + QLatin1String(launchctlStandInName));
    }
    environment.processRunner = std::make_shared<FoundationSchedulingProcessRunner>(
        FoundationSchedulingProcessRunner::defaultMaximumCapturedOutputBytes);
    environment.fileStore = std::make_shared<POSIXSchedulingFileStore>(environment.homeDirectory, environment.ownerUID);
    return environment;
}
