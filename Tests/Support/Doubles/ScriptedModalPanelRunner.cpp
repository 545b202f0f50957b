/*
 * Plays a modal panel synchronously: cancelModal() counts only when called from within
 * `whileOpen`.
 */
#include "Support/Doubles/ScriptedModalPanelRunner.h"

std::optional<QUrl> ScriptedModalPanelRunner::runModal(const OpenPanelRequest& request)
{
    requests.append(request);
    m_open = true;
    m_cancelled = false;
    if (whileOpen)
        whileOpen();
    m_open = false;
    // Taken before the cancel check, so a cancelled run still uses up its answer.
    const std::optional<QUrl> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
    return m_cancelled ? std::nullopt : answer;
}

void ScriptedModalPanelRunner::cancelModal()
{
    if (!m_open)
        return;
    ++cancellations;
    m_cancelled = true;
}
