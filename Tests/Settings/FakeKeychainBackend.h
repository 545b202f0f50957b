#pragma once

#include "Settings/KeychainBackend.h"
#include "Settings/KeychainStatus.h"

#include <QHash>
#include <QStringList>

#include <optional>
#include <utility>

// A keychain in memory that answers like the real one (item-not-found for a missing item,
// update only of an existing one), records every call as "<call> <service> <account>" and
// can be told to answer one kind of call with a status of the test's choosing.
class FakeKeychainBackend final : public KeychainBackend
{
public:
    using ItemID = std::pair<QString, QString>; // service, account

    // Values by service and account; none is an item whose value is not data.
    QHash<ItemID, std::optional<QByteArray>> items;
    // A status to answer instead, by call name ("copy", "update", "add", "remove").
    QHash<QString, qint32> failures;
    // The keychain's words by status.
    QHash<qint32, QString> messages;
    QStringList calls;

    CopyResult copy(const QString& service, const QString& account) override
    {
        record(QStringLiteral("copy"), service, account);
        if (auto status = failure(QStringLiteral("copy")))
            return {*status, std::nullopt};
        const auto found = items.constFind({service, account});
        if (found == items.cend())
            return {KeychainStatus::itemNotFound, std::nullopt};
        return {KeychainStatus::success, *found};
    }

    qint32 update(const QString& service, const QString& account, const QByteArray& data) override
    {
        record(QStringLiteral("update"), service, account);
        if (auto status = failure(QStringLiteral("update")))
            return *status;
        if (!items.contains({service, account}))
            return KeychainStatus::itemNotFound;
        items.insert({service, account}, data);
        return KeychainStatus::success;
    }

    qint32 add(const QString& service, const QString& account, const QByteArray& data) override
    {
        record(QStringLiteral("add"), service, account);
        if (auto status = failure(QStringLiteral("add")))
            return *status;
        items.insert({service, account}, data);
        return KeychainStatus::success;
    }

    qint32 remove(const QString& service, const QString& account) override
    {
        record(QStringLiteral("remove"), service, account);
        if (auto status = failure(QStringLiteral("remove")))
            return *status;
        return items.remove({service, account}) ? KeychainStatus::success : KeychainStatus::itemNotFound;
    }

    std::optional<L10n::LocalizedString> message(qint32 status) const override
    {
        const auto found = messages.constFind(status);
        if (found == messages.cend())
            return std::nullopt;
        return L10n::LocalizedString{*found, {}};
    }

private:
    void record(const QString& call, const QString& service, const QString& account)
    {
        calls.append(call + QLatin1Char(' ') + service + QLatin1Char(' ') + account);
    }

    std::optional<qint32> failure(const QString& call) const
    {
        const auto found = failures.constFind(call);
        return found == failures.cend() ? std::nullopt : std::optional<qint32>(*found);
    }
};
