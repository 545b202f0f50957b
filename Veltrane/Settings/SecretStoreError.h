#pragma once

#include "Settings/SecretKey.h"
#include "Support/Problems/AppError.h"

#include <optional>

// A refusal of the secret store. Its texts never hold a secret or the key's name: at most
// the keychain's status number and the keychain's words for it.
class SecretStoreError final : public AppError
{
public:
    enum class Kind {
        keychain,     // the keychain answered with a status other than success or item-not-found
        corruptValue, // an item exists but its value is not UTF-8 text
    };

    // `statusMessage`: the keychain's words for the status, when it has any.
    static SecretStoreError keychain(qint32 status, std::optional<L10n::LocalizedString> statusMessage = std::nullopt);
    static SecretStoreError corruptValue(SecretKey key);

    Kind kind() const { return m_kind; }
    qint32 status() const { return m_status; } // keychain; 0 otherwise
    SecretKey key() const { return m_key; }    // corruptValue

    // "secrets.error.keychain %lld %@" with the status and the keychain's words (else the
    // text of "secrets.error.unknown"); "secrets.error.corrupt" for a corrupt value.
    L10n::LocalizedString description() const override;
    std::optional<ProblemCode> problemCode() const override;
    // "osstatus" and the status for a keychain error ("osstatus-25291"); empty otherwise.
    QString problemDetail() const override;

    // Same case and payload; the keychain's words do not count.
    friend bool operator==(const SecretStoreError& a, const SecretStoreError& b);

private:
    SecretStoreError(Kind kind, qint32 status, SecretKey key, std::optional<L10n::LocalizedString> statusMessage);

    Kind m_kind;
    qint32 m_status = 0;
    SecretKey m_key = SecretKey::ntfyTopic;
    std::optional<L10n::LocalizedString> m_statusMessage;
};
