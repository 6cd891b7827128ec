/*
 * Implements the X11 side of DesktopWatcher behind a private Connection, keeping Xlib's macros
 * inside this file. The constructor opens the display, swaps in an error handler that ignores
 * errors, subscribes to the root window's substructure events and interns the two EWMH atoms.
 * pollUntil then drains the queued events, recording each window's latest bounds, every mapping
 * with its owner's process id, and each activation request. After each drain it tests the caller's
 * predicate. The destructor closes the display and puts back the previous error handler.
 */
#include "LaunchSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace korvane::test
{
struct DesktopWatcher::Connection
{
    // Uses the DISPLAY environment variable and yields null when no server is reachable; isOpen
    // reports that case.
    Display* display = XOpenDisplay (nullptr);
    XErrorHandler previousHandler = nullptr;
    Atom pidAtom = None, activeAtom = None;

    // Reads one CARDINAL from the window's _NET_WM_PID property and returns -1 when the property
    // is absent, has another type or the window is already gone.
    int pidOf (::Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        int pid = -1;

        // For format-32 properties, Xlib hands back the data as longs, so the single item is read
        // through an unsigned long.
        if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
                == Success
            && data != nullptr && count == 1)
            pid = static_cast<int> (*reinterpret_cast<unsigned long*> (data));

        // Frees the data even when the count or type check failed, since Xlib may still have
        // allocated it.
        if (data != nullptr)
            XFree (data);

        return pid;
    }
};

DesktopWatcher::DesktopWatcher() : connection (std::make_unique<Connection>())
{
    auto& c = *connection;
    // Windows may vanish before their properties are read; such errors are expected here.
    c.previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    if (c.display != nullptr)
    {
        // Selecting SubstructureNotify on the root reports the creation, configuration and mapping
        // of top-level windows. It also delivers the _NET_ACTIVE_WINDOW client messages that
        // clients send to the root.
        XSelectInput (c.display, DefaultRootWindow (c.display), SubstructureNotifyMask);
        // Syncing makes sure the server has taken the selection before the constructor returns, so
        // any window mapped afterwards is reported.
        XSync (c.display, False);
        c.pidAtom = XInternAtom (c.display, "_NET_WM_PID", False);
        c.activeAtom = XInternAtom (c.display, "_NET_ACTIVE_WINDOW", False);
    }
}

DesktopWatcher::~DesktopWatcher()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);

    // Restored after the display is closed, so that closing stays under the silent handler.
    XSetErrorHandler (connection->previousHandler);
}

bool DesktopWatcher::isOpen() const { return connection->display != nullptr; }

bool DesktopWatcher::pollUntil (const std::function<bool()>& done, int ms)
{
    auto& c = *connection;
    // The predicate is still tested at least once, even with a zero or negative timeout.
    const auto deadline = Clock::now() + std::chrono::milliseconds (ms);

    for (;;)
    {
        while (XPending (c.display) > 0)
        {
            XEvent event;
            XNextEvent (c.display, &event);

            // The bounds follow the events in the order the server sent them, so a mapping carries the
            // bounds the window had when it was mapped, whatever it became later.
            if (event.type == CreateNotify)
                boundsOf[event.xcreatewindow.window] = { event.xcreatewindow.x, event.xcreatewindow.y,
                                                         event.xcreatewindow.width, event.xcreatewindow.height };
            else if (event.type == ConfigureNotify)
                boundsOf[event.xconfigure.window] = { event.xconfigure.x, event.xconfigure.y, event.xconfigure.width,
                                                      event.xconfigure.height };
            else if (event.type == MapNotify)
            {
                // A window without the pid property is recorded under -1.
                const auto pid = c.pidOf (event.xmap.window);
                mappedBy.insert (pid);
                // If no create or configure event was seen for this window, operator[] adds an
                // empty rectangle, and that becomes the recorded bounds.
                mapped.push_back ({ pid, event.xmap.window, boundsOf[event.xmap.window] });
            }
            else if (event.type == ClientMessage && event.xclient.message_type == c.activeAtom)
                activated.push_back (c.pidOf (event.xclient.window));
        }

        // Tested only after the queue is empty, so the predicate sees every event that had arrived
        // by then.
        if (done())
            return true;

        if (Clock::now() >= deadline)
            return false;

        // The 10 ms pause keeps the loop from spinning while the queue is empty.
        juce::Thread::sleep (10);
    }
}
} // namespace korvane::test
