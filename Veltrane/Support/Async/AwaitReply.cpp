#include "Support/Async/AwaitReply.h"

#include "Support/Async/Suspension.h"

#include <QPointer>

namespace Async {

QMetaObject::Connection bindReply(CancellationToken token, QNetworkReply* reply)
{
    if (!reply)
        return {};
    QPointer<QNetworkReply> target(reply);
    return token.onCancelled(reply, [target] {
        if (target && !target->isFinished())
            target->abort();
    });
}

QCoro::Task<void> await(QNetworkReply* reply, CancellationToken token)
{
    QPointer<QNetworkReply> target(reply);
    if (target && !target->isFinished() && !token.isCancelled()) {
        detail::Suspension wait(
            [&](QObject* guard, const detail::Suspension::Wake& wake) {
                QObject::connect(target, &QNetworkReply::finished, guard, wake);
                QObject::connect(target, &QObject::destroyed, guard, wake);
                token.onCancelled(guard, wake);
            },
            detail::Suspension::Resume::NextTurn);
        co_await wait.suspend();
    }
    if (token.isCancelled()) {
        // Aborted from here, after the wait has ended, so no signal of the reply is still
        // on the stack when the caller handles the error.
        if (target && !target->isFinished())
            target->abort();
        throw CancellationError();
    }
}

} // namespace Async
