#pragma once

#include "Shell/Kit/SymbolName.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class WorkspaceBadgeSource;

// The seven workspaces of the main window, in sidebar order. Their raw values are the case
// names, the same as the start-up workspace setting's.
enum class WorkspaceSection { overview, catalog, plans, devices, transfers, library, activity };

namespace WorkspaceSections {

// The seven cases in sidebar order.
QList<WorkspaceSection> allCases();
QString rawValue(WorkspaceSection section);
// Only the seven raw values, compared exactly (case, blanks and all), give a case.
std::optional<WorkspaceSection> fromRawValue(QStringView text);
// The localised "workspace.<raw value>".
QString title(WorkspaceSection section);
SymbolName symbolName(WorkspaceSection section);
// The sidebar's count for the section, read from `source` at the moment it is asked.
int badgeCount(WorkspaceSection section, const WorkspaceBadgeSource& source);
// The first selection of the main window for a stored start-up raw value: its section, or
// the overview when it names none.
WorkspaceSection initialSelection(QStringView startupRawValue);

} // namespace WorkspaceSections
