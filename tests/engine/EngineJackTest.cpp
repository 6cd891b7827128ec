#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "EngineInspector.h"
#include "EngineTestSupport.h"
#include "PracticeTracks.h"
#include "support/JackServer.h"
#include "support/TempHome.h"

using ombrel::DiagnosticCapture;
using ombrel::Engine;
using ombrel::EngineInspector;
using korvane::test::waitFor;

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

namespace
{
/** Stands between the device and the engine; notes the peak the engine sends to output 1 and
    counts the device's samples. */
struct OutputProbe final : juce::AudioIODeviceCallback
{
    explicit OutputProbe (Engine& e) : engine (e) {}

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        engine.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
        if (numOutputs > 0 && outputs[0] != nullptr)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (outputs[0], numSamples);
            peak = std::max ({ peak.load(), std::abs (range.getStart()), std::abs (range.getEnd()) });
        }
        samples = samples.load() + numSamples;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { engine.audioDeviceAboutToStart (device); }
    void audioDeviceStopped() override { engine.audioDeviceStopped(); }

    Engine& engine;
    std::atomic<float> peak { 0.0f };
    std::atomic<long long> samples { 0 };
};
} // namespace

// A backing track played by the engine on a real JACK server: it is heard on output 1 and its
// position runs with the wall clock.
TEST (EngineOnJack, PlaysABackingTrackInRealTime)
{
    korvane::test::JackServer jack (48000, 128);
    if (! jack.available())
        GTEST_SKIP() << jack.whyUnavailable();
    ASSERT_TRUE (jack.start()) << jack.log();

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    korvane::test::TempFolder folder;
    const auto file = korvane::test::writeTrack (folder / "a440.wav", 48000.0, 2, 96000, [] (int, int i) {
        return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / 48000.0);
    });

    Engine engine;
    engine.audioEnabled = true;
    OutputProbe probe (engine);
    auto& player = engine.practicePlayer;
    player.load (file, 1.0f);
    ASSERT_EQ (korvane::test::waitForResult (player).state, ombrel::PracticePlayer::ready);

    juce::AudioDeviceManager manager;
    manager.setCurrentAudioDeviceType ("JACK", true);
    const auto error = manager.initialise (2, 2, nullptr, false);
    ASSERT_TRUE (error.isEmpty()) << error;
    manager.addAudioCallback (&probe);

    player.levelDb = 0.0f;
    player.playing = true;
    ASSERT_TRUE (waitFor ([&] { return player.position.load() > 0.1; }, std::chrono::seconds (10)));
    const auto startTime = std::chrono::steady_clock::now();
    const auto startSamples = probe.samples.load();
    const auto startPosition = player.position.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    const auto advanced = player.position.load() - startPosition;
    const auto deviceSeconds = (double) (probe.samples.load() - startSamples) / 48000.0;
    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - startTime).count();

    EXPECT_GT (probe.peak.load(), 0.0f);
    // The position runs with the device: within a block or two of the samples it delivered.
    EXPECT_NEAR (advanced, deviceSeconds, 256.0 / 48000.0);
    // The dummy server keeps wall-clock time unless the machine starves it; only then is the
    // comparison with the wall clock meaningless.
    if (std::abs (deviceSeconds / elapsed - 1.0) <= 0.1)
        EXPECT_NEAR (advanced / elapsed, 1.0, 0.1) << advanced << " s of track in " << elapsed << " s";
    else
        std::cout << "JACK dummy server fell behind: " << deviceSeconds << " s of audio in " << elapsed << " s\n";

    manager.removeAudioCallback (&probe);
    manager.closeAudioDevice();
    EXPECT_FALSE (player.playing.load());
}
