#include "WebViewChild.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ombrel::platform
{
namespace
{
void exitNormally (int) { ::_exit (0); }

bool writeAll (int fd, const char* data, ssize_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, static_cast<size_t> (size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

/** After the engine died on its own: the application's commands are read and dropped (so its writes
    never block on a full pipe) until it closes the pipe or sends SIGTERM when it lets the view go. */
[[noreturn]] void discardCommandsUntilReleased (int fromApplication)
{
    char buffer[4096];
    for (;;)
    {
        pollfd watched { fromApplication, POLLIN, 0 };
        if (::poll (&watched, 1, -1) < 0 && errno != EINTR)
            ::_exit (0);
        const auto got = ::read (fromApplication, buffer, sizeof (buffer));
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            ::_exit (0);
    }
}
} // namespace

int runSupervisedWebViewChild (int argc, const char* argv[], int (*engineMain) (int, const char*[]))
{
    if (argc < 4)
        return engineMain (argc, argv);

    const int fromApplication = std::atoi (argv[2]);
    const int toApplication = std::atoi (argv[3]);
    const auto application = ::getppid();

    // The supervisor ends with a normal exit whichever way it is stopped, and goes with the application.
    std::signal (SIGTERM, exitNormally);
    std::signal (SIGPIPE, SIG_IGN);
    ::prctl (PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != application)
        return 0;

    int relay[2];
    if (::pipe2 (relay, O_CLOEXEC) != 0)
        return 1;

    const auto engine = ::fork();
    if (engine < 0)
        return 1;
    if (engine == 0)
    {
        // The engine writes to the supervisor instead of the application, and never outlives it.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() == 1)
            ::_exit (1);
        std::signal (SIGTERM, SIG_DFL);
        std::signal (SIGPIPE, SIG_DFL);
        ::close (relay[0]);
        ::close (toApplication);
        const auto relayArgument = std::to_string (relay[1]);
        argv[3] = relayArgument.c_str();
        std::exit (engineMain (argc, argv));
    }

    ::close (relay[1]);
    bool relayedAny = false;
    char buffer[4096];
    for (;;)
    {
        const auto got = ::read (relay[0], buffer, sizeof (buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (! writeAll (toApplication, buffer, got))
            ::_exit (0); // the application is gone; the engine goes with the supervisor
        relayedAny = true;
    }

    int status = 0;
    while (::waitpid (engine, &status, 0) < 0 && errno == EINTR)
    {
    }

    // The engine quit when asked: the application is already waiting for this exit.
    if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        return 0;
    // It died before its first message: closing the pipe lets the application's wait for it end.
    if (! relayedAny)
        return 1;
    discardCommandsUntilReleased (fromApplication);
}
} // namespace ombrel::platform
