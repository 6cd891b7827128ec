/*
 * Runs a child program through posix_spawn with its standard output, and optionally its standard
 * error, sent into a pipe whose reading end this object owns. The destructor closes that end once.
 * Every status query goes through reap, which calls waitpid until it succeeds once and then keeps
 * the wait status in status. After that, isRunning, waitForProcessToFinish and getExitCode answer
 * from the stored state. start must have succeeded before reading or waiting does anything, and a
 * second start on the same object fails.
 */
#include "Subprocess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvane::test
{

Subprocess::~Subprocess()
{
    if (output >= 0)
        ::close (output);
    // A child still running is left to run, as with JUCE's ChildProcess; one that ended is reaped.
    if (pid > 0 && ! ended)
        reap (false);
}

bool Subprocess::start (const juce::StringArray& arguments, bool withStandardError)
{
    // No program to run, or a child already started: one object holds at most one child.
    if (arguments.isEmpty() || pid > 0)
        return false;

    int pipeEnds[2];
    // Both ends are close-on-exec so neither leaks into any program spawned at the same time; the
    // dup2 copies made in the child do not carry the flag, so they survive the exec.
    if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return false;

    std::vector<std::string> args;
    for (const auto& a : arguments)
        args.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    // The child gets the pipe's writing end as its output; both ends close on exec otherwise.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    if (withStandardError)
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDERR_FILENO);
    pid_t child = -1;
    // argv[0] is used as the path itself, with no PATH search, so it must name the program in
    // full.
    const auto rc = ::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeEnds[1]);
    if (rc != 0)
    {
        ::close (pipeEnds[0]);
        return false;
    }
    pid = child;
    output = pipeEnds[0];
    ended = false;
    return true;
}

int Subprocess::readProcessOutput (void* dest, int size)
{
    if (output < 0 || size <= 0)
        return 0;
    for (;;)
    {
        const auto got = ::read (output, dest, static_cast<size_t> (size));
        if (got >= 0)
            return static_cast<int> (got);
        // An interrupted read is retried; any other error counts as the end of the output.
        if (errno != EINTR)
            return 0;
    }
}

juce::String Subprocess::readAllProcessOutput()
{
    juce::MemoryOutputStream all;
    char buffer[4096];
    for (int got; (got = readProcessOutput (buffer, sizeof (buffer))) > 0;)
        all.write (buffer, static_cast<size_t> (got));
    return all.toString();
}

bool Subprocess::reap (bool wait)
{
    if (pid <= 0)
        return false;
    if (ended)
        return true;
    int s = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, so status is only recorded once the
    // child has ended.
    const auto r = ::waitpid (pid, &s, wait ? 0 : WNOHANG);
    if (r == pid)
    {
        ended = true;
        status = s;
    }
    return ended;
}

bool Subprocess::isRunning() { return pid > 0 && ! reap (false); }

bool Subprocess::waitForProcessToFinish (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! reap (false))
    {
        // An object that never started a child cannot end, so it gives up at once instead of
        // waiting out the deadline.
        if (pid <= 0 || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

// Sends the signal only; the child is reaped by a later status query or by the destructor.
bool Subprocess::kill() { return pid > 0 && ! ended && ::kill (pid, SIGKILL) == 0; }

juce::uint32 Subprocess::getExitCode()
{
    if (! reap (false))
        return 0;
    // A child ended by a signal gives 0, as does one still running, so 0 alone does not show a
    // normal exit.
    return WIFEXITED (status) ? static_cast<juce::uint32> (WEXITSTATUS (status)) : 0;
}

} // namespace korvane::test
