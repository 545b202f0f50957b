#pragma once

#include "Platform/ModalPanelRunning.h"

#include <QPointer>

class QFileDialog;

// The live open panel: a modal file dialog of the widget toolkit, never the desktop's own
// (a portal dialog runs outside the process and cannot be cancelled from here, so a load
// that starts while it is up could not close it). Main thread only.
class FileDialogPanelRunner : public ModalPanelRunning
{
public:
    std::optional<QUrl> runModal(const OpenPanelRequest& request) override;
    void cancelModal() override;

    // The dialog that is up, or null (tests answer it).
    QFileDialog* openDialog() const;

private:
    QPointer<QFileDialog> m_open;
};

// Takes keyboard focus away from every top-level window: a window whose focus is the window
// itself keeps it; in every other window the focused widget loses it, which ends any text
// editing in progress. The load gate runs it when a catalogue load starts.
void clearWindowFocus();
