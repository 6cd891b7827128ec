/*
 * Tests what preparing a rig derives from the sample rate and block size. This covers ramp and
 * crossfade lengths, looper and delay-line sizes, tuner decimation, and the design and usability
 * of the calibration bands. It also covers cancelling a pending calibration request, sizing and
 * reusing the work buffers, per-instance preparation, and the starting values of the ramps. Most
 * tests call Engine::prepare and then read the host rig through EngineInspector::host; rampLength
 * measures a glide on a copy of a ramp.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EngineInspector.h"

namespace rigPrepareTest
{
using ombrel::EffectType;
using ombrel::typeIndex;
using ombrel::Engine;
using ombrel::EngineInspector;
using ombrel::State;

namespace
{
/** The length in samples of a ramp's glide, counted on a copy: the steps it takes to a new target. */
int rampLength (Engine::Impl::Ramp ramp)
{
    // The ramp is taken by value, so the rig's own ramp is left alone; moving the target by 1
    // makes sure a glide actually starts.
    ramp.setTargetValue (ramp.getTargetValue() + 1.0f);
    int steps = 0;
    // The 2^20 step cap ends the loop even if a ramp never stops smoothing.
    while (ramp.isSmoothing() && steps < 1 << 20)
    {
        ramp.getNextValue();
        ++steps;
    }
    return steps;
}
} // namespace

TEST (RigPrepare, LengthsAt48k)
{
    Engine engine;
    engine.prepare (48000.0, 128);
    auto& host = EngineInspector::host (engine);

    // At 48 kHz, 1920 samples are 40 ms. The type ramps take 720 (15 ms), the levels and trims
    // 1440 (30 ms), the layout fade 240 (5 ms) and the cabinet stage 1200 (25 ms).
    EXPECT_EQ (host.crossfadeLength, 1920);
    EXPECT_EQ (rampLength (host.crossfade), 1920);
    for (const auto& ramp : host.typeRamps)
        EXPECT_EQ (rampLength (ramp), 720);
    for (const auto* ramp : { &host.branchALevel, &host.branchBLevel, &host.inputTrim, &host.outputGain })
        EXPECT_EQ (rampLength (*ramp), 1440);
    EXPECT_EQ (rampLength (host.layoutFade), 240);
    EXPECT_EQ (host.blocks.cabinetStage.rampLength(), 1200);

    // 2880000 samples are 60 s of looper memory per side at 48 kHz.
    EXPECT_EQ (engine.looper.capacity, 2880000);
    EXPECT_EQ (engine.looper.left.size(), 2880000u);
    EXPECT_EQ (engine.looper.right.size(), 2880000u);
    EXPECT_EQ (host.acousticPickupDelay.lineSize(), 1442);
    EXPECT_EQ (host.laneAlignmentA.lineSize(), 8194);
    EXPECT_EQ (host.typeAlignments[35].lineSize(), 258);
    // A decimation factor of 8 brings 48 kHz down to the tuner's 6000 Hz.
    EXPECT_EQ (host.tuner.factor(), 8);
    EXPECT_DOUBLE_EQ (host.tuner.rate(), 6000.0);
    // After prepare the host is its own active rig, with no transition in progress.
    EXPECT_EQ (host.activeRig, &host);
    EXPECT_FALSE (host.transitionBusy.load());
}

