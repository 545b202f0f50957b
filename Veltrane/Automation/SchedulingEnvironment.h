#pragma once

#include "Automation/SchedulingFileStoring.h"
#include "Automation/SchedulingProcessRunning.h"

#include <QString>

#include <memory>
#include <optional>
#include <sys/types.h>

// Everything the launch-agent code takes from the running system, so that an owner can
// hand in another one (a temporary home, a scripted launchctl).
struct SchedulingEnvironment
{
    static constexpr const char* launchAgentLabel = "com.brenhold.veltrane";
    static constexpr const char* defaultLaunchctlPath = "/bin/launchctl";
    // The stand-in that serves launchctl's commands with a systemd user timer; it sits
    // beside the application's executable.
    static constexpr const char* launchctlStandInName = "veltrane-launchctl";
    // Every launchctl call gets this long before it is killed.
    static constexpr double launchctlTimeoutSeconds = 5;
    // The transaction lock is awaited this long.
    static constexpr double transactionLockTimeoutSeconds = 10;

    // The real user id of the process.
    uid_t ownerUID = 0;
    // The user's home folder, normalised.
    QString homeDirectory;
    // The running executable, normalised; none when it cannot be told.
    std::optional<QString> expectedExecutablePath;
    QString expectedLaunchAgentLabel = QString::fromLatin1(launchAgentLabel);
    std::shared_ptr<const SchedulingProcessRunning> processRunner;
    std::shared_ptr<const SchedulingFileStoring> fileStore;
    // The launchctl program: in the live environment the stand-in beside the executable. A
    // program that is missing makes every call fail with the system's "no such file"
    // reason, which the settings show.
    QString launchctlPath = QString::fromLatin1(defaultLaunchctlPath);

    // The running application's environment, built afresh on every call: the real user id,
    // the home folder of Paths::home(), the application's executable (when a
    // QCoreApplication exists) with the launchctl stand-in beside it, the live runner with a
    // 64 KiB output cap and the live file store without hooks.
    static SchedulingEnvironment live();
};
