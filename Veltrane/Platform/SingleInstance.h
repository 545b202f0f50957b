#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;

// The hand-off between copies of the application run by one user. A copy started by the
// schedule that finds another copy running asks it to do the scheduled run and quits.
//
// The meeting point is a local socket in the user's runtime folder ($XDG_RUNTIME_DIR, else
// "<temp>/veltrane-<uid>", made with mode 0700). A folder that is not ours or that the
// group or others can reach is refused: nothing is posted, observed or found running. The
// socket's file is named from the request name, so copies with another identifier never
// meet. A listener only hears connections of its own user (the peer's credentials are
// checked), and a poster only talks to a listener of its own user.
//
// The request carries no payload; its meaning is its name, which the poster writes as one
// line. The same socket takes a second kind, the open request of a later interactive
// launch: "<name>.open", with a space and the link it was started with (encoded, at most
// 4096 bytes) when there is one. A connection that sends anything else, or nothing (the
// running-copy probe), is no request. Two requests call the handler twice; a request that
// nobody hears is lost.
//
// Main thread only; the environment is read on every call.
namespace SingleInstance {

// "<bundle identifier>.scheduledRunRequest", with "Brenhold.Veltrane" when the bundle
// reports no identifier. Computed anew on every call.
QString scheduledRunRequestName();

// The checked per-user folder, or none (logged) when it is unsafe or cannot be made.
std::optional<QString> runtimeFolder();
// Where the socket for `requestName` lives, or none when there is no safe folder or the
// path is too long for a local socket.
std::optional<QString> socketPath(const QString& requestName = scheduledRunRequestName());

// Whether a copy of the application other than this process listens for requests. A
// listener of this same process never counts, nor a stale socket file.
bool isAnotherInstanceRunning();

// Sends the request to the listening copy. True once it is handed to that copy's socket;
// false when nobody listens (the request is lost) or the listener is not ours.
bool postScheduledRunRequest();

// Asks the listening copy to show its window and, with a link, to open it. False when
// nobody listens, the listener is not ours, or the link is invalid or too long.
bool postOpenRequest(const std::optional<QUrl>& url);

struct ObserverState;

// Keeps the listener alive: requests are heard while the token exists, and the socket
// file goes with it. A token whose socket another live copy holds hears nothing.
class Observer
{
public:
    ~Observer();
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    bool isListening() const;
    // Replaces what a request calls from now on (an empty handler drops requests).
    void setHandler(std::function<void()> handler);
    // What an open request calls, with its link when it has one.
    void setOpenHandler(std::function<void(std::optional<QUrl>)> handler);

private:
    friend std::unique_ptr<Observer> observeScheduledRunRequests(std::function<void()> handler);
    Observer();

    std::shared_ptr<ObserverState> m_state;
    std::unique_ptr<QLocalServer> m_server;
};

// Starts listening for requests under scheduledRunRequestName(). Each request calls
// `handler` on the main thread from the event loop, never inside this call. A stale socket
// file left by a copy that crashed is replaced; one that a live copy holds is left alone
// (the token then does not listen).
std::unique_ptr<Observer> observeScheduledRunRequests(std::function<void()> handler);

} // namespace SingleInstance
