#include "Model/SidebarSortOption.h"

#include "Support/L10n/L10n.h"

namespace {

struct Row {
    SidebarSortOption option;
    const char* raw;
    const char* titleKey;
};

constexpr Row rows[] = {
    {SidebarSortOption::name, "name", "sidebar.sort.name"},
    {SidebarSortOption::deviceType, "deviceType", "sidebar.sort.type"},
    {SidebarSortOption::firmwareVersion, "firmwareVersion", "sidebar.sort.version"},
    {SidebarSortOption::firmwareReleaseDate, "firmwareReleaseDate", "sidebar.sort.release_date"},
    {SidebarSortOption::modelReleaseDate, "modelReleaseDate", "sidebar.sort.model_release"},
};

const Row& rowFor(SidebarSortOption option)
{
    for (const Row& row : rows) {
        if (row.option == option)
            return row;
    }
    return rows[0];
}

} // namespace

namespace SidebarSortOptions {

QList<SidebarSortOption> allCases()
{
    QList<SidebarSortOption> cases;
    for (const Row& row : rows)
        cases.append(row.option);
    return cases;
}

QString rawValue(SidebarSortOption option) { return QString::fromLatin1(rowFor(option).raw); }

std::optional<SidebarSortOption> fromRawValue(QStringView text)
{
    for (const Row& row : rows) {
        if (text == QLatin1String(row.raw))
            return row.option;
    }
    return std::nullopt;
}

QString titleKey(SidebarSortOption option) { return QString::fromLatin1(rowFor(option).titleKey); }

QString title(SidebarSortOption option) { return L10n::tr(titleKey(option)); }

} // namespace SidebarSortOptions
