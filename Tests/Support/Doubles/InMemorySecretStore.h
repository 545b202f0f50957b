#pragma once

#include "Settings/SecretStoring.h"

#include <QHash>
#include <QMutex>

// Secrets kept in memory for the life of the object; safe to use from any thread. Tests
// and previews use it; the application keeps its secrets in the keychain.
class InMemorySecretStore final : public SecretStoring
{
public:
    InMemorySecretStore() = default;
    // Starts with these entries (empty texts are left out, as a write would leave them).
    explicit InMemorySecretStore(const QHash<SecretKey, QString>& storage);

    std::optional<QString> value(SecretKey key) override;
    void setValue(const std::optional<QString>& value, SecretKey key) override;

    // Every entry at once.
    QHash<SecretKey, QString> storage() const;

private:
    mutable QMutex m_lock;
    QHash<SecretKey, QString> m_storage;
};
