/*
 * Joins the shared container folder from Paths with the snapshot's fixed file name.
 */
#include "Model/AppGroupContainer.h"

#include "Platform/Paths.h"

namespace AppGroupContainer {

QString folder()
{
    return Paths::groupContainer();
}

QString widgetSnapshotPath()
{
    return folder() + QStringLiteral("/widget-snapshot.json");
}

} // namespace AppGroupContainer
