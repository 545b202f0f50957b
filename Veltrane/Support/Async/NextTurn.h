#pragma once

#include <QCoro/QCoroTask>

namespace Async {

// `co_await Async::nextTurn()` suspends the coroutine and resumes it from the calling
// thread's event loop on a later turn, after the events already posted (posted events run
// in order, so two nextTurn() calls resume in the order they were made). The thread needs
// a running event loop.
QCoro::Task<void> nextTurn();

} // namespace Async
