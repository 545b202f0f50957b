/*
 * Builds the two kinds of secret store error and derives their texts, problem code and equality
 * from the kind. The factories fill in only the payload that belongs to their kind, and the other
 * functions choose by kind before they read it.
 */
#include "Settings/SecretStoreError.h"

#include "Support/L10n/L10n.h"

SecretStoreError::SecretStoreError(Kind kind, qint32 status, SecretKey key,
                                   std::optional<L10n::LocalizedString> statusMessage)
    : m_kind(kind), m_status(status), m_key(key), m_statusMessage(std::move(statusMessage))
{
    // Comes last, when the members that the texts are built from are set.
    refreshWhat();
}

SecretStoreError SecretStoreError::keychain(qint32 status, std::optional<L10n::LocalizedString> statusMessage)
{
    // The key is only a filler here; equality ignores it for this kind.
    return SecretStoreError(Kind::keychain, status, SecretKey::ntfyTopic, std::move(statusMessage));
}

SecretStoreError SecretStoreError::corruptValue(SecretKey key)
{
    return SecretStoreError(Kind::corruptValue, 0, key, std::nullopt);
}

L10n::LocalizedString SecretStoreError::description() const
{
    switch (m_kind) {
    case Kind::keychain: {
        // Empty words are treated like missing ones, so the message does not end in a blank.
        const QString words = m_statusMessage && !m_statusMessage->isEmpty()
            ? m_statusMessage->text()
            : L10n::tr(QStringLiteral("secrets.error.unknown"));
        // The status is widened to 64 bits to match %lld.
        return {QStringLiteral("secrets.error.keychain %lld %@"), {QVariant(qlonglong(m_status)), QVariant(words)}};
    }
    case Kind::corruptValue: break;
    }
    return {QStringLiteral("secrets.error.corrupt"), {}};
}

std::optional<ProblemCode> SecretStoreError::problemCode() const
{
    return m_kind == Kind::keychain ? ProblemCode::keychainUnexpectedStatus : ProblemCode::keychainValueCorrupt;
}

QString SecretStoreError::problemDetail() const
{
    if (m_kind == Kind::keychain)
        return QStringLiteral("osstatus") + QString::number(m_status);
    return {};
}

bool operator==(const SecretStoreError& a, const SecretStoreError& b)
{
    if (a.m_kind != b.m_kind)
        return false;
    // Compares only the payload that the shared kind uses, so the filler key or status has no
    // influence.
    return a.m_kind == SecretStoreError::Kind::keychain ? a.m_status == b.m_status : a.m_key == b.m_key;
}
