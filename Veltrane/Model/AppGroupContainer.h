#pragma once

#include <QString>

// The folder the application shares with its widget program (application group
// "R3TW9PQ7XN.group.Brenhold.Veltrane"): ~/Library/Group Containers/<group> under the home
// folder. No system service reports group containers here, so both sides use this one
// place. Composes the path only; creates nothing.
namespace AppGroupContainer {

QString folder();

// widget-snapshot.json inside folder().
QString widgetSnapshotPath();

} // namespace AppGroupContainer
