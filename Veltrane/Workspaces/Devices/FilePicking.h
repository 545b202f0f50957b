#pragma once

#include <QUrl>

#include <optional>

class WorkspaceLoadGate;

// Lets the user choose one firmware file (".ipsw") to restore a device with. Modal on the
// main thread; none when the user cancels or no panel may open now.
class FilePicking
{
public:
    virtual ~FilePicking();
    virtual std::optional<QUrl> chooseFirmwareFile() = 0;
};

// The live chooser: the application's open panel (a non-native file dialog) through the
// load gate, so it never opens during a catalogue load and closes when one starts.
class LoadGateFilePicking final : public FilePicking
{
public:
    explicit LoadGateFilePicking(WorkspaceLoadGate& gate) : m_gate(gate) {}
    std::optional<QUrl> chooseFirmwareFile() override;

private:
    WorkspaceLoadGate& m_gate;
};
