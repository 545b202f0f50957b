#pragma once

#include "Model/PlanFile.h"
#include "Model/PlanResolution.h"
#include "Model/PlanStatus.h"
#include "Model/PlanTemplate.h"

#include <QMap>
#include <QString>

#include <optional>

// What a plan made from a template would cover against the catalogue and the library as
// they are now: the template gallery shows it before the user creates the plan.
struct PlanPreview
{
    std::optional<QString> releaseVersion; // the resolution's release version; none when nothing resolves
    int devices = 0;                       // the resolution's targets
    int files = 0;                         // planned files (targets sharing a file count once)
    qint64 totalBytes = 0;                 // catalogue sizes of the planned files, 0 for a file without one
    int presentFiles = 0;                  // planned files the library holds (same name, and size when known)
    qint64 missingBytes = 0;               // totalBytes less the sizes of the present files

    // The preview of `resolution` with its planned `files` against the library's sizes by
    // file name. Sums saturate at the 64-bit limit.
    static PlanPreview make(const PlanResolution& resolution, const QList<PlanFile>& files,
                            const PlanStatus::LibrarySizes& librarySizes);

    friend bool operator==(const PlanPreview&, const PlanPreview&) = default;
};

// One preview per template, or none at all while the catalogue holds no devices.
using PlanPreviewMap = QMap<PlanTemplate, PlanPreview>;
