#pragma once

#include "Model/PlanFamily.h"

#include <QSet>
#include <QString>

#include <optional>

// The operating-system names of a set of plan families, in family order (iPhone "iOS",
// iPad "iPadOS", mac "macOS", appleTV "tvOS", homePod "audioOS", visionPro "visionOS", iPod
// "iOS"), each name once in the place of its first family, joined as a list in the language
// in use. The names are not translated; an empty set gives "".
QString osNamesForPlanFamilies(const QSet<PlanFamily>& families);

// A plan's release line: "plans.release.unknown" without a version; otherwise the names and
// the version, or "plans.release.up_to %@ %@" with both when the plan follows the newest
// signed build of each device (`upTo`).
QString planReleaseLabel(const QSet<PlanFamily>& families, bool upTo, const std::optional<QString>& version);
