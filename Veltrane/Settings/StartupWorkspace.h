#pragma once

#include "Support/Json/RawValue.h"
#include "Support/L10n/TitleKeyTable.h"

// The workspace of the main window selected when the application starts: one case for
// each of the seven workspaces. Stored by raw value, the case name.
enum class StartupWorkspace { overview, catalog, plans, devices, transfers, library, activity };

template<>
struct RawValueTable<StartupWorkspace>
{
    static constexpr const char* name = "StartupWorkspace";
    static constexpr RawValueRow<StartupWorkspace> rows[] = {
        {StartupWorkspace::overview, "overview"},   {StartupWorkspace::catalog, "catalog"},
        {StartupWorkspace::plans, "plans"},         {StartupWorkspace::devices, "devices"},
        {StartupWorkspace::transfers, "transfers"}, {StartupWorkspace::library, "library"},
        {StartupWorkspace::activity, "activity"},
    };
};

// The workspaces' own names: the main window's sidebar shows the same words.
template<>
struct TitleKeyTable<StartupWorkspace>
{
    static constexpr TitleKeyRow<StartupWorkspace> rows[] = {
        {StartupWorkspace::overview, "workspace.overview"},   {StartupWorkspace::catalog, "workspace.catalog"},
        {StartupWorkspace::plans, "workspace.plans"},         {StartupWorkspace::devices, "workspace.devices"},
        {StartupWorkspace::transfers, "workspace.transfers"}, {StartupWorkspace::library, "workspace.library"},
        {StartupWorkspace::activity, "workspace.activity"},
    };
};
