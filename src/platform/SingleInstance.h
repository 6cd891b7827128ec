#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ombrel::platform
{

/** The largest announcement a running copy accepts from a later start; longer ones are dropped whole. */
inline constexpr std::size_t maxInstanceMessageBytes = 64 * 1024;

/** The per-user folder that holds the instance locks and the announcement socket.

    It is "OmbrelDeru" inside $XDG_RUNTIME_DIR when that names an absolute folder owned by this user and closed to
    everybody else; otherwise "OmbrelDeru-runtime" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache).
    The folder is created with mode 0700 when missing, and refused when it is a symbolic link, belongs to another
    user or cannot be closed to others. Returns an empty string (and the reason in `error`) when no safe folder
    can be had.
*/
std::string locateUserRuntimeFolder (std::string* error = nullptr);

//==============================================================================
/** An exclusive per-user lock: flock() on a file named after the lock inside the user's runtime folder.

    Unlike the framework's inter-process lock on Linux, whose files sit in a folder shared by every user, two users
    never see each other's locks. The lock belongs to this object's open file description, so two objects in the
    same process exclude each other just as two processes do.
*/
class InstanceLock
{
public:
    /** `folder` empty means the user's runtime folder. */
    explicit InstanceLock (std::string lockName, std::string folder = {});
    ~InstanceLock();

    InstanceLock (const InstanceLock&) = delete;
    InstanceLock& operator= (const InstanceLock&) = delete;

    /** Tries to take the lock without waiting. False when another holder has it or the lock file cannot be opened. */
    bool enter();

    /** Releases the lock if held. */
    void exit();

    bool isHeld() const noexcept { return fd >= 0; }
    const std::string& getName() const noexcept { return name; }

private:
    std::string name, folder;
    int fd = -1;
};

//==============================================================================
/** Receives the announcements of later starts on a Unix stream socket in the user's runtime folder.

    Only the holder of the program's own instance lock may run one (it replaces a socket file left by a copy that
    died). A connection is read to its end or to `maxInstanceMessageBytes` plus one byte, within two seconds. A
    message is handed on only when the peer runs as this user (SO_PEERCRED), it fits the size cap and it starts
    with one of the accepted prefixes; anything else is dropped silently.
*/
class InstanceMessageServer
{
public:
    /** Called on the server's own thread with each accepted message. */
    using Handler = std::function<void (const std::string& message)>;

    /** `folder` empty means the user's runtime folder. */
    InstanceMessageServer (std::string socketName, std::vector<std::string> acceptedPrefixes, Handler handler,
                           std::string folder = {});

    /** Stops the thread and removes the socket file. */
    ~InstanceMessageServer();

    InstanceMessageServer (const InstanceMessageServer&) = delete;
    InstanceMessageServer& operator= (const InstanceMessageServer&) = delete;

    /** Binds the socket and starts listening. False when the socket cannot be made. */
    bool start();

    /** Stops listening; called by the destructor. */
    void stop();

    bool isRunning() const noexcept { return listenFd >= 0; }

private:
    void run();
    void serve (int connection);

    std::string socketName, folder, socketPath;
    std::vector<std::string> prefixes;
    Handler handler;
    int listenFd = -1;
    int wakeFds[2] { -1, -1 };
    std::thread thread;
};

/** Sends one announcement to the copy that holds the server socket `socketName`.

    Keeps trying to connect for up to `waitMs` milliseconds, because the running copy opens its socket only once
    its window exists. Returns true when the whole message was handed over.
*/
bool sendInstanceMessage (const std::string& socketName, const std::string& message, int waitMs,
                          std::string folder = {});

} // namespace ombrel::platform
