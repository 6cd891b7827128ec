/*
 * Keeps one running copy of the program per user and lets later starts pass it messages.
 * locateUserRuntimeFolder finds the private per-user folder that holds everything else.
 * InstanceLock takes an flock on a file in that folder, and the copy holding the lock runs an
 * InstanceMessageServer on a Unix socket there. A later start that cannot take the lock calls
 * sendInstanceMessage, which keeps retrying connect until its wait runs out. The server thread and
 * stop() share a pipe, and one byte written to it ends the blocking polls in run() and serve() so
 * that stop() can join the thread.
 */
#include "SingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ombrel::platform
{
namespace
{
using Clock = std::chrono::steady_clock;

std::string environment (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? std::string (value) : std::string();
}

std::string homeFolder()
{
    // When HOME is unset or empty, the home folder is taken from the password entry of the
    // effective user instead.
    auto home = environment ("HOME");

    if (home.empty())
        if (const auto* entry = ::getpwuid (::geteuid()); entry != nullptr && entry->pw_dir != nullptr)
            home = entry->pw_dir;

    return home;
}

/** True when `path` is a real folder (no symbolic link) of this user that nobody else may enter. */
bool isPrivateFolder (const std::string& path)
{
    struct stat info {};

    if (::lstat (path.c_str(), &info) != 0)
        return false;

    return S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

/** Creates `path` (and missing parents, mode 0700), then makes sure it is a private folder of this user. */
bool makePrivateFolder (const std::string& path, std::string& error)
{
    // Walks each prefix that ends before a slash and then the whole path. For "/a/b" it visits
    // "/a" and then "/a/b". Starting the search at index 1 keeps the root from producing an empty
    // part. EEXIST is tolerated because another process may create a part between the stat and the
    // mkdir.
    for (std::size_t slash = path.find ('/', 1); ; slash = path.find ('/', slash + 1))
    {
        const auto part = path.substr (0, slash);
        struct stat existing {};

        if (::stat (part.c_str(), &existing) != 0 && ::mkdir (part.c_str(), 0700) != 0 && errno != EEXIST)
        {
            error = "cannot create " + part + ": " + std::strerror (errno);
            return false;
        }

        if (slash == std::string::npos)
            break;
    }

    struct stat info {};

    // lstat refuses a link in the final place only; the parents walked above were checked with
    // stat, which follows links.
    if (::lstat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
    {
        error = path + " is not a folder of this user";
        return false;
    }

    // Bits 077 are the group and other permissions. The folder is only changed when some of them
    // are set, and is then checked again below.
    if ((info.st_mode & 077) != 0 && ::chmod (path.c_str(), 0700) != 0)
    {
        error = "cannot close " + path + " to other users";
        return false;
    }

    return isPrivateFolder (path);
}

/** The path of `name` inside `folder` (the user's runtime folder when empty); empty when there is no folder or
    the name is empty or would leave the folder. */
std::string pathInFolder (const std::string& folder, const std::string& name)
{
    // Refusing a slash keeps the result a direct child of the folder, so no ".." path can be built
    // from a bare name here.
    if (name.empty() || name.find ('/') != std::string::npos)
        return {};

    const auto base = folder.empty() ? locateUserRuntimeFolder() : folder;
    return base.empty() ? std::string() : base + "/" + name;
}

bool fillSocketAddress (const std::string& path, sockaddr_un& address)
{
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;

    // sun_path must also hold the terminating zero, hence >=. The memset has already supplied that
    // zero.
    if (path.empty() || path.size() >= sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path, path.c_str(), path.size());
    return true;
}

bool writeAll (int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE. A partial
        // send moves the data pointer on and loops.
        const auto written = ::send (fd, data, size, MSG_NOSIGNAL);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        data += written;
        size -= static_cast<std::size_t> (written);
    }

    return true;
}

} // namespace

std::string locateUserRuntimeFolder (std::string* error)
{
    std::string reason;

    // The runtime folder itself must be absolute and private before a subfolder is made inside it.
    if (const auto runtime = environment ("XDG_RUNTIME_DIR"); ! runtime.empty() && runtime.front() == '/'
                                                                && isPrivateFolder (runtime))
    {
        const auto folder = runtime + "/OmbrelDeru";

        if (makePrivateFolder (folder, reason))
            return folder;
    }

    auto cache = environment ("XDG_CACHE_HOME");

    // If XDG_CACHE_HOME is unset or relative, the cache folder becomes HOME/.cache, or nothing
    // when there is no absolute home.
    if (cache.empty() || cache.front() != '/')
    {
        const auto home = homeFolder();
        cache = home.empty() || home.front() != '/' ? std::string() : home + "/.cache";
    }

    if (! cache.empty())
    {
        const auto folder = cache + "/OmbrelDeru-runtime";

        if (makePrivateFolder (folder, reason))
            return folder;
    }
    else
    {
        reason = "no runtime folder and no home folder";
    }

    // reason holds the message from the last attempt that failed. error is written only when every
    // choice failed.
    if (error != nullptr)
        *error = reason;

    return {};
}

//==============================================================================
InstanceLock::InstanceLock (std::string lockName, std::string lockFolder)
    : name (std::move (lockName)), folder (std::move (lockFolder))
{
}

InstanceLock::~InstanceLock()
{
    exit();
}

bool InstanceLock::enter()
{
    // A second enter() on a held lock succeeds without opening the file again.
    if (isHeld())
        return true;

    const auto path = pathInFolder (folder, name);

    if (path.empty())
        return false;

    // O_NOFOLLOW refuses a link as the lock file. The file is never deleted; only the flock marks
    // ownership, and LOCK_NB makes a taken lock fail at once.
    const int handle = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (handle < 0)
        return false;

    if (::flock (handle, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (handle);
        return false;
    }

    fd = handle;
    return true;
}

void InstanceLock::exit()
{
    // Safe to call repeatedly, because fd goes back to -1. The destructor relies on this.
    if (fd >= 0)
    {
        ::flock (fd, LOCK_UN);
        ::close (fd);
        fd = -1;
    }
}

//==============================================================================
InstanceMessageServer::InstanceMessageServer (std::string name, std::vector<std::string> acceptedPrefixes,
                                              Handler messageHandler, std::string serverFolder)
    : socketName (std::move (name)),
      folder (std::move (serverFolder)),
      prefixes (std::move (acceptedPrefixes)),
      handler (std::move (messageHandler))
{
}

InstanceMessageServer::~InstanceMessageServer()
{
    stop();
}

bool InstanceMessageServer::start()
{
    if (isRunning())
        return true;

    sockaddr_un address {};
    // The path is kept so that stop() can unlink the same file later.
    socketPath = pathInFolder (folder, socketName);

    if (! fillSocketAddress (socketPath, address))
        return false;

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return false;

    // A socket file left by a copy that died would make bind fail; the caller holds the instance lock, so no
    // running copy owns it.
    ::unlink (socketPath.c_str());

    // Any failure in this chain closes the socket and removes its file, so listenFd stays -1 and
    // isRunning() stays false.
    if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::chmod (socketPath.c_str(), 0600) != 0
        || ::listen (fd, 8) != 0
        || ::pipe2 (wakeFds, O_CLOEXEC) != 0)
    {
        ::close (fd);
        ::unlink (socketPath.c_str());
        return false;
    }

    listenFd = fd;
    // The thread starts only after listenFd and wakeFds are set, because run() reads them.
    thread = std::thread ([this] { run(); });
    return true;
}

void InstanceMessageServer::stop()
{
    if (! isRunning())
        return;

    const char wake = 1;
    // This byte is never read, so the pipe stays readable. Both run() and any serve() in progress
    // see it and return.
    [[maybe_unused]] const auto ignored = ::write (wakeFds[1], &wake, 1);

    if (thread.joinable())
        thread.join();

    ::close (listenFd);
    ::close (wakeFds[0]);
    ::close (wakeFds[1]);
    listenFd = -1;
    wakeFds[0] = wakeFds[1] = -1;
    ::unlink (socketPath.c_str());
}

void InstanceMessageServer::run()
{
    for (;;)
    {
        pollfd watched[2] { { listenFd, POLLIN, 0 }, { wakeFds[0], POLLIN, 0 } };

        if (::poll (watched, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            return;
        }

        // The wake pipe is checked first, so a stop wins over connections that are still pending.
        if (watched[1].revents != 0)
            return;

        if ((watched[0].revents & POLLIN) != 0)
        {
            // Connections are served one at a time on this thread; the others wait in the listen
            // backlog of 8.
            const int connection = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);

            if (connection >= 0)
            {
                serve (connection);
                ::close (connection);
            }
        }
    }
}

void InstanceMessageServer::serve (int connection)
{
    ucred peer {};
    socklen_t peerSize = sizeof (peer);

    // Only a peer running under this process's effective user id is read at all.
    if (::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::geteuid())
        return;

    // A client that stalls must not hold the listener for long: the whole message has two seconds.
    const auto deadline = Clock::now() + std::chrono::seconds (2);
    std::string message;
    char buffer[4096];

    for (;;)
    {
        // The time left is computed again on each turn, so all reads together stay within two
        // seconds. After 1500 ms, for example, poll waits at most 500 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();

        if (left <= 0)
            return;

        pollfd watched[2] { { connection, POLLIN, 0 }, { wakeFds[0], POLLIN, 0 } };

        // A poll timeout, an error or a wake ends the connection without calling the handler.
        if (::poll (watched, 2, static_cast<int> (left)) <= 0 || watched[1].revents != 0)
            return;

        const auto received = ::recv (connection, buffer, sizeof (buffer), 0);

        if (received < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;

            return;
        }

        // End of stream means the client shut its write side, so the message is complete.
        if (received == 0)
            break;

        message.append (buffer, static_cast<std::size_t> (received));

        // Once the total passes the cap, the connection is dropped without reading further.
        if (message.size() > maxInstanceMessageBytes)
            return;
    }

    for (const auto& prefix : prefixes)
    {
        // A message shorter than the prefix never matches. The first matching prefix decides, and
        // the handler runs at most once.
        if (message.compare (0, prefix.size(), prefix) == 0)
        {
            if (handler)
                handler (message);

            return;
        }
    }
}

//==============================================================================
bool sendInstanceMessage (const std::string& socketName, const std::string& message, int waitMs,
                          std::string folder)
{
    sockaddr_un address {};

    // An oversized message or an unusable path is refused before any connect is tried.
    if (message.size() > maxInstanceMessageBytes || ! fillSocketAddress (pathInFolder (folder, socketName), address))
        return false;

    // A negative waitMs is treated as zero, which still allows one connect attempt.
    const auto deadline = Clock::now() + std::chrono::milliseconds (std::max (waitMs, 0));

    for (;;)
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return false;

        if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        {
            // Shutting the write side gives serve() its end of stream, so the message can be
            // accepted without waiting out its deadline.
            const bool sent = writeAll (fd, message.data(), message.size());
            ::shutdown (fd, SHUT_WR);

            // Wait (bounded) for the server to close its side, so the message is read before this copy exits.
            pollfd watched { fd, POLLIN, 0 };
            ::poll (&watched, 1, 2000);
            ::close (fd);
            return sent;
        }

        ::close (fd);

        // The deadline is checked after each attempt. With waitMs at 100 and 25 ms sleeps, for
        // example, that is roughly five attempts.
        if (Clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (25));
    }
}

} // namespace ombrel::platform
