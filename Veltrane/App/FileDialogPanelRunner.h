#pragma once

#include "Platform/ModalPanelRunning.h"

#include <QPointer>

class QFileDialog;

// The live open panel: a modal file dialog of the widget toolkit. Main thread only.
class FileDialogPanelRunner : public ModalPanelRunning
{
public:
    std::optional<QUrl> runModal(const OpenPanelRequest& request) override;
    void cancelModal() override;

private:
    QPointer<QFileDialog> m_open;
};
