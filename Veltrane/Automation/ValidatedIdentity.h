#pragma once

#include <QString>

// Every name and path of the launch agent, derived from the environment: the property list
// "<label>.plist" and the hidden lock file ".<label>.lock" in ~/Library/LaunchAgents, the
// two logs in ~/Library/Logs/Veltrane, and the launchd names "gui/<uid>" and
// "gui/<uid>/<label>". All paths are normalised.
struct ValidatedIdentity
{
    QString plistPath;
    QString launchAgentsDirectory;
    QString transactionLockPath;
    QString logDirectory;
    QString standardOutputPath;
    QString standardErrorPath;
    QString label;
    QString domain;
    QString serviceIdentifier;

    friend bool operator==(const ValidatedIdentity&, const ValidatedIdentity&) = default;
};
