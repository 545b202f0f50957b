#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Why the state codec refused a document or its own output.
class PersistedStateCodecError : public std::exception {
public:
    enum class Case { invalidSchemaVersion, unsupportedSchemaVersion, selfValidationFailed };

    static PersistedStateCodecError invalidSchemaVersion(qint64 version);
    static PersistedStateCodecError unsupportedSchemaVersion(qint64 version);
    static PersistedStateCodecError selfValidationFailed();

    Case errorCase() const { return m_case; }
    // The schema number of the first two cases; 0 for selfValidationFailed.
    qint64 version() const { return m_version; }

    // "Unsupported persisted-state schema version: 3." and the like.
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const PersistedStateCodecError& a, const PersistedStateCodecError& b)
    {
        return a.m_case == b.m_case && a.m_version == b.m_version;
    }

private:
    PersistedStateCodecError(Case errorCase, qint64 version);

    Case m_case;
    qint64 m_version;
    QByteArray m_what;
};
