#include "Update/LiveApplicationQuitter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

void LiveApplicationQuitter::quitForUpdate()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (QWindow* window : QGuiApplication::topLevelWindows())
            window->close();
    }
    QCoreApplication::quit();
    // Not parented to anything that the normal shutdown destroys first: the timer lives on
    // the application object, so it fires while the event loop still turns.
    QTimer::singleShot(m_grace, QCoreApplication::instance(), [] { std::exit(0); });
}
