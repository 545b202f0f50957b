/*
 * Builds the state values that carry data and prints a state as text. Each factory here fixes the
 * kind and fills the fields that belong to it; the others keep their defaults, so the
 * member-by-member equality is not disturbed by leftovers.
 */
#include "Update/UpdateInstallerState.h"

UpdateInstallerState UpdateInstallerState::downloading(std::optional<double> fraction)
{
    UpdateInstallerState state(Kind::downloading);
    state.m_fraction = fraction;
    return state;
}

UpdateInstallerState UpdateInstallerState::ready(QString file, bool verified)
{
    UpdateInstallerState state(Kind::ready);
    state.m_file = std::move(file);
    state.m_verified = verified;
    return state;
}

UpdateInstallerState UpdateInstallerState::failed(QString message)
{
    UpdateInstallerState state(Kind::failed);
    state.m_message = std::move(message);
    return state;
}

QString UpdateInstallerState::debugText() const
{
    switch (m_kind) {
    case Kind::idle: return QStringLiteral("idle");
    case Kind::downloading:
        return m_fraction ? QStringLiteral("downloading(%1)").arg(*m_fraction) : QStringLiteral("downloading(none)");
    case Kind::verifying: return QStringLiteral("verifying");
    case Kind::ready:
        // The two-argument form of arg fills both places in one pass, so a "%2" inside the path is
        // not replaced.
        return QStringLiteral("ready(%1, %2)")
            .arg(m_file, m_verified ? QStringLiteral("verified") : QStringLiteral("unverified"));
    case Kind::installing: return QStringLiteral("installing");
    case Kind::failed: return QStringLiteral("failed(%1)").arg(m_message);
    }
    return {};
}
