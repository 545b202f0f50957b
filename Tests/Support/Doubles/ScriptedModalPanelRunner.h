#pragma once

#include "Platform/ModalPanelRunning.h"

#include <QList>

#include <functional>

// A panel runner without a window: each run records its request, calls `whileOpen` (the
// time the user spends in the panel: a test starts a catalogue load there) and then ends
// with the next scripted answer, or with nothing when it was cancelled meanwhile or no
// answer is left.
class ScriptedModalPanelRunner : public ModalPanelRunning
{
public:
    std::optional<QUrl> runModal(const OpenPanelRequest& request) override;
    void cancelModal() override;

    QList<std::optional<QUrl>> answers;
    std::function<void()> whileOpen;

    QList<OpenPanelRequest> requests;
    int cancellations = 0;

private:
    bool m_open = false;
    bool m_cancelled = false;
};
