#pragma once

// Ends the application so that the update's swap can replace it. The live form closes the
// windows, asks the application to quit and, should that not end the process within
// 4 seconds, exits it with status 0; tests record the request.
class ApplicationQuitting
{
public:
    virtual ~ApplicationQuitting() = default;

    // Main thread. Returns at once; the process ends later.
    virtual void quitForUpdate() = 0;

protected:
    ApplicationQuitting() = default;
};
