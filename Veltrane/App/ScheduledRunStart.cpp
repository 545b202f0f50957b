/*
 * Settles at launch whether this process passes its work to a copy already open, quits, runs the
 * scheduled check or stays to listen. The hand-over calls come first and may end the process;
 * start() then needs the model's callbacks in place, picks a route and opens the listener. The
 * listener's handlers and the start() coroutine share one State block, whose takesRequests flag
 * decides whether a scheduled request reaches the model.
 */
#include "App/ScheduledRunStart.h"

#include "Platform/SingleInstance.h"
#include "Support/Async/Spawn.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstdio>
#include <cstring>

#include <unistd.h>

// Held by shared_ptr so that listener handlers can test whether it still exists and start() can
// keep it through its wait.
struct ScheduledRunStart::State
{
    ModelHooks model;
    bool takesRequests = false;
    std::function<void(std::optional<QUrl>)> openHandler;
    // Keeps the listener; its handler holds this state only weakly.
    std::shared_ptr<void> observer;
};

ScheduledRunStart::Hooks ScheduledRunStart::Hooks::live()
{
    Hooks hooks;
    hooks.isAnotherInstanceRunning = &SingleInstance::isAnotherInstanceRunning;
    hooks.postScheduledRunRequest = &SingleInstance::postScheduledRunRequest;
    hooks.observeScheduledRunRequests = [](std::function<void()> handler) -> std::shared_ptr<void> {
        return SingleInstance::observeScheduledRunRequests(std::move(handler));
    };
    hooks.observeOpenRequests = [](const std::shared_ptr<void>& token,
                                   std::function<void(std::optional<QUrl>)> handler) {
        // The token's type is erased and the cast is unchecked, so it must come from the
        // scheduled-run hook above, which returns a SingleInstance::Observer.
        if (token)
            std::static_pointer_cast<SingleInstance::Observer>(token)->setOpenHandler(std::move(handler));
    };
    hooks.postOpenRequest = &SingleInstance::postOpenRequest;
    hooks.exitNow = [](int status) {
        // _exit skips the usual flushing of stdio buffers, so output still waiting there would be
        // lost without this.
        std::fflush(nullptr);
        ::_exit(status);
    };
    hooks.terminate = [] { QCoreApplication::quit(); };
    return hooks;
}

ScheduledRunStart::Route ScheduledRunStart::route(bool isAutoLaunch, bool isAnotherInstanceRunning,
                                                  FullDiskAccessStatus access, bool hasCustomDownloadDirectory)
{
    // The order of the tests matters. A scheduled start with no other copy, denied access and a
    // custom folder passes all three and runs here; without the folder it quits. Undetermined
    // access does not stop the run.
    if (!isAutoLaunch)
        return Route::interactive;
    if (isAnotherInstanceRunning)
        return Route::handOver;
    if (access == FullDiskAccessStatus::denied && !hasCustomDownloadDirectory)
        return Route::terminateForAccess;
    return Route::runUnattended;
}

bool ScheduledRunStart::isAutoLaunch(int argc, const char* const* argv)
{
    for (int index = 0; index < argc; ++index)
        if (argv[index] && std::strcmp(argv[index], "--auto-launch") == 0)
            return true;
    return false;
}

