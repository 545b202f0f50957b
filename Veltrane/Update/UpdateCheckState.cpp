/*
 * Pairs each outcome of a check with its payload: the two release outcomes carry a manifest, a
 * failure carries its text, and the rest carry nothing. The factories are what keep kind and
 * payload matched, as the constructor taking a kind sets no payload.
 */
#include "Update/UpdateCheckState.h"

UpdateCheckState UpdateCheckState::available(AppUpdateManifest manifest)
{
    UpdateCheckState state(Kind::available);
    state.m_manifest = std::move(manifest);
    return state;
}

UpdateCheckState UpdateCheckState::blockedBySystem(AppUpdateManifest manifest)
{
    UpdateCheckState state(Kind::blockedBySystem);
    state.m_manifest = std::move(manifest);
    return state;
}

UpdateCheckState UpdateCheckState::failed(QString message)
{
    UpdateCheckState state(Kind::failed);
    state.m_message = std::move(message);
    return state;
}

QString UpdateCheckState::debugText() const
{
    switch (m_kind) {
    case Kind::idle: return QStringLiteral("idle");
    case Kind::checking: return QStringLiteral("checking");
    case Kind::upToDate: return QStringLiteral("upToDate");
    // The manifest is optional by type, so without one this gives "available()" instead of reading
    // an empty optional.
    case Kind::available: return QStringLiteral("available(%1)").arg(m_manifest ? m_manifest->version : QString());
    case Kind::blockedBySystem:
        return QStringLiteral("blockedBySystem(%1)").arg(m_manifest ? m_manifest->version : QString());
    case Kind::failed: return QStringLiteral("failed(%1)").arg(m_message);
    }
    return {};
}
