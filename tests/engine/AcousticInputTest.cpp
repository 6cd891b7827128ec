#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineInspector.h"
#include "engine/AcousticConditioning.h"
#include "support/AllocationGuard.h"
#include "support/AudioBlocks.h"

namespace acousticInputTest
{
using ombrel::AcousticConditioning;
using ombrel::Engine;
using ombrel::EngineInspector;
using ombrel::Parameters;
using korvane::test::DeviceBuffers;
using korvane::test::expectBitIdentical;
using korvane::test::stereoNoise;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr double twoPi = 6.283185307179586;

/** An acoustic-edition engine with an empty chain at 0 dB, prepared at 48 kHz; `settings` runs before
    the preparation so the input mix starts at its values. */
template <typename Settings>
void prepareAcoustic (Engine& engine, Settings&& settings)
{
    engine.audioEnabled = true;
    korvane::test::useUnityRig (engine);
    auto& state = EngineInspector::currentState (engine);
    state.product = static_cast<decltype (state.product)> (2);
    settings (engine);
    engine.prepare (rate, block);
}

/** Runs `samples` (a multiple of the block) of `pickup` on input 0 and `mic` on input 1 through the
    device callback and returns output 0. */
std::vector<float> runCallback (Engine& engine, const std::vector<float>& pickup, const std::vector<float>& mic)
{
    DeviceBuffers device (2, 2, block);
    std::vector<float> out;
    out.reserve (pickup.size());
    korvane::test::RealtimeGuard guard;
    for (size_t start = 0; start < pickup.size(); start += block)
    {
        std::copy_n (pickup.begin() + (long) start, block, device.in[0].begin());
        std::copy_n (mic.begin() + (long) start, block, device.in[1].begin());
        device.run (engine, block);
        out.insert (out.end(), device.out[0].begin(), device.out[0].end());
    }
    EXPECT_TRUE (guard.violations().clean());
    return out;
}

std::vector<float> noise (int samples, unsigned seed)
{
    const auto buffer = stereoNoise (samples, 0.2f, seed);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + samples };
}

TEST (AcousticInput, MicrophoneOnTheInstrumentChannelIsAbsentAndMicOffIsThePlainPickup)
{
    const auto pickup = noise (8 * block, 1);
    const auto mic = noise (8 * block, 2);

    Engine reference;
    prepareAcoustic (reference, [] (Engine& e) { e.micEnabled = false; });
    const auto plain = runCallback (reference, pickup, mic);

    struct Case
    {
        bool enabled;
        int micChannel;
        bool plainPickup;
    };
    // With the microphone enabled on channel 1 the output changes; on the instrument's own channel 0
    // the microphone is absent, so the mix is the pickup alone at its 0 dB level.
    const Case cases[] { { false, 1, true }, { true, 0, true }, { true, 1, false } };
    for (const auto& c : cases)
    {
        Engine engine;
        prepareAcoustic (engine, [&c] (Engine& e) {
            e.micEnabled = c.enabled;
            e.micChannel = c.micChannel;
            e.pickupLevelDb = 0.0f;
        });
        const auto out = runCallback (engine, pickup, mic);
        EXPECT_EQ (out == plain, c.plainPickup) << "enabled " << c.enabled << " micChannel " << c.micChannel;
    }
}

TEST (AcousticInput, MixDelaysAndScalesThePickupAndAddsTheMicrophone)
{
    struct Case
    {
        float delayMs;
        int delaySamples;
    };
    // 50 ms is beyond the 30 ms the line holds: 1440 samples at 48 kHz.
    const Case cases[] { { 0.0f, 0 }, { 10.0f, 480 }, { 50.0f, 1440 }, { -5.0f, 0 } };
    for (const auto& c : cases)
    {
        Engine engine;
        prepareAcoustic (engine, [&c] (Engine& e) {
            e.micEnabled = true;
            e.pickupLevelDb = -6.0f;
            e.micLevelDb = -12.0f;
            e.micPolarityInverted = true;
            e.pickupDelayMs = c.delayMs;
        });
        auto& host = EngineInspector::host (engine);
        const auto pickup = noise (2048, 3);
        const auto mic = noise (2048, 4);
        const auto o = std::pow (10.0f, -6.0f / 20.0f), m = -std::pow (10.0f, -12.0f / 20.0f);

        std::vector<float> left (2048), right (2048);
        korvane::test::RealtimeGuard guard;
        for (int start = 0; start < 2048; start += block)
        {
            float* channels[2] = { left.data() + start, right.data() + start };
            std::copy_n (pickup.begin() + start, block, channels[0]);
            std::copy_n (pickup.begin() + start, block, channels[1]);
            juce::AudioBuffer<float> view (channels, 2, block);
            host.mixAcousticInput (view, pickup.data() + start, mic.data() + start);
        }
        EXPECT_TRUE (guard.violations().clean());

        for (int i = 0; i < 2048; ++i)
        {
            const auto delayed = i >= c.delaySamples ? pickup[(size_t) (i - c.delaySamples)] : 0.0f;
            ASSERT_NEAR (left[(size_t) i], delayed * o + m * mic[(size_t) i], 1e-6f) << "delay " << c.delayMs << " sample " << i;
            ASSERT_EQ (left[(size_t) i], right[(size_t) i]);
        }
    }
}

