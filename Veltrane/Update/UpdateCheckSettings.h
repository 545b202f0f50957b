#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The three settings the update checker reads and writes. The live form is the settings
// object (AppSettingsUpdateCheckSettings); tests keep them in memory.
class UpdateCheckSettings
{
public:
    virtual ~UpdateCheckSettings() = default;

    virtual bool automaticUpdateChecks() const = 0;
    virtual std::optional<QDateTime> lastUpdateCheck() const = 0;
    virtual void setLastUpdateCheck(const QDateTime& date) = 0;
    // The one release the user chose to skip; empty when none.
    virtual QString skippedUpdateVersion() const = 0;
    virtual void setSkippedUpdateVersion(const QString& version) = 0;

protected:
    UpdateCheckSettings() = default;
};
