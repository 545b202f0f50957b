/*
 * Stands in for the source behind the update views, so a test can put them into any state without
 * a real check, download or install. Calls from the views are noted in a list, and those that
 * change something go through the same setters that the test uses. Each setter stores the value
 * before it signals, because a directly connected slot reads the getter while the signal is still
 * being sent.
 */
#pragma once

#include "Update/Views/UpdateViewSource.h"

#include <QStringList>

// The update views' source driven by hand: set a state and the views follow; every call
// is recorded by name ("checkNow", "download(1.6.0)", "cancel", "reset", "browser(1.6.0)",
// "clearReport"). Cancel and reset act like the checker's: idle, except while installing.
class FakeUpdateViewSource final : public UpdateViewSource
{
public:
    UpdateCheckState state() const override { return m_state; }
    UpdateInstallerState installer() const override { return m_installer; }
    std::optional<ManualCheckReport> manualCheckReport() const override { return m_report; }
    QString currentVersion() const override { return version; }
    QString currentBuild() const override { return build; }

    void checkNow() override { calls.append(QStringLiteral("checkNow")); }
    void clearManualCheckReport() override
    {
        calls.append(QStringLiteral("clearReport"));
        setReport(std::nullopt);
    }
    void downloadAndInstall(const AppUpdateManifest& manifest) override
    {
        calls.append(QStringLiteral("download(%1)").arg(manifest.version));
        // Goes no further by itself; the test sets the states that follow with setInstaller.
        setInstaller(UpdateInstallerState::downloading());
    }
    void cancelUpdate() override
    {
        calls.append(QStringLiteral("cancel"));
        // During an install the call is still recorded, but the state stays and no signal is sent.
        if (m_installer.kind() != UpdateInstallerState::Kind::installing)
            setInstaller(UpdateInstallerState::idle());
    }
    void resetInstaller() override
    {
        calls.append(QStringLiteral("reset"));
        if (m_installer.kind() != UpdateInstallerState::Kind::installing)
            setInstaller(UpdateInstallerState::idle());
    }
    void openInBrowser(const AppUpdateManifest& manifest) override
    {
        calls.append(QStringLiteral("browser(%1)").arg(manifest.version));
    }

    void setState(const UpdateCheckState& state)
    {
        m_state = state;
        // Sent even when the new state equals the old one.
        Q_EMIT stateChanged();
    }
    void setInstaller(const UpdateInstallerState& state)
    {
        m_installer = state;
        Q_EMIT installerChanged();
    }
    void setReport(const std::optional<ManualCheckReport>& report)
    {
        m_report = report;
        Q_EMIT manualCheckReportChanged();
    }

    // Changing these sends no signal, so set them before a view reads them.
    QString version = QStringLiteral("1.5.0");
    QString build = QStringLiteral("150");
    QStringList calls;

private:
    UpdateCheckState m_state;
    UpdateInstallerState m_installer;
    std::optional<ManualCheckReport> m_report;
};
