#include <gtest/gtest.h>

#include <memory>

#include "EngineInspector.h"
#include "support/AllocationGuard.h"
#include "support/AudioBlocks.h"
#include "support/TempHome.h"

namespace effectDispatchTest
{
using ombrel::Engine;
using ombrel::Parameters;
using ombrel::State;
using korvane::test::expectBitIdentical;
using korvane::test::stereoNoise;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr int rampSamples = 720; // 15 ms

using ombrel::EffectType;
using ombrel::typeNumber;

// The effect types these tests drive.
constexpr int gate = typeNumber (EffectType::gate);
constexpr int overdrive = typeNumber (EffectType::overdrive);
constexpr int distortion = typeNumber (EffectType::distortion);
constexpr int amplifier = typeNumber (EffectType::amplifier);
constexpr int cabinet = typeNumber (EffectType::cabinet);
constexpr int delay = typeNumber (EffectType::delay);
constexpr int chorus = typeNumber (EffectType::chorus);
constexpr int flanger = typeNumber (EffectType::flanger);
constexpr int rotary = typeNumber (EffectType::rotary);
constexpr int volume = typeNumber (EffectType::volume);
constexpr int vibrato = typeNumber (EffectType::vibrato);
constexpr int namPedal = typeNumber (EffectType::namZodod);

/** A rig that is not the engine's host, prepared for a default preset with every block off. */
struct DispatchRig
{
    explicit DispatchRig (int product = 0)
    {
        State state;
        state.product = static_cast<decltype (state.product)> (product);
        for (auto& e : state.enabled)
            e = false;
        rig->prepare (rate, block, state);
        p = rig->currentParameters;
    }

    /** Runs `samples` of `input` (both channels) through `type` in slices of the block size. */
    void run (int type, juce::AudioBuffer<float>& buffer)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                            std::min (block, buffer.getNumSamples() - start));
            rig->processEffect (slice, type, p);
        }
    }

    Engine engine;
    std::unique_ptr<Engine::Impl> rig = std::make_unique<Engine::Impl> (engine, false);
    Parameters p;
};

TEST (EffectDispatch, DisabledGateAtRestLeavesBufferAndStateUntouched)
{
    DispatchRig r;
    auto& rig = *r.rig;
    const auto& g = rig.blocks.gate;

    // Play through the gate, then switch it off and let its ramp reach 0.
    r.p.enabled[gate] = true;
    auto loud = stereoNoise (4800);
    r.run (gate, loud);
    ASSERT_TRUE (g.isOpen());
    r.p.enabled[gate] = false;
    auto fading = stereoNoise (rampSamples);
    r.run (gate, fading);
    ASSERT_FALSE (rig.typeRamps[gate].isSmoothing());
    ASSERT_EQ (rig.typeRamps[gate].getCurrentValue(), 0.0f);

    const auto envelope = g.envelope(), gain = g.gain();
    const auto hold = g.holdCounter();
    const auto open = g.isOpen();
    juce::AudioBuffer<float> dryBefore;
    dryBefore.makeCopyOf (rig.effectDryBuffer);

    auto buffer = stereoNoise (block, 0.5f, 9);
    const auto original = buffer;
    {
        korvane::test::RealtimeGuard guard;
        rig.processEffect (buffer, gate, r.p);
        EXPECT_TRUE (guard.violations().clean());
    }
    expectBitIdentical (buffer, original);
    expectBitIdentical (rig.effectDryBuffer, dryBefore);
    EXPECT_EQ (g.envelope(), envelope);
    EXPECT_EQ (g.gain(), gain);
    EXPECT_EQ (g.holdCounter(), hold);
    EXPECT_EQ (g.isOpen(), open);
}

TEST (EffectDispatch, DriveSwitchOverridesOnlyTheOverdrive)
{
    struct Case
    {
        int type;
        bool presetOn;
        int driveSwitch; // as the MIDI router leaves it: -1 none, 1 after CC 64 ≥ 64, 0 after 0..63
        float target;
    };
    const Case cases[] {
        { overdrive, false, 1, 1.0f },  { overdrive, true, 0, 0.0f },   { overdrive, false, 0, 0.0f },
        { overdrive, true, 1, 1.0f },   { overdrive, false, -1, 0.0f }, { overdrive, true, -1, 1.0f },
        { distortion, false, 1, 0.0f }, { distortion, true, 0, 1.0f },
    };
    for (const auto& c : cases)
    {
        DispatchRig r;
        r.p.enabled[c.type] = c.presetOn;
        r.rig->typeRamps[(size_t) c.type].setCurrentAndTargetValue (1.0f - c.target);
        r.engine.midiRouter.driveSwitch.store (c.driveSwitch);

        auto buffer = stereoNoise (rampSamples);
        r.run (c.type, buffer);
        EXPECT_EQ (r.rig->typeRamps[(size_t) c.type].getCurrentValue(), c.target)
            << "type " << c.type << " preset " << c.presetOn << " switch " << c.driveSwitch;
    }
}

