#pragma once

#include "Support/L10n/LocalizedString.h"

#include <QString>

#include <optional>

// Whether a trusted cfgutil is available, as the devices page, the device hub and the
// settings show it. Only the payload of the value's kind is set (the factories see to
// it), so equality compares kind and payload.
struct ConfiguratorStatus
{
    enum class Kind {
        ready,        // version: Apple Configurator's, when one could be read
        systemTooOld, // minimum: no tool, and the system is older than this
        untrusted,    // path: the first executable cfgutil that failed the signature check
        notInstalled, // no tool, on a system new enough for one
    };

    Kind kind = Kind::notInstalled;
    std::optional<QString> version;
    QString minimum;
    QString path;

    static ConfiguratorStatus ready(std::optional<QString> version);
    static ConfiguratorStatus systemTooOld(QString minimum);
    static ConfiguratorStatus untrusted(QString path);
    static ConfiguratorStatus notInstalled() { return {}; }

    // The explanatory line. `systemVersion` is the running system's own version text, as
    // it reports it (only the systemTooOld line shows it).
    L10n::LocalizedString detail(const QString& systemVersion) const;

    // "untrusted(/usr/local/bin/cfgutil)": for logs and test failures.
    QString debugText() const;

    friend bool operator==(const ConfiguratorStatus&, const ConfiguratorStatus&) = default;
};
