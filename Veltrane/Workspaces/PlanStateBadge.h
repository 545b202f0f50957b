#pragma once

#include "Model/PlanStatus.h"
#include "Shell/Kit/SymbolName.h"

#include <QColor>
#include <QString>

// How a plan stands, as its badge says it: empty (no files), current (every file present,
// even while some still transfer), transferring (files missing, one of them in transfer)
// or missing, with the count of the files concerned.
struct PlanStateBadge
{
    enum class Tint { secondary, green, blue, orange };

    QString title;
    SymbolName symbol;
    Tint tint = Tint::secondary;

    // The tint in the scheme; `secondary` is the secondary label colour.
    QColor color(bool dark) const;
};

PlanStateBadge planStateBadge(const PlanStatus& status);
