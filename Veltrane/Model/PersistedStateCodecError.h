#pragma once

#include "Support/Problems/AppError.h"

#include <QString>

// Why the state codec refused a document or its own output. The description is a plain
// English sentence (see AppError::plainText); what() is the same text.
class PersistedStateCodecError : public AppError
{
public:
    enum class Case { invalidSchemaVersion, unsupportedSchemaVersion, selfValidationFailed };

    static PersistedStateCodecError invalidSchemaVersion(qint64 version);
    static PersistedStateCodecError unsupportedSchemaVersion(qint64 version);
    static PersistedStateCodecError selfValidationFailed();

    Case errorCase() const { return m_case; }
    // The schema number of the first two cases; 0 for selfValidationFailed.
    qint64 version() const { return m_version; }

    // "Unsupported persisted-state schema version: 3." and the like.
    L10n::LocalizedString description() const override;

    friend bool operator==(const PersistedStateCodecError& a, const PersistedStateCodecError& b)
    {
        return a.m_case == b.m_case && a.m_version == b.m_version;
    }

private:
    PersistedStateCodecError(Case errorCase, qint64 version);

    Case m_case;
    qint64 m_version;
};
