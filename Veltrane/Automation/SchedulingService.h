#pragma once

#include "Automation/SchedulingEnvironment.h"
#include "Automation/SchedulingStatusSnapshot.h"
#include "Automation/ValidatedConfiguration.h"
#include "Automation/ValidatedIdentity.h"
#include "Settings/SchedulingConfiguration.h"

#include <QString>

#include <optional>

// Installs, replaces, removes, inspects and repairs the per-user launch agent that starts
// the application with --auto-launch at the scheduled times.
//
// A change is one transaction over the property list and launchd's state of the service
// (driven with launchctl in the user's GUI domain, 5 s per call): it records what it
// finds, refuses a property list that is not this application's own, makes its change,
// checks the result, and on any failure puts both back as they were. Transactions of this
// process are serialised by one process-wide mutex, those of different processes by the
// advisory lock on the hidden lock file beside the property list (10 s).
//
// Every call is synchronous and runs off the main thread. Failures are
// SchedulingServiceError; rollbackFailed means the property list or the service may
// differ from before.
class SchedulingService
{
public:
    // --- Identity and validation -------------------------------------------------------

    // The agent's names and paths for this environment. Throws invalidConfiguration when
    // the home folder is not an absolute path.
    static ValidatedIdentity derivedIdentity(const SchedulingEnvironment& environment);
    // The configuration names this agent: its property list (compared normalised),
    // label, domain and service identifier. Throws invalidConfiguration.
    static ValidatedIdentity validatedIdentity(const SchedulingConfiguration& configuration,
                                               const SchedulingEnvironment& environment);
    // The identity, plus: the configured application is the running one, the time and
    // days are in range, and the file store accepts the executable. Throws
    // invalidConfiguration or the store's error.
    static ValidatedConfiguration validatedConfiguration(const SchedulingConfiguration& configuration,
                                                         const SchedulingEnvironment& environment);

    // --- Transactions as the settings run them ------------------------------------------

    // Validates, takes the process-wide lock, makes sure the LaunchAgents folder exists
    // and, holding the transaction lock, installs (or replaces) the agent.
    static void installConfiguration(const SchedulingConfiguration& configuration,
                                     const SchedulingEnvironment& environment);
    // The same around the removal of the agent; only the identity is validated.
    static void removeConfiguration(const SchedulingConfiguration& configuration,
                                    const SchedulingEnvironment& environment);

    // --- The transactions themselves (the caller holds both locks) ---------------------

    // Installs the schedule, or removes the agent when there is none.
    static void apply(const std::optional<ValidatedConfiguration>& configuration, const ValidatedIdentity& identity,
                      const SchedulingEnvironment& environment);
    static void installAgent(const ValidatedConfiguration& configuration, const SchedulingEnvironment& environment);
    static void removeAgent(const ValidatedIdentity& identity, const SchedulingEnvironment& environment);

    // --- Reading and repair -----------------------------------------------------------

    // Whether the agent is installed and loaded; never throws and takes no lock.
    // `fallbackError` (what the caller shows now) is passed through when nothing is wrong
    // of its own.
    static SchedulingStatusSnapshot status(const std::optional<QString>& plistPath, const QString& serviceIdentifier,
                                           const std::optional<QString>& fallbackError,
                                           const SchedulingEnvironment& environment);
    // Rewrites a loaded, enabled agent whose calendar entries carry the day values
    // themselves (1 to 7) as "Weekday" for exactly this schedule; leaves every other agent
    // alone. Never throws: nothing on success or when there was nothing to do, otherwise
    // the error's description.
    static std::optional<QString> repairInstalledAgent(const SchedulingConfiguration& configuration,
                                                       const SchedulingEnvironment& environment);
};
