/*
 * Turns the start-up settings into the flags that say which onboarding sheet is up, then answers
 * from those flags and the live settings whether the first load waits and whether the gate shows.
 * A what's-new version sits in either the shown or the deferred slot and moves to the shown one
 * through promoteDeferredWhatsNew().
 */
#include "Shell/LaunchState.h"

LaunchState LaunchState::initial(const Inputs& inputs)
{
    LaunchState state;
    if (inputs.isAutoLaunch)
        return state;
    const bool w = inputs.showWelcomeOnStartup;
    const bool c = inputs.hasCompletedInitialSetup;
    const bool p = inputs.isInitialSetupInProgress;
    std::optional<QString> candidate;
    if (!inputs.lastSeenReleaseVersion.isEmpty() && inputs.lastSeenReleaseVersion != inputs.currentVersion)
        candidate = inputs.currentVersion;
    state.isShowingWelcome = w && !p;
    state.isShowingSetup = p || (!c && !w);
    state.shouldPresentSetupAfterWelcome = state.isShowingWelcome && !c;
    // True exactly when one of the two sheets is up. W and C without P show the welcome, so the
    // version is deferred; C alone shows it at once.
    if (w || p || !c)
        state.deferredWhatsNewVersion = candidate;
    else
        state.whatsNewVersion = candidate;
    return state;
}

bool LaunchState::holdsInitialLoad(bool hasCompletedInitialSetup) const
{
    return isShowingWelcome || isShowingSetup || whatsNewVersion.has_value() || deferredWhatsNewVersion.has_value()
        || (shouldPresentSetupAfterWelcome && !hasCompletedInitialSetup);
}

bool LaunchState::showsGate(bool hasCompletedInitialSetup, bool hasCustomDownloadDirectory,
                            FullDiskAccessStatus access) const
{
    return hasCompletedInitialSetup && !isShowingWelcome && !isShowingSetup && !hasCustomDownloadDirectory
        && access == FullDiskAccessStatus::denied;
}

bool LaunchState::promoteDeferredWhatsNew()
{
    if (!deferredWhatsNewVersion || isShowingWelcome || isShowingSetup)
        return false;
    whatsNewVersion = std::move(deferredWhatsNewVersion);
    // A moved-from optional still holds a value, so without this holdsInitialLoad() would stay
    // true.
    deferredWhatsNewVersion.reset();
    return true;
}
