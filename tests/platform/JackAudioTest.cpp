#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <jack/jack.h>

#include "platform/JackAudio.h"
#include "support/JackServer.h"

namespace jackAudioTest
{
namespace
{
/** Writes a steady level into every output and notes what each block brought: how many inputs and
    outputs, and whether input 1 carried that level back (once output 1 is wired to it). */
struct Listener final : juce::AudioIODeviceCallback
{
    static constexpr float level = 0.25f;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        if (numInputs != 2 || numOutputs != 2)
            blocksWithOtherChannels = blocksWithOtherChannels.load() + 1;
        for (int c = 0; c < numOutputs; ++c)
            juce::FloatVectorOperations::fill (outputs[c], level, numSamples);
        if (numInputs > 0 && inputs[0][numSamples - 1] == level)
            blocksHearingOutput = blocksHearingOutput.load() + 1;
        blocks = blocks.load() + 1;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override { ++stops; }

    /** Waits (bounded by the wall clock, never claiming it) until `count` more blocks have run. */
    bool runMore (int count)
    {
        const auto target = blocks.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (blocks.load() < target)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    std::atomic<int> blocks { 0 }, blocksWithOtherChannels { 0 }, blocksHearingOutput { 0 };
    std::atomic<int> starts { 0 }, stops { 0 };
};

/** A client of the test's own, standing for a patchbay: it changes the connections between other
    clients' ports. */
struct Patchbay
{
    Patchbay() { client = jack_client_open ("patchbay", JackNoStartServer, nullptr); }
    ~Patchbay()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    /** The full name of the program's port whose name ends so: the only client with audio ports
        besides the server's own. */
    juce::String programPort (const char* suffix) const
    {
        juce::String found;
        if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, 0))
        {
            for (auto** port = ports; *port != nullptr; ++port)
                if (! juce::String (*port).startsWith ("system:") && juce::String (*port).endsWith (suffix))
                    found = *port;
            jack_free (ports);
        }
        return found;
    }

    jack_client_t* client = nullptr;
};
} // namespace

// The program's JACK device plays every port it opened from its first block, however late the
// server applies its connections, and a connection changed elsewhere only reroutes the sound: the
// device runs on without a restart.
TEST (JackDevices, OpenedPortsPlayWhateverTheirConnections)
{
    korvane::test::JackServer jack (48000, 128);
    if (! jack.available())
        GTEST_SKIP() << jack.whyUnavailable();
    ASSERT_TRUE (jack.start()) << jack.log();

    juce::ScopedJuceInitialiser_GUI runtime;
    juce::AudioDeviceManager manager;
    ombrel::platform::useOwnJackDevices (manager);
    int jackKinds = 0;
    for (auto* type : manager.getAvailableDeviceTypes())
        jackKinds += type->getTypeName() == "JACK" ? 1 : 0;
    EXPECT_EQ (jackKinds, 1);

    manager.setCurrentAudioDeviceType ("JACK", true);
    auto* type = manager.getCurrentDeviceTypeObject();
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->getDeviceNames (true), juce::StringArray { "system" });
    EXPECT_EQ (type->getDeviceNames (false), juce::StringArray { "system" });

    const auto error = manager.initialise (2, 2, nullptr, false);
    ASSERT_TRUE (error.isEmpty()) << error << "\n" << jack.log();
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // At once, without the message loop: what the device opened is what it plays.
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ (device->getOutputChannelNames(), (juce::StringArray { "playback_1", "playback_2" }));

    Listener listener;
    manager.addAudioCallback (&listener);
    ASSERT_TRUE (listener.runMore (20)) << jack.log();
    EXPECT_EQ (listener.starts.load(), 1);

    // A patchbay takes output 2 off the speakers, and output 1 too, wiring it to the program's own
    // input 1.
    Patchbay patchbay;
    ASSERT_NE (patchbay.client, nullptr);
    const auto out1 = patchbay.programPort (":out_1"), in1 = patchbay.programPort (":in_1");
    const auto out2 = patchbay.programPort (":out_2");
    ASSERT_TRUE (out1.isNotEmpty() && in1.isNotEmpty() && out2.isNotEmpty());
    EXPECT_EQ (jack_disconnect (patchbay.client, out2.toRawUTF8(), "system:playback_2"), 0);
    EXPECT_EQ (jack_disconnect (patchbay.client, out1.toRawUTF8(), "system:playback_1"), 0);
    EXPECT_EQ (jack_disconnect (patchbay.client, "system:capture_1", in1.toRawUTF8()), 0);
    EXPECT_EQ (jack_connect (patchbay.client, out1.toRawUTF8(), in1.toRawUTF8()), 0);

    // The server's notices reach the message thread; the device neither stops nor restarts.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (listener.blocksHearingOutput.load() < 10 && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_GE (listener.blocksHearingOutput.load(), 10) << "output 1 never reached input 1 through the patchbay";
    EXPECT_EQ (listener.blocksWithOtherChannels.load(), 0);
    EXPECT_EQ (listener.starts.load(), 1);
    EXPECT_EQ (listener.stops.load(), 0);

    manager.closeAudioDevice();
    EXPECT_EQ (listener.stops.load(), 1);
    manager.removeAudioCallback (&listener);
}

// Without a server the kind lists nothing and opening says so.
TEST (JackDevices, NoServerListsNothing)
{
    ::setenv ("JACK_NO_START_SERVER", "1", 1);
    const auto previous = juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {});
    ::setenv ("JACK_DEFAULT_SERVER", "korvane-no-such-server", 1);
    auto type = ombrel::platform::makeJackDeviceType();
    type->scanForDevices();
    EXPECT_TRUE (type->getDeviceNames (true).isEmpty());
    EXPECT_TRUE (type->getDeviceNames (false).isEmpty());
    EXPECT_EQ (type->createDevice ("system", "system"), nullptr);
    if (previous.isEmpty())
        ::unsetenv ("JACK_DEFAULT_SERVER");
    else
        ::setenv ("JACK_DEFAULT_SERVER", previous.toRawUTF8(), 1);
}

} // namespace jackAudioTest
