#pragma once

#include "Support/Async/CancellationError.h"
#include "Support/Async/CancellationNotifier.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <memory>

namespace Async {

// A cancellation flag shared by every copy of the token (copies are cheap handles).
// - cancel() sets the flag once and emits CancellationNotifier::cancelled() in the calling
//   thread; later calls do nothing. isCancelled() is safe from any thread.
// - Long operations take a token by value, check it after every co_await
//   (throwIfCancelled() throws CancellationError) and react to the signal: sleeps wake,
//   replies are aborted (bindReply / await(reply, token)), processes are stopped
//   (bindProcess / await(process, token)).
// - child() makes a token that is cancelled together with this one but whose own cancel()
//   leaves this one alone (cancel one branch of work without cancelling the caller).
// - A default-constructed token is a new, uncancelled one: pass `{}` for "never cancelled".
class CancellationToken
{
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const noexcept;
    void throwIfCancelled() const;

    CancellationToken child() const;

    // Calls `f` once when the token is cancelled, in `context`'s thread (queued when
    // cancel() runs in another thread), unless `context` is destroyed first. When the
    // token is already cancelled, `f` runs at once in the calling thread and the returned
    // connection is empty. Disconnect the returned connection to stop listening.
    template<typename F>
    QMetaObject::Connection onCancelled(const QObject* context, F f) const;

    // The QObject that emits cancelled(); valid while any copy of this token lives.
    CancellationNotifier* notifier() const;

private:
    struct State;
    explicit CancellationToken(std::shared_ptr<State> state);
    std::shared_ptr<State> d;
};

namespace detail {

template<typename F>
struct CancelOnce
{
    explicit CancelOnce(F f) : callback(std::move(f)) {}
    void run()
    {
        if (!fired.exchange(true))
            callback();
    }
    std::atomic<bool> fired{false};
    F callback;
};

} // namespace detail

template<typename F>
QMetaObject::Connection CancellationToken::onCancelled(const QObject* context, F f) const
{
    auto once = std::make_shared<detail::CancelOnce<F>>(std::move(f));
    auto connection = QObject::connect(notifier(), &CancellationNotifier::cancelled, context, [once] { once->run(); });
    // A cancel() between connect() and this check is covered by the once guard.
    if (isCancelled()) {
        QObject::disconnect(connection);
        once->run();
        return {};
    }
    return connection;
}

} // namespace Async