/** A 320 Hz sine whose level steps by `dbPerFrame` at every 2048-sample frame. */
std::vector<float> ringingTone (int samples, float startLevel, float dbPerFrame)
{
    std::vector<float> out ((size_t) samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto level = startLevel * std::pow (10.0f, dbPerFrame * (float) (i / 2048) / 20.0f);
        out[(size_t) i] = level * (float) std::sin (twoPi * 320.0 * i / rate);
    }
    return out;
}

TEST (AcousticInput, FeedbackFinderReportsAGrowingToneAndGivesUpOnASteadyOne)
{
    struct Case
    {
        const char* name;
        float dbPerFrame;
        int clearedAfter; // samples until the request is cleared
        float found;
    };
    // Growing: the 13th frame is the 12th rising one in a row. Steady: the search ends after 8 s.
    const Case cases[] { { "growing", 0.5f, 26624, 320.0f }, { "steady", 0.0f, 384000, 0.0f } };
    for (const auto& c : cases)
    {
        Engine engine;
        prepareAcoustic (engine, [] (Engine& e) { e.micEnabled = false; });
        const auto tone = ringingTone (c.clearedAfter, 0.05f, c.dbPerFrame);
        const std::vector<float> silence (tone.size(), 0.0f);

        engine.feedbackSearchRequested = true;
        engine.feedbackFrequency = 123.0f; // a request starts from no result
        const std::vector<float> head (tone.begin(), tone.end() - block);
        runCallback (engine, head, std::vector<float> (head.size(), 0.0f));
        EXPECT_TRUE (engine.feedbackSearchRequested.load()) << c.name << ": cleared too early";
        EXPECT_EQ (engine.feedbackFrequency.load(), 0.0f) << c.name;

        const std::vector<float> last (tone.end() - block, tone.end());
        runCallback (engine, last, std::vector<float> (block, 0.0f));
        EXPECT_FALSE (engine.feedbackSearchRequested.load()) << c.name;
        EXPECT_NEAR (engine.feedbackFrequency.load(), c.found, 1e-3f) << c.name;
    }
}

//==================================================================================================
Parameters acousticParameters()
{
    auto p = Parameters::from (ombrel::State {});
    p.product = 2;
    p.acousticHpf = 20.0f;
    p.acousticNotch1Gain = p.acousticNotch2Gain = 0.0f;
    p.acousticDynamicOn = 0.0f;
    p.acousticPolarity = 0.0f;
    return p;
}

juce::AudioBuffer<float> sine (double frequency, double sampleRate, int samples, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, level * (float) std::sin (twoPi * frequency * i / sampleRate));
    return buffer;
}

/** Output level over input level of a sine after it settled, in dB. */
float gainDb (AcousticConditioning& stage, const Parameters& p, double frequency, double sampleRate)
{
    auto buffer = sine (frequency, sampleRate, (int) sampleRate);
    stage.process (buffer, p);
    const auto tail = (int) sampleRate / 2;
    return 20.0f * std::log10 (buffer.getRMSLevel (0, tail, tail) / (0.5f / std::sqrt (2.0f)));
}

TEST (AcousticConditioning, PolarityGlidesOver12Milliseconds)
{
    auto p = acousticParameters();
    AcousticConditioning stage;
    stage.prepare (rate, p);
    ASSERT_EQ (stage.polarityGain(), 1.0f);

    p.acousticPolarity = 0.7f;
    juce::AudioBuffer<float> one (2, 1);
    auto previous = 1.0f;
    for (int i = 1; i <= 576; ++i)
    {
        one.clear();
        stage.process (one, p);
        const auto g = stage.polarityGain();
        ASSERT_NEAR (previous - g, 2.0f / 576.0f, 1e-4f) << "sample " << i;
        previous = g;
    }
    EXPECT_EQ (stage.polarityGain(), -1.0f);
}

