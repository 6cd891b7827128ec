/*
 * Tests the per-user single-instance lock, the choice of its runtime folder, and the local socket
 * server that hands messages from later copies to the running one. Locks and servers work in
 * temporary folders. Each message goes through sendInstanceMessage to a server whose handler
 * appends it to an Inbox. Tests wait on the inbox with a bound before comparing what arrived, in
 * order. Raw sockets and a second user stand in for clients that skip the sender's own checks.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/SingleInstance.h"
#include "support/Subprocess.h"
#include "support/TempHome.h"

namespace singleInstanceTest
{
using namespace ombrel::platform;
using korvane::test::TempFolder;
using korvane::test::TempHome;

namespace
{
/** Collects the messages a server hands on, and lets a test wait for them with a bound. */
struct Inbox
{
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::string> messages;

    // The returned handler keeps a pointer to this inbox, so the inbox must outlive any server
    // using it; it appends each message and wakes every waiter.
    InstanceMessageServer::Handler handler()
    {
        return [this] (const std::string& message) {
            const std::lock_guard<std::mutex> guard (lock);
            messages.push_back (message);
            arrived.notify_all();
        };
    }

    bool waitFor (std::size_t count, int ms)
    {
        std::unique_lock<std::mutex> guard (lock);
        // False when fewer than count messages have arrived after ms milliseconds; the predicate
        // also absorbs spurious wakeups.
        return arrived.wait_for (guard, std::chrono::milliseconds (ms), [&] { return messages.size() >= count; });
    }

    std::vector<std::string> snapshot()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return messages;
    }
};

// The prefixes each server is given; the cases below show that a message is delivered only when it
// starts with one of them.
const std::vector<std::string> prefixes { "Ombrel Zodod Board/", "Ombrel Deru/", "quillbeck velmora/" };

/** A server listening on "announce.socket" in a fresh folder, with its inbox. */
struct ServerFixture
{
    TempFolder folder;
    std::string path = folder.path().getFullPathName().toStdString();
    Inbox inbox;
    // Declared last, because make reads path and inbox, and members are initialised in declaration
    // order.
    std::unique_ptr<InstanceMessageServer> server = make();

    std::unique_ptr<InstanceMessageServer> make()
    {
        return std::make_unique<InstanceMessageServer> ("announce.socket", prefixes, inbox.handler(), path);
    }

    bool send (const std::string& message, int waitMs = 0) { return sendInstanceMessage ("announce.socket", message, waitMs, path); }

    /** A client connected without the sender's own checks. */
    int connectRaw() const
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf (address.sun_path, sizeof (address.sun_path), "%s/announce.socket", path.c_str());
        // A failed connect closes the socket and returns -1, so callers check for a negative
        // descriptor.
        return ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 ? fd : (::close (fd), -1);
    }
};

int modeOf (const std::string& path)
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 ? static_cast<int> (info.st_mode & 0777) : -1;
}
} // namespace

TEST (InstanceLock, ExcludesASecondHolderUntilReleased)
{
    TempFolder folder;
    const auto path = folder.path().getFullPathName().toStdString();

    InstanceLock first ("juceAppLock_Ombrel Zodod Board", path);
    InstanceLock second ("juceAppLock_Ombrel Zodod Board", path);
    InstanceLock other ("juceAppLock_Ombrel Deru", path);

    ASSERT_TRUE (first.enter());
    EXPECT_FALSE (second.enter());
    EXPECT_TRUE (other.enter()) << "a lock of another name is independent";

    first.exit();
    EXPECT_TRUE (second.enter());
    // The lock file is readable and writable by its owner alone.
    EXPECT_EQ (modeOf (path + "/juceAppLock_Ombrel Zodod Board"), 0600);
}

TEST (InstanceLock, IsReleasedWhenItsHolderGoes)
{
    TempFolder folder;
    const auto path = folder.path().getFullPathName().toStdString();
    InstanceLock later ("juceAppLock_quillbeck velmora", path);

    {
        InstanceLock holder ("juceAppLock_quillbeck velmora", path);
        ASSERT_TRUE (holder.enter());
        EXPECT_FALSE (later.enter());
    }

    // Leaving the scope destroyed the holder, which released the lock without an explicit exit.
    EXPECT_TRUE (later.enter());
}

