/*
 * Filters out links that are not firmware links, then acts at once or parks the link until the
 * gate reports the end of loading, when handle() runs on it again.
 */
#include "Shell/IncomingURLHandler.h"

#include "Platform/WorkspaceLoadGate.h"
#include "Shell/IncomingURL.h"
#include "Shell/Kit/AppNotificationCenter.h"
#include "ViewModel/IPSWViewModel.h"

IncomingURLHandler::IncomingURLHandler(Inputs inputs, QObject* parent) : QObject(parent), m_inputs(std::move(inputs))
{
    connect(&m_inputs.gate, &WorkspaceLoadGate::loadingChanged, this, &IncomingURLHandler::loadingChanged);
}

void IncomingURLHandler::handle(const QUrl& url)
{
    if (!IncomingURL::isFirmwareRoute(url))
        return;
    if (m_inputs.gate.isLoading()) {
        m_pending = url;
        return;
    }
    if (m_inputs.activate)
        m_inputs.activate();
    // An automatic launch stops here, so its catalogue search and section stay as they are.
    if (m_inputs.isAutoLaunch)
        return;
    // Stores the request, clears the catalogue's filters and searches for the device.
    if (!m_inputs.model.openCompanionRequest(url))
        return;
    if (m_inputs.notifications)
        m_inputs.notifications->post(AppNotifications::openWorkspaceSection, QStringLiteral("catalog"));
}

void IncomingURLHandler::loadingChanged(bool loading)
{
    if (loading || !m_pending)
        return;
    const QUrl url = *m_pending;
    // Cleared before handling, because handle() may store the link again if another load has
    // begun.
    m_pending.reset();
    handle(url);
}
