#pragma once

#include <QObject>

// The two application events the model follows: the application became active (brought to
// the front) and the application is about to quit. The composition root forwards the GUI
// application's state and quit notifications here, so this layer needs no GUI header;
// tests emit the signals themselves. Main thread.
class ApplicationLifecycle : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void didBecomeActive();
    // Sent once, while the event loop is still there; whoever must save does it before
    // returning from its slot.
    void willTerminate();
};
