#pragma once

#include "Platform/ModalPanelRunning.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

// The application's one load gate. While a catalogue load runs the view model sets
// isLoading, and the shell keeps commands, the settings window and modal panels away.
// Panels of the services (folder choosers) open only through runModal(), which honours it.
// Main thread only; the composition root makes the one gate and hands it around.
class WorkspaceLoadGate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading WRITE setLoading NOTIFY loadingChanged)

public:
    explicit WorkspaceLoadGate(ModalPanelRunning& panels, QObject* parent = nullptr);

    bool isLoading() const { return m_loading; }
    // Emits loadingChanged only when the value changes; going from false to true then takes
    // keyboard focus away from every window (the focus clearer), once per load.
    void setLoading(bool loading);
    // What ends text editing in every window when a load starts; the window code hands in
    // its own (the gate itself knows no windows). None: nothing is cleared.
    void setFocusClearer(std::function<void()> clearFocus) { m_clearFocus = std::move(clearFocus); }

    // Nothing at once while loading, without showing the panel. Otherwise runs the panel
    // and cancels it as soon as a load starts; the chosen URL comes back only when the user
    // confirmed the panel and no load started while it was up. Never fails.
    std::optional<QUrl> runModal(const OpenPanelRequest& request);

Q_SIGNALS:
    void loadingChanged(bool isLoading);

private:
    ModalPanelRunning& m_panels;
    bool m_loading = false;
    std::function<void()> m_clearFocus;
};