TEST (EffectDispatch, SkipRuleByTypeAndEdition)
{
    struct Case
    {
        int type, product;
        bool skipped;
    };
    // Off and at rest: skip-eligible blocks leave the dry copy alone; the others make it and run.
    // The oversampled Overdrive and guitar Amplifier report a latency: their dry line keeps
    // listening while they are off, so that switching them on glides from what was just played.
    const Case cases[] {
        { gate, 0, true },       { overdrive, 0, false }, { amplifier, 0, false }, { cabinet, 0, true },
        { amplifier, 1, false }, { amplifier, 2, false }, { cabinet, 1, false },   { cabinet, 2, false },
        { delay, 0, false },     { chorus, 0, false },    { vibrato, 0, false },   { namPedal, 0, false },
    };
    for (const auto& c : cases)
    {
        DispatchRig r (c.product);
        auto& rig = *r.rig;
        ASSERT_EQ (rig.typeRamps[(size_t) c.type].getCurrentValue(), 0.0f);
        rig.effectDryBuffer.applyGain (0.0f);
        rig.effectDryBuffer.setSample (0, 0, 7.0f); // a marker the dry copy would overwrite

        auto buffer = stereoNoise (block);
        const auto original = buffer;
        rig.processEffect (buffer, c.type, r.p);

        EXPECT_EQ (rig.effectDryBuffer.getSample (0, 0) == 7.0f, c.skipped) << "type " << c.type << " product " << c.product;
        // Off, the output is the dry signal either way.
        expectBitIdentical (buffer, original);
    }
}

TEST (EffectDispatch, SwitchingCrossfadesOver15ms)
{
    DispatchRig r;
    auto& rig = *r.rig;
    r.p.volumePosition = 0.5f;
    r.p.volumeCurve = 0;
    rig.blocks.volume.prepare (rate, { 0.5f, 0 });

    // On: g rises by 1/720 per sample and the output is x · (1 − g) + 0.5 x · g.
    r.p.enabled[volume] = true;
    auto buffer = stereoNoise (rampSamples + block);
    const auto input = buffer;
    r.run (volume, buffer);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto g = std::min (1.0f, (float) (i + 1) / (float) rampSamples);
        ASSERT_NEAR (buffer.getSample (1, i), input.getSample (1, i) * (1.0f - 0.5f * g), 2e-5f) << i;
    }

    // Off: back to dry over the same time, after which the block is skipped and the buffer untouched.
    r.p.enabled[volume] = false;
    auto off = stereoNoise (rampSamples);
    const auto offInput = off;
    r.run (volume, off);
    EXPECT_NEAR (off.getSample (0, 0), offInput.getSample (0, 0) * (1.0f - 0.5f * (719.0f / 720.0f)), 1e-6f);
    EXPECT_EQ (off.getSample (0, rampSamples - 1), offInput.getSample (0, rampSamples - 1));
    EXPECT_FALSE (rig.typeRamps[volume].isSmoothing());

    auto rest = stereoNoise (block, 0.5f, 11);
    const auto restInput = rest;
    r.run (volume, rest);
    expectBitIdentical (rest, restInput);
}

TEST (EffectDispatch, BuffersWithoutChannelsOnlyAdvanceTheRamp)
{
    DispatchRig r;
    r.p.enabled[gate] = true;
    juce::AudioBuffer<float> none (0, rampSamples);
    r.rig->processEffect (none, gate, r.p);
    EXPECT_FALSE (r.rig->typeRamps[gate].isSmoothing());
    EXPECT_EQ (r.rig->typeRamps[gate].getCurrentValue(), 1.0f);
}

TEST (EffectDispatch, SliceLongerThanTheBlockIsTakenInParts)
{
    DispatchRig r;
    r.p.enabled[volume] = true;
    r.p.volumePosition = 0.25f;
    r.p.volumeCurve = 0;
    r.rig->typeRamps[volume].setCurrentAndTargetValue (1.0f);
    r.rig->blocks.volume.prepare (rate, { 0.25f, 0 });

    auto buffer = stereoNoise (3 * block + 17);
    const auto input = buffer;
    r.rig->processEffect (buffer, volume, r.p);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), input.getSample (0, i) * 0.25f) << i;
}

