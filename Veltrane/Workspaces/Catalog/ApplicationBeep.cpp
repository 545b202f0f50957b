/*
 * Forwards the beep to QApplication's static function and keeps no state.
 */
#include "Workspaces/Catalog/ApplicationBeep.h"

#include <QApplication>

void ApplicationBeep::beep()
{
    QApplication::beep();
}
