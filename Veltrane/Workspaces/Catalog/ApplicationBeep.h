#pragma once

#include "Devices/AlertSounding.h"

// The system's alert sound through the GUI application (QApplication::beep()).
class ApplicationBeep final : public AlertSounding
{
public:
    void beep() override;
};
