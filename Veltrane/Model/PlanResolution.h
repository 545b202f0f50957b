#pragma once

#include "Model/DownloadPlan.h"
#include "Model/FirmwareCatalog.h"
#include "Model/IPSWDevice.h"
#include "Model/PlanExclusion.h"
#include "Model/PlanTarget.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// A download plan resolved against the catalogue as it is now: the build each covered
// device should have, the covered devices the plan cannot serve, and the plan's release.
// Pure functions of their arguments; to resolve many plans over one device list, use a
// PlanResolver, which does the per-device work once.
struct PlanResolution
{
    QList<PlanTarget> targets;             // by device name (localised, numeric, case-insensitive; stable)
    QList<PlanExclusion> excluded;         // in the same order
    std::optional<qint64> release;         // the highest major version among the candidate builds
    std::optional<QString> releaseVersion; // the highest version among the targets' builds

    // No targets, no exclusions, no release: every plan's resolution while the catalogue
    // holds no devices.
    static const PlanResolution& empty();

    // The devices the plan covers, in list order: never "ADP3,2" nor an identifier that
    // begins with "virtualmac" (any case), not even when the plan lists it; each identifier
    // once, with its first entry; then those the plan's device list names exactly (when it
    // has one, even an empty one), or else those whose product-type family key is the key
    // of one of the plan's families.
    static QList<IPSWDevice> coveredDevices(const DownloadPlan& plan, const QList<IPSWDevice>& devices);

    // Candidates are the covered devices whose catalogue digest has a newest signed build;
    // the others are excluded as notSigned (a newest build, none signed) or unknown. The
    // release is the highest major among the candidates' builds. `newestSigned` makes
    // every candidate a target; `currentRelease` only those whose major equals the
    // highest major among the candidates of the same product-type family (iPhones with
    // the newest iOS release, iPads with the newest iPadOS release; devices without a
    // family key form one group; no major matching no release), excluding the rest as
    // olderRelease(major, 0 without one). The release version is the greatest target version by numeric text
    // order, the first of equals kept.
    static PlanResolution resolve(const DownloadPlan& plan, const QList<IPSWDevice>& devices,
                                  const FirmwareCatalog& catalog);

    // The major version of a build's version text: its first "."-separated non-empty piece
    // read as a decimal integer (an optional sign, then ASCII digits only, within 64 bits).
    // "18.1" and ".18.1" give 18; "18b", "beta" and "" give none.
    static std::optional<qint64> majorVersion(QStringView version);

    friend bool operator==(const PlanResolution&, const PlanResolution&) = default;
};