void ScheduledRunStart::chooseHeadlessPlatform(bool isAutoLaunch)
{
    // A variable set to an empty string counts as missing here, just like an unset one.
    if (isAutoLaunch && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

ScheduledRunStart::ScheduledRunStart(bool isAutoLaunch, Hooks hooks)
    : m_isAutoLaunch(isAutoLaunch), m_hooks(std::move(hooks)), m_state(std::make_shared<State>())
{
}

ScheduledRunStart::~ScheduledRunStart() = default;

void ScheduledRunStart::setModel(ModelHooks model)
{
    m_state->model = std::move(model);
}

void ScheduledRunStart::setOpenRequestHandler(std::function<void(std::optional<QUrl>)> handler)
{
    m_state->openHandler = std::move(handler);
}

bool ScheduledRunStart::handOverOpenRequest(const std::optional<QUrl>& url)
{
    if (m_isAutoLaunch || !m_hooks.isAnotherInstanceRunning || !m_hooks.isAnotherInstanceRunning())
        return false;
    // A missing hook counts as a failed post, so the launch goes on here and the link is not lost.
    if (!m_hooks.postOpenRequest || !m_hooks.postOpenRequest(url)) {
        qWarning() << "Open request: the running copy did not take it; starting here";
        return false;
    }
    qInfo() << "Open request: handed to the running copy";
    if (m_hooks.exitNow)
        m_hooks.exitNow(0);
    return true;
}

bool ScheduledRunStart::takesRequests() const
{
    return m_state->takesRequests;
}

bool ScheduledRunStart::handOverIfAnotherInstanceRuns()
{
    // The check is made once. Later calls, such as the one in start(), return the remembered
    // answer and do not post a second request.
    if (!m_isAutoLaunch || m_checkedForAnotherInstance)
        return m_handedOver;
    m_checkedForAnotherInstance = true;
    if (!m_hooks.isAnotherInstanceRunning || !m_hooks.isAnotherInstanceRunning())
        return false;
    // Posted before anything is switched off: when the running copy has gone meanwhile,
    // this instance does the run instead of exiting with the request lost. Nothing runs
    // between the post and the exit, so no state write can slip in.
    if (!m_hooks.postScheduledRunRequest || !m_hooks.postScheduledRunRequest()) {
        qWarning() << "Scheduled run: the running copy did not take the request; running here";
        return false;
    }
    qInfo() << "Scheduled run: handed to the running copy";
    const ModelHooks& model = m_state->model;
    if (model.disablePersistenceWrites)
        model.disablePersistenceWrites();
    if (model.syncDefaults)
        model.syncDefaults();
    // Matters when exitNow is empty or returns: start() sees it and leaves before listening or
    // running anything.
    m_handedOver = true;
    if (m_hooks.exitNow)
        m_hooks.exitNow(0);
    return true;
}

void ScheduledRunStart::listen()
{
    if (m_state->observer || !m_hooks.observeScheduledRunRequests)
        return;
    // The state owns the observer, so a strong capture in its handler would form a cycle and keep
    // both alive.
    m_state->observer = m_hooks.observeScheduledRunRequests([weak = std::weak_ptr<State>(m_state)] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        if (!state->takesRequests) {
            qInfo() << "Scheduled run: ignoring a request while this instance runs its own";
            return;
        }
        // Copied out of the state, so the spawned work keeps its own callback even if the model's
        // hooks are replaced or the state goes.
        if (const auto handOver = state->model.handleScheduledRunRequest)
            Async::spawn([handOver] { return handOver(); });
    });
    if (m_hooks.observeOpenRequests)
        m_hooks.observeOpenRequests(m_state->observer, [weak = std::weak_ptr<State>(m_state)](std::optional<QUrl> url) {
            // Unlike scheduled requests, these do not wait for takesRequests, so a copy busy with
            // its own run can still show its window. The handler is looked up on arrival and may
            // be set after listening began.
            const std::shared_ptr<State> state = weak.lock();
            if (state && state->openHandler)
                state->openHandler(std::move(url));
        });
}

QCoro::Task<void> ScheduledRunStart::start()
{
    if (handOverIfAnotherInstanceRuns())
        co_return;
    // A local owner, because the model reference below points into the state and has to stay valid
    // across the co_await.
    const std::shared_ptr<State> state = m_state;
    const ModelHooks& model = state->model;
    const FullDiskAccessStatus access =
        model.fullDiskAccessStatus ? model.fullDiskAccessStatus() : FullDiskAccessStatus::undetermined;
    const bool hasCustomFolder = model.hasCustomDownloadDirectory && model.hasCustomDownloadDirectory();
    // Passes false because the hand-over check above has already dealt with another copy, so
    // route() cannot answer handOver here.
    switch (route(m_isAutoLaunch, false, access, hasCustomFolder)) {
    case Route::interactive:
        listen();
        state->takesRequests = true;
        co_return;
    case Route::terminateForAccess:
        qInfo() << "Scheduled run: no access to the library and no custom folder; quitting";
        if (m_hooks.terminate)
            m_hooks.terminate();
        co_return;
    case Route::handOver:
    case Route::runUnattended: break;
    }
    // Listening while the run goes lets a later scheduled instance find this one (and
    // leave); its request is dropped, as the run it asks for is already under way.
    listen();
    if (model.setRunningUnattended)
        model.setRunningUnattended(true);
    // Suspends here until the check ends; takesRequests stays false meanwhile, which is what makes
    // the listener drop scheduled requests.
    if (model.runScheduledCheck)
        co_await model.runScheduledCheck(true);
    // Still here: the application stays open and takes requests like an interactive one.
    state->takesRequests = true;
}
