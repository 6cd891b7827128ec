#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <juce_audio_devices/juce_audio_devices.h>

#include "EngineTestSupport.h"
#include "engine/Engine.h"
#include "engine/LevelMatch.h"
#include "model/Preset.h"
#include "platform/JackAudio.h"
#include "support/JackPorts.h"
#include "support/JackServer.h"
#include "support/TempHome.h"

namespace levelMatchTest
{
using ombrel::EffectType;
using ombrel::typeIndex;
using ombrel::LevelMatch;
using ombrel::State;

namespace
{
constexpr double twoPi = 6.283185307179586;
const juce::String headroomText = "Measurement stopped or this rig exceeds safe internal headroom.";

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

/** A rig with no effect block: the output is the phrase in both channels at the output level. */
State wire()
{
    State state;
    for (auto& present : state.present)
        present = false;
    return state;
}

juce::String loadFailure (juce::Result (ombrel::Engine::*load) (const juce::File&), const juce::File& file)
{
    ombrel::Engine engine;
    return (engine.*load) (file).getErrorMessage();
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
        { "one sample short", sine (48000.0, 95999.0 / 48000.0, 220.0, -20.0f), 48000.0, twoSeconds },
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

TEST (LevelMatch, IntegratedLoudnessOfASineAtEachSupportedRate)
{
    // K-weighting lifts 1 kHz by the 0.691 dB the formula takes off again: -20 dBFS RMS reads -20 LUFS.
    // The filters are warped to each rate; the 48 kHz table at 44.1 or 96 kHz would misread it.
    for (const auto rate : { 48000.0, 44100.0, 96000.0 })
    {
        EXPECT_NEAR (LevelMatch::integratedLoudness (sine (rate, 3.0, 1000.0, -20.0f), rate), -20.0f, 0.05f) << rate;
        // One channel of two: the silent one adds nothing.
        EXPECT_NEAR (LevelMatch::integratedLoudness (sine (rate, 3.0, 1000.0, -20.0f, 2), rate), -20.0f, 0.05f) << rate;
    }
    for (const auto rate : { 32000.0, 192000.0 })
        EXPECT_NEAR (LevelMatch::integratedLoudness (sine (rate, 3.0, 1000.0, -20.0f), rate), -20.0f, 0.1f) << rate;

    // The high-pass and the shelf at work: 100 Hz reads 1.82 dB low and 10 kHz 3.35 dB high, the
    // same at every rate (the 48 kHz table used as it is would read 10 kHz at 44.1 kHz as 10.9 kHz).
    for (const auto rate : { 48000.0, 44100.0, 96000.0 })
    {
        EXPECT_NEAR (LevelMatch::integratedLoudness (sine (rate, 3.0, 100.0, -20.0f), rate), -21.82f, 0.05f) << rate;
        EXPECT_NEAR (LevelMatch::integratedLoudness (sine (rate, 3.0, 10000.0, -20.0f), rate), -16.65f, 0.05f) << rate;
    }

    // Two equal channels add their power: 3 dB more.
    auto both = sine (48000.0, 3.0, 1000.0, -20.0f, 2);
    both.copyFrom (1, 0, both, 0, 0, both.getNumSamples());
    EXPECT_NEAR (LevelMatch::integratedLoudness (both, 48000.0), -16.99f, 0.05f);

    // 3 s at -20 then 3 s 20 dB down (or silent): the relative gate (or the absolute one) leaves out the
    // 27 quiet blocks, and the 27 loud ones with the 3 across the change (3/4, 1/2, 1/4 loud) average
    // 28.5 / 30 of the loud power: -20.22 LUFS, where the ungated mean would read -23.
    auto gated = sine (48000.0, 6.0, 1000.0, -20.0f);
    gated.applyGain (0, 144000, 144000, 0.1f);
    EXPECT_NEAR (LevelMatch::integratedLoudness (gated, 48000.0), -20.22f, 0.02f);
    auto withSilence = sine (48000.0, 6.0, 1000.0, -20.0f);
    withSilence.clear (0, 144000, 144000);
    EXPECT_NEAR (LevelMatch::integratedLoudness (withSilence, 48000.0), -20.22f, 0.02f);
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
        { "headroom of the louder render, low target", -40.0f, -7.0f, -1.0f, -36.0f, -32.0f },
        { "headroom of the nominal render", -40.0f, -2.0f, -3.0f, -16.0f, -34.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (LevelMatch::solveOutputLevel (c.loudness, c.peak, c.peakPlus6, c.target), c.level) << c.name;
}

TEST (LevelMatch, RefusalsComeBeforeAnyRendering)
{
    const auto phrase = sine (48000.0, 3.0, 220.0, -20.0f);
    auto mutedTwo = wire();
    mutedTwo.outputsLinked = false;
    mutedTwo.output2Muted = true;
    auto mutedOne = mutedTwo;
    std::swap (mutedOne.output1Muted, mutedOne.output2Muted);
    auto invalid = wire();
    invalid.outputDb = 1000.0f;
    ASSERT_TRUE (ombrel::Preset::valid (mutedTwo));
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
        { "stereo phrase", wire(), sine (48000.0, 3.0, 220.0, -20.0f, 2), -23.0f, "Record at least two seconds of mono dry guitar." },
        { "1.5 s phrase", wire(), sine (48000.0, 1.5, 220.0, -20.0f), -23.0f, "Record at least two seconds of mono dry guitar." },
        { "clipped phrase", wire(), sine (48000.0, 3.0, 220.0, 0.0f), -23.0f, "The input clipped. Lower the interface input gain and record again." },
        { "output 2 muted", mutedTwo, phrase, -23.0f, "Unmute both output channels before matching." },
        { "output 1 muted", mutedOne, phrase, -23.0f, "Unmute both output channels before matching." },
        { "target -40", wire(), phrase, -40.0f, "Choose a target between -36 and -16 LUFS." },
        { "target -15", wire(), phrase, -15.0f, "Choose a target between -36 and -16 LUFS." },
        { "target NaN", wire(), phrase, std::nanf (""), "Choose a target between -36 and -16 LUFS." },
    };
    for (const auto& c : cases)
    {
        int polls = 0;
        const auto result = LevelMatch::analyse (c.preset, c.phrase, 48000.0, c.target, [&polls] { ++polls; return false; });
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.message, c.message) << c.name;
        EXPECT_EQ (polls, 0) << c.name << ": rendered";
        EXPECT_TRUE (result.matched == c.preset) << c.name;
        EXPECT_TRUE (result.current == c.preset) << c.name;
        EXPECT_EQ (result.loudnessBeforeLufs, -120.0f) << c.name;
        EXPECT_EQ (result.peakAfterPlus6Db, -120.0f) << c.name;
        EXPECT_FALSE (result.headroomLimited) << c.name;
    }
}

// Through a rig without effects the renders are the phrase at -30 dB in both channels, so every
// figure of the result can be worked out from the phrase. Tolerances: the level is rounded down to
// 0.01 dB, and the K-weighting's ringing after the one-sample spike moves the loudness by less than
// 0.05 dB.
TEST (LevelMatch, SolvesTheOutputLevelOfARigWithoutEffects)
{
    // A steady sine (peak -17 dBFS, loudness of both channels -17 LUFS) is matched to the target.
    const auto steady = sine (48000.0, 2.0, 1000.0, -20.0f);
    // The same with one 0.45 spike: the +6 dB render peaks 3 dB below full scale before the target.
    auto spiky = steady;
    spiky.setSample (0, 50000, 0.45f);
    const auto spikeDb = 20.0f * std::log10 (0.45f);

    struct Case
    {
        const char* name;
        const juce::AudioBuffer<float>& phrase;
        float target;
        bool limited;
        float level;
    };
    const Case cases[] {
        { "matched", steady, -23.0f, false, -23.0f + 16.99f },
        { "matched, loudest target", steady, -16.0f, false, -16.0f + 16.99f },
        { "headroom limited", spiky, -16.0f, true, -3.0f - (spikeDb + 6.0f) },
    };
    for (const auto& c : cases)
    {
        auto preset = wire();
        preset.outputDb = -7.0f;
        const auto result = LevelMatch::analyse (preset, c.phrase, 48000.0, c.target, {});
        ASSERT_TRUE (result.ok) << c.name << ": " << result.message;
        EXPECT_EQ (result.message, c.limited ? "Headroom limited" : "Matched") << c.name;
        EXPECT_EQ (result.headroomLimited, c.limited) << c.name;
        EXPECT_NEAR (result.matched.outputDb, c.level, 0.03f) << c.name;
        EXPECT_FLOAT_EQ (result.matched.outputDb * 100.0f, std::round (result.matched.outputDb * 100.0f)) << c.name;
        EXPECT_NEAR (result.loudnessBeforeLufs, -16.99f - 7.0f, 0.05f) << c.name;
        EXPECT_NEAR (result.loudnessAfterLufs, -16.99f + result.matched.outputDb, 0.05f) << c.name;
        const auto peak = c.limited ? spikeDb : -17.0f;
        EXPECT_NEAR (result.peakAfterDb, peak + result.matched.outputDb, 0.05f) << c.name;
        EXPECT_NEAR (result.peakAfterPlus6Db, peak + 6.0f + result.matched.outputDb, 0.05f) << c.name;
        if (c.limited)
        {
            EXPECT_LT (result.loudnessAfterLufs, c.target - 0.1f) << c.name;
        }

        auto expected = preset;
        expected.outputDb = result.matched.outputDb;
        EXPECT_TRUE (result.matched == expected) << c.name << ": only outputDb changes";
        EXPECT_TRUE (result.current == preset) << c.name;
    }
}

TEST (LevelMatch, MatchesFirstLightChangingOnlyItsOutputLevel)
{
    const auto phrase = sine (48000.0, 2.0, 196.0, -18.0f);
    const State preset;
    int polls = 0;
    const auto result = LevelMatch::analyse (preset, phrase, 48000.0, -23.0f, [&polls] { ++polls; return false; });
    ASSERT_TRUE (result.ok) << result.message;
    EXPECT_GE (polls, 2 * ((phrase.getNumSamples() + 96000) / 256)) << "cancelled is asked before every block";

    auto expected = preset;
    expected.outputDb = result.matched.outputDb;
    EXPECT_TRUE (result.matched == expected) << "only outputDb changes";
    EXPECT_TRUE (result.current == preset);
    EXPECT_LE (result.peakAfterPlus6Db, -3.0f + 0.01f);
    EXPECT_LE (result.peakAfterDb, -6.0f + 0.01f);
    if (! result.headroomLimited)
    {
        EXPECT_NEAR (result.loudnessAfterLufs, -23.0f, 0.011f);
    }
    EXPECT_NEAR (result.loudnessAfterLufs - result.loudnessBeforeLufs, result.matched.outputDb - preset.outputDb, 1e-3f);
}

TEST (LevelMatch, FailedRendersEndWithTheHeadroomMessage)
{
    const auto phrase = sine (48000.0, 2.0, 196.0, -18.0f);
    // +24 dB of input trim drives the phrase (peak 0.18) past full scale at the rig's input.
    auto hot = wire();
    hot.inputDb = 24.0f;
    // The +6 dB render peaks at -9 dBFS; 8 dB of input trim (still below full scale there), a 24 dB
    // boost and both outputs at +6 dB make up for the rendering level of -30 dB and 8 dB more: the
    // output peaks at -1 dBFS, above the 0.8 where the output soft clipper starts.
    auto loud = wire();
    loud.present[typeIndex (EffectType::boost)] = loud.enabled[typeIndex (EffectType::boost)] = true;
    loud.boostDb = 24.0f;
    loud.inputDb = 8.0f;
    loud.output1Db = loud.output2Db = 6.0f;
    ASSERT_TRUE (ombrel::Preset::valid (loud));

    struct Case
    {
        const char* name;
        State preset;
        int pollsBeforeCancel; // -1: never cancelled
    };
    const Case cases[] {
        { "cancelled at once", wire(), 0 },
        { "cancelled during the first render", wire(), 10 },
        { "input clipped", hot, -1 },
        { "output clipped", loud, -1 },
    };
    for (const auto& c : cases)
    {
        int polls = 0;
        const auto result = LevelMatch::analyse (c.preset, phrase, 48000.0, -23.0f, [&] {
            ++polls;
            return c.pollsBeforeCancel >= 0 && polls > c.pollsBeforeCancel;
        });
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.message, headroomText) << c.name;
        EXPECT_TRUE (result.matched == c.preset) << c.name;
        if (c.pollsBeforeCancel >= 0)
        {
            EXPECT_LT (polls, c.pollsBeforeCancel + 5) << c.name << ": went on rendering";
        }
    }
}

TEST (LevelMatch, ASilentPresetIsNotMatched)
{
    // A gate that opens only at -10 dBFS never opens for a phrase peaking at -27 dBFS: the rig is silent.
    auto closed = wire();
    closed.present[typeIndex (EffectType::gate)] = true;
    closed.enabled[typeIndex (EffectType::gate)] = true;
    closed.gateThreshold = -10.0f;
    ASSERT_TRUE (ombrel::Preset::valid (closed));
    const auto result = LevelMatch::analyse (closed, sine (48000.0, 2.0, 196.0, -30.0f), 48000.0, -23.0f, {});
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "This preset was silent or too quiet to match reliably.");
}

