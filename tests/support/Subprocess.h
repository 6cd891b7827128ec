#pragma once

#include <juce_core/juce_core.h>

namespace korvane::test
{

/** A child process whose standard output (and, if asked, standard error) the test reads through a
    pipe. JUCE 7's ChildProcess closes that pipe twice once its output has been read (the stream, then
    the descriptor), and in between another thread of the test process (a GLib worker, a network
    thread) can be given the same descriptor number and lose it. This one closes it exactly once. */
class Subprocess
{
public:
    Subprocess() = default;
    ~Subprocess();
    Subprocess (const Subprocess&) = delete;
    Subprocess& operator= (const Subprocess&) = delete;

    /** Starts arguments[0] (a full path) with the rest as its arguments and the test's environment.
        Without `withStandardError` the child's standard error stays the test's own. */
    bool start (const juce::StringArray& arguments, bool withStandardError = true);

    /** Waits for output and returns what one read gave: at most `size` bytes, 0 at the end. */
    int readProcessOutput (void* dest, int size);
    /** Everything up to the end of the output. */
    juce::String readAllProcessOutput();

    bool isRunning();
    /** Waits (bounded) for the process to end; true once it has. */
    bool waitForProcessToFinish (int timeoutMs);
    bool kill();
    juce::uint32 getExitCode();

private:
    bool reap (bool wait);

    int pid = -1;
    int output = -1;
    bool ended = false;
    int status = 0;
};

} // namespace korvane::test
