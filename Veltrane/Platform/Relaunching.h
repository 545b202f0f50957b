#pragma once

// Starts the application again once the running process has exited. The live form is
// ShellRelauncher; tests hand in a recording one.
class Relaunching
{
public:
    virtual ~Relaunching() = default;

    // Arranges the new start and then asks the running application to quit; true when the
    // new start was arranged. On false nothing else happens and the application keeps running.
    virtual bool relaunch() = 0;

protected:
    Relaunching() = default;
};
