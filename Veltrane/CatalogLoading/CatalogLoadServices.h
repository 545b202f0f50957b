#pragma once

#include "Catalogue/AppleDBBuild.h"
#include "Platform/SystemInfo.h"
#include "Support/Json/Date.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class WorkspaceLoadGate;

// What the catalogue loading of the application model uses beyond the catalogue source
// and the clock of the model's dependencies. Every member may be left empty.
struct CatalogLoadServices
{
    // Sends the stall report of a load: the diagnostics text and whether the user
    // approved it; true only when the report was accepted. None: every report fails.
    using StallReporter = std::function<QCoro::Task<bool>(QString diagnostics, bool userApproved)>;
    // One AppleDB build document, "<folder>;<key>". None: no build details are fetched.
    using AppleDBBuildLoader = std::function<QCoro::Task<AppleDBBuild>(QString folder, QString key)>;

    // The wall clock of attempt times, fetch dates and resume texts; none: Date::now.
    std::function<Date()> now;
    // Follows the load's progress record; none: no gate.
    WorkspaceLoadGate* loadGate = nullptr;
    StallReporter stallReporter;
    AppleDBBuildLoader appleDBBuildLoader;
    // The machine the diagnostics describe; none: SystemInfo::current().
    std::optional<SystemInfo> systemInfo;
};
