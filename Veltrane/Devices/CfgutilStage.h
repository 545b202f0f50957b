#pragma once

#include "Support/Json/RawValue.h"

#include <QStringView>

// The coarse phase of a cfgutil run, in the order a restore passes through them; later
// cases compare greater.
enum class CfgutilStage { preparing, erasing, installing, verifying };

template<>
struct RawValueTable<CfgutilStage>
{
    static constexpr const char* name = "CfgutilStage";
    static constexpr RawValueRow<CfgutilStage> rows[] = {
        {CfgutilStage::preparing, "preparing"},
        {CfgutilStage::erasing, "erasing"},
        {CfgutilStage::installing, "installing"},
        {CfgutilStage::verifying, "verifying"},
    };
};

namespace CfgutilStages {

// The stage a step name belongs to, by lower-cased containment, first rule wins:
// "eras" erasing; "install", "restor", "updat", "flash" installing; "verif", "boot",
// "finaliz" verifying; anything else preparing.
CfgutilStage classify(QStringView stepName);

} // namespace CfgutilStages
