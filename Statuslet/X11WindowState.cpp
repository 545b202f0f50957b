/*
 * Looks up three atoms on Qt's own X connection and appends two of them to the window's state
 * property, changing nothing if the connection or an atom is missing.
 */
#include "Statuslet/X11WindowState.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace Statuslet {

namespace {

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    // The 0 lets the server create a name it does not know yet. The reply is allocated by xcb and
    // belongs to the caller, hence the free.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

void keepOffTaskbar(QWidget* window)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t state = atomNamed(connection, "_NET_WM_STATE");
    const xcb_atom_t states[] = {atomNamed(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 atomNamed(connection, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE || states[0] == XCB_ATOM_NONE || states[1] == XCB_ATOM_NONE)
        return;
    // Appending keeps states that are already set; 32 is the bits per item and 2 the number of
    // atoms.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, xcb_window_t(window->winId()), state, XCB_ATOM_ATOM, 32, 2,
                        states);
    xcb_flush(connection);
}

} // namespace Statuslet
