#pragma once

#include <QObject>

namespace Async {

// The signal half of a CancellationToken: one small QObject per token, shared by every
// copy of it. `cancelled()` is emitted once, in the thread that calls cancel(); receivers
// in other threads get it queued, as with any Qt signal. It has no parent, no timers and
// receives no events, so the last token copy may drop it from any thread.
class CancellationNotifier : public QObject
{
    Q_OBJECT
public:
    CancellationNotifier();

Q_SIGNALS:
    void cancelled();
};

} // namespace Async
