/*
 * Starts a dummy JACK server through the test support's JackServer, then opens it with a
 * juce::AudioDeviceManager and checks the device's rate and buffer size and that it keeps calling
 * an audio callback. The test is skipped when no server can run, and the server's log is printed
 * when starting it or the callbacks fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <juce_audio_devices/juce_audio_devices.h>

#include "support/JackServer.h"

namespace jackServerTest
{
namespace
{
// Writes silence to every output and counts calls and samples; the counters are atomic because the
// audio thread adds to them while the test thread polls them.
struct CountingCallback final : juce::AudioIODeviceCallback
{
    std::atomic<int> callbacks { 0 };
    std::atomic<int> samples { 0 };

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::clear (outputs[c], numSamples);
        samples += numSamples;
        ++callbacks;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};
} // namespace

TEST (JackServer, ADeviceManagerOpensTheDummyServerAndIsCalledBack)
{
    korvane::test::JackServer jack;
    if (! jack.available())
        GTEST_SKIP() << jack.whyUnavailable();
    ASSERT_TRUE (jack.start()) << jack.log();

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::AudioDeviceManager manager;
    // There is no sound card here: the first default may fail, JACK is then chosen explicitly.
    manager.initialise (2, 2, nullptr, false);
    // Runs after the default initialise, so a failure there to find a sound card does not stop the
    // test.
    manager.setCurrentAudioDeviceType ("JACK", true);
    ASSERT_NE (manager.getCurrentDeviceTypeObject(), nullptr);
    ASSERT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 128);

    CountingCallback callback;
    manager.addAudioCallback (&callback);
    // Bounded as generously as the engine's waits: a loaded machine may start the server's cycles late.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    // Polls instead of blocking so the deadline bounds the wait; 100 calls of 128 samples each is
    // about 0.27 s at 48 kHz.
    while (callback.callbacks < 100 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (10);
    // The callback is a local, so it is removed before the device closes and before the callback
    // goes out of scope.
    manager.removeAudioCallback (&callback);
    manager.closeAudioDevice();

    EXPECT_GE (callback.callbacks.load(), 100) << jack.log();
    // Each call should deliver one whole 128-sample buffer, so the total stays a multiple of 128.
    EXPECT_EQ (callback.samples.load() % 128, 0);
}

} // namespace jackServerTest
