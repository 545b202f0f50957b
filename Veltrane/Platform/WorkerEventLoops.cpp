/*
 * Sets the environment variable that makes Qt skip GLib loops in its threads.
 */
#include "Platform/WorkerEventLoops.h"

#include <QtGlobal>

namespace WorkerEventLoops {

void preferPlainLoops()
{
    // Tests presence, not content, so even an empty setting stays.
    if (!qEnvironmentVariableIsSet("QT_NO_THREADED_GLIB"))
        qputenv("QT_NO_THREADED_GLIB", "1");
}

} // namespace WorkerEventLoops
