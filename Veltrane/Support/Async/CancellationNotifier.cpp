/*
 * Defines the constructor out of line; construction does nothing beyond QObject's own.
 */
#include "Support/Async/CancellationNotifier.h"

namespace Async {

CancellationNotifier::CancellationNotifier() = default;

} // namespace Async
