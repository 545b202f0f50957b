#pragma once

#include "Support/Json/Date.h"

#include <QString>

#include <functional>
#include <memory>

class CompanionIndexExporting;
class DockTileBadging;
class FirmwarePresenceChecking;
class LocalNotifying;
class TransferSummaryReading;
class UserDefaults;
class WebhookEventSending;
class WidgetSnapshotPublishing;

// What the library-derived outputs of the application model are given. Every member may be
// left out: its output is then skipped (see each member).
struct LibraryOutputServices
{
    // The update check's presence test of a build; none: the model's own local check at
    // the build's planned place (PlannedFirmwarePresenceChecker).
    std::shared_ptr<FirmwarePresenceChecking> presence;
    // The unsigned-file announcement's channels; none: not notified / no messages.
    std::shared_ptr<LocalNotifying> notifier;
    std::shared_ptr<WebhookEventSending> webhooks;
    // Where the announced paths are kept; must outlive the model. None: a store of the
    // model's own, forgotten at the end of the process.
    UserDefaults* defaults = nullptr;
    // The application badge; none: no badge.
    std::shared_ptr<DockTileBadging> badge;
    // The widget's snapshot writer; none: nothing is written.
    std::shared_ptr<WidgetSnapshotPublishing> widgetSnapshots;
    // The companion index writer; none: no index is written. Nothing is exported without
    // IPSWViewModel::Dependencies::companionIndexPath either.
    std::shared_ptr<CompanionIndexExporting> companionIndex;
    // The transfer figures of the badge and the widget; none: no active or failed downloads.
    std::shared_ptr<TransferSummaryReading> transfers;
    // The present moment; none: Date::now().
    std::function<Date()> now;
    // The running application's version; none: AppVersion::currentVersion().
    std::function<QString()> appVersion;
};
