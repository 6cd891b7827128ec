#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <vector>

#include "EngineInspector.h"
#include "EngineTestSupport.h"
#include "PracticeTracks.h"
#include "platform/JackAudio.h"
#include "support/JackPorts.h"
#include "support/JackServer.h"
#include "support/TempHome.h"

namespace engineJackTest
{
using ombrel::EffectType;
using ombrel::typeIndex;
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
    ombrel::platform::useOwnJackDevices (manager);
    manager.setCurrentAudioDeviceType ("JACK", true);
    const auto error = manager.initialise (2, 2, nullptr, false);
    ASSERT_TRUE (error.isEmpty()) << error;
    ASSERT_TRUE (korvane::test::awaitConnectedPorts (jack, manager, 2, 2));
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->getCurrentSampleRate(), 48000.0);
    ASSERT_EQ (device->getCurrentBufferSizeSamples(), 128);

    manager.addAudioCallback (&engine);
    EXPECT_EQ (policyQuestions.load(), 1);
    EXPECT_TRUE (engine.inputAllowed.load());
    EXPECT_EQ (engine.sampleRate.load(), 48000.0);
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
// position runs with the samples the device delivers, however fast the machine delivers them.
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
    ombrel::platform::useOwnJackDevices (manager);
    manager.setCurrentAudioDeviceType ("JACK", true);
    const auto error = manager.initialise (2, 2, nullptr, false);
    ASSERT_TRUE (error.isEmpty()) << error;
    ASSERT_TRUE (korvane::test::awaitConnectedPorts (jack, manager, 2, 2));
    manager.addAudioCallback (&probe);

    player.levelDb = 0.0f;
    player.playing = true;
    ASSERT_TRUE (waitFor ([&] { return player.position.load() > 0.1; }, std::chrono::seconds (10)));
    const auto startSamples = probe.samples.load();
    const auto startPosition = player.position.load();
    // One second of device time, however long the machine takes to deliver it.
    ASSERT_TRUE (waitFor ([&] { return probe.samples.load() - startSamples >= 48000; }, std::chrono::seconds (30)));
    const auto advanced = player.position.load() - startPosition;
    const auto deviceSeconds = (double) (probe.samples.load() - startSamples) / 48000.0;

    manager.removeAudioCallback (&probe);
    manager.closeAudioDevice();
    EXPECT_FALSE (player.playing.load());
    EXPECT_GT (probe.peak.load(), 0.0f);
    // The position runs with the device: within a block or two of the samples it delivered.
    EXPECT_NEAR (advanced, deviceSeconds, 256.0 / 48000.0);
}

namespace
{
constexpr double toneHz = 220.0;

/** Stands between the device and the engine: feeds the engine a steady tone as its only input
    and records what it sends to output 1, in device order. */
struct ToneRecorder final : juce::AudioIODeviceCallback
{
    explicit ToneRecorder (Engine& e) : engine (e), recording ((size_t) (48000 * 60), 0.0f), tone (8192, 0.0f) {}

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        const auto n = std::min (numSamples, (int) tone.size());
        if (numOutputs == 0 || outputs[0] == nullptr)
            blocksWithoutOutput = blocksWithoutOutput.load() + 1;
        for (int i = 0; i < n; ++i, ++phase)
            tone[(size_t) i] = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * (double) phase / 48000.0);
        const float* inputs[1] = { tone.data() };
        engine.audioDeviceIOCallbackWithContext (inputs, 1, outputs, numOutputs, n, context);

        const auto written = recorded.load();
        const auto room = (long long) recording.size() - written;
        const auto kept = (int) std::min<long long> (room, n);
        if (kept > 0 && numOutputs > 0 && outputs[0] != nullptr)
            std::copy (outputs[0], outputs[0] + kept, recording.begin() + (std::ptrdiff_t) written);
        recorded = written + std::max (kept, 0);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { engine.audioDeviceAboutToStart (device); }
    void audioDeviceStopped() override { engine.audioDeviceStopped(); }

    /** Waits until `seconds` more of output have been recorded (bounded by the wall clock). */
    bool recordMore (double seconds)
    {
        const auto target = recorded.load() + (long long) (seconds * 48000.0);
        return waitFor ([&] { return recorded.load() >= target; }, std::chrono::seconds (60));
    }

    /** The longest run of samples in [from, to) whose magnitude stays below `floor`. */
    int longestQuietRun (long long from, long long to, float floor) const
    {
        int longest = 0, run = 0;
        for (auto i = std::max (from, 0LL); i < to; ++i)
        {
            run = std::abs (recording[(size_t) i]) < floor ? run + 1 : 0;
            longest = std::max (longest, run);
        }
        return longest;
    }

    float rms (long long from, long long to) const
    {
        double sum = 0.0;
        for (auto i = from; i < to; ++i)
            sum += (double) recording[(size_t) i] * recording[(size_t) i];
        return (float) std::sqrt (sum / (double) (to - from));
    }

    Engine& engine;
    std::vector<float> recording;
    std::atomic<long long> recorded { 0 };
    /** Blocks the device delivered without output 1: they record as silence that is none of the engine's. */
    std::atomic<int> blocksWithoutOutput { 0 };
    std::vector<float> tone;
    long long phase = 0;
};

/** A preset whose chain holds only the amplifier and the cabinet, both on. */
ombrel::State modelRig()
{
    ombrel::State state;
    state.outputDb = 0.0f;
    for (auto& present : state.present)
        present = false;
    state.present[typeIndex (EffectType::amplifier)] = state.enabled[typeIndex (EffectType::amplifier)] = true;
    state.present[typeIndex (EffectType::cabinet)] = state.enabled[typeIndex (EffectType::cabinet)] = true;
    return state;
}

