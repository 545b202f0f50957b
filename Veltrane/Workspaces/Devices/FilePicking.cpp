/*
 * Builds a request for one existing .ipsw file, with directories and multiple selection turned
 * off, and returns the load gate's answer unchanged, so an empty result passes straight through.
 */
#include "Workspaces/Devices/FilePicking.h"

#include "Platform/OpenPanelRequest.h"
#include "Platform/WorkspaceLoadGate.h"
#include "Support/L10n/L10n.h"

FilePicking::~FilePicking() = default;

std::optional<QUrl> LoadGateFilePicking::chooseFirmwareFile()
{
    OpenPanelRequest request;
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    request.allowsMultipleSelection = false;
    request.message = L10n::tr(QStringLiteral("devices.restore.choose_file.message"));
    request.nameFilters = {QStringLiteral("*.ipsw")};
    return m_gate.runModal(request);
}
