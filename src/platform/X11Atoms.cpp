/*
 * Makes sure a fixed list of window-manager atoms exists on the X server, once per process,
 * through a display connection of its own. call_once makes concurrent callers wait for the first
 * call and makes later calls do nothing. A missing $DISPLAY or a failed connection ends the lambda
 * normally, which still counts as done, so no later call retries.
 */
#include "platform/X11Atoms.h"

#include <cstdlib>
#include <mutex>

#include <X11/Xlib.h>

namespace ombrel::platform
{

void ensureWindowManagerAtoms()
{
    static std::once_flag once;
    std::call_once (once, [] {
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                                "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
                                "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_FRAME_EXTENTS",
                                "_NET_WORKAREA", "_NET_WM_NAME", "_NET_WM_ICON", "_MOTIF_WM_HINTS",
                                "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE",
                                "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_SUPPORTED" };
        constexpr int count = static_cast<int> (sizeof (names) / sizeof (names[0]));
        Atom atoms[count];
        // With only_if_exists False, XInternAtoms creates each name the server does not yet know.
        // The ids it returns in `atoms` are not used afterwards.
        XInternAtoms (display, const_cast<char**> (names), count, False, atoms);
        // XSync waits until the server has handled the request, so the atoms exist by the time
        // this returns.
        XSync (display, False);
        // The connection is deliberately kept: closing the last one would reset the server's atoms.
    });
}

} // namespace ombrel::platform
