#pragma once

// Whether the application is the one the user is working in (its window has focus). The
// live form reads QGuiApplication's state (GuiAppActivity); tests set the answer.
class AppActivity
{
public:
    virtual ~AppActivity();

    virtual bool isActive() const = 0;
};
