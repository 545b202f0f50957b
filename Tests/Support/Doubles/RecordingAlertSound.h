#pragma once

#include "Devices/AlertSounding.h"

// An alert sound for tests: counts the beeps.
class RecordingAlertSound final : public AlertSounding
{
public:
    void beep() override { ++beeps; }

    int beeps = 0;
};
