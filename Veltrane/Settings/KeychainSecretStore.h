#pragma once

#include "Settings/KeychainBackend.h"
#include "Settings/SecretStoring.h"

#include <memory>

// Each secret as one item of the user's keychain: the store's service, the key's raw value
// as the account, the secret's UTF-8 text as the value. The store keeps nothing but its
// service name, so a value another process wrote is seen at the next read.
//
// A missing item is never a failure: reading gives none, deleting succeeds, and a write
// updates the item or, when there is none yet, adds it. Every other status throws
// SecretStoreError::keychain and leaves that key's item as it was.
class KeychainSecretStore final : public SecretStoring
{
public:
    // The live keychain (no plain-text fallback), under `service` or the default service.
    explicit KeychainSecretStore(const std::optional<QString>& service = std::nullopt);
    // Another keychain, for tests.
    explicit KeychainSecretStore(std::shared_ptr<KeychainBackend> backend,
                                 const std::optional<QString>& service = std::nullopt);

    // The bundle identifier followed by ".secrets": "Brenhold.Veltrane.secrets".
    static QString defaultService();

    const QString& service() const { return m_service; }

    std::optional<QString> value(SecretKey key) override;
    void setValue(const std::optional<QString>& value, SecretKey key) override;

private:
    [[noreturn]] void fail(qint32 status) const;

    std::shared_ptr<KeychainBackend> m_backend;
    QString m_service;
};
