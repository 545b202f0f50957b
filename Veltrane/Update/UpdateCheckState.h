#pragma once

#include "Diagnostics/AppUpdateManifest.h"

#include <QString>

#include <optional>

// The outcome of the latest update check, as the settings card shows it. Equal when the
// case and its payload are equal.
class UpdateCheckState
{
public:
    enum class Kind {
        idle,            // no check has run in this process
        checking,        // a check is running
        upToDate,        // the published release is not newer than the running one
        available,       // a newer release this machine can run (manifest)
        blockedBySystem, // a newer release whose minimum system this machine does not meet (manifest)
        failed,          // the check failed (message, shown to the user)
    };

    UpdateCheckState() = default;

    static UpdateCheckState idle() { return UpdateCheckState(Kind::idle); }
    static UpdateCheckState checking() { return UpdateCheckState(Kind::checking); }
    static UpdateCheckState upToDate() { return UpdateCheckState(Kind::upToDate); }
    static UpdateCheckState available(AppUpdateManifest manifest);
    static UpdateCheckState blockedBySystem(AppUpdateManifest manifest);
    static UpdateCheckState failed(QString message);

    Kind kind() const { return m_kind; }
    // The release of `available` and `blockedBySystem`; none for the other cases.
    const std::optional<AppUpdateManifest>& manifest() const { return m_manifest; }
    // The failure text of `failed`; empty for the other cases.
    const QString& message() const { return m_message; }

    // "available(1.4.0)", "failed(<text>)", ...: for logs and test output.
    QString debugText() const;

    friend bool operator==(const UpdateCheckState&, const UpdateCheckState&) = default;

private:
    explicit UpdateCheckState(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::idle;
    std::optional<AppUpdateManifest> m_manifest;
    QString m_message;
};
