#pragma once

#include "Update/ApplicationQuitting.h"

#include <chrono>

// Closes every top-level window, asks the application's event loop to quit, and schedules
// a hard exit with status 0 on the main thread after `grace`, which takes effect only if the
// normal termination has not ended the process by then.
class LiveApplicationQuitter : public ApplicationQuitting
{
public:
    explicit LiveApplicationQuitter(std::chrono::milliseconds grace = std::chrono::seconds(4)) : m_grace(grace) {}

    void quitForUpdate() override;

private:
    std::chrono::milliseconds m_grace;
};
