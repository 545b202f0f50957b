/*
 * Maps each workspace section to its raw value, symbol, title and badge count. One constant table
 * supplies the order, raw values and symbols, and the lookups in both directions scan it. Badge
 * counts instead come from a switch that queries the source on each call, with nothing stored
 * between calls.
 */
#include "Shell/Kit/WorkspaceSection.h"

#include "Shell/Kit/WorkspaceBadgeSource.h"
#include "Support/L10n/L10n.h"

#include <algorithm>
#include <array>

namespace {

struct SectionRow
{
    WorkspaceSection section;
    const char* rawValue;
    SymbolName symbol;
};

// The row order is the order allCases() returns. Each enumerator needs its row here, because
// rowOf() dereferences the search result without testing for the end. A raw value also forms the
// title's translation key, so changing one affects stored settings and translations alike.
constexpr std::array sectionRows{
    SectionRow{WorkspaceSection::overview, "overview", "sparkles.rectangle.stack"_sym},
    SectionRow{WorkspaceSection::catalog, "catalog", "square.grid.2x2"_sym},
    SectionRow{WorkspaceSection::plans, "plans", "checklist"_sym},
    SectionRow{WorkspaceSection::devices, "devices", "ipad.and.iphone"_sym},
    SectionRow{WorkspaceSection::transfers, "transfers", "arrow.down.circle"_sym},
    SectionRow{WorkspaceSection::library, "library", "externaldrive"_sym},
    SectionRow{WorkspaceSection::activity, "activity", "waveform.path.ecg"_sym},
};

const SectionRow& rowOf(WorkspaceSection section)
{
    return *std::ranges::find(sectionRows, section, &SectionRow::section);
}

// Keeps a negative count from the source from reaching a badge.
int nonNegative(int count)
{
    return std::max(count, 0);
}

} // namespace

namespace WorkspaceSections {

QList<WorkspaceSection> allCases()
{
    QList<WorkspaceSection> cases;
    for (const SectionRow& row : sectionRows)
        cases.append(row.section);
    return cases;
}

QString rawValue(WorkspaceSection section)
{
    return QString::fromLatin1(rowOf(section).rawValue);
}

std::optional<WorkspaceSection> fromRawValue(QStringView text)
{
    for (const SectionRow& row : sectionRows) {
        if (text == QLatin1StringView(row.rawValue))
            return row.section;
    }
    return std::nullopt;
}

QString title(WorkspaceSection section)
{
    // For plans the key is "workspace.plans".
    return L10n::tr(QStringLiteral("workspace.") + rawValue(section));
}

SymbolName symbolName(WorkspaceSection section)
{
    return rowOf(section).symbol;
}

int badgeCount(WorkspaceSection section, const WorkspaceBadgeSource& source)
{
    switch (section) {
    case WorkspaceSection::overview: return nonNegative(source.firmwareUpdatesAvailableCount());
    case WorkspaceSection::catalog: return nonNegative(source.selectedDeviceCount());
    case WorkspaceSection::plans: return nonNegative(source.plansNeedingAttentionCount());
    case WorkspaceSection::devices: return nonNegative(source.attachedDeviceSessionCount());
    case WorkspaceSection::transfers: return nonNegative(source.activeTransferCount());
    case WorkspaceSection::library: return nonNegative(source.libraryRecordCount());
    // Activity leaves the switch for the sum below, as its badge combines two kinds.
    case WorkspaceSection::activity: break;
    }
    // Each part is clamped before adding: -1 errors and 3 warnings give 3, not 2.
    return nonNegative(source.activityCount(ActivityLogKind::error))
        + nonNegative(source.activityCount(ActivityLogKind::warning));
}

WorkspaceSection initialSelection(QStringView startupRawValue)
{
    // "plans" selects the plans; "Plans" or an empty text matches no row and gives the overview.
    return fromRawValue(startupRawValue).value_or(WorkspaceSection::overview);
}

} // namespace WorkspaceSections
