#pragma once

#include "Model/PlanFamily.h"
#include "Model/PlanRule.h"

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

// The five ready-made download plans. Identity is the raw value, which is also the JSON
// form of a plan's template.
enum class PlanTemplate { latestMobile, latestIPhone, latestIPad, latestMac, restorableMobile };

inline size_t qHash(PlanTemplate planTemplate, size_t seed = 0) noexcept
{
    return qHash(int(planTemplate), seed);
}

namespace PlanTemplates {

// Every case, in declaration order.
QList<PlanTemplate> allCases();

// "latestMobile", "latestIPhone", "latestIPad", "latestMac", "restorableMobile".
QString rawValue(PlanTemplate planTemplate);
// Exact, case-sensitive; none for any other text.
std::optional<PlanTemplate> fromRawValue(QStringView text);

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
