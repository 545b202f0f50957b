#pragma once

#include <QStringList>

// The settings the diagnostics core reads and writes. The application's settings object
// implements it; UserDefaultsDiagnosticsSettings reads the same keys straight from a store.
class DiagnosticsSettings
{
public:
    virtual ~DiagnosticsSettings() = default;

    // "diagnosticsConsent": whether problem and crash reports may be sent.
    virtual bool diagnosticsConsent() const = 0;
    // "reportedProblemKeys": de-duplication keys of reports already accepted, oldest first.
    virtual QStringList reportedProblemKeys() const = 0;
    // Stores the list at once.
    virtual void setReportedProblemKeys(const QStringList& keys) = 0;
    // "reportedCrashFiles": file names of crash reports already settled, oldest first.
    virtual QStringList reportedCrashFiles() const = 0;
    // Stores the list at once.
    virtual void setReportedCrashFiles(const QStringList& names) = 0;

protected:
    DiagnosticsSettings() = default;
};
