#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/WebViewChild.h"

namespace webViewChildTest
{
using ombrel::platform::runSupervisedWebViewChild;

namespace
{
enum class Engine
{
    quitsWhenAsked,
    diesBySignalAfterItsFirstMessage,
    diesBeforeItsFirstMessage,
    neverQuits,
};
Engine engineBehaviour = Engine::quitsWhenAsked;

/** A stand-in for the web engine, on the framework's pipes: its first message is its own process id. */
int fakeEngine (int argc, const char* argv[])
{
    if (argc < 4)
        return 2;
    const int commands = std::atoi (argv[2]), messages = std::atoi (argv[3]);
    if (engineBehaviour == Engine::diesBeforeItsFirstMessage)
        ::raise (SIGKILL);
    const long pid = ::getpid();
    if (::write (messages, &pid, sizeof (pid)) != sizeof (pid))
        return 3;
    if (engineBehaviour == Engine::diesBySignalAfterItsFirstMessage)
        ::raise (SIGKILL);
    char command = 0;
    while (engineBehaviour == Engine::neverQuits || command != 'q')
        if (::read (commands, &command, 1) == 0)
            return 4;
    return 0;
}

/** Whether the process has ended (a zombie counts: it has ended, and only its parent can reap it). */
bool gone (long pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('Z');
}

template <typename Condition>
bool within (int ms, Condition done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

/** The framework's side of the view: the pipes and the start of its process, as it makes them. */
struct View
{
    int commands[2] {}, messages[2] {};
    pid_t child = 0;

    View()
    {
        EXPECT_EQ (::pipe (commands), 0);
        EXPECT_EQ (::pipe (messages), 0);
        child = ::fork();
        if (child == 0)
        {
            ::close (messages[0]);
            ::close (commands[1]);
            const auto in = std::to_string (commands[0]), out = std::to_string (messages[1]);
            const char* argv[] = { "korvane", "--juce-gtkwebkitfork-child", in.c_str(), out.c_str(), nullptr };
            ::_exit (runSupervisedWebViewChild (4, argv, fakeEngine));
        }
        ::close (messages[1]);
        ::close (commands[0]);
    }
    ~View()
    {
        ::close (messages[0]);
        ::close (commands[1]);
    }

    /** The wait for the first message, bounded here; 0 when the pipe closed. */
    long firstMessage()
    {
        pollfd ready { messages[0], POLLIN, 0 };
        EXPECT_EQ (::poll (&ready, 1, 20000), 1);
        long pid = 0;
        const auto got = ::read (messages[0], &pid, sizeof (pid));
        return got == sizeof (pid) ? pid : 0;
    }

    /** The framework's end of a view: "quit", up to 1.5 s for a normal exit, then SIGTERM and a wait
        that only ends on a normal exit. Returns whether the process ended with a normal exit. */
    bool release()
    {
        if (::write (commands[1], "q", 1) != 1)
            return false;
        int status = 0;
        if (within (1500, [&] { return ::waitpid (child, &status, WNOHANG) == child; }))
            return WIFEXITED (status);
        ::kill (child, SIGTERM);
        return ::waitpid (child, &status, 0) == child && WIFEXITED (status);
    }
};
} // namespace

TEST (WebViewChild, TheSupervisorAlwaysExitsNormallyAndKeepsThePipeOpenUntilTheViewIsReleased)
{
    std::signal (SIGPIPE, SIG_IGN);
    struct Case
    {
        const char* name;
        Engine engine;
    };
    const Case cases[] = {
        { "quits when asked", Engine::quitsWhenAsked },
        { "dies by a signal after its first message", Engine::diesBySignalAfterItsFirstMessage },
        { "dies before its first message", Engine::diesBeforeItsFirstMessage },
        { "never quits", Engine::neverQuits },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engineBehaviour = c.engine;
        View view;
        const auto engine = view.firstMessage();
        if (c.engine == Engine::diesBeforeItsFirstMessage)
        {
            // The pipe closes at once, so the framework's wait for the first message ends.
            EXPECT_EQ (engine, 0);
            int status = 0;
            EXPECT_EQ (::waitpid (view.child, &status, 0), view.child);
            EXPECT_TRUE (WIFEXITED (status));
            continue;
        }
        ASSERT_GT (engine, 0);

        if (c.engine == Engine::diesBySignalAfterItsFirstMessage)
        {
            // A closed pipe would make the framework's reader spin for ever: it stays open, and the
            // commands sent to the dead view are taken, never filling the pipe.
            ASSERT_TRUE (within (20000, [&] { return gone (engine); }));
            pollfd hangUp { view.messages[0], POLLIN, 0 };
            EXPECT_EQ (::poll (&hangUp, 1, 0), 0);
            ::fcntl (view.commands[1], F_SETFL, O_NONBLOCK);
            const std::string commands (4096, 'x');
            size_t sent = 0;
            EXPECT_TRUE (within (20000, [&]
            {
                const auto n = ::write (view.commands[1], commands.data(), commands.size());
                sent += n > 0 ? static_cast<size_t> (n) : 0;
                return sent >= 1024 * 1024;
            }));
            ::fcntl (view.commands[1], F_SETFL, 0);
        }

        EXPECT_TRUE (view.release());
        EXPECT_TRUE (within (20000, [&] { return gone (engine); }));
    }
}
} // namespace webViewChildTest
