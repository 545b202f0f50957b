#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// How the catalogue's device list is sorted. The settings store the raw value under
// "catalogSortOption"; identity is the raw value.
enum class SidebarSortOption { name, deviceType, firmwareVersion, firmwareReleaseDate, modelReleaseDate };

namespace SidebarSortOptions {

// Every case, in declaration order.
QList<SidebarSortOption> allCases();

// "name", "deviceType", "firmwareVersion", "firmwareReleaseDate", "modelReleaseDate".
QString rawValue(SidebarSortOption option);
std::optional<SidebarSortOption> fromRawValue(QStringView text);

// The title's string-table key ("sidebar.sort.name", …) and its localised text.
QString titleKey(SidebarSortOption option);
QString title(SidebarSortOption option);

} // namespace SidebarSortOptions
