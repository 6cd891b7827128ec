#pragma once

#include <juce_core/juce_core.h>

namespace korvane::test
{

/** A real JACK server with the dummy backend (no hardware), private to one test: started with a
    unique server name, made the default for this process (JACK_DEFAULT_SERVER), stopped at the
    end of the scope.

        korvane::test::JackServer jack;
        if (! jack.available()) GTEST_SKIP() << jack.whyUnavailable();
        ASSERT_TRUE (jack.start());
*/
class JackServer
{
public:
    explicit JackServer (int sampleRate = 48000, int blockSize = 128);
    ~JackServer();
    JackServer (const JackServer&) = delete;
    JackServer& operator= (const JackServer&) = delete;

    /** False only where jackd is not installed. */
    bool available() const;
    juce::String whyUnavailable() const;

    /** Starts the server and waits (bounded) until it accepts clients; a server that never answers
        is stopped and one more is tried under a new name. */
    bool start();
    void stop();
    bool running() const;

    const juce::String& name() const noexcept { return serverName; }
    /** What the server printed (and any server that did not come up), for failure messages. */
    juce::String log() const;

private:
    bool startOnce();

    int rate, block;
    juce::String serverName;
    juce::File logFile;
    juce::String failedLogs;
    std::optional<std::string> previousDefault;
    int pid = -1;
};

} // namespace korvane::test
