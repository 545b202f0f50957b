#pragma once

#include "Model/PlanFamily.h"
#include "Model/PlanRule.h"
#include "Support/Json/RawValue.h"

#include <QSet>
#include <QString>

// The five ready-made download plans. Identity is the raw value ("latestMobile",
// "latestIPhone", "latestIPad", "latestMac", "restorableMobile"), which is also the JSON
// form of a plan's template.
enum class PlanTemplate { latestMobile, latestIPhone, latestIPad, latestMac, restorableMobile };

template<>
struct RawValueTable<PlanTemplate>
{
    static constexpr const char* name = "PlanTemplate";
    static constexpr RawValueRow<PlanTemplate> rows[] = {
        {PlanTemplate::latestMobile, "latestMobile"},
        {PlanTemplate::latestIPhone, "latestIPhone"},
        {PlanTemplate::latestIPad, "latestIPad"},
        {PlanTemplate::latestMac, "latestMac"},
        {PlanTemplate::restorableMobile, "restorableMobile"},
    };
};

namespace PlanTemplates {

// "plan.template.latest_mobile", … and their localised texts.
QString titleKey(PlanTemplate planTemplate);
QString title(PlanTemplate planTemplate);
// The title key followed by ".detail", and its localised text.
QString detailKey(PlanTemplate planTemplate);
QString detail(PlanTemplate planTemplate);

// The families a plan made from the template covers: {iPhone, iPad} for latestMobile and
// restorableMobile, {iPhone}, {iPad} and {mac} for the other three.
QSet<PlanFamily> families(PlanTemplate planTemplate);
// newestSigned for restorableMobile, currentRelease for the other four.
PlanRule rule(PlanTemplate planTemplate);
// "sparkles", "iphone", "ipad", "macbook", "wrench.and.screwdriver".
QString symbolName(PlanTemplate planTemplate);

} // namespace PlanTemplates