TEST (LevelMatch, LoadsTheModelsThePresetPlays)
{
    korvane::test::TempFolder folder;
    const auto response = korvane::test::writeImpulseResponse (folder / "cab.wav");
    const auto capture = korvane::test::testFixture ("nam/wavenet.nam");
    const auto missing = folder / "missing.nam";
    const auto missingResponse = folder / "missing.wav";
    using ombrel::Engine;

    auto amp = [] (State s, const juce::File& file) {
        s.present[typeIndex (EffectType::amplifier)] = s.enabled[typeIndex (EffectType::amplifier)] = true;
        s.ampMode = 3;
        s.namPath = file.getFullPathName();
        return s;
    };
    auto cabinet = [] (State s, const juce::File& file) {
        s.present[typeIndex (EffectType::cabinet)] = s.enabled[typeIndex (EffectType::cabinet)] = true;
        s.cabMode = 2;
        s.irPath = file.getFullPathName();
        return s;
    };
    auto pedal = [] (State s, const juce::File& file) {
        s.present[typeIndex (EffectType::namZodod)] = s.enabled[typeIndex (EffectType::namZodod)] = true;
        s.namZododPath = file.getFullPathName();
        return s;
    };
    auto cabinetOff = cabinet (wire(), missingResponse);
    cabinetOff.enabled[typeIndex (EffectType::cabinet)] = false;

    struct Case
    {
        const char* name;
        State preset;
        juce::String message; // empty: matched
        bool modelInPath;
    };
    const Case cases[] {
        // A user cabinet without its response renders silence: matching shows it was loaded.
        { "impulse response", cabinet (wire(), response), {}, true },
        { "amplifier capture", amp (wire(), capture), {}, true },
        { "pedal capture", pedal (wire(), capture), {}, true },
        { "a cabinet that is off is not loaded", cabinetOff, {}, false },
        { "missing capture", amp (wire(), missing), loadFailure (&Engine::loadNam, missing), false },
        { "missing response", cabinet (wire(), missingResponse), loadFailure (&Engine::loadIR, missingResponse), false },
        { "missing pedal", pedal (wire(), missing), loadFailure (&Engine::loadNamZodod, missing), false },
        { "the amplifier first", pedal (cabinet (amp (wire(), missing), missingResponse), missing),
          loadFailure (&Engine::loadNam, missing), false },
        { "then the cabinet", pedal (cabinet (amp (wire(), capture), missingResponse), missing),
          loadFailure (&Engine::loadIR, missingResponse), false },
    };
    ASSERT_TRUE (capture.existsAsFile()) << capture.getFullPathName();
    const auto phrase = sine (48000.0, 2.0, 196.0, -10.0f);
    const auto plain = LevelMatch::analyse (wire(), phrase, 48000.0, -23.0f, {});
    ASSERT_TRUE (plain.ok) << plain.message;
    for (const auto& c : cases)
    {
        ASSERT_TRUE (ombrel::Preset::valid (c.preset)) << c.name;
        int polls = 0;
        const auto result = LevelMatch::analyse (c.preset, phrase, 48000.0, -23.0f, [&polls] { ++polls; return false; });
        EXPECT_EQ (result.ok, c.message.isEmpty()) << c.name << ": " << result.message;
        if (c.message.isNotEmpty())
        {
            EXPECT_EQ (result.message, c.message) << c.name;
            EXPECT_EQ (polls, 0) << c.name << ": rendered";
        }
        else
        {
            // A model in the path changes what the phrase sounds like; a block that is off does not.
            const auto change = std::abs (result.loudnessBeforeLufs - plain.loudnessBeforeLufs);
            EXPECT_EQ (change > 1.0f, c.modelInPath) << c.name << ": " << change << " dB";
        }
    }
}

