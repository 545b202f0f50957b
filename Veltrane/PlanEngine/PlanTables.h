#pragma once

#include "Model/PlanResolution.h"
#include "Model/PlanStatus.h"
#include "PlanEngine/PlanPreview.h"

#include <QMap>
#include <QUuid>

// The plan tables the engine derives and the model publishes, by plan id (PlanPreviewMap,
// by template, is beside PlanPreview).
using PlanResolutionMap = QMap<QUuid, PlanResolution>;
using PlanStatusMap = QMap<QUuid, PlanStatus>;
