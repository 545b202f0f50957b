/*
 * Reads and writes secrets through a keychain backend and turns its status numbers into values or
 * exceptions. Each call passes the backend the service name fixed at construction and the key's
 * raw text; a missing item becomes a plain absence, and other failures go through fail(), which
 * throws.
 */
#include "Settings/KeychainSecretStore.h"

#include "Platform/BundleInfo.h"
#include "Settings/KeychainStatus.h"
#include "Settings/QtKeychainBackend.h"
#include "Settings/SecretStoreError.h"

#include <QStringDecoder>

namespace {

// Strict UTF-8: an invalid sequence makes the whole value unreadable rather than turning
// into replacement characters that a later write would store for good.
std::optional<QString> strictUtf8(const QByteArray& data)
{
    // Stateless makes a sequence cut off at the end of the data an error too, instead of being
    // held back for a further call. The decoding happens on conversion to QString, so hasError()
    // is only meaningful after that line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(const std::optional<QString>& service)
    : KeychainSecretStore(std::make_shared<QtKeychainBackend>(), service)
{
}

KeychainSecretStore::KeychainSecretStore(std::shared_ptr<KeychainBackend> backend,
                                         const std::optional<QString>& service)
    : m_backend(std::move(backend)), m_service(service ? *service : defaultService())
{
}

QString KeychainSecretStore::defaultService()
{
    // The fallback keeps the service name from shrinking to ".secrets" alone when the bundle has
    // no identifier.
    QString identifier = BundleInfo::main().identifier();
    if (identifier.isEmpty())
        identifier = QStringLiteral("Brenhold.Veltrane");
    return identifier + QStringLiteral(".secrets");
}

std::optional<QString> KeychainSecretStore::value(SecretKey key)
{
    const KeychainBackend::CopyResult result = m_backend->copy(m_service, RawValues::text(key));
    if (result.status == KeychainStatus::itemNotFound)
        return std::nullopt;
    if (result.status != KeychainStatus::success)
        fail(result.status);
    // fail() never returns, so the status is success from here on and only the content can still
    // be unusable: no data at all, or bytes that are not UTF-8.
    if (!result.data)
        throw SecretStoreError::corruptValue(key);
    std::optional<QString> text = strictUtf8(*result.data);
    if (!text)
        throw SecretStoreError::corruptValue(key);
    return text;
}

void KeychainSecretStore::setValue(const std::optional<QString>& value, SecretKey key)
{
    const QString account = RawValues::text(key);
    // An empty text deletes the item just as none does, so it reads back as none, not as "".
    if (!value || value->isEmpty()) {
        const qint32 status = m_backend->remove(m_service, account);
        if (status != KeychainStatus::success && status != KeychainStatus::itemNotFound)
            fail(status);
        return;
    }

    const QByteArray data = value->toUtf8();
    const qint32 updated = m_backend->update(m_service, account, data);
    if (updated == KeychainStatus::success)
        return;
    // Only itemNotFound leads on to add(); after a refusal or an outage, adding would hide the
    // real failure.
    if (updated != KeychainStatus::itemNotFound)
        fail(updated);
    const qint32 added = m_backend->add(m_service, account, data);
    if (added != KeychainStatus::success)
        fail(added);
}

void KeychainSecretStore::fail(qint32 status) const
{
    throw SecretStoreError::keychain(status, m_backend->message(status));
}
