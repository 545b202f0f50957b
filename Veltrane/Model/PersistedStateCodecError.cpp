/*
 * Three named factories share one private constructor, which stores the case and number and then
 * refreshes the error text. The description is derived from those two values each time it is asked
 * for.
 */
#include "Model/PersistedStateCodecError.h"

PersistedStateCodecError::PersistedStateCodecError(Case errorCase, qint64 version)
    : m_case(errorCase), m_version(version)
{
    // Comes after both members are set, because description() reads them.
    refreshWhat();
}

PersistedStateCodecError PersistedStateCodecError::invalidSchemaVersion(qint64 version)
{
    return PersistedStateCodecError(Case::invalidSchemaVersion, version);
}

PersistedStateCodecError PersistedStateCodecError::unsupportedSchemaVersion(qint64 version)
{
    return PersistedStateCodecError(Case::unsupportedSchemaVersion, version);
}

PersistedStateCodecError PersistedStateCodecError::selfValidationFailed()
{
    // No schema number is involved here, so 0 fills the field, and equality then depends on the
    // case alone.
    return PersistedStateCodecError(Case::selfValidationFailed, 0);
}

L10n::LocalizedString PersistedStateCodecError::description() const
{
    switch (m_case) {
    case Case::invalidSchemaVersion:
        return plainText(QStringLiteral("Invalid persisted-state schema version: %1.").arg(m_version));
    case Case::unsupportedSchemaVersion:
        return plainText(QStringLiteral("Unsupported persisted-state schema version: %1.").arg(m_version));
    // Leaves the switch for the return below.
    case Case::selfValidationFailed: break;
    }
    return plainText(QStringLiteral("Encoded persisted state failed self-validation."));
}