// The tuner factor is rate/6000 rounded, and at least 1: 44100 gives 7.35, which rounds to 7 and a
// rate of 6300, while 8000 gives 1.33, which rounds to 1.
TEST (RigPrepare, TunerDecimationAndCalibrationBandsFollowTheRate)
{
    struct Case
    {
        double rate;
        int factor;
        double decimatedRate;
        int unusableBands;
    };
    // The 16 bands: 100 250 630 1600 4000 8000, then 31.25 .. 16000 in octaves. A band is usable below 0.45 · rate.
    const Case cases[] = {
        { 48000.0, 8, 6000.0, 0 },
        { 44100.0, 7, 6300.0, 0 },   // round (7.35)
        { 96000.0, 16, 6000.0, 0 },
        { 8000.0, 1, 8000.0, 5 },    // 4000 and 8000 twice, 16000
        { 33000.0, 6, 5500.0, 1 },   // round (5.5) goes away from zero; 16000 >= 14850
    };

    for (const auto& c : cases)
    {
        Engine engine;
        engine.prepare (c.rate, 256);
        auto& host = EngineInspector::host (engine);
        EXPECT_EQ (host.tuner.factor(), c.factor) << c.rate;
        EXPECT_DOUBLE_EQ (host.tuner.rate(), c.decimatedRate) << c.rate;

        int unusable = 0;
        // Counts the bands that prepare flagged as unusable at this rate.
        for (const auto& band : host.calibration.bands)
            unusable += band.usable ? 0 : 1;
        EXPECT_EQ (unusable, c.unusableBands) << c.rate;
    }
}

TEST (RigPrepare, CalibrationBandsAt8kHz)
{
    Engine engine;
    engine.prepare (8000.0, 128);
    const auto& bands = EngineInspector::host (engine).calibration.bands;

    // Indices 4 and 5 are 4000 and 8000 Hz in the first group. The octave run starts at index 6
    // (31.25 Hz), so 13, 14 and 15 are 4000, 8000 and 16000 Hz, all at or above 0.45 × 8000 = 3600
    // Hz.
    for (int k : { 4, 5, 13, 14, 15 })
        EXPECT_FALSE (bands[(size_t) k].usable) << k;
    for (int k : { 0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12 })
        EXPECT_TRUE (bands[(size_t) k].usable) << k;

    // The 4000 Hz band is designed at 0.4 · 8000 = 3200 Hz; its coefficients show it.
    const auto& band = bands[4];
    EXPECT_FLOAT_EQ (band.designFrequency, 3200.0f);
    // These are the coefficients of a band-pass biquad normalised by a0 = 1 + alpha, with alpha =
    // sin(w)/2.2; b1 is zero and b2 = −b0.
    const auto w = 2.0 * juce::MathConstants<double>::pi * 3200.0 / 8000.0;
    const auto alpha = std::sin (w) / 2.2;
    EXPECT_NEAR (band.a1, -2.0 * std::cos (w) / (1.0 + alpha), 1e-6);
    EXPECT_NEAR (band.b0, alpha / (1.0 + alpha), 1e-6);
    EXPECT_EQ (band.b1, 0.0f);
    EXPECT_FLOAT_EQ (band.b2, -band.b0);
}

// The upper 32 bits of the request act as a counter and the lower bits as a value. prepare moves
// the counter from 7 to 8, zeroes the value and clears stateFlag.
TEST (RigPrepare, CalibrationRequestIsCancelledByEachPrepare)
{
    Engine engine;
    auto& calibration = EngineInspector::host (engine).calibration;
    calibration.request.store ((std::uint64_t { 7 } << 32) | 3000u);
    calibration.stateFlag.store (1);

    engine.prepare (48000.0, 128);

    EXPECT_EQ (calibration.request.load(), std::uint64_t { 8 } << 32);
    EXPECT_EQ (calibration.stateFlag.load(), 0);
}

