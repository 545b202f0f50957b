#pragma once

#include "Platform/URLOpening.h"

// Opens addresses through QDesktopServices (xdg-open and the desktop portal on Linux).
class LiveURLOpening : public URLOpening
{
public:
    bool open(const QUrl& url) override;
};
