/*
 * Maps plan families to system names, joins these by the rules of the current locale and sets the
 * result beside a version to make a plan's release line.
 */
#include "Workspaces/PlanReleaseLabel.h"

#include "Support/L10n/L10n.h"
#include "Workspaces/WorkspaceLocale.h"

#include <QStringList>

namespace {

const char* operatingSystemName(PlanFamily family)
{
    switch (family) {
    case PlanFamily::iPhone: return "iOS";
    case PlanFamily::iPad: return "iPadOS";
    case PlanFamily::mac: return "macOS";
    case PlanFamily::appleTV: return "tvOS";
    case PlanFamily::homePod: return "audioOS";
    case PlanFamily::visionPro: return "visionOS";
    case PlanFamily::iPod: return "iOS";
    }
    // Reached by a value that no case lists; the switch has no default.
    return "";
}

} // namespace

QString osNamesForPlanFamilies(const QSet<PlanFamily>& families)
{
    QStringList names;
    // A QSet has no dependable order, so this list sets it: {iPod, iPad} gives "iPadOS", then
    // "iOS".
    for (const PlanFamily family : {PlanFamily::iPhone, PlanFamily::iPad, PlanFamily::mac, PlanFamily::appleTV,
                                    PlanFamily::homePod, PlanFamily::visionPro, PlanFamily::iPod}) {
        if (!families.contains(family))
            continue;
        const QString name = QString::fromLatin1(operatingSystemName(family));
        // iPhone and iPod share a name: {iPhone, iPad, iPod} gives "iOS" and "iPadOS", and the
        // second "iOS" is dropped.
        if (!names.contains(name))
            names << name;
    }
    return WorkspaceLocale::current().createSeparatedList(names);
}

QString planReleaseLabel(const QSet<PlanFamily>& families, bool upTo, const std::optional<QString>& version)
{
    if (!version)
        return L10n::tr(QStringLiteral("plans.release.unknown"));
    const QString names = osNamesForPlanFamilies(families);
    if (upTo)
        return L10n::tr(QStringLiteral("plans.release.up_to %@ %@"), names, *version);
    return names + QLatin1Char(' ') + *version;
}
