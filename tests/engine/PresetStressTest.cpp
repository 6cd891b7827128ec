#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "EngineInspector.h"
#include "EngineTestSupport.h"
#include "support/JackServer.h"
#include "support/TempHome.h"

namespace presetStressTest
{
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
    state.present[6] = index % 3 == 0; // every third preset leaves a tail behind
    state.enabled[6] = true;
    return state;
}

/** 500 preset requests and 5000 live edits from this thread, spread over about `seconds`. `between`
    runs after every request. */
template <typename Between>
void requestAndEdit (Engine& engine, double seconds, Between between)
{
    constexpr int requests = 500;
    constexpr int editsPerRequest = 10;
    const auto pause = std::chrono::microseconds ((long long) (seconds * 1.0e6 / (requests * editsPerRequest)));
    for (int r = 0; r < requests; ++r)
    {
        EXPECT_TRUE (engine.requestPreset (preset (r)).wasOk());
        for (int e = 0; e < editsPerRequest; ++e)
        {
            auto edited = engine.state();
            edited.outputDb = -0.1f * (float) e;
            engine.setState (edited);
            std::this_thread::sleep_for (pause);
        }
        between (r);
    }
}

} // namespace

// Requests and edits from the message thread against an audio thread rendering the host rig.
TEST (PresetStress, RequestsAndEditsAgainstTheAudioThreadEndWithTheNewestPresetLive)
{
    Engine engine;
    engine.prepare (48000.0, block);
    auto& host = EngineInspector::host (engine);

    std::atomic<bool> running { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, block);
        while (running.load())
        {
            buffer.clear();
            host.process (buffer, false, true);
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // The model queries read what the audio thread writes: none of these presets holds a model.
    requestAndEdit (engine, 10.0, [&] (int) {
        EXPECT_FALSE (engine.namLoaded());
        EXPECT_FALSE (engine.irLoaded());
        EXPECT_FALSE (engine.namZododLoaded());
    });
    const auto last = preset (7);
    ASSERT_TRUE (engine.requestPreset (last).wasOk());
    const auto newest = engine.presetTransitionStatus().requestedGeneration;
    EXPECT_TRUE (waitFor ([&] { return host.publishedGeneration.load() == newest; }, std::chrono::seconds (30)));
    const auto status = engine.presetTransitionStatus();
    running = false;
    audio.join();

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

    juce::AudioDeviceManager manager;
    manager.setCurrentAudioDeviceType ("JACK", true);
    const auto error = manager.initialise (2, 2, nullptr, false);
    ASSERT_TRUE (error.isEmpty()) << error;
    manager.addAudioCallback (&engine);

    int loads = 0;
    requestAndEdit (engine, 10.0, [&] (int r) {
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
    manager.removeAudioCallback (&engine);
    manager.closeAudioDevice();

    EXPECT_EQ (loads, 10);
    const auto status = engine.presetTransitionStatus();
    EXPECT_EQ (status.liveGeneration, newest);
    EXPECT_EQ (status.state.outputDb, last.outputDb);
}

} // namespace presetStressTest
