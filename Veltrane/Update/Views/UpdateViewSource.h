#pragma once

#include "Diagnostics/AppUpdateManifest.h"
#include "Update/ManualCheckReport.h"
#include "Update/UpdateCheckState.h"
#include "Update/UpdateInstallerState.h"

#include <QObject>
#include <QString>

#include <optional>

class AppUpdateChecker;

// What the update views read of the update checker and ask of it: the settings card, the
// update sheet and the manual-check alert show these values and call these operations,
// nothing else. The live form forwards to the one AppUpdateChecker; tests drive a fake
// through every state. Main thread only.
class UpdateViewSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual UpdateCheckState state() const = 0;
    virtual UpdateInstallerState installer() const = 0;
    virtual std::optional<ManualCheckReport> manualCheckReport() const = 0;
    virtual QString currentVersion() const = 0;
    virtual QString currentBuild() const = 0;

    // A check the user asked for, started on the next turn of the event loop.
    virtual void checkNow() = 0;
    virtual void clearManualCheckReport() = 0;
    virtual void downloadAndInstall(const AppUpdateManifest& manifest) = 0;
    virtual void cancelUpdate() = 0;
    // Drops a finished update task and publishes `idle`.
    virtual void resetInstaller() = 0;
    virtual void openInBrowser(const AppUpdateManifest& manifest) = 0;

Q_SIGNALS:
    void stateChanged();
    void installerChanged();
    void manualCheckReportChanged();
};

// The update checker itself behind the views' interface.
class CheckerUpdateViewSource final : public UpdateViewSource
{
    Q_OBJECT

public:
    explicit CheckerUpdateViewSource(AppUpdateChecker& checker, QObject* parent = nullptr);

    UpdateCheckState state() const override;
    UpdateInstallerState installer() const override;
    std::optional<ManualCheckReport> manualCheckReport() const override;
    QString currentVersion() const override;
    QString currentBuild() const override;

    void checkNow() override;
    void clearManualCheckReport() override;
    void downloadAndInstall(const AppUpdateManifest& manifest) override;
    void cancelUpdate() override;
    void resetInstaller() override;
    void openInBrowser(const AppUpdateManifest& manifest) override;

private:
    AppUpdateChecker& m_checker;
};
