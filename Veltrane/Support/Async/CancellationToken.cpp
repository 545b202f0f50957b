#include "Support/Async/CancellationToken.h"

namespace Async {

struct CancellationToken::State
{
    ~State() { QObject::disconnect(parentLink); }

    std::atomic<bool> cancelled{false};
    CancellationNotifier notifier;
    QMetaObject::Connection parentLink;
};

CancellationToken::CancellationToken() : d(std::make_shared<State>()) {}

CancellationToken::CancellationToken(std::shared_ptr<State> state) : d(std::move(state)) {}

void CancellationToken::cancel() const
{
    // Receivers may drop the last other copy of this token while the signal is emitted.
    const auto keep = d;
    if (keep->cancelled.exchange(true))
        return;
    Q_EMIT keep->notifier.cancelled();
}

bool CancellationToken::isCancelled() const noexcept
{
    return d->cancelled.load();
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

CancellationToken CancellationToken::child() const
{
    CancellationToken result;
    std::weak_ptr<State> weakChild = result.d;
    // Direct connection: the child is cancelled in the same call as the parent. The child
    // does not keep the parent alive, and its state drops the link when it goes.
    result.d->parentLink = QObject::connect(
        &d->notifier, &CancellationNotifier::cancelled, &d->notifier,
        [weakChild] {
            if (auto state = weakChild.lock())
                CancellationToken(state).cancel();
        },
        Qt::DirectConnection);
    if (isCancelled())
        result.cancel();
    return result;
}

CancellationNotifier* CancellationToken::notifier() const
{
    return &d->notifier;
}

} // namespace Async