TEST (EffectDispatch, ModulatedDelaysSetTheirFlushCounters)
{
    struct Case
    {
        int type;
        size_t counter;
        int samples;
    };
    const Case cases[] {
        { vibrato, Engine::Impl::flushVibrato, 1440 },
        { chorus, Engine::Impl::flushChorus, 96000 },
        { flanger, Engine::Impl::flushFlanger, 96000 },
        { rotary, Engine::Impl::flushRotary, 96000 },
    };
    for (const auto& c : cases)
    {
        DispatchRig r;
        auto buffer = stereoNoise (block);
        r.rig->processEffect (buffer, c.type, r.p);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ (r.rig->flushCounters[k], k == c.counter ? c.samples : 0) << "type " << c.type << " counter " << k;
    }
}

TEST (EffectDispatch, TypesOutsideTheTableDoNothing)
{
    DispatchRig r;
    for (auto& e : r.p.enabled)
        e = true;
    for (const auto type : { -1, 36, 1000, -1000 })
    {
        auto buffer = stereoNoise (block);
        const auto original = buffer;
        r.rig->processEffect (buffer, type, r.p);
        r.rig->processMeasuredEffect (buffer, type, r.p, &r.rig->nodeSignalAnalyser, type);
        expectBitIdentical (buffer, original);
        EXPECT_EQ (r.rig->effectLatency (type, r.p), 0);
    }
}

TEST (EffectDispatch, FailedCaptureMarksItsEnabledNode)
{
    korvane::test::TempFolder folder;
    // A Linear capture whose gain overflows on any ordinary input, so it stops with a runtime failure.
    const auto file = folder / "overflow.nam";
    file.replaceWithText (R"({"version":"0.5.4","architecture":"Linear","config":{"receptive_field":1,"bias":false},)"
                          R"("weights":[3e38],"metadata":{},"sample_rate":48000})");

    struct Case
    {
        int type, ampMode;
        bool enabled, failed;
    };
    const Case cases[] {
        { amplifier, 3, true, true }, { amplifier, 0, true, false }, { amplifier, 3, false, false },
        { namPedal, 0, true, true },  { namPedal, 0, false, false },
    };
    for (const auto& c : cases)
    {
        DispatchRig r;
        auto& rig = *r.rig;
        for (auto* capture : { &rig.blocks.amplifierCapture, &rig.blocks.pedalCapture })
        {
            ASSERT_TRUE (capture->load (file).wasOk());
            auto loud = stereoNoise (block);
            loud.applyGain (20.0f);
            capture->process (loud, 0, 0.0f);
            ASSERT_TRUE (capture->runtimeFailed());
        }
        r.p.enabled[c.type] = c.enabled;
        r.p.ampMode = c.ampMode;

        auto buffer = stereoNoise (block);
        rig.processMeasuredEffect (buffer, c.type, r.p, nullptr, c.type); // no analyser, nothing to mark
        rig.processMeasuredEffect (buffer, c.type, r.p, &rig.nodeSignalAnalyser, c.type);
        for (int node = 0; node < 36; ++node)
            EXPECT_EQ (rig.nodeSignalAnalyser.failed[(size_t) node].load(), c.failed && node == c.type)
                << "type " << c.type << " ampMode " << c.ampMode << " enabled " << c.enabled << " node " << node;
    }
}

TEST (EffectDispatch, DisabledDelayKeepsListeningAndFadesInItsRepeats)
{
    DispatchRig r;
    r.p.delaySync = false;
    r.p.delayTime = 100.0f; // 4800 samples
    r.p.delayFeedback = 0.0f;
    r.p.delayMix = 1.0f;
    r.p.delayTone = 1.0f;
    juce::AudioBuffer<float> settle (2, 4096);
    settle.clear();
    r.run (delay, settle);

    // While off, the output is the dry input exactly, but the delay line takes the impulse in.
    juce::AudioBuffer<float> off (2, 1024);
    off.clear();
    off.setSample (0, 0, 1.0f);
    off.setSample (1, 0, 1.0f);
    const auto dry = off;
    r.run (delay, off);
    expectBitIdentical (off, dry);

    r.p.enabled[delay] = true;
    juce::AudioBuffer<float> on (2, 4800);
    on.clear();
    r.run (delay, on);
    const auto echo = 4800 - 1024;
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (on.getSample (c, echo - 1), 0.0f);
        EXPECT_GT (on.getSample (c, echo), 0.5f) << "the echo of input heard while the block was off";
    }
}

