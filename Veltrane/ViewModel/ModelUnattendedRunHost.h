/*
 * Declares what an unattended run may do with the view model. Besides reading state, the run can
 * switch the unattended flag, edit download tasks in a callback, change settings and have the
 * state saved. Catalog loading, file checks and settling return tasks that must be awaited before
 * their outcome is relied on. The plan questions have defined answers when there is no plan
 * engine.
 */
#pragma once

#include "UnattendedRun/UnattendedRunHost.h"

class IPSWViewModel;

// The application model as the unattended run sees it: every member forwards to the
// model's own value or operation, or to its plan engine. Owned by the model.
class ModelUnattendedRunHost final : public UnattendedRunHost
{
public:
    explicit ModelUnattendedRunHost(IPSWViewModel& model) : m_model(model) {}

    // Returns the model's own settings, not a copy, so a change made for the run stays after it
    // unless the caller restores the old value.
    AppSettings& settings() const override;
    const QList<IPSWDevice>& devices() const override;
    const QList<IPSWDevice>& filteredDevices() const override;
    const DownloadTaskMap& downloadTasks() const override;
    void modifyDownloadTasks(const std::function<void(DownloadTaskMap&)>& change) override;
    bool isRunningUnattended() const override;
    void setRunningUnattended(bool unattended) override;
    const QStringList& pendingDownloadQueue() const override;
    const QStringList& restoredDownloadReplayOrder() const override;
    const QMap<QString, QByteArray>& resumeDataStore() const override;
    bool hasResumedPersistedDownloads() const override;
    void persistStateAtOnce() override;
    void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier, const QString& title,
                        const QString& message) override;
    QCoro::Task<LocalFirmwareCheck> checkLocalFirmware(IPSWFirmware firmware, QUrl file, bool verifyDigest,
                                                       Async::CancellationToken token) override;
    QCoro::Task<void> loadCatalog() override;
    // May be null, unlike postDownloads, which returns a reference.
    DownloadQueue* downloadQueue() const override;
    PostDownloadCoordinator& postDownloads() const override;
    // Test the optional first: an empty one means no plan engine, not an empty queue.
    std::optional<QStringList> planQueuedDeviceIdentifiers() const override;
    bool hasPlanStartsInFlight() const override;
    QCoro::Task<void> settleLibraryAndPlans(Async::CancellationToken token) override;
    const FirmwareFolderEnvironment& firmwareFolders() const override;
    std::shared_ptr<IPSWAPIService> catalogService() const override;

private:
    // Not owned, so the model must outlive the run's use of this host.
    IPSWViewModel& m_model;
};
