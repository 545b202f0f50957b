#pragma once

#include "App/AppWindows.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class AppServices;
class ScheduledRunStart;

// The running application over the composition root: the language, the windows (at once
// for an ordinary start; for a scheduled one only when a later launch asks for them or the
// run ends with the application staying open), the hand-off of later launches' requests and
// the scheduled run. The same object serves the executable and the tests that drive it.
// Main thread; made after the services and gone before them.
class AppComposition final : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // Started by the schedule ("--auto-launch").
        bool autoLaunch = false;
        // The link the application was started with.
        std::optional<QUrl> launchURL;
        // The desktop's palette before any theme was applied.
        QPalette systemPalette;
        // Quit after the main window's first paint, saying "first-frame" on the standard
        // output (what the start-up benchmark times).
        bool reportFirstFrame = false;
    };

    AppComposition(AppServices& services, ScheduledRunStart& scheduledRun, Options options);
    ~AppComposition() override;

    // Wires the requests of later launches and starts: shows the window with its link, and
    // runs or listens as the start-up decides.
    void start();

    // Null until the first window is made.
    AppWindows* windows() const { return m_windows.get(); }
    // Makes the windows when there are none yet, and shows them.
    AppWindows& showWindows();

Q_SIGNALS:
    // The windows were made (the first time showWindows() ran).
    void windowsMade();

private:
    QCoro::Task<void> runStart();
    bool eventFilter(QObject* watched, QEvent* event) override;

    AppServices& m_services;
    ScheduledRunStart& m_scheduledRun;
    Options m_options;
    bool m_firstFrameReported = false;
    std::unique_ptr<AppWindows> m_windows;
};
