#pragma once

#include <QString>

// One crash report of the application that has not been delivered yet: its file name (its
// identity, remembered once the report is settled) and its sanitised summary.
struct PendingCrashReport
{
    QString name;
    QString text;

    friend bool operator==(const PendingCrashReport&, const PendingCrashReport&) = default;
};
