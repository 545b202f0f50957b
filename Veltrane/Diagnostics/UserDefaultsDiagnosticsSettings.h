#pragma once

#include "Diagnostics/DiagnosticsSettings.h"

class UserDefaults;

// The diagnostics settings kept in a user defaults store under their own keys:
// "diagnosticsConsent" (a Boolean; anything else reads as off) and "reportedProblemKeys"
// and "reportedCrashFiles" (arrays of texts; anything else, or an array holding a non-text,
// reads as empty).
class UserDefaultsDiagnosticsSettings : public DiagnosticsSettings
{
public:
    explicit UserDefaultsDiagnosticsSettings(UserDefaults& defaults);

    bool diagnosticsConsent() const override;
    QStringList reportedProblemKeys() const override;
    void setReportedProblemKeys(const QStringList& keys) override;
    QStringList reportedCrashFiles() const override;
    void setReportedCrashFiles(const QStringList& names) override;

    void setDiagnosticsConsent(bool consent);

    static constexpr const char* consentKey = "diagnosticsConsent";
    static constexpr const char* reportedProblemKeysKey = "reportedProblemKeys";
    static constexpr const char* reportedCrashFilesKey = "reportedCrashFiles";

private:
    UserDefaults& m_defaults;
};
