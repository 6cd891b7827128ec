#pragma once

// Starting the real program from a test and watching its windows on the X server.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "support/Subprocess.h"
#include "support/TempHome.h"

namespace korvane::test
{
using Clock = std::chrono::steady_clock;

inline juce::File korvaneBinary()
{
    return korvane::test::buildTree().getChildFile ("Korvane");
}

/** Watches the X server's top-level windows from a connection of the test's own: which ones are mapped by which
    process, and the activation requests sent to the window manager for them. The X11 headers stay in
    LaunchSupport.cpp: their macros (None, Bool, Status...) would break any framework header after them. */
class DesktopWatcher
{
public:
    DesktopWatcher();
    ~DesktopWatcher();

    bool isOpen() const;

    /** Reads events until `done` holds or `ms` pass. */
    bool pollUntil (const std::function<bool()>& done, int ms);

    bool hasMapped (int pid) const { return mappedBy.count (pid) > 0; }
    /** The processes whose windows were asked to become active, in order. */
    const std::vector<int>& activations() const { return activated; }

    /** One top-level window mapped, with its bounds at that moment, as the server's events told them. */
    struct Mapping
    {
        int pid = -1;
        unsigned long window = 0;
        juce::Rectangle<int> bounds;
    };
    /** Every mapping seen, in order. */
    const std::vector<Mapping>& mappings() const { return mapped; }

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
    std::set<int> mappedBy;
    std::vector<int> activated;
    std::map<unsigned long, juce::Rectangle<int>> boundsOf;
    std::vector<Mapping> mapped;
};

/** One started copy of Korvane, ended (by its own process id) when the test is done with it. Its output goes to
    a log file so that it never blocks on a full pipe. */
struct Launch
{
    Subprocess process;
    int pid = -1;
    juce::File log = juce::File::createTempFile (".log");

    bool start (const juce::StringArray& extraArguments = {})
    {
        // The shell reports its own process id and then becomes Korvane, so the id is Korvane's.
        juce::StringArray arguments { "/bin/sh", "-c", "echo $$; exec \"$@\" >>\"" + log.getFullPathName() + "\" 2>&1",
                                      "sh", korvaneBinary().getFullPathName() };
        arguments.addArray (extraArguments);

        if (! process.start (arguments, false))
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
