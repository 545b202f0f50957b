/*
 * Declares one object that the transfers and the device installs can each hold through their own
 * interface. State is read by const getters, replaced by setters taking values, or edited in
 * callbacks for the task map and the catalog. Longer work returns a task or an install handle that
 * the caller follows. Since both interfaces lead to one model, code on either side must expect the
 * other to change shared state between calls, above all around a suspended task.
 */
#pragma once

#include "Transfers/InstallHost.h"
#include "Transfers/TransfersHost.h"

// Enough for the reference member below; the source file includes the full type to call into it.
class IPSWViewModel;

// The application model as the transfers and the device installs see it: every member
// forwards to the model's own value or operation. Owned by the model.
class ModelTransfersHost final : public TransfersHost, public InstallHost
{
public:
    // Binds the reference and calls nothing on the model, so building the host reads no model
    // state.
    explicit ModelTransfersHost(IPSWViewModel& model) : m_model(model) {}

    // --- Both ---------------------------------------------------------------------------
    const AppSettings& settings() const override;
    // One definition overrides the function of this signature in both base interfaces, so a change
    // to the signature must be made in both of them together.
    void appendActivity(ActivityLogKind kind, const std::optional<QString>& deviceIdentifier, const QString& title,
                        const QString& message) override;

    // --- TransfersHost ------------------------------------------------------------------
    const QList<IPSWDevice>& devices() const override;
    const DownloadTaskMap& downloadTasks() const override;
    // The map reference is valid for the callback's run. Do not let it escape, and use
    // downloadTasks for plain reads.
    void modifyDownloadTasks(const std::function<void(DownloadTaskMap&)>& change) override;
    const FirmwareCatalog& firmwareCatalog() const override;
    void modifyFirmwareCatalog(const std::function<void(FirmwareCatalog&)>& change) override;
    const QSet<QString>& selectedDeviceIDs() const override;
    void setSelectedDeviceIDs(QSet<QString> identifiers) override;
    const QSet<QString>& selectedManagedDownloadIDs() const override;
    void setSelectedManagedDownloadIDs(QSet<QString> identifiers) override;
    // A new list on each call, so hold it in a local variable when looping instead of calling this
    // for begin and end separately.
    QList<IPSWDevice> selectedCatalogDevices() const override;
    bool isRunningUnattended() const override;
    const QStringList& pendingDownloadQueue() const override;
    // Replaces by whole value: read pendingDownloadQueue, change a copy, then pass it back.
    void setPendingDownloadQueue(QStringList queue) override;
    const QMap<QString, QByteArray>& resumeDataStore() const override;
    void setResumeDataStore(QMap<QString, QByteArray> store) override;
    bool isPersistenceWriteDisabled() const override;
    void markPersistedStateDirty() override;
    void persistStateAtOnce() override;
    void flushPersistedState() override;
    void runPersistenceBatch(const std::function<void()>& operations) override;
    // The arguments are values so that the task does not depend on the caller's variables staying
    // alive while it is suspended.
    QCoro::Task<LocalFirmwareCheck> checkLocalFirmware(IPSWFirmware firmware, QUrl file, bool verifyDigest,
                                                       Async::CancellationToken token) override;
    // An empty plan is a valid argument and means that no plan goes with the download. The result
    // is empty when there is no error to report.
    QCoro::Task<std::optional<IPSWError>> prepareDownloadDestination(IPSWDevice device, IPSWFirmware firmware,
                                                                     std::optional<FirmwareDownloadPlan> plan,
                                                                     bool resuming) override;
    void removeSupersededFirmware(QString deviceIdentifier, IPSWFirmware firmware, QUrl fileURL) override;
    void schedulePlanRefresh() override;
    void sendWebhookNotification(WebhookEvent event, const WebhookMessageContext& context) override;
    void queueInstallRequest(const PendingInstallRequest& request) override;
    InstallTaskHandle startInstall(const PendingInstallRequest& request) override;
    // Returns a reference, so callers need no null check, unlike the pointer to the download queue
    // that the unattended run gets from its host.
    PostDownloadCoordinator& postDownloads() const override;
    const FirmwareFolderEnvironment& firmwareFolders() const override;
    std::shared_ptr<IPSWAPIService> catalogService() const override;
    const PostDownloadServices& postDownloadServices() const override;

    // --- InstallHost --------------------------------------------------------------------
    const std::optional<PendingInstallRequest>& pendingInstall() const override;
    // Pass an empty optional to clear the request; there is no separate call for that.
    void setPendingInstall(std::optional<PendingInstallRequest> request) override;
    bool isInstalling() const override;
    void setIsInstalling(bool installing) override;
    const std::optional<InstallProgress>& installProgress() const override;
    void setInstallProgress(std::optional<InstallProgress> progress) override;
    void setInstallingDeviceName(std::optional<QString> name) override;
    void setInstallingECID(std::optional<QString> ecid) override;
    const QList<LocalFirmwareRecord>& downloadedFirmware() const override;
    // By value, so a record picked from downloadedFirmware stays intact while the deletion goes
    // on.
    void deleteLocalFirmware(LocalFirmwareRecord record) override;
    QList<QUrl> allManagedFirmwareDirectories() const override;
    void forgetVerifiedFile(const QString& path) override;
    void requestLibraryRefresh() override;

private:
    // Not owned: the model must outlive this host and whatever calls through it.
    IPSWViewModel& m_model;
};
