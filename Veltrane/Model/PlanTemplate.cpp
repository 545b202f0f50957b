/*
 * Describes the ready-made plans in one constant table and answers each question about a template
 * from its row. Every accessor goes through rowFor, so a template's texts, families, rule and
 * symbol change in a single place. The title and detail functions pass the row's key to L10n::tr
 * on each call and keep no translated text here.
 */
#include "Model/PlanTemplate.h"

#include "Support/L10n/L10n.h"

namespace {

struct TemplateRow
{
    PlanTemplate value;
    const char* titleKey;
    const char* detailKey;
    // Room for two families at most; a template covering three needs a larger array.
    PlanFamily families[2];
    // How many leading elements of `families` are meant. A row that lists one family still has a
    // second, zero-initialised element, which must not be read as a choice.
    int familyCount;
    PlanRule rule;
    const char* symbol;
};

constexpr TemplateRow templateRows[] = {
    {PlanTemplate::latestMobile,
     "plan.template.latest_mobile",
     "plan.template.latest_mobile.detail",
     {PlanFamily::iPhone, PlanFamily::iPad},
     2,
     PlanRule::currentRelease,
     "sparkles"},
    {PlanTemplate::latestIPhone,
     "plan.template.latest_iphone",
     "plan.template.latest_iphone.detail",
     {PlanFamily::iPhone},
     1,
     PlanRule::currentRelease,
     "iphone"},
    {PlanTemplate::latestIPad,
     "plan.template.latest_ipad",
     "plan.template.latest_ipad.detail",
     {PlanFamily::iPad},
     1,
     PlanRule::currentRelease,
     "ipad"},
    {PlanTemplate::latestMac,
     "plan.template.latest_mac",
     "plan.template.latest_mac.detail",
     {PlanFamily::mac},
     1,
     PlanRule::currentRelease,
     "macbook"},
    {PlanTemplate::restorableMobile,
     "plan.template.restorable_mobile",
     "plan.template.restorable_mobile.detail",
     {PlanFamily::iPhone, PlanFamily::iPad},
     2,
     PlanRule::newestSigned,
     "wrench.and.screwdriver"},
};
static_assert(RawValues::coversCases<PlanTemplate>(templateRows));

const TemplateRow& rowFor(PlanTemplate planTemplate)
{
    return RawValues::rowOf(templateRows, planTemplate);
}

} // namespace

namespace PlanTemplates {

QString titleKey(PlanTemplate planTemplate)
{
    return QString::fromLatin1(rowFor(planTemplate).titleKey);
}
QString title(PlanTemplate planTemplate)
{
    return L10n::tr(titleKey(planTemplate));
}
QString detailKey(PlanTemplate planTemplate)
{
    return QString::fromLatin1(rowFor(planTemplate).detailKey);
}
QString detail(PlanTemplate planTemplate)
{
    return L10n::tr(detailKey(planTemplate));
}

QSet<PlanFamily> families(PlanTemplate planTemplate)
{
    const TemplateRow& row = rowFor(planTemplate);
    // The count ends the range: latestMac has 1, so only mac enters the set, while latestMobile
    // has 2 and yields iPhone and iPad.
    return QSet<PlanFamily>(row.families, row.families + row.familyCount);
}

PlanRule rule(PlanTemplate planTemplate)
{
    return rowFor(planTemplate).rule;
}

QString symbolName(PlanTemplate planTemplate)
{
    return QString::fromLatin1(rowFor(planTemplate).symbol);
}

} // namespace PlanTemplates
