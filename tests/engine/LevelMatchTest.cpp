#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <juce_audio_devices/juce_audio_devices.h>

#include "engine/Engine.h"
#include "engine/LevelMatch.h"
#include "model/Preset.h"
#include "support/JackServer.h"

using ombrel::LevelMatch;
using ombrel::State;

namespace
{
constexpr double twoPi = 6.283185307179586;

/** A sine of `frequency` with RMS `rmsDb` dBFS in the first of `channels` channels, the others silent. */
juce::AudioBuffer<float> sine (double rate, double seconds, double frequency, float rmsDb, int channels = 1)
{
    const auto samples = (int) std::lround (seconds * rate);
    const auto amplitude = std::sqrt (2.0f) * std::pow (10.0f, rmsDb / 20.0f);
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    for (int i = 0; i < samples; ++i)
        buffer.setSample (0, i, amplitude * (float) std::sin (twoPi * frequency * i / rate));
    return buffer;
}

TEST (LevelMatch, ReferenceChecks)
{
    const juce::String twoSeconds = "Record at least two seconds of mono dry guitar.";
    const juce::String clipped = "The input clipped. Lower the interface input gain and record again.";
    const juce::String quiet = "Not enough guitar signal. Play a steady phrase and record again.";

    auto withSample = [] (float value) {
        auto b = sine (48000.0, 3.0, 220.0, -20.0f);
        b.setSample (0, 1000, value);
        return b;
    };
    auto shortBurst = [] {
        // Loud enough overall but only 0.05 s of it above the 0.003 floor.
        juce::AudioBuffer<float> b (1, 96000);
        b.clear();
        for (int i = 0; i < 2400; ++i)
            b.setSample (0, i, 0.5f * (float) std::sin (twoPi * 220.0 * i / 48000.0));
        return b;
    };

    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> phrase;
        double rate;
        juce::String error; // empty: accepted
    };
    const Case cases[] {
        { "mono 3 s", sine (48000.0, 3.0, 220.0, -20.0f), 48000.0, {} },
        { "exactly 2 s", sine (44100.0, 2.0, 220.0, -20.0f), 44100.0, {} },
        { "stereo", sine (48000.0, 3.0, 220.0, -20.0f, 2), 48000.0, twoSeconds },
        { "1.5 s", sine (48000.0, 1.5, 220.0, -20.0f), 48000.0, twoSeconds },
        { "rate 7000", sine (7000.0, 3.0, 220.0, -20.0f), 7000.0, twoSeconds },
        { "rate NaN", sine (48000.0, 3.0, 220.0, -20.0f), std::nan (""), twoSeconds },
        { "one sample at 0.9995", withSample (0.9995f), 48000.0, clipped },
        { "one sample at -0.999", withSample (-0.999f), 48000.0, clipped },
        { "a NaN", withSample (std::nanf ("")), 48000.0, clipped },
        { "-55 dBFS", sine (48000.0, 3.0, 220.0, -55.0f), 48000.0, quiet },
        { "short burst", shortBurst(), 48000.0, quiet },
    };
    for (const auto& c : cases)
    {
        const auto result = LevelMatch::validateReference (c.phrase, c.rate);
        EXPECT_EQ (result.wasOk(), c.error.isEmpty()) << c.name;
        EXPECT_EQ (result.getErrorMessage(), c.error) << c.name;
    }
}

TEST (LevelMatch, IntegratedLoudnessOfASineAtEverySupportedRate)
{
    // K-weighting lifts 1 kHz by the 0.691 dB the formula takes off again: -20 dBFS RMS reads -20 LUFS.
    for (const auto rate : { 48000.0, 44100.0, 96000.0, 32000.0, 192000.0 })
    {
        auto tone = sine (rate, 3.0, 1000.0, -20.0f, 2); // the second channel silent
        EXPECT_NEAR (LevelMatch::integratedLoudness (tone, rate), -20.0f, rate == 48000.0 || rate == 44100.0 || rate == 96000.0 ? 0.05f : 0.1f)
            << rate;
    }

    // Two equal channels sum their power: 3 dB more.
    auto both = sine (48000.0, 3.0, 1000.0, -20.0f, 2);
    both.copyFrom (1, 0, both, 0, 0, both.getNumSamples());
    EXPECT_NEAR (LevelMatch::integratedLoudness (both, 48000.0), -16.99f, 0.05f);

    // The relative gate leaves out a quiet stretch 20 dB down.
    auto gated = sine (48000.0, 6.0, 1000.0, -20.0f);
    gated.applyGain (0, 144000, 144000, 0.1f);
    EXPECT_NEAR (LevelMatch::integratedLoudness (gated, 48000.0), -20.0f, 0.1f);
}

