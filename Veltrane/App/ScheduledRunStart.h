#pragma once

#include "Downloads/FullDiskAccessStatus.h"

#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

// How the application starts with respect to scheduled runs. An instance started by the
// schedule ("--auto-launch") hands the run to a copy that is already open and exits, or
// quits at once when it can reach neither the library nor a custom folder, or runs the
// scheduled check itself. An interactive instance listens for the requests of such
// instances and hands each one to the model.
//
// The model's side comes in as callbacks, so the start-up can be exercised with fakes and
// wired before the model has the operations. A callback left empty is skipped. Main thread
// only; the object outlives the task of start().
class ScheduledRunStart
{
public:
    enum class Route {
        interactive,        // listen for requests
        handOver,           // ask the running copy to do the run, then exit with 0
        terminateForAccess, // no access to the library and no custom folder: quit
        runUnattended,      // run the scheduled check here
    };

    // The process side: the single-instance socket and the ways to end the process. The
    // defaults are the live ones.
    struct Hooks
    {
        std::function<bool()> isAnotherInstanceRunning;
        // True when the running copy has the request.
        std::function<bool()> postScheduledRunRequest;
        // Starts listening; the returned token keeps the listener alive.
        std::function<std::shared_ptr<void>(std::function<void()> handler)> observeScheduledRunRequests;
        // Has the listener behind a token also hear open requests (a later launch's window
        // and link).
        std::function<void(const std::shared_ptr<void>& token, std::function<void(std::optional<QUrl>)> handler)>
            observeOpenRequests;
        // True when the running copy has the open request.
        std::function<bool(const std::optional<QUrl>& url)> postOpenRequest;
        // Ends the process at once with the status; no termination handlers run.
        std::function<void(int status)> exitNow;
        // The ordinary quit path (the model saves on the way out).
        std::function<void()> terminate;

        static Hooks live();
    };

    // The model's side.
    struct ModelHooks
    {
        std::function<void()> disablePersistenceWrites;
        std::function<void()> syncDefaults;
        std::function<FullDiskAccessStatus()> fullDiskAccessStatus; // empty: undetermined
        std::function<bool()> hasCustomDownloadDirectory;           // empty: false
        std::function<void(bool)> setRunningUnattended;
        // Ends by terminating the application when given true.
        std::function<QCoro::Task<void>(bool terminatesWhenFinished)> runScheduledCheck;
        std::function<QCoro::Task<void>()> handleScheduledRunRequest;
    };

    // The start-up's one decision. Only `denied` access stops a run, and a custom folder
    // lifts even that.
    static Route route(bool isAutoLaunch, bool isAnotherInstanceRunning, FullDiskAccessStatus access,
                       bool hasCustomDownloadDirectory);

    // Whether any argument, the program's own path included, is exactly "--auto-launch";
    // read before the application object exists.
    static bool isAutoLaunch(int argc, const char* const* argv);
    // An unattended instance without a display (neither DISPLAY nor WAYLAND_DISPLAY) runs on
    // the offscreen platform, unless QT_QPA_PLATFORM names one. Call before the application
    // object is made.
    static void chooseHeadlessPlatform(bool isAutoLaunch);

    explicit ScheduledRunStart(bool isAutoLaunch, Hooks hooks = Hooks::live());
    ~ScheduledRunStart();

    ScheduledRunStart(const ScheduledRunStart&) = delete;
    ScheduledRunStart& operator=(const ScheduledRunStart&) = delete;

    void setModel(ModelHooks model);
    // What an open request of a later launch does here (show the window, open the link).
    void setOpenRequestHandler(std::function<void(std::optional<QUrl>)> handler);

    // An interactive launch while another copy runs: it hands its link (or only the wish for
    // the window) to that copy and ends the process with status 0. Answers whether it handed
    // over (seen only when exitNow returns); a copy that cannot be reached leaves this
    // instance to start normally.
    bool handOverOpenRequest(const std::optional<QUrl>& url);

    // The first step, which may run before the model exists: an unattended instance that
    // finds another copy posts the request, turns its state writes off, syncs the user
    // defaults and ends the process with status 0. Answers whether it handed over (seen only
    // when exitNow returns, as with a fake). When the running copy cannot be reached after
    // all, the instance goes on with its own run instead of exiting on a lost request.
    bool handOverIfAnotherInstanceRuns();

    // The rest, once the model is set: an interactive instance starts listening (once); an
    // unattended one quits for lack of access or runs the scheduled check. Runs the first
    // step itself when it has not run yet.
    QCoro::Task<void> start();

    // Whether requests reach the model now: in an interactive instance, and in one started
    // by the schedule once its own run is over and the application stays open.
    bool takesRequests() const;

private:
    struct State;

    void listen();

    bool m_isAutoLaunch;
    bool m_checkedForAnotherInstance = false;
    bool m_handedOver = false;
    Hooks m_hooks;
    std::shared_ptr<State> m_state;
};