TEST (EffectDispatch, EveryTypeRunsWithoutAllocatingOrLocking)
{
    DispatchRig r;
    auto& rig = *r.rig;
    auto buffer = stereoNoise (block);
    korvane::test::RealtimeGuard guard;
    for (int pass = 0; pass < 12; ++pass)
    {
        for (int type = 0; type < 36; ++type)
        {
            r.p.enabled[type] = pass % 4 < 2;
            rig.processMeasuredEffect (buffer, type, r.p, &rig.nodeSignalAnalyser, type);
        }
    }
    EXPECT_TRUE (guard.violations().clean());
}

} // namespace

namespace
{
/** The first skip-eligible type whose DSP reports a latency (an oversampled block), or -1. */
int oversampledType (DispatchRig& r)
{
    for (const auto type : { 17, 2, 3, 4, 24, 26, 32 })
        if (r.rig->effectLatency (type, r.p) > 0)
            return type;
    return -1;
}

TEST (EffectDispatch, OversampledBlockFadesOutAgainstTheDelayedDry)
{
    // Two rigs hear the same input; in one the block stays on (its output is the wet signal), in the
    // other it is switched off and fades against the dry copy delayed by the block's latency.
    DispatchRig fading, wetOnly;
    const auto type = oversampledType (fading);
    ASSERT_GE (type, 0) << "no skip-eligible block reports a latency";
    const auto latency = fading.rig->effectLatency (type, fading.p);

    for (auto* r : { &fading, &wetOnly })
    {
        r->p.enabled[type] = true;
        r->rig->typeRamps[(size_t) type].setCurrentAndTargetValue (1.0f);
    }

    // Both on for a while, then the first one is switched off at sample `off`.
    constexpr int off = 4 * block;
    const auto input = stereoNoise (off + rampSamples + block, 0.5f, 21);
    auto out = input, wet = input;
    for (int start = 0; start < input.getNumSamples(); start += block)
    {
        const auto n = std::min (block, input.getNumSamples() - start);
        fading.p.enabled[type] = start < off;
        juce::AudioBuffer<float> a (out.getArrayOfWritePointers(), 2, start, n), b (wet.getArrayOfWritePointers(), 2, start, n);
        fading.rig->processEffect (a, type, fading.p);
        wetOnly.rig->processEffect (b, type, wetOnly.p);
    }

    // The gain the rig's own ramp takes over the fade, step by step.
    Engine::Impl::Ramp gain;
    gain.reset (rampSamples);
    gain.setCurrentAndTargetValue (1.0f);
    for (int i = 0; i < off + rampSamples; ++i)
    {
        if (i == off)
            gain.setTargetValue (0.0f);
        const auto g = gain.getNextValue();
        for (int c = 0; c < 2; ++c)
        {
            const auto delayed = i >= latency ? input.getSample (c, i - latency) : 0.0f;
            ASSERT_NEAR (out.getSample (c, i), (1.0f - g) * delayed + g * wet.getSample (c, i), 1e-5f)
                << "type " << type << " latency " << latency << " channel " << c << " sample " << i;
        }
    }
}
TEST (EffectDispatch, OversampledBlockStandsStillWhileOffAndReturnsFromSilence)
{
    // Two rigs play the block on, one loud and one on silence (their controls settle alike), then off
    // long enough for the dry line to glide back to no delay, then on again. Off and at rest the
    // block is heard as its input unchanged; switched on, neither rig remembers what it heard before,
    // so both give the same samples.
    DispatchRig loud, quiet;
    const auto type = oversampledType (loud);
    ASSERT_GE (type, 0) << "no skip-eligible block reports a latency";
    const auto latency = loud.rig->effectLatency (type, loud.p);
    const auto glide = 64 * latency + rampSamples; // the fade, then 1/64 sample of delay per sample

    const auto play = [type] (DispatchRig& r, bool on, juce::AudioBuffer<float> buffer) {
        r.p.enabled[type] = on;
        r.run (type, buffer);
        return buffer;
    };
    play (loud, true, stereoNoise (4800, 0.9f, 31));
    play (quiet, true, stereoNoise (4800, 0.0f, 31));
    const auto rest = stereoNoise (glide + 4 * block, 0.5f, 32);
    play (loud, false, rest);
    play (quiet, false, rest);

    auto still = stereoNoise (block, 0.5f, 33);
    const auto original = still;
    {
        korvane::test::RealtimeGuard guard;
        loud.rig->processEffect (still, type, loud.p);
        EXPECT_TRUE (guard.violations().clean());
    }
    expectBitIdentical (still, original);
    quiet.rig->processEffect (still, type, quiet.p);

    const auto again = stereoNoise (rampSamples + 2 * block, 0.5f, 34);
    const auto loudOut = play (loud, true, again), quietOut = play (quiet, true, again);
    expectBitIdentical (loudOut, quietOut);
}
} // namespace

} // namespace effectDispatchTest
