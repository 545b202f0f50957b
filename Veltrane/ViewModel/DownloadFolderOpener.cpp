/*
 * Opens the download folder through the given URL opener, preferring the custom folder to the
 * managed one. Showing the access settings counts as handled, so only the managed branch returns
 * an error text.
 */
#include "ViewModel/DownloadFolderOpener.h"

#include "Downloads/DeviceCategory.h"
#include "Downloads/FirmwareFilePolicy.h"
#include "Platform/URLOpening.h"
#include "Support/Problems/AppError.h"

#include <QUrl>

#include <exception>

DownloadFolderOpener::DownloadFolderOpener(URLOpening& opener, FirmwareFolderEnvironment environment,
                                           std::function<void()> openFullDiskAccessSettings)
    : m_opener(opener),
      m_environment(std::move(environment)),
      m_openFullDiskAccessSettings(std::move(openFullDiskAccessSettings))
{
}

std::optional<QString> DownloadFolderOpener::open() const
{
    // An unset provider counts as no custom folder, since calling an empty std::function would
    // throw.
    if (const std::optional<QString> custom =
            m_environment.customDownloadDirectory ? m_environment.customDownloadDirectory() : std::nullopt) {
        m_opener.open(QUrl::fromLocalFile(*custom));
        return std::nullopt;
    }
    // A missing access check counts as no access, so the managed folder is not tried then.
    if (!m_environment.hasFullDiskAccess || !m_environment.hasFullDiskAccess()) {
        if (m_openFullDiskAccessSettings)
            m_openFullDiskAccessSettings();
        return std::nullopt;
    }
    try {
        m_opener.open(FirmwareFilePolicy::managedFirmwareDirectory(DeviceCategory::iTunes(QStringLiteral("iPhone")),
                                                                   m_environment));
        return std::nullopt;
    } catch (const AppError& error) {
        return error.errorDescription();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}
