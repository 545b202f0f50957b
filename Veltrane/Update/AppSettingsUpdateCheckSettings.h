#pragma once

#include "Update/UpdateCheckSettings.h"

class AppSettings;

// The update checker's settings as the settings object keeps them ("automaticUpdateChecks",
// "lastUpdateCheck", "skippedUpdateVersion"). Main thread; the settings object must outlive
// this view of it.
class AppSettingsUpdateCheckSettings : public UpdateCheckSettings
{
public:
    explicit AppSettingsUpdateCheckSettings(AppSettings& settings) : m_settings(settings) {}

    bool automaticUpdateChecks() const override;
    std::optional<QDateTime> lastUpdateCheck() const override;
    void setLastUpdateCheck(const QDateTime& date) override;
    QString skippedUpdateVersion() const override;
    void setSkippedUpdateVersion(const QString& version) override;

private:
    AppSettings& m_settings;
};