TEST (AcousticConditioning, DynamicBandCutsWhileLoudAndRelaxesSlowlyWhenSwitchedOff)
{
    auto p = acousticParameters();
    p.acousticDynamicOn = 1.0f;
    p.acousticDynamicFreq = 400.0f;
    p.acousticDynamicQ = 2.0f;
    p.acousticDynamicThreshold = -40.0f;
    p.acousticDynamicRange = 9.0f;
    AcousticConditioning stage;
    stage.prepare (rate, p);

    auto loud = sine (400.0, rate, 24000);
    stage.process (loud, p);
    ASSERT_NEAR (stage.dynamicGainDb(), -9.0f, 0.05f) << "a loud band is cut by the whole range";

    // Switched off, the cut returns toward 0 dB with a 0.15 s time constant: e^-1 of it after 7200
    // samples (450 chunks of 16).
    p.acousticDynamicOn = 0.0f;
    const auto start = stage.dynamicGainDb();
    auto quiet = sine (400.0, rate, 7200);
    stage.process (quiet, p);
    EXPECT_NEAR (stage.dynamicGainDb() / start, std::exp (-1.0f), 1e-3f);

    // Once relaxed, the band passes the signal as a stage that never cut does.
    AcousticConditioning fresh;
    fresh.prepare (rate, acousticParameters());
    auto rest = sine (400.0, rate, 96000);
    stage.process (rest, p);
    auto restFresh = sine (400.0, rate, 96000);
    fresh.process (restFresh, acousticParameters());
    EXPECT_LT (std::abs (stage.dynamicGainDb()), 1e-4f);
    for (int i = 90000; i < 96000; ++i)
        ASSERT_NEAR (rest.getSample (0, i), restFresh.getSample (0, i), 1e-4f) << i;
}

// A dynamic band Q outside 0.3..10 (0 in a parameter block that was never filled in) plays as the
// nearest valid Q, with finite output, while the band cuts.
TEST (AcousticConditioning, DynamicBandQOutsideItsRangeIsClamped)
{
    struct Case
    {
        float q, clamped;
    };
    for (const auto c : { Case { 0.0f, 0.3f }, Case { -2.0f, 0.3f }, Case { 40.0f, 10.0f } })
    {
        auto p = acousticParameters();
        p.acousticDynamicOn = 1.0f;
        p.acousticDynamicFreq = 400.0f;
        p.acousticDynamicThreshold = -40.0f;
        p.acousticDynamicQ = c.q;
        auto reference = p;
        reference.acousticDynamicQ = c.clamped;

        AcousticConditioning a, b;
        a.prepare (rate, p);
        b.prepare (rate, reference);
        auto x = sine (400.0, rate, 4800), y = x;
        a.process (x, p);
        b.process (y, reference);
        ASSERT_LT (a.dynamicGainDb(), -1.0f) << "the band cuts, so its Q matters";
        for (int i = 0; i < x.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (x.getSample (0, i))) << "Q " << c.q << ", sample " << i;
        expectBitIdentical (x, y);
    }
}

TEST (AcousticConditioning, NotchesOnlyCut)
{
    auto boosted = acousticParameters();
    boosted.acousticNotch1Gain = 6.0f;
    boosted.acousticNotch2Gain = 12.0f;
    auto flat = acousticParameters();

    AcousticConditioning a, b;
    a.prepare (rate, boosted);
    b.prepare (rate, flat);
    auto x = stereoNoise (4096, 0.5f, 9), y = x;
    a.process (x, boosted);
    b.process (y, flat);
    expectBitIdentical (x, y);
}

TEST (AcousticConditioning, DesignsAtALowRate)
{
    // At 16 kHz the 250 Hz high-pass and a 2000 Hz notch lie below 0.45 fs = 7200 Hz and stay where
    // they are set.
    constexpr double low = 16000.0;
    auto p = acousticParameters();
    p.acousticHpf = 250.0f;
    p.acousticNotch1Freq = 2000.0f;
    p.acousticNotch1Q = 4.0f;
    p.acousticNotch1Gain = -18.0f;

    struct Case
    {
        double frequency;
        float db, tolerance;
    };
    const Case cases[] { { 250.0, -3.01f, 0.1f }, { 2000.0, -18.0f, 0.2f }, { 5000.0, 0.0f, 0.3f } };
    for (const auto& c : cases)
    {
        AcousticConditioning stage;
        stage.prepare (low, p);
        EXPECT_NEAR (gainDb (stage, p, c.frequency, low), c.db, c.tolerance) << c.frequency << " Hz";
    }
}

TEST (AcousticConditioning, RunsOnlyInTheAcousticEditionWithoutAllocating)
{
    // Through a whole rig: the guitar edition leaves the input to the chain, the acoustic one
    // conditions it (here a 250 Hz high-pass on a 50 Hz hum).
    for (const auto product : { 0, 2 })
    {
        Engine engine;
        korvane::test::useUnityRig (engine);
        auto& state = EngineInspector::currentState (engine);
        state.product = static_cast<decltype (state.product)> (product);
        state.acousticHpf = 250.0f;
        engine.prepare (rate, block);
        auto& host = EngineInspector::host (engine);

        auto hum = sine (50.0, rate, 9600, 0.25f);
        korvane::test::RealtimeGuard guard;
        for (int start = 0; start < hum.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> slice (hum.getArrayOfWritePointers(), 2, start, block);
            host.processRig (slice, host.currentParameters, false, true, nullptr, nullptr);
        }
        EXPECT_TRUE (guard.violations().clean());
        const auto level = hum.getMagnitude (0, 4800, 4800);
        if (product == 2)
            EXPECT_LT (level, 0.25f * 0.05f);
        else
            EXPECT_NEAR (level, 0.25f, 0.01f);
    }
}

} // namespace

} // namespace acousticInputTest
