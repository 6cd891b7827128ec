#include "JackServer.h"
#include "Subprocess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvane::test
{
namespace
{
const char* const jackd = "/usr/bin/jackd";
const char* const jackLsp = "/usr/bin/jack_lsp";

bool serverAnswers (const juce::String& name)
{
    Subprocess lsp;
    if (! lsp.start (juce::StringArray { jackLsp, "-s", name }))
        return false;
    // jack_lsp can block while the server it asks is still starting; reading its output first would
    // wait for it with no limit, so it gets five seconds to finish (its few lines fit in the pipe).
    if (! lsp.waitForProcessToFinish (5000))
    {
        lsp.kill();
        lsp.waitForProcessToFinish (5000);
        return false;
    }
    const auto out = lsp.readAllProcessOutput();
    return lsp.getExitCode() == 0 && out.contains ("system:");
}

juce::String uniqueServerName()
{
    return "korvane-test-" + juce::String (::getpid()) + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
}

juce::File logFileFor (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + ".log");
}
} // namespace

JackServer::JackServer (int sampleRate, int blockSize)
    : rate (sampleRate), block (blockSize), serverName (uniqueServerName()), logFile (logFileFor (serverName))
{
}

JackServer::~JackServer() { stop(); }

bool JackServer::available() const { return juce::File (jackd).existsAsFile() && juce::File (jackLsp).existsAsFile(); }

juce::String JackServer::whyUnavailable() const
{
    return available() ? juce::String() : juce::String ("jackd is not installed (Debian package jackd2)");
}

bool JackServer::start()
{
    if (! available())
        return false;
    if (running())
        return true;

    // A dummy server that does not answer within its deadline is stopped and a second one, under a
    // new name, is tried: a test's claim is never about starting the server. What each attempt
    // printed is kept for the failure message.
    failedLogs.clear();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (attempt > 0)
            serverName = uniqueServerName();
        logFile = logFileFor (serverName);
        if (startOnce())
            return true;
        failedLogs << "[" << serverName << "]\n" << logFile.loadFileAsString() << "\n";
        stop();
    }
    return false;
}

bool JackServer::startOnce()
{
    const auto rateText = juce::String (rate).toStdString();
    const auto blockText = juce::String (block).toStdString();
    const auto nameText = serverName.toStdString();
    // The server drops a client that answers a notification late (500 ms by default); on a loaded
    // machine a test's client can be descheduled that long while its device opens, and then never
    // gets a callback. A test must not lose its device to the machine's load.
    std::vector<std::string> args { jackd, "--no-realtime", "--timeout", "20000", "--name", nameText, "-d", "dummy",
                                    "-r", rateText, "-p", blockText, "-C", "2", "-P", "2" };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    ::setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
    ::setenv ("JACK_NO_START_SERVER", "1", 1);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    pid_t child = -1;
    const auto rc = posix_spawn (&child, jackd, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (rc != 0)
        return false;
    pid = child;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (15);
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            return false;
        }
        if (serverAnswers (serverName))
        {
            const char* old = std::getenv ("JACK_DEFAULT_SERVER");
            previousDefault = old != nullptr ? std::optional<std::string> (old) : std::nullopt;
            ::setenv ("JACK_DEFAULT_SERVER", serverName.toRawUTF8(), 1);
            return true;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return false;
}

bool JackServer::running() const { return pid > 0 && ::kill (pid, 0) == 0; }

void JackServer::stop()
{
    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (::waitpid (pid, &status, WNOHANG) != pid)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        pid = -1;
        if (previousDefault)
            ::setenv ("JACK_DEFAULT_SERVER", previousDefault->c_str(), 1);
        else
            ::unsetenv ("JACK_DEFAULT_SERVER");
        previousDefault.reset();
    }
    logFile.deleteFile();
}

juce::String JackServer::log() const { return failedLogs + logFile.loadFileAsString(); }

} // namespace korvane::test
