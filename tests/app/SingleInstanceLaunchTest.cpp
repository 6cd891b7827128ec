#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "platform/SingleInstance.h"
#include "support/TempHome.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
using Clock = std::chrono::steady_clock;

juce::File korvaneBinary()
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
} // namespace

class SingleInstanceLaunch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! korvaneBinary().existsAsFile())
            GTEST_SKIP() << "Korvane is not built";

        if (! watcher.isOpen())
            GTEST_SKIP() << "no X display";
    }

    DesktopWatcher watcher;
};

TEST_F (SingleInstanceLaunch, ASecondStartHandsItsCommandLineToTheRunningCopyAndLeaves)
{
    Launch first;
    ASSERT_TRUE (first.start());
    ASSERT_TRUE (watcher.pollUntil ([&] { return watcher.hasMapped (first.pid); }, 20000)) << "the first copy shows its window";
    watcher.pollUntil ([] { return false; }, 300);
    const auto earlierRequests = watcher.activations().size();

    Launch second;
    const auto started = Clock::now();
    ASSERT_TRUE (second.start ({ "--unknown-option", "a \"quoted\" token" }));
    ASSERT_TRUE (second.process.waitForProcessToFinish (2000)) << "the second copy leaves within two seconds";
    EXPECT_LT (Clock::now() - started, std::chrono::seconds (2));
    EXPECT_EQ (second.process.getExitCode(), 0u) << second.log.loadFileAsString();

    // The first copy reacts by bringing its window to the front (an activation request to the window manager).
    EXPECT_TRUE (watcher.pollUntil ([&] {
        const auto& requests = watcher.activations();
        return std::find (requests.begin() + (long) earlierRequests, requests.end(), first.pid) != requests.end();
    }, 5000));
    EXPECT_FALSE (watcher.hasMapped (second.pid)) << "the second copy never opened a window";
    EXPECT_TRUE (first.process.isRunning());
}

TEST_F (SingleInstanceLaunch, AnOlderVersionsLockMakesAStartLeaveSilently)
{
    ombrel::platform::InstanceLock older ("juceAppLock_Ombrel Bass Sorvel");
    ASSERT_TRUE (older.enter());

    Launch launch;
    ASSERT_TRUE (launch.start());
    ASSERT_TRUE (launch.process.waitForProcessToFinish (5000)) << launch.log.loadFileAsString();
    EXPECT_EQ (launch.process.getExitCode(), 0u) << launch.log.loadFileAsString();
    watcher.pollUntil ([] { return false; }, 200);
    EXPECT_FALSE (watcher.hasMapped (launch.pid));
    EXPECT_EQ (std::count (watcher.activations().begin(), watcher.activations().end(), launch.pid), 0)
        << "nothing was announced";
}

TEST_F (SingleInstanceLaunch, TwoUsersEachRunOneCopy)
{
    korvane::test::TempHome firstUser;
    Launch first;
    ASSERT_TRUE (first.start());

    korvane::test::TempHome secondUser;
    Launch second;
    ASSERT_TRUE (second.start());

    ASSERT_TRUE (watcher.pollUntil ([&] { return watcher.hasMapped (first.pid) && watcher.hasMapped (second.pid); }, 20000));
    EXPECT_TRUE (first.process.isRunning());
    EXPECT_TRUE (second.process.isRunning());
}