TEST (LevelMatch, LoudnessThatCannotBeMeasured)
{
    auto withNaN = sine (48000.0, 3.0, 1000.0, -20.0f);
    withNaN.setSample (0, 5000, std::nanf (""));
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        double rate;
    };
    const Case cases[] {
        { "0.3 s", sine (48000.0, 0.3, 1000.0, -20.0f), 48000.0 },
        { "a NaN", withNaN, 48000.0 },
        { "silence", sine (48000.0, 3.0, 1000.0, -1000.0f), 48000.0 },
        { "below -70 LUFS", sine (48000.0, 3.0, 1000.0, -75.0f), 48000.0 },
        { "no channel", juce::AudioBuffer<float> (0, 96000), 48000.0 },
        { "rate 4000", sine (4000.0, 3.0, 1000.0, -20.0f), 4000.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (LevelMatch::integratedLoudness (c.audio, c.rate), -120.0f) << c.name;
}

TEST (LevelMatch, SolvedLevel)
{
    struct Case
    {
        const char* name;
        float loudness, peak, peakPlus6, target, level;
    };
    const Case cases[] {
        // Plenty of headroom: the target decides; 3.4567 is stored rounded down to 3.45.
        { "rounded down", -53.4567f, -100.0f, -100.0f, -20.0f, 3.45f },
        { "at most +6", -70.0f, -100.0f, -100.0f, -16.0f, 6.0f },
        { "below -60 stored as -60", -5.0f, -100.0f, -100.0f, -36.0f, -60.0f },
        // The +6 dB render peaks at -1 dBFS: 3 dB of headroom leaves -2 dB of gain, level -32.
        { "headroom of the louder render", -40.0f, -7.0f, -1.0f, -16.0f, -32.0f },
        { "headroom of the nominal render", -40.0f, -2.0f, -3.0f, -16.0f, -34.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (LevelMatch::solveOutputLevel (c.loudness, c.peak, c.peakPlus6, c.target), c.level) << c.name;
}

TEST (LevelMatch, RefusalsComeBeforeAnyRendering)
{
    const auto phrase = sine (48000.0, 3.0, 220.0, -20.0f);
    State mutedTwo;
    mutedTwo.output2Muted = true;
    State invalid;
    invalid.outputDb = 1000.0f;
    ASSERT_FALSE (ombrel::Preset::valid (invalid));

    struct Case
    {
        const char* name;
        State preset;
        juce::AudioBuffer<float> phrase;
        float target;
        juce::String message;
    };
    const Case cases[] {
        { "invalid preset", invalid, phrase, -23.0f, "This preset contains invalid parameters." },
        { "stereo phrase", State {}, sine (48000.0, 3.0, 220.0, -20.0f, 2), -23.0f, "Record at least two seconds of mono dry guitar." },
        { "output 2 muted", mutedTwo, phrase, -23.0f, "Unmute both output channels before matching." },
        { "target -40", State {}, phrase, -40.0f, "Choose a target between -36 and -16 LUFS." },
        { "target NaN", State {}, phrase, std::nanf (""), "Choose a target between -36 and -16 LUFS." },
    };
    for (const auto& c : cases)
    {
        int polls = 0;
        const auto result = LevelMatch::analyse (c.preset, c.phrase, 48000.0, c.target, [&polls] { ++polls; return false; });
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.message, c.message) << c.name;
        EXPECT_EQ (polls, 0) << c.name << ": rendered";
        EXPECT_TRUE (result.matched == c.preset) << c.name;
        EXPECT_EQ (result.loudnessBeforeLufs, -120.0f) << c.name;
    }
}

TEST (LevelMatch, MatchesTheDefaultPresetChangingOnlyItsOutputLevel)
{
    const auto phrase = sine (48000.0, 3.0, 196.0, -18.0f);
    const State preset;
    int polls = 0;
    const auto result = LevelMatch::analyse (preset, phrase, 48000.0, -23.0f, [&polls] { ++polls; return false; });
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_TRUE (result.message == "Matched" || result.message == "Headroom limited") << result.message;
    EXPECT_GT (polls, 2 * (phrase.getNumSamples() + 96000) / 256 - 2) << "cancelled is asked before every block";

    auto expected = preset;
    expected.outputDb = result.matched.outputDb;
    EXPECT_TRUE (result.matched == expected) << "only outputDb changes";
    EXPECT_TRUE (result.current == preset);
    EXPECT_LE (result.peakAfterPlus6Db, -3.0f + 0.01f);
    EXPECT_LE (result.peakAfterDb, -6.0f + 0.01f);
    if (! result.headroomLimited)
        EXPECT_NEAR (result.loudnessAfterLufs, -23.0f, 0.011f);
    EXPECT_NEAR (result.loudnessAfterLufs - result.loudnessBeforeLufs, result.matched.outputDb - preset.outputDb, 1e-3f);
}

TEST (LevelMatch, CancellingStopsWithTheHeadroomMessage)
{
    const auto phrase = sine (48000.0, 3.0, 196.0, -18.0f);
    int polls = 0;
    const auto result = LevelMatch::analyse (State {}, phrase, 48000.0, -23.0f, [&polls] { return ++polls > 10; });
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "Measurement stopped or this rig exceeds safe internal headroom.");
    EXPECT_LT (polls, 40);
}

TEST (LevelMatch, AnalysesOnAWorkerWhileTheLiveEnginePlays)
{
    // The analysis owns its engine: running it beside a live engine on a real device shares nothing.
    korvane::test::JackServer jack (48000, 128);
    if (! jack.available())
        GTEST_SKIP() << jack.whyUnavailable();
    ASSERT_TRUE (jack.start()) << jack.log();

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ombrel::Engine live;
    live.inputPolicy = [] (juce::AudioIODevice* device) { return device != nullptr; };
    live.audioEnabled = true;
    juce::AudioDeviceManager manager;
    manager.setCurrentAudioDeviceType ("JACK", true);
    const auto error = manager.initialise (2, 2, nullptr, false);
    ASSERT_TRUE (error.isEmpty()) << error;
    manager.addAudioCallback (&live);

    const auto phrase = sine (48000.0, 2.5, 196.0, -18.0f);
    ombrel::LevelMatchResult result;
    std::thread worker ([&] { result = LevelMatch::analyse (State {}, phrase, 48000.0, -23.0f, {}); });
    worker.join();

    manager.removeAudioCallback (&live);
    manager.closeAudioDevice();
    EXPECT_TRUE (result.ok) << result.message;
}

} // namespace
