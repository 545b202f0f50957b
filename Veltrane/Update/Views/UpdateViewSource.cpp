/*
 * Passes the views' reads and requests on to the update checker and repeats its change signals as
 * the source's own. No value is kept here, so a view that reads after a signal gets what the
 * checker holds at that moment. The checker is held by reference and has to outlive this object.
 */
#include "Update/Views/UpdateViewSource.h"

#include "Support/Async/Spawn.h"
#include "Update/AppUpdateChecker.h"

CheckerUpdateViewSource::CheckerUpdateViewSource(AppUpdateChecker& checker, QObject* parent)
    : UpdateViewSource(parent), m_checker(checker)
{
    // Signal to signal: no slot is needed here, and Qt drops the connection when either object is
    // destroyed.
    connect(&checker, &AppUpdateChecker::stateChanged, this, &UpdateViewSource::stateChanged);
    connect(&checker, &AppUpdateChecker::installerChanged, this, &UpdateViewSource::installerChanged);
    connect(&checker, &AppUpdateChecker::manualCheckReportChanged, this, &UpdateViewSource::manualCheckReportChanged);
}

UpdateCheckState CheckerUpdateViewSource::state() const
{
    return m_checker.state();
}

UpdateInstallerState CheckerUpdateViewSource::installer() const
{
    return m_checker.installer();
}

std::optional<ManualCheckReport> CheckerUpdateViewSource::manualCheckReport() const
{
    return m_checker.manualCheckReport();
}

QString CheckerUpdateViewSource::currentVersion() const
{
    return AppUpdateChecker::currentVersion();
}

QString CheckerUpdateViewSource::currentBuild() const
{
    return AppUpdateChecker::currentBuild();
}

void CheckerUpdateViewSource::checkNow()
{
    // The lambda captures the checker, not this source, so a queued check doesn't depend on the
    // source still being there.
    AppUpdateChecker* checker = &m_checker;
    Async::spawn([checker] { return checker->checkNow(true); });
}

void CheckerUpdateViewSource::clearManualCheckReport()
{
    m_checker.setManualCheckReport(std::nullopt);
}

void CheckerUpdateViewSource::downloadAndInstall(const AppUpdateManifest& manifest)
{
    m_checker.downloadAndInstall(manifest);
}

void CheckerUpdateViewSource::cancelUpdate()
{
    m_checker.cancelUpdate();
}

void CheckerUpdateViewSource::resetInstaller()
{
    m_checker.resetInstaller();
}

void CheckerUpdateViewSource::openInBrowser(const AppUpdateManifest& manifest)
{
    m_checker.openInBrowser(manifest);
}
