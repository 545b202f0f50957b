#pragma once

#include "Support/Async/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QNetworkReply>

namespace Async {

// Ties a QNetworkReply to a CancellationToken.
// - bindReply(token, reply): when `token` is cancelled (now or later), abort() the reply
//   if it has not finished. The link goes with the reply; disconnect the returned
//   connection to drop it earlier.
// - await(reply, token): waits until the reply has finished (or is destroyed). When
//   `token` is cancelled first, the coroutine resumes at once, aborts the reply and throws
//   CancellationError. It throws CancellationError too when the token is cancelled by the
//   time the reply finishes. HTTP and network errors are not thrown: read reply->error().
//   The coroutine resumes from the event loop after the wake, never inside a signal of the
//   reply, so the awaiting frame may free the reply as soon as the wait returns.
// Call both in the reply's thread. Delete a finished reply with deleteLater(), never
// directly from code that runs inside one of its signals.
QMetaObject::Connection bindReply(CancellationToken token, QNetworkReply* reply);
QCoro::Task<void> await(QNetworkReply* reply, CancellationToken token);

} // namespace Async