using Loader = juce::Result (Engine::*) (const juce::File&);

/** RMS over the second half of half a second of the tone rendered offline through `model` loaded
    with `load` into an engine holding modelRig() and `first` (loaded the same way). */
float offlineRms (Loader load, const juce::File& first, const juce::File& model)
{
    Engine engine;
    EngineInspector::currentState (engine) = modelRig();
    engine.prepare (48000.0, 128);
    EXPECT_TRUE ((engine.*load) (first).wasOk());
    EXPECT_TRUE ((engine.*load) (model).wasOk());
    juce::AudioBuffer<float> buffer (2, 24000);
    for (int i = 0; i < 24000; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * i / 48000.0));
    engine.process (buffer);
    return buffer.getRMSLevel (0, 12000, 12000);
}

/** A 500 ms response of decaying noise. */
juce::File writeLongResponse (const juce::File& file)
{
    juce::AudioBuffer<float> response (1, 24000);
    juce::Random random (3);
    for (int i = 0; i < 24000; ++i)
        response.setSample (0, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 3000.0f));
    return korvane::test::writeResponse (file, response);
}
} // namespace

// Loading a capture or a response into the playing rig: the previous model plays until the new
// one is built and the next block plays the new one, so the output never falls silent; a load
// that fails changes nothing. Every claim is on the recording in device order, never on how long
// the machine took.
TEST (EngineOnJack, ModelLoadsLeaveNoGapInThePlayingRig)
{
    const auto namFixture = [] (const char* name) { return korvane::test::testFixture ("nam/" + juce::String (name)); };
    if (korvane::test::JackServer probe; ! probe.available())
        GTEST_SKIP() << probe.whyUnavailable();

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    korvane::test::TempFolder folder;
    const auto broken = folder / "broken.nam";
    broken.replaceWithText ("{ \"version\": \"0.5.4\", \"architecture\": ");
    const auto brokenResponse = folder / "broken.wav";
    brokenResponse.replaceWithText ("RIFF");

    struct Case
    {
        const char* label;
        Loader load;
        juce::File first, next, failing;
        juce::String (Engine::*name)() const;
    };
    const Case cases[] {
        { "capture", &Engine::loadNam, namFixture ("lstm.nam"), namFixture ("wavenet_a2_max.nam"),
          broken, &Engine::namName },
        { "response", &Engine::loadIR, korvane::test::writeImpulseResponse (folder / "short.wav"),
          writeLongResponse (folder / "long.wav"), brokenResponse, &Engine::irName },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto expectedRms = offlineRms (c.load, c.first, c.next);
        const auto firstRms = offlineRms (c.load, c.first, c.first);
        ASSERT_GT (std::abs (expectedRms / firstRms - 1.0f), 0.2f) << "the two models must sound apart";

        Engine engine;
        EngineInspector::currentState (engine) = modelRig();
        engine.prepare (48000.0, 128);
        ASSERT_TRUE ((engine.*c.load) (c.first).wasOk());
        engine.inputPolicy = [] (juce::AudioIODevice*) { return true; };
        engine.audioEnabled = true;
        ToneRecorder recorder (engine);

        // Each case plays on a server of its own, started after the models were rendered offline:
        // no client, port or connection of the case before can stand in the way of this device.
        korvane::test::JackServer jack (48000, 128);
        ASSERT_TRUE (jack.start()) << jack.log();

        juce::AudioDeviceManager manager;
        ombrel::platform::useOwnJackDevices (manager);
        manager.setCurrentAudioDeviceType ("JACK", true);
        const auto error = manager.initialise (2, 2, nullptr, false);
        ASSERT_TRUE (error.isEmpty()) << error;
        ASSERT_TRUE (korvane::test::awaitConnectedPorts (jack, manager, 2, 2));
        manager.addAudioCallback (&recorder);
        ASSERT_TRUE (recorder.recordMore (0.5)) << "no callbacks from the device\n" << jack.log();

        const auto* withoutOutput = "the device called back without its outputs, so the recording holds the device's "
                                    "silence, not the engine's";
        // Output well below the steady level: a tone of this level crosses zero in a sample or two.
        const auto floor = 0.01f * firstRms;
        const auto failingFrom = recorder.recorded.load();
        EXPECT_TRUE ((engine.*c.load) (c.failing).failed());
        ASSERT_TRUE (recorder.recordMore (0.25));
        ASSERT_EQ (recorder.blocksWithoutOutput.load(), 0) << withoutOutput;
        EXPECT_LE (recorder.longestQuietRun (failingFrom - 128, recorder.recorded.load(), floor), 2)
            << "a failed load leaves the rig playing";

        const auto loadFrom = recorder.recorded.load();
        const auto result = (engine.*c.load) (c.next);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        ASSERT_TRUE (recorder.recordMore (0.5));
        const auto end = recorder.recorded.load();
        manager.removeAudioCallback (&recorder);
        manager.closeAudioDevice();
        ASSERT_EQ (recorder.blocksWithoutOutput.load(), 0) << withoutOutput;

        EXPECT_EQ ((engine.*c.name)(), c.next.getFileNameWithoutExtension());
        // The exchange holds no callback off, however late the loading thread runs: every block
        // plays the old model or the new one. The new one starts from an empty history, so only
        // silence 80 dB below the steady level counts as a gap; a held-off block would be 128
        // samples of it.
        EXPECT_LE (recorder.longestQuietRun (loadFrom - 128, end, 1.0e-4f * firstRms), 8)
            << "the exchange left the output silent";
        // After the load the new model plays: the level an offline render of it gives.
        EXPECT_NEAR (recorder.rms (end - 12000, end) / expectedRms, 1.0f, 0.1f);
    }
}

} // namespace engineJackTest
