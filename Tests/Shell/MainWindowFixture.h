#pragma once

// The main window's tests build it over the real application model, made by the model
// tests' harness (in-memory settings, a manual scheduler, recording fakes of the download,
// library and plan families), seeded with devices, transfers and log entries as a test
// needs them; clicks are judged by the window's state, the model's or the fakes' records.

#include "../ViewModel/ViewModelHarness.h"

#include "Downloads/DestinationCheckProbing.h"
#include "Downloads/FirmwareFileOperations.h"
#include "Library/LiveFirmwareFileVerifier.h"
#include "Platform/ReduceMotion.h"
#include "Shell/ContentView.h"
#include "Shell/Kit/AppNotificationCenter.h"

#include <QDateTime>

// Answers a destination check: every folder writable, or every folder refusing writes.
class FixedDestinationProbing final : public DestinationCheckProbing
{
public:
    explicit FixedDestinationProbing(bool writable = true) : m_writable(writable) {}
    std::optional<VolumeCapability> capability(const QString&) const override { return std::nullopt; }
    std::optional<StagingFailureReason> probeWrite(const QString&) const override
    {
        if (m_writable)
            return std::nullopt;
        return StagingFailureReason(StagingFailureReason::permissionDenied);
    }
    std::optional<qint64> availableCapacity(const QString&) const override { return std::nullopt; }

private:
    bool m_writable;
};

class MainWindowFixture
{
public:
    explicit MainWindowFixture(const QVariantMap& defaults = {}) : harness(defaults)
    {
        harness.make(std::make_shared<ScriptedStateStore>());
    }

    IPSWViewModel& model() { return *harness.model; }
    AppSettings& settings() { return *harness.settings; }

    ContentView::Inputs inputs(bool holdsInitialLoad = true)
    {
        ContentView::Inputs made{model(), settings(), gate, probing};
        made.firmwareVerifier = std::make_shared<LiveFirmwareFileVerifier>(FirmwareFileOperations::live());
        made.notifications = &notifications;
        made.reduceMotion = &reduceMotion;
        made.openSettings = [this] { ++settingsOpened; };
        made.holdsInitialLoad = holdsInitialLoad;
        made.onInitialLoadFinished = [this] { ++initialLoadsFinished; };
        return made;
    }
    // A window the caller owns.
    ContentView* makeWindow(bool holdsInitialLoad = true) { return new ContentView(inputs(holdsInitialLoad)); }

    void setLoading(bool loading)
    {
        if (loading)
            model().setCatalogLoadProgress(CatalogLoadProgress{});
        else
            model().setCatalogLoadProgress(std::nullopt);
    }

    // `count` catalogue devices in the recorded catalogue's shape: phones, pads and Macs.
    void seedDevices(int count)
    {
        static const char* const families[][2] = {{"iPhone", "iPhone%1,%2"},
                                                  {"iPad Pro", "iPad%1,%2"},
                                                  {"MacBook Pro", "Mac%1,%2"},
                                                  {"iPhone", "iPhone%1,%2"}};
        QList<IPSWDevice> devices;
        for (int i = 0; i < count; ++i) {
            const auto& family = families[i % 4];
            IPSWDevice device;
            device.identifier = QString::fromLatin1(family[1]).arg(10 + i / 4).arg(1 + i % 4);
            device.name = QStringLiteral("%1 (%2)").arg(QString::fromLatin1(family[0])).arg(10 + i);
            devices.append(device);
        }
        model().setDevices(devices);
    }

    // Downloads of the first devices: downloading, then queued, then paused.
    void seedTransfers(int count)
    {
        DownloadTaskMap tasks;
        const QList<IPSWDevice>& devices = model().devices();
        for (int i = 0; i < count && i < devices.size(); ++i) {
            DeviceDownloadTask task;
            task.id = devices.at(i).identifier;
            task.device = devices.at(i);
            task.state = i == 0 ? DownloadState::downloading(0.42)
                : i == 1        ? DownloadState::queued()
                                : DownloadState::paused();
            tasks.insert(task.id, task);
        }
        model().setDownloadTasks(tasks);
    }

    static PendingInstallRequest installRequest(const QString& name)
    {
        PendingInstallRequest request;
        request.deviceName = name;
        return request;
    }

    ViewModelHarness harness;
    ScriptedModalPanelRunner panels;
    WorkspaceLoadGate gate{panels};
    FixedReduceMotion reduceMotion{true};
    AppNotificationCenter notifications;
    std::shared_ptr<FixedDestinationProbing> probing = std::make_shared<FixedDestinationProbing>();
    int settingsOpened = 0;
    int initialLoadsFinished = 0;
};
