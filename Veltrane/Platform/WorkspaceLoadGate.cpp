#include "Platform/WorkspaceLoadGate.h"

WorkspaceLoadGate::WorkspaceLoadGate(ModalPanelRunning& panels, QObject* parent) : QObject(parent), m_panels(panels) {}

void WorkspaceLoadGate::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged(m_loading);
    if (m_loading && m_clearFocus)
        m_clearFocus();
}

std::optional<QUrl> WorkspaceLoadGate::runModal(const OpenPanelRequest& request)
{
    if (m_loading)
        return std::nullopt;
    // A load may start from the panel's own event loop; the panel's answer is stale then,
    // even when it was confirmed in the same turn.
    bool loadStarted = false;
    const QMetaObject::Connection watch = connect(this, &WorkspaceLoadGate::loadingChanged, this, [&](bool loading) {
        if (!loading)
            return;
        loadStarted = true;
        m_panels.cancelModal();
    });
    const std::optional<QUrl> chosen = m_panels.runModal(request);
    disconnect(watch);
    // A load that started and ended again while the panel was up still voids the answer.
    if (loadStarted || m_loading)
        return std::nullopt;
    return chosen;
}
