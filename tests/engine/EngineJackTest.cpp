#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "EngineInspector.h"
#include "support/JackServer.h"

using ombrel::DiagnosticCapture;
using ombrel::Engine;
using ombrel::EngineInspector;

namespace
{
/** A second callback on the same device, called right after the engine in every block: counts the
    device's samples and notes the count at which the engine's recording tap was first seen
    finished, so the take's length is measured in device time, not in the test thread's wake-ups. */
struct DeviceClock final : juce::AudioIODeviceCallback
{
    explicit DeviceClock (const DiagnosticCapture& c) : capture (c) {}

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);
        const auto now = samples.load() + numSamples;
        samples = now;
        if (finishedAt.load() < 0 && capture.state.load() == DiagnosticCapture::finished)
            finishedAt = now;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    const DiagnosticCapture& capture;
    std::atomic<long long> samples { 0 };
    std::atomic<long long> finishedAt { -1 };
};

template <typename Condition>
bool waitFor (Condition condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace

// The engine as the audio callback of a real JACK server (dummy backend, no hardware).
TEST (EngineOnJack, PlaysAsTheDeviceCallbackAndRecords)
{
    korvane::test::JackServer jack (48000, 128);
    if (! jack.available())
        GTEST_SKIP() << jack.whyUnavailable();
    ASSERT_TRUE (jack.start()) << jack.log();

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    Engine engine;
    DeviceClock clock (engine.capture); // outlives the device manager, like the engine
    std::atomic<int> policyQuestions { 0 };
    engine.inputPolicy = [&] (juce::AudioIODevice* device) {
        ++policyQuestions;
        return device != nullptr;
    };
    engine.audioEnabled = true;

    juce::AudioDeviceManager manager;
    manager.setCurrentAudioDeviceType ("JACK", true);
    const auto error = manager.initialise (2, 2, nullptr, false);
    ASSERT_TRUE (error.isEmpty()) << error;
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->getCurrentSampleRate(), 48000.0);
    ASSERT_EQ (device->getCurrentBufferSizeSamples(), 128);

    manager.addAudioCallback (&engine);
    EXPECT_EQ (policyQuestions.load(), 1);
    EXPECT_TRUE (engine.inputAllowed.load());
    EXPECT_EQ (engine.sampleRate, 48000.0);
    EXPECT_EQ (EngineInspector::host (engine).blockSize, 128);

    // A one-second take finishes on its own, within 1.5 s of device time.
    manager.addAudioCallback (&clock);
    ASSERT_TRUE (waitFor ([&] { return clock.samples.load() > 0; }, std::chrono::seconds (10)));
    const auto armedAt = clock.samples.load();
    korvane::test::armRecording (engine, 48000);
    ASSERT_TRUE (waitFor ([&] { return clock.finishedAt.load() >= 0; }, std::chrono::seconds (10)));
    EXPECT_LE (clock.finishedAt.load() - armedAt, 72000);
    EXPECT_EQ (engine.capture.position, 48000);
    manager.removeAudioCallback (&clock);

    // Closing the device finishes a take that is still running.
    engine.capture.state = DiagnosticCapture::idle;
    korvane::test::armRecording (engine, 48000 * 20);
    ASSERT_EQ (engine.capture.state.load(), DiagnosticCapture::recording);
    manager.closeAudioDevice();
    EXPECT_EQ (engine.capture.state.load(), DiagnosticCapture::finished);
    EXPECT_LT (engine.capture.position, 48000 * 20);
    EXPECT_FALSE (engine.inputAllowed.load());

    manager.removeAudioCallback (&engine);
}