TEST (InstanceLock, TwoUsersHoldTheSameNameInTheirOwnRuntimeFolders)
{
    TempHome firstUser;
    InstanceLock first ("juceAppLock_Ombrel Zodod Board");
    ASSERT_TRUE (first.enter());

    // A second temporary home while the first lock is still held; both locks enter, so a lock made
    // without a folder does not share the first user's.
    TempHome secondUser;
    InstanceLock second ("juceAppLock_Ombrel Zodod Board");
    EXPECT_TRUE (second.enter());
}

TEST (InstanceLock, RefusesNamesThatLeaveTheFolder)
{
    TempFolder folder;
    // A name with a parent step must be refused before anything is created beside the folder.
    InstanceLock lock ("../escape", folder.path().getFullPathName().toStdString());
    EXPECT_FALSE (lock.enter());
    EXPECT_FALSE (folder.path().getSiblingFile ("escape").exists());
}

TEST (UserRuntimeFolder, PrefersAPrivateRuntimeFolderAndFallsBackToTheCache)
{
    struct Case
    {
        const char* name;
        int runtimeMode;       // -1: XDG_RUNTIME_DIR unset
        bool expectRuntime;
    };

    const Case cases[] {
        { "private runtime folder", 0700, true },
        { "runtime folder open to others", 0755, false },
        { "no runtime folder", -1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempHome home;
        const std::string runtime = std::getenv ("XDG_RUNTIME_DIR");
        const std::string cache = std::getenv ("XDG_CACHE_HOME");

        if (c.runtimeMode < 0)
            ::unsetenv ("XDG_RUNTIME_DIR");
        else
            ::chmod (runtime.c_str(), static_cast<mode_t> (c.runtimeMode));

        std::string error;
        const auto folder = locateUserRuntimeFolder (&error);
        // A private runtime folder gets a subfolder inside it; otherwise the fallback sits in the
        // cache folder, and either way it is made with mode 0700.
        EXPECT_EQ (folder, c.expectRuntime ? runtime + "/OmbrelDeru" : cache + "/OmbrelDeru-runtime") << error;
        EXPECT_EQ (modeOf (folder), 0700);
    }
}

TEST (UserRuntimeFolder, RefusesASymbolicLinkInPlaceOfTheFolder)
{
    TempHome home;
    TempFolder elsewhere;
    ::unsetenv ("XDG_RUNTIME_DIR");
    const std::string link = std::string (std::getenv ("XDG_CACHE_HOME")) + "/OmbrelDeru-runtime";
    ASSERT_EQ (::symlink (elsewhere.path().getFullPathName().toRawUTF8(), link.c_str()), 0);

    std::string error;
    EXPECT_EQ (locateUserRuntimeFolder (&error), "");
    EXPECT_FALSE (error.empty());

    InstanceLock lock ("juceAppLock_Ombrel Zodod Board");
    EXPECT_FALSE (lock.enter());
    // The lock must not follow the link and create its file in the target.
    EXPECT_FALSE (elsewhere.path().getChildFile ("juceAppLock_Ombrel Zodod Board").exists());
}

TEST (InstanceMessageServer, HandsOnOnlyTheKnownAnnouncementsWithinTheSizeCap)
{
    ServerFixture f;
    ASSERT_TRUE (f.server->start());
    // The socket is open to its owner alone.
    EXPECT_EQ (modeOf (f.path + "/announce.socket"), 0600);

    // The prefix is 19 bytes, so this message is exactly maxInstanceMessageBytes long and the next
    // case is one byte over.
    const std::string fullSize = "Ombrel Zodod Board/" + std::string (maxInstanceMessageBytes - 19, 'x');
    struct Case
    {
        std::string message;
        bool delivered;
    };

    const Case cases[] {
        { "Ombrel Zodod Board/--some \"quoted arg\"", true },
        { "Ombrel Deru/", true },
        { "quillbeck velmora/x", true },
        { "quillbeck korvane/", false },
        { "Ombrel Zodod Board", false },
        { "", false },
        { fullSize, true },
        { fullSize + "y", false },
    };

    std::vector<std::string> expected;

    for (const auto& c : cases)
    {
        if (c.message.size() > maxInstanceMessageBytes)
        {
            // The sender refuses it; a raw client that sends it anyway is dropped by the server.
            EXPECT_FALSE (f.send (c.message));
            const int fd = f.connectRaw();
            ASSERT_GE (fd, 0);
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE.
            ASSERT_EQ (::send (fd, c.message.data(), c.message.size(), MSG_NOSIGNAL), (ssize_t) c.message.size());
            ::shutdown (fd, SHUT_WR);
            char byte;
            ::recv (fd, &byte, 1, 0);   // returns once the server has closed the connection
            ::close (fd);
            continue;
        }

        // Every message within the cap is sent successfully, delivered or not; the server's filter
        // alone decides what reaches the inbox.
        EXPECT_TRUE (f.send (c.message));

        if (c.delivered)
            expected.push_back (c.message);
    }

    // A final marker: once it arrives, every earlier message has been judged.
    ASSERT_TRUE (f.send ("Ombrel Deru/end"));
    expected.push_back ("Ombrel Deru/end");
    ASSERT_TRUE (f.inbox.waitFor (expected.size(), 5000));
    EXPECT_EQ (f.inbox.snapshot(), expected);
}

TEST (InstanceMessageServer, ReplacesASocketLeftByACopyThatDied)
{
    ServerFixture f;
    // A temporary server is started and destroyed in one statement, then a plain file is written
    // where its socket was; the fixture's server must take that path over.
    ASSERT_TRUE (f.make()->start());
    ASSERT_TRUE (f.folder.path().getChildFile ("announce.socket").replaceWithText ("left over"));

    ASSERT_TRUE (f.server->start());
    EXPECT_TRUE (f.send ("Ombrel Zodod Board/"));
    EXPECT_TRUE (f.inbox.waitFor (1, 5000));

    f.server->stop();
    EXPECT_FALSE (f.folder.path().getChildFile ("announce.socket").exists());
    EXPECT_FALSE (f.send ("Ombrel Zodod Board/", 50));
}

TEST (InstanceMessageServer, KeepsServingAfterAClientThatNeverFinishes)
{
    ServerFixture f;
    ASSERT_TRUE (f.server->start());

    const int stalled = f.connectRaw();
    ASSERT_GE (stalled, 0);
    ::send (stalled, "Ombrel Zodod Board/", 19, MSG_NOSIGNAL);   // and never closes its side

    // A proper client, allowed 3000 ms, must still be served while the stalled one stays
    // connected; the stalled bytes never reach the inbox.
    EXPECT_TRUE (f.send ("Ombrel Deru/after", 3000));
    ASSERT_TRUE (f.inbox.waitFor (1, 5000));
    EXPECT_EQ (f.inbox.snapshot(), std::vector<std::string> { "Ombrel Deru/after" });
    ::close (stalled);
}

TEST (InstanceMessageServer, IgnoresAnotherUser)
{
    if (::geteuid() != 0 || ! juce::File ("/usr/bin/setpriv").existsAsFile() || ! juce::File ("/usr/bin/python3").existsAsFile())
        GTEST_SKIP() << "needs root, setpriv and python3 to speak as another user";

    ServerFixture f;
    // The fixture's folder, opened to all users before the server starts so the other process can
    // reach the socket.
    const auto& path = f.path;
    ::chmod (path.c_str(), 0777);
    ASSERT_TRUE (f.server->start());
    // Open the socket itself to everybody, so only the server's own check stands in the other user's way.
    ::chmod ((path + "/announce.socket").c_str(), 0666);

    korvane::test::Subprocess other;
    // The connection must succeed; the server may close it before the message is even written.
    const juce::String script = "import socket\ns = socket.socket(socket.AF_UNIX)\ns.connect('" + juce::String (path)
                              + "/announce.socket')\ntry:\n s.sendall(b'Ombrel Zodod Board/intruder')\n"
                                " s.shutdown(socket.SHUT_WR)\n s.recv(1)\nexcept OSError:\n pass\n";
    // setpriv runs the script under another user and group id with no supplementary groups.
    ASSERT_TRUE (other.start (juce::StringArray { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                   "/usr/bin/python3", "-c", script }));
    ASSERT_TRUE (other.waitForProcessToFinish (5000));
    // Exit code 0 means the script connected; a refused send is caught inside the script.
    EXPECT_EQ (other.getExitCode(), 0u) << other.readAllProcessOutput();

    ASSERT_TRUE (f.send ("Ombrel Deru/own"));
    ASSERT_TRUE (f.inbox.waitFor (1, 5000));
    // Only the owner's message arrives; the other user's never reached the handler.
    EXPECT_EQ (f.inbox.snapshot(), std::vector<std::string> { "Ombrel Deru/own" });
}

} // namespace singleInstanceTest
