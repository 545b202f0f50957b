/*
 * Builds the status values and turns them into a localized line and a log text. Each factory
 * starts from the default value and sets the kind together with that kind's payload, and both text
 * functions switch on the kind and read the matching payload.
 */
#include "Devices/ConfiguratorStatus.h"

ConfiguratorStatus ConfiguratorStatus::ready(std::optional<QString> version)
{
    ConfiguratorStatus status;
    status.kind = Kind::ready;
    status.version = std::move(version);
    return status;
}

ConfiguratorStatus ConfiguratorStatus::systemTooOld(QString minimum)
{
    ConfiguratorStatus status;
    status.kind = Kind::systemTooOld;
    status.minimum = std::move(minimum);
    return status;
}

ConfiguratorStatus ConfiguratorStatus::untrusted(QString path)
{
    ConfiguratorStatus status;
    status.kind = Kind::untrusted;
    status.path = std::move(path);
    return status;
}

L10n::LocalizedString ConfiguratorStatus::detail(const QString& systemVersion) const
{
    switch (kind) {
    case Kind::ready:
        // A ready tool may have no readable version; the general installer description is shown
        // then.
        if (version)
            return {QStringLiteral("settings.advanced.installer.ready_version %@"), {*version}};
        return {QStringLiteral("premium.settings.advanced.installer_detail"), {}};
    case Kind::systemTooOld:
        return {QStringLiteral("settings.advanced.installer.system_too_old %@ %@"), {minimum, systemVersion}};
    case Kind::untrusted: return {QStringLiteral("settings.advanced.installer.untrusted %@"), {path}};
    case Kind::notInstalled: return {QStringLiteral("settings.advanced.installer.unavailable"), {}};
    }
    // Reached for a kind outside the enumerators. The switch has no default label, so a compiler
    // can warn when a new kind is left out.
    return {};
}

QString ConfiguratorStatus::debugText() const
{
    switch (kind) {
    case Kind::ready: return version ? QStringLiteral("ready(%1)").arg(*version) : QStringLiteral("ready(no version)");
    case Kind::systemTooOld: return QStringLiteral("systemTooOld(%1)").arg(minimum);
    case Kind::untrusted: return QStringLiteral("untrusted(%1)").arg(path);
    case Kind::notInstalled: return QStringLiteral("notInstalled");
    }
    return {};
}
