#pragma once

#include "Platform/Relaunching.h"

// A relauncher for tests: counts the requests and answers with `accepts`; starts nothing.
class RecordingRelauncher final : public Relaunching
{
public:
    bool accepts = true;
    int requests = 0;

    bool relaunch() override
    {
        ++requests;
        return accepts;
    }
};
