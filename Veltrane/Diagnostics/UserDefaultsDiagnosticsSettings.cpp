#include "Diagnostics/UserDefaultsDiagnosticsSettings.h"

#include "Platform/UserDefaults.h"

UserDefaultsDiagnosticsSettings::UserDefaultsDiagnosticsSettings(UserDefaults& defaults) : m_defaults(defaults) {}

bool UserDefaultsDiagnosticsSettings::diagnosticsConsent() const
{
    return m_defaults.boolValue(QString::fromLatin1(consentKey)).value_or(false);
}

QStringList UserDefaultsDiagnosticsSettings::reportedProblemKeys() const
{
    const std::optional<QVariantList> stored = m_defaults.arrayValue(QString::fromLatin1(reportedProblemKeysKey));
    if (!stored)
        return {};
    QStringList keys;
    keys.reserve(stored->size());
    for (const QVariant& value : *stored) {
        if (value.typeId() != QMetaType::QString)
            return {};
        keys.append(value.toString());
    }
    return keys;
}

void UserDefaultsDiagnosticsSettings::setReportedProblemKeys(const QStringList& keys)
{
    m_defaults.setValue(QString::fromLatin1(reportedProblemKeysKey), QVariant(keys));
}

void UserDefaultsDiagnosticsSettings::setDiagnosticsConsent(bool consent)
{
    m_defaults.setValue(QString::fromLatin1(consentKey), QVariant(consent));
}
