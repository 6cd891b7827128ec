#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "EngineInspector.h"
#include "EngineTestSupport.h"
#include "platform/JackAudio.h"
#include "support/JackPorts.h"
#include "support/JackServer.h"
#include "support/TempHome.h"

namespace presetStressTest
{
using ombrel::EffectType;
using ombrel::typeIndex;
using ombrel::Engine;
using ombrel::EngineInspector;
using ombrel::State;
using korvane::test::waitFor;

namespace
{
constexpr int block = 128;

State preset (int index)
{
    State state;
    state.outputDb = -0.01f * (float) (index % 100);
    state.bpm = 60.0f + (float) (index % 120) + 0.5f;
    state.present[typeIndex (EffectType::delay)] = index % 3 == 0; // every third preset leaves a tail behind
    state.enabled[typeIndex (EffectType::delay)] = true;
    return state;
}

/** Counts the blocks an audio thread has played, so the test can pace itself by them. */
struct BlockCount
{
    std::atomic<long long> played { 0 };

    /** Waits, bounded, until one more block has been played; false when the audio thread stalled. */
    bool awaitNext()
    {
        const auto target = played.load() + 1;
        return waitFor ([&] { return played.load() >= target; }, std::chrono::seconds (30));
    }
};

/** 500 preset requests and 5000 live edits from this thread, each edit followed by at least one
    block of the audio thread, so requests, edits and adoptions interleave however busy the machine
    is. `between` runs after every request. False when the audio thread stalled. */
template <typename Between>
bool requestAndEdit (Engine& engine, BlockCount& blocks, Between between)
{
    constexpr int requests = 500;
    constexpr int editsPerRequest = 10;
    for (int r = 0; r < requests; ++r)
    {
        EXPECT_TRUE (engine.requestPreset (preset (r)).wasOk());
        for (int e = 0; e < editsPerRequest; ++e)
        {
            auto edited = engine.state();
            edited.outputDb = -0.1f * (float) e;
            engine.setState (edited);
            if (! blocks.awaitNext())
                return false;
        }
        between (r);
    }
    return true;
}

/** A second callback on the device, after the engine: counts the device's blocks. */
struct DeviceBlocks final : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        for (int channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);
        ++blocks.played;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    BlockCount blocks;
};

} // namespace

// Requests and edits from the message thread against an audio thread rendering the host rig.
TEST (PresetStress, RequestsAndEditsAgainstTheAudioThreadEndWithTheNewestPresetLive)
{
    Engine engine;
    engine.prepare (48000.0, block);
    auto& host = EngineInspector::host (engine);

    std::atomic<bool> running { true };
    BlockCount blocks;
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, block);
        while (running.load())
        {
            buffer.clear();
            host.process (buffer, false, true);
            ++blocks.played;
            // A device's pace, roughly: the audio thread leaves the other threads some room.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // The model queries read what the audio thread writes: none of these presets holds a model.
    const auto paced = requestAndEdit (engine, blocks, [&] (int) {
        EXPECT_FALSE (engine.namLoaded());
        EXPECT_FALSE (engine.irLoaded());
        EXPECT_FALSE (engine.namZododLoaded());
    });
    const auto last = preset (7);
    EXPECT_TRUE (engine.requestPreset (last).wasOk());
    const auto newest = engine.presetTransitionStatus().requestedGeneration;
    EXPECT_TRUE (waitFor ([&] { return host.publishedGeneration.load() == newest; }, std::chrono::seconds (30)));
    const auto status = engine.presetTransitionStatus();
    running = false;
    audio.join();

    ASSERT_TRUE (paced) << "the audio thread stalled";
    EXPECT_EQ (status.liveGeneration, newest);
    EXPECT_FALSE (status.pending);
    EXPECT_TRUE (status.error.isEmpty()) << status.error;
    auto expected = last;
    expected.bpm = std::round (last.bpm);
    EXPECT_EQ (status.state, expected);
}

// The same on a real JACK server, with impulse responses loaded into the playing rig meanwhile.
TEST (PresetStress, OnJackWithImpulseResponsesLoadedDuringPlayback)
{
    korvane::test::JackServer jack (48000, block);
    if (! jack.available())
        GTEST_SKIP() << jack.whyUnavailable();
    ASSERT_TRUE (jack.start()) << jack.log();

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    korvane::test::TempFolder folder;
    const auto response = korvane::test::writeImpulseResponse (folder / "cab.wav");
    Engine engine;
    engine.audioEnabled = true;
    DeviceBlocks device; // outlives the device manager, like the engine

    juce::AudioDeviceManager manager;
    ombrel::platform::useOwnJackDevices (manager);
    manager.setCurrentAudioDeviceType ("JACK", true);
    const auto error = manager.initialise (2, 2, nullptr, false);
    ASSERT_TRUE (error.isEmpty()) << error;
    ASSERT_TRUE (korvane::test::awaitConnectedPorts (jack, manager, 2, 2));
    manager.addAudioCallback (&engine);
    manager.addAudioCallback (&device);

    int loads = 0;
    const auto paced = requestAndEdit (engine, device.blocks, [&] (int r) {
        if (r % 50 == 25)
        {
            EXPECT_TRUE (engine.loadIR (response).wasOk());
            EXPECT_TRUE (engine.irLoaded());
            ++loads;
        }
    });
    const auto last = preset (499);
    ASSERT_TRUE (engine.requestPreset (last).wasOk());
    const auto newest = engine.presetTransitionStatus().requestedGeneration;
    EXPECT_TRUE (waitFor ([&] { return engine.presetTransitionStatus().liveGeneration == newest; },
                          std::chrono::seconds (30)));
    manager.removeAudioCallback (&device);
    manager.removeAudioCallback (&engine);
    manager.closeAudioDevice();

    ASSERT_TRUE (paced) << "the device stopped calling back\n" << jack.log();
    EXPECT_EQ (loads, 10);
    const auto status = engine.presetTransitionStatus();
    EXPECT_EQ (status.liveGeneration, newest);
    EXPECT_EQ (status.state.outputDb, last.outputDb);
}

} // namespace presetStressTest
