#pragma once

#include <QString>

// One device-family chip of the catalogue: the family key, its shown name and symbol, and
// how many listed devices belong to it.
struct DeviceTypeFilter
{
    QString id;
    QString label;
    QString symbol;
    int count = 0;

    friend bool operator==(const DeviceTypeFilter&, const DeviceTypeFilter&) = default;
};
