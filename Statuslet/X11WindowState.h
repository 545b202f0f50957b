#pragma once

class QWidget;

namespace Statuslet {

// Qt has no flag for keeping a window off the task bar and the pager on X11: this puts
// _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER into the window's _NET_WM_STATE
// before it is mapped, where Qt adds its own states (_NET_WM_STATE_BELOW) to what is
// there. Call it while the native window exists and is not yet shown (from showEvent).
// Does nothing on another platform (Wayland, offscreen).
void keepOffTaskbar(QWidget* window);

} // namespace Statuslet
