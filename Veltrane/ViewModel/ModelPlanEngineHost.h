/*
 * Declares the adapter through which the plan engine reaches the view model. The engine reads the
 * model's state through const getters, then writes back whole maps and sets through setters that
 * take them by value. Apart from these, it can ask for side effects such as downloads, rescans and
 * notifications. The one piece of state it may edit in place is the map behind queuedPlanDevices.
 */
#pragma once

#include "PlanEngine/PlanEngineHost.h"

// A forward declaration is enough because this header just stores a reference. Code that calls
// into the model belongs in the source file, which includes the full type.
class IPSWViewModel;

// The model as the plan engine's host: the engine reads and changes the model's values
// and calls its operations through this, and never sees the model itself. Owned by the
// model, which releases the engine first.
class ModelPlanEngineHost final : public PlanEngineHost
{
public:
    explicit ModelPlanEngineHost(IPSWViewModel& model) : m_model(model) {}

    const QList<IPSWDevice>& devices() const override;
    const FirmwareCatalog& firmwareCatalog() const override;
    const QList<LocalFirmwareRecord>& downloadedFirmware() const override;
    const TaskMap& downloadTasks() const override;
    bool hasCompletedCatalogLoad() const override;
    bool catalogLoadFailed() const override;
    bool isCatalogLoading() const override;
    bool isScanningLibrary() const override;
    bool libraryAccessDenied() const override;
    bool hasScannedLibrary() const override;
    bool runsDownloadPlans() const override;
    const FirmwareFolderEnvironment& firmwareFolders() const override;
    QList<QUrl> allManagedFirmwareDirectories() const override;

    const PlanResolutionMap& planResolutions() const override;
    void setPlanResolutions(PlanResolutionMap resolutions) override;
    const PlanStatusMap& planStatuses() const override;
    void setPlanStatuses(PlanStatusMap statuses) override;
    const PlanPreviewMap& templatePreviews() const override;
    void setTemplatePreviews(PlanPreviewMap previews) override;
    const QSet<QString>& selectedDeviceIDs() const override;
    void setSelectedDeviceIDs(QSet<QString> identifiers) override;

    void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier, const QString& title,
                        const QString& message) override;
    void refreshLocalLibrary(std::chrono::milliseconds delay) override;
    void applyFirmwareRemoval(QList<LocalFirmwareRecord> removed) override;
    // Taken by value, so the caller's device and firmware may change or go away once the call
    // returns.
    void enqueueDownload(IPSWDevice device, IPSWFirmware firmware) override;
    // May be null. The pointer leads into the download queue and is not a copy, so fetch it again
    // for each use and do not keep it beyond the queue's life.
    QMap<QString, QString>* queuedPlanDevices() override;
    void postLocalNotification(const LocalNotificationRequest& request) override;
    void sendWebhookNotification(WebhookEvent event, const WebhookMessageContext& context) override;

private:
    // Not owned. The model must outlive this host, and the reference cannot be pointed at another
    // model later.
    IPSWViewModel& m_model;
};
