#pragma once

#include <QString>

#include <stdexcept>

// Raised by UserDefaults::setValue for a value the store cannot keep.
class UserDefaultsError : public std::runtime_error
{
public:
    enum class Kind {
        unsupportedValue, // a type other than the seven kept types, or an integer beyond 64 bits
    };

    UserDefaultsError(Kind kind, QString key, QString detail);

    Kind kind() const { return m_kind; }
    const QString& key() const { return m_key; }
    const QString& detail() const { return m_detail; }

private:
    Kind m_kind;
    QString m_key;
    QString m_detail;
};
