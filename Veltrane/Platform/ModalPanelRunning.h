#pragma once

#include "Platform/OpenPanelRequest.h"

#include <QUrl>

#include <optional>

// Shows an open panel modally. The live runner is a file dialog of the window code; tests
// and benchmarks use a scripted one (ScriptedModalPanelRunner in their support code).
// Callers go through WorkspaceLoadGate, which keeps panels away while a catalogue load runs.
class ModalPanelRunning
{
public:
    virtual ~ModalPanelRunning() = default;

    // Runs the panel until the user ends it (the calling thread's events keep flowing
    // meanwhile) and returns the chosen item as a file URL, or nothing when the panel was
    // cancelled or cut short by cancelModal(). Main thread only.
    virtual std::optional<QUrl> runModal(const OpenPanelRequest& request) = 0;
    // Ends the panel that is up as if the user had cancelled it; does nothing when none is.
    virtual void cancelModal() = 0;
};
