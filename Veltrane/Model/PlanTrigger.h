#pragma once

#include "Support/Json/RawValue.h"

// What started a plan's run. Identity is the raw value ("manual", "automatic",
// "scheduled"), which is also the JSON form.
enum class PlanTrigger {
    manual,    // the user, from the plan's card
    automatic, // the plan engine, for a plan that keeps itself up to date, after its release changed
    scheduled, // the unattended scheduled run
};

template<>
struct RawValueTable<PlanTrigger>
{
    static constexpr const char* name = "PlanTrigger";
    static constexpr RawValueRow<PlanTrigger> rows[] = {
        {PlanTrigger::manual, "manual"},
        {PlanTrigger::automatic, "automatic"},
        {PlanTrigger::scheduled, "scheduled"},
    };
};
