#pragma once

// Starting the real program from a test and watching its windows on the X server.

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <set>
#include <vector>

#include "support/TempHome.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace korvane::test
{
using Clock = std::chrono::steady_clock;

inline juce::File korvaneBinary()
{
    return korvane::test::buildTree().getChildFile ("Korvane");
}

/** Watches the X server's top-level windows from a connection of the test's own: which ones are mapped by which
    process, and the activation requests sent to the window manager for them. */
class DesktopWatcher
{
public:
    DesktopWatcher() : display (XOpenDisplay (nullptr))
    {
        // Windows may vanish before their properties are read; such errors are expected here.
        previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

        if (display != nullptr)
        {
            XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
            XSync (display, False);
            pidAtom = XInternAtom (display, "_NET_WM_PID", False);
            activeAtom = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
        }
    }

    ~DesktopWatcher()
    {
        if (display != nullptr)
            XCloseDisplay (display);

        XSetErrorHandler (previousHandler);
    }

    bool isOpen() const { return display != nullptr; }

    /** Reads events until `done` holds or `ms` pass. */
    bool pollUntil (const std::function<bool()>& done, int ms)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds (ms);

        for (;;)
        {
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);

                if (event.type == MapNotify)
                    mappedBy.insert (pidOf (event.xmap.window));
                else if (event.type == ClientMessage && event.xclient.message_type == activeAtom)
                    activated.push_back (pidOf (event.xclient.window));
            }

            if (done())
                return true;

            if (Clock::now() >= deadline)
                return false;

            juce::Thread::sleep (10);
        }
    }

    bool hasMapped (int pid) const { return mappedBy.count (pid) > 0; }
    /** The processes whose windows were asked to become active, in order. */
    const std::vector<int>& activations() const { return activated; }

private:
    int pidOf (::Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        int pid = -1;

        if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
                == Success
            && data != nullptr && count == 1)
            pid = static_cast<int> (*reinterpret_cast<unsigned long*> (data));

        if (data != nullptr)
            XFree (data);

        return pid;
    }

    Display* display;
    XErrorHandler previousHandler = nullptr;
    Atom pidAtom = None, activeAtom = None;
    std::set<int> mappedBy;
    std::vector<int> activated;
};

/** One started copy of Korvane, ended (by its own process id) when the test is done with it. Its output goes to
    a log file so that it never blocks on a full pipe. */
struct Launch
{
    juce::ChildProcess process;
    int pid = -1;
    juce::File log = juce::File::createTempFile (".log");

    bool start (const juce::StringArray& extraArguments = {})
    {
        // The shell reports its own process id and then becomes Korvane, so the id is Korvane's.
        juce::StringArray arguments { "/bin/sh", "-c", "echo $$; exec \"$@\" >>\"" + log.getFullPathName() + "\" 2>&1",
                                      "sh", korvaneBinary().getFullPathName() };
        arguments.addArray (extraArguments);

        if (! process.start (arguments, juce::ChildProcess::wantStdOut))
            return false;

        char line[32] {};
        const auto read = process.readProcessOutput (line, sizeof (line) - 1);
        pid = read > 0 ? juce::String (line).trim().getIntValue() : -1;
        return pid > 0;
    }

    ~Launch()
    {
        // Wait for the end, so that its locks are free for the next test.
        if (process.isRunning())
        {
            process.kill();
            process.waitForProcessToFinish (5000);
        }

        log.deleteFile();
    }
};
} // namespace korvane::test