TEST (RigPrepare, WorkBuffersFollowTheBlockSize)
{
    Engine engine;
    auto& host = EngineInspector::host (engine);
    const auto buffers = [&host] {
        return std::vector<juce::AudioBuffer<float>*> { &host.deviceBuffer, &host.effectDryBuffer, &host.laneBufferA,
                                                        &host.laneBufferB, &host.idleScratch, &host.dryBuffer,
                                                        &host.unclippedOutput, &host.previousInput, &host.tailScratch };
    };

    // A block size below 1 is taken as 1.
    host.prepare (48000.0, 0, EngineInspector::currentState (engine));
    EXPECT_EQ (host.blockSize, 1);
    for (auto* buffer : buffers())
    {
        EXPECT_EQ (buffer->getNumChannels(), 2);
        EXPECT_EQ (buffer->getNumSamples(), 1);
    }

    engine.prepare (48000.0, 256);
    std::vector<const float*> before;
    for (auto* buffer : buffers())
        before.push_back (buffer->getReadPointer (1));

    // A change of rate at the same block size keeps each buffer's storage, so the channel pointers
    // stay the same.
    engine.prepare (44100.0, 256);
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ (buffers()[k]->getReadPointer (1), before[k]) << k;

    // A larger block size grows every work buffer to 1024 samples.
    engine.prepare (44100.0, 1024);
    for (auto* buffer : buffers())
        EXPECT_EQ (buffer->getNumSamples(), 1024);
}

TEST (RigPrepare, InstanceRigsPrepareOnlyTheirOwnType)
{
    // The Tone Assist EQ holds ten bands once prepared; an unprepared one keeps its default six.
    struct Case
    {
        int instanceEffect;
        int toneAssistBands;
    };
    // With instanceEffect −1 or 34 the Tone Assist EQ is prepared to ten bands; with 33 or 6 it
    // keeps six.
    const Case cases[] = { { -1, 10 }, { 34, 10 }, { 33, 6 }, { 6, 6 } };

    for (const auto& c : cases)
    {
        Engine engine;
        Engine::Impl rig (engine, false);
        State state;
        state.instanceEffect = c.instanceEffect;
        rig.prepare (48000.0, 128, state);
        EXPECT_EQ (rig.blocks.toneAssist.bandCount(), c.toneAssistBands) << c.instanceEffect;
        // The input correction is a stage every rig prepares.
        EXPECT_EQ (rig.blocks.inputCorrection.bandCount(), 6) << c.instanceEffect;
    }
}

// After prepare each ramp sits at the value of the current State, with no glide pending.
TEST (RigPrepare, RampsStartAtThePresetValues)
{
    Engine engine;
    auto& state = EngineInspector::currentState (engine);
    state.inputDb = -6.0f;
    state.outputDb = 6.0f;
    state.output1Db = -12.0f;
    state.output2Muted = true;
    state.branchALevel = 0.25f;
    state.enabled[typeIndex (EffectType::reverb)] = true;
    state.enabled[typeIndex (EffectType::delay)] = false;
    engine.tunerBypass = true;
    engine.prepare (48000.0, 128);
    const auto& host = EngineInspector::host (engine);

    // The dB settings are turned into linear gain: −6 dB gives 10^(−6/20).
    EXPECT_FLOAT_EQ (host.inputTrim.getCurrentValue(), std::pow (10.0f, -6.0f / 20.0f));
    EXPECT_FLOAT_EQ (host.outputGain.getCurrentValue(), std::pow (10.0f, 6.0f / 20.0f));
    EXPECT_FLOAT_EQ (host.output1Level.getCurrentValue(), std::pow (10.0f, -12.0f / 20.0f));
    // Muting output 2 puts its level ramp at 0, whatever its dB setting.
    EXPECT_EQ (host.output2Level.getCurrentValue(), 0.0f);
    EXPECT_EQ (host.branchALevel.getCurrentValue(), 0.25f);
    // With tunerBypass set, the bypass mix starts at 1.
    EXPECT_EQ (host.bypassMix.getCurrentValue(), 1.0f);
    // The type ramps follow the enabled flags (reverb at index 7 is on, delay at index 6 is off)
    // and are not gliding.
    EXPECT_EQ (host.typeRamps[7].getCurrentValue(), 1.0f);
    EXPECT_EQ (host.typeRamps[6].getCurrentValue(), 0.0f);
    EXPECT_FALSE (host.typeRamps[7].isSmoothing());
    // The crossfade starts at 1, so no transition is pending.
    EXPECT_EQ (host.crossfade.getCurrentValue(), 1.0f);
}

} // namespace rigPrepareTest
