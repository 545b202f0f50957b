#pragma once

// The system's alert sound, played when an action the user asked for could not be carried
// out (a file that could not be handed over). The live form is the GUI application's beep
// (ApplicationBeep in the kit); tests count the beeps with RecordingAlertSound.
class AlertSounding
{
public:
    virtual ~AlertSounding();

    virtual void beep() = 0;
};
