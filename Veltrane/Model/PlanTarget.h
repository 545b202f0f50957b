#pragma once

#include "Model/IPSWFirmware.h"

#include <QString>

// One device a resolved download plan serves, with the build the plan wants for it.
// Identified by the device identifier (a plan has at most one target per device).
struct PlanTarget
{
    QString identifier;    // the device identifier, e.g. "iPhone17,1"
    QString name;          // the device's catalogue name
    IPSWFirmware firmware; // the build the plan wants for this device

    const QString& id() const { return identifier; }

    friend bool operator==(const PlanTarget&, const PlanTarget&) = default;
};
