/*
 * Asks Qt for the application state once a GUI application object is known to exist.
 */
#include "Platform/GuiAppActivity.h"

#include <QGuiApplication>

bool GuiAppActivity::isActive() const
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}
