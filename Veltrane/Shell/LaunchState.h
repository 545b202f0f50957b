#pragma once

#include "Downloads/FullDiskAccessStatus.h"

#include <QString>

#include <optional>

// The onboarding state the main window starts with, and the two predicates that follow the
// live settings: whether the Full Disk Access gate stands in for the content, and whether
// the first catalogue load waits. Pure values; the root view keeps one and changes it as
// the sheets come and go.
struct LaunchState
{
    // What the decision reads: W, C and P of the settings, the last version the user saw,
    // the running version, and whether the start is unattended.
    struct Inputs
    {
        bool showWelcomeOnStartup = false;     // W
        bool hasCompletedInitialSetup = false; // C
        bool isInitialSetupInProgress = false; // P
        QString lastSeenReleaseVersion;
        QString currentVersion;
        bool isAutoLaunch = false;
    };

    bool isShowingWelcome = false;
    bool isShowingSetup = false;
    bool shouldPresentSetupAfterWelcome = false;
    std::optional<QString> whatsNewVersion;
    std::optional<QString> deferredWhatsNewVersion;

    // The state at launch. An unattended start shows nothing. Otherwise the welcome sheet
    // shows when W and not P, the setup sheet when P or neither C nor W, and the running
    // version's what's new (only when a last seen version exists and differs) waits
    // behind any onboarding.
    static LaunchState initial(const Inputs& inputs);

    // The first catalogue load waits while any sheet of the onboarding is up or due.
    bool holdsInitialLoad(bool hasCompletedInitialSetup) const;

    // The gate replaces the content exactly when setup is complete, no onboarding sheet is
    // up, no custom folder is chosen and the last probe said denied.
    bool showsGate(bool hasCompletedInitialSetup, bool hasCustomDownloadDirectory, FullDiskAccessStatus access) const;

    // A deferred what's new becomes the shown one once neither onboarding sheet is up.
    // True when it did.
    bool promoteDeferredWhatsNew();

    friend bool operator==(const LaunchState&, const LaunchState&) = default;
};
