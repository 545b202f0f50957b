#pragma once

#include "Platform/AppActivity.h"

// The application counts as active while QGuiApplication reports Qt::ApplicationActive.
// Without a QGuiApplication (a console run) it is never active. Main thread.
class GuiAppActivity final : public AppActivity
{
public:
    bool isActive() const override;
};