TEST (LevelMatch, AnalysesOnAWorkerWhileTheLiveEnginePlaysOnJack)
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
    ombrel::platform::useOwnJackDevices (manager);
    manager.setCurrentAudioDeviceType ("JACK", true);
    const auto error = manager.initialise (2, 2, nullptr, false);
    ASSERT_TRUE (error.isEmpty()) << error;
    ASSERT_TRUE (korvane::test::awaitConnectedPorts (jack, manager, 2, 2));
    manager.addAudioCallback (&live);

    const auto phrase = sine (48000.0, 2.5, 196.0, -18.0f);
    ombrel::LevelMatchResult first, second;
    std::thread worker ([&] {
        first = LevelMatch::analyse (State {}, phrase, 48000.0, -23.0f, {});
        second = LevelMatch::analyse (wire(), phrase, 48000.0, -23.0f, {});
    });
    // Meanwhile the live engine changes presets as the player would.
    auto edited = wire();
    edited.outputDb = -20.0f;
    EXPECT_TRUE (live.requestPreset (edited).wasOk());
    worker.join();
    EXPECT_TRUE (korvane::test::waitFor ([&] { return ! live.presetTransitionStatus().pending; }, std::chrono::seconds (10)));

    manager.removeAudioCallback (&live);
    manager.closeAudioDevice();
    EXPECT_TRUE (first.ok) << first.message;
    EXPECT_TRUE (second.ok) << second.message;
    EXPECT_EQ (live.state().outputDb, -20.0f);
}

} // namespace

} // namespace levelMatchTest
