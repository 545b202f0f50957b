#pragma once

namespace WorkerEventLoops {

// Gives threads other than the main one Qt's plain Unix event loop instead of GLib's. A
// thread that receives many posted events (the catalogue's network thread gets one per
// piece of every body) then wakes once per batch of them, not once per event. The main
// thread keeps GLib's loop, which desktop libraries rely on. Call before the application
// object is made; a setting the user made in the environment stays.
void preferPlainLoops();

} // namespace WorkerEventLoops
