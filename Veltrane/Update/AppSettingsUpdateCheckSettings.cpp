/*
 * Passes every call straight through to the settings object and keeps no copy, so nothing here can
 * go stale, and whatever rules storing follows are those of the settings object.
 */
#include "Update/AppSettingsUpdateCheckSettings.h"

#include "Settings/AppSettings.h"

bool AppSettingsUpdateCheckSettings::automaticUpdateChecks() const
{
    return m_settings.automaticUpdateChecks();
}

std::optional<QDateTime> AppSettingsUpdateCheckSettings::lastUpdateCheck() const
{
    return m_settings.lastUpdateCheck();
}

void AppSettingsUpdateCheckSettings::setLastUpdateCheck(const QDateTime& date)
{
    m_settings.setLastUpdateCheck(date);
}

QString AppSettingsUpdateCheckSettings::skippedUpdateVersion() const
{
    return m_settings.skippedUpdateVersion();
}

void AppSettingsUpdateCheckSettings::setSkippedUpdateVersion(const QString& version)
{
    m_settings.setSkippedUpdateVersion(version);
}
