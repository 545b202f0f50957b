#pragma once

#include "Support/L10n/LocalizedString.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The four item calls of a keychain that the secret store is written against, each
// addressing one item by service and account and answering with a KeychainStatus. The
// store owns the rules (update before add, what counts as done); a backend only carries
// out one call. Calls block until the keychain has answered and may come from any thread.
class KeychainBackend
{
public:
    struct CopyResult
    {
        qint32 status = 0;
        // The item's value; none when the item holds something that is not data.
        std::optional<QByteArray> data;
    };

    virtual ~KeychainBackend();

    // Reads the value of the item.
    virtual CopyResult copy(const QString& service, const QString& account) = 0;
    // Replaces the value of an existing item; itemNotFound when there is none.
    virtual qint32 update(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Creates the item with this value.
    virtual qint32 add(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Deletes the item; itemNotFound when there is none.
    virtual qint32 remove(const QString& service, const QString& account) = 0;
    // The keychain's own words for a status, or none when it has none.
    virtual std::optional<L10n::LocalizedString> message(qint32 status) const = 0;

protected:
    KeychainBackend() = default;
    KeychainBackend(const KeychainBackend&) = default;
    KeychainBackend& operator=(const KeychainBackend&) = default;
};
