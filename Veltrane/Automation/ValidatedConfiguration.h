#pragma once

#include "Automation/ValidatedIdentity.h"

#include <QSet>
#include <QString>

// A schedule that passed every check and may be installed: the agent's identity, the
// running executable (normalised), an hour 0 to 23, a minute 0 to 59 and days 1 (Sunday)
// to 7 (Saturday), none meaning every day.
struct ValidatedConfiguration
{
    ValidatedIdentity identity;
    QString executablePath;
    int hour = 0;
    int minute = 0;
    QSet<int> days;

    friend bool operator==(const ValidatedConfiguration&, const ValidatedConfiguration&) = default;
};
