/*
 * Maps the diagnostics settings onto three keys of a UserDefaults store held by reference. Nothing
 * is cached here, so each getter asks the store again. Both lists go through one strict reader,
 * while the setters replace the whole stored value.
 */
#include "Diagnostics/UserDefaultsDiagnosticsSettings.h"

#include "Platform/UserDefaults.h"

UserDefaultsDiagnosticsSettings::UserDefaultsDiagnosticsSettings(UserDefaults& defaults) : m_defaults(defaults) {}

bool UserDefaultsDiagnosticsSettings::diagnosticsConsent() const
{
    return m_defaults.boolValue(QString::fromLatin1(consentKey)).value_or(false);
}

namespace {

QStringList textList(const UserDefaults& defaults, const char* key)
{
    const std::optional<QVariantList> stored = defaults.arrayValue(QString::fromLatin1(key));
    if (!stored)
        return {};
    QStringList keys;
    keys.reserve(stored->size());
    for (const QVariant& value : *stored) {
        // The type is tested first because toString() would also turn a number into text. One
        // wrong element discards the whole list: "a", 5, "b" gives an empty list, not "a" and "b".
        if (value.typeId() != QMetaType::QString)
            return {};
        keys.append(value.toString());
    }
    return keys;
}

} // namespace

QStringList UserDefaultsDiagnosticsSettings::reportedProblemKeys() const
{
    return textList(m_defaults, reportedProblemKeysKey);
}

QStringList UserDefaultsDiagnosticsSettings::reportedCrashFiles() const
{
    return textList(m_defaults, reportedCrashFilesKey);
}

void UserDefaultsDiagnosticsSettings::setReportedCrashFiles(const QStringList& names)
{
    m_defaults.setValue(QString::fromLatin1(reportedCrashFilesKey), QVariant(names));
}

void UserDefaultsDiagnosticsSettings::setReportedProblemKeys(const QStringList& keys)
{
    m_defaults.setValue(QString::fromLatin1(reportedProblemKeysKey), QVariant(keys));
}

void UserDefaultsDiagnosticsSettings::setDiagnosticsConsent(bool consent)
{
    m_defaults.setValue(QString::fromLatin1(consentKey), QVariant(consent));
}
