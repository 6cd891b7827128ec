/*
 * Tests the signal path of one rig, driven through Engine::Impl::processRig: input trim and
 * clamping, the fade when the layout changes, lane delays and routes, bypass, output levels, the
 * input correction curve, and the reset of a removed block. Each rig is built against an Engine
 * and prepared at 48 kHz with 128-sample blocks before any slice is processed. Parameters are
 * handed in on every processRig call, so a test changes the rig by passing an edited copy of
 * currentParameters. Most checks read the last sample of the last slice, once the ramps have
 * settled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EngineInspector.h"

namespace rigChainTest
{
using ombrel::EffectType;
using ombrel::typeIndex;
using ombrel::Engine;
using ombrel::EngineInspector;
using ombrel::Parameters;
using ombrel::RigLayout;
using ombrel::State;

namespace
{
/** A State whose output stage is unity: 0 dB in, out and on both outputs, nothing in the chain. */
State unityState()
{
    State state;
    state.outputDb = 0.0f;
    // Every type is cleared, so no effect block runs and only the trims and output stage touch the
    // signal.
    for (auto& present : state.present)
        present = false;
    return state;
}

/** A rig of `engine` prepared at 48 kHz, 128-sample blocks. */
std::unique_ptr<Engine::Impl> preparedRig (Engine& engine, const State& state)
{
    auto rig = std::make_unique<Engine::Impl> (engine, false);
    // processRig is only called after prepare; the 128-sample block matches the default length of
    // constantBlock.
    rig->prepare (48000.0, 128, state);
    return rig;
}

// Builds a two-channel block with each channel filled with its own constant, so left and right can
// be told apart in the output.
juce::AudioBuffer<float> constantBlock (float left, float right, int samples = 128)
{
    juce::AudioBuffer<float> buffer (2, samples);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, samples);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, samples);
    return buffer;
}

/** Renders `blocks` slices of a constant input through processRig and returns the last one. */
juce::AudioBuffer<float> render (Engine::Impl& rig, const Parameters& p, int blocks, float left, float right,
                                 bool bypass = false)
{
    juce::AudioBuffer<float> buffer;
    for (int b = 0; b < blocks; ++b)
    {
        // A fresh block is built for each slice because processRig works in place; reusing the
        // buffer would feed the last output back in as input.
        buffer = constantBlock (left, right);
        // The rig's own analyser is passed last so that node peaks are recorded; the bypass test
        // reads them afterwards.
        rig.processRig (buffer, p, bypass, true, nullptr, &rig.nodeSignalAnalyser);
    }
    return buffer;
}
} // namespace

// Input trim maps dB to gain and clamps it to ±24 dB, so 30 and −30 dB come out the same as 24 and
// −24 dB.
TEST (RigChain, InputTrimGainsAndClamps)
{
    // Gains after the 30 ms trim ramp has settled (float precision of 10^(dB/20)).
    struct Case
    {
        float inputDb;
        float gain;
    };
    // For example, −6 dB gives 10^(−6/20) ≈ 0.50118723, and +30 dB is held at +24 dB, which gives
    // 15.848932.
    const Case cases[] = { { 30.0f, 15.848932f }, { 24.0f, 15.848932f }, { 0.0f, 1.0f },
                           { -24.0f, 0.063095726f }, { -30.0f, 0.063095726f }, { -6.0f, 0.50118723f } };

    Engine engine;
    for (const auto& c : cases)
    {
        auto state = unityState();
        state.inputDb = c.inputDb;
        auto rig = preparedRig (engine, state);
        // 16 slices are 2048 samples, about 42.7 ms at 48 kHz, which is past the 1440-sample (30
        // ms) trim ramp.
        const auto out = render (*rig, rig->currentParameters, 16, 0.01f, -0.02f);
        // The tolerance scales with the gain, so the check is relative: 1e-6 on a 0.01 input is a
        // relative error of 1e-4.
        EXPECT_NEAR (out.getSample (0, 127), 0.01f * c.gain, 1e-6f * c.gain) << c.inputDb;
        EXPECT_NEAR (out.getSample (1, 127), -0.02f * c.gain, 2e-6f * c.gain) << c.inputDb;
    }
}

TEST (RigChain, InputSamplesThatAreNotFiniteBecomeSilenceAndWildOnesAreHeld)
{
    Engine engine;
    auto rig = preparedRig (engine, unityState());
    const float in[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 100.0f, -100.0f, 0.25f };
    const float expected[] = { 0.0f, 0.0f, 0.0f, 16.0f, -16.0f, 0.25f };

    juce::AudioBuffer<float> buffer (2, 6);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 6; ++i)
            buffer.setSample (ch, i, in[i]);
    // With a unity state the trim ramp already starts at its preset value, so the clamped input
    // passes through from the first sample.
    rig->processRig (buffer, rig->currentParameters, false, true, nullptr, nullptr);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), expected[i]) << ch << " " << i;
    // A held sample sets inputClipped, and inputPeak records the clamped value 16 rather than 100
    // or infinity.
    EXPECT_TRUE (rig->inputClipped);
    EXPECT_EQ (rig->inputPeak, 16.0f);
    // unclippedOutput carries the same sanitised and clamped samples on channel 0.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (rig->unclippedOutput.getSample (0, i), expected[i]);
}

// Swapping the order of two blocks that are present but disabled changes the layout without
// removing anything, so the only effect on the signal is the layout fade.
TEST (RigChain, ALayoutChangeWithNothingRemovedFadesOutAndInOver5ms)
{
    Engine engine;
    auto state = unityState();
    state.present[typeIndex (EffectType::equalizer)] = true;
    state.present[typeIndex (EffectType::phaser)] = true;
    // Present but switched off, so that only the layout fade shapes the signal.
    state.enabled[typeIndex (EffectType::equalizer)] = false;
    state.enabled[typeIndex (EffectType::phaser)] = false;
    auto rig = preparedRig (engine, state);

    auto changed = rig->currentParameters;
    std::swap (changed.order[typeIndex (EffectType::equalizer)], changed.order[typeIndex (EffectType::phaser)]);
    // This precondition guards the test: if the edited order gave the same layout, no fade would
    // run and the checks below would be meaningless.
    ASSERT_FALSE (RigLayout::of (changed) == rig->activeLayout);

    std::vector<float> out;
    for (int b = 0; b < 5; ++b)
    {
        auto buffer = constantBlock (0.5f, 0.5f);
        // The same edited parameters are passed on every slice; the rig compares them with
        // activeLayout to decide whether to fade.
        rig->processRig (buffer, changed, false, true, nullptr, nullptr);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 128);
    }

    // Out over 240 samples; silent until the next slice switches; back in over 240 samples.
    EXPECT_NEAR (out[0], 0.5f * 239.0f / 240.0f, 1e-6f);
    // During the fade-out the gain at sample n is (239 − n)/240, so at n = 119 it is 120/240 =
    // 0.5, and 0.5 × 0.5 gives 0.25.
    EXPECT_NEAR (out[119], 0.25f, 1e-5f);
    EXPECT_EQ (out[239], 0.0f);
    // Samples 240 to 255 stay silent, because the layout only switches at the start of the next
    // slice, at sample 256.
    EXPECT_EQ (out[255], 0.0f);
    // The fade-in starts at 1/240 on sample 256, reaches 239/240 at sample 494, and is at full
    // level from sample 495 onward.
    EXPECT_NEAR (out[256], 0.5f / 240.0f, 1e-6f);
    EXPECT_NEAR (out[256 + 238], 0.5f * 239.0f / 240.0f, 1e-5f);
    EXPECT_EQ (out[256 + 239], 0.5f);
    EXPECT_EQ (out[639], 0.5f);
    // After the fade the rig's activeLayout has taken on the layout of the edited parameters.
    EXPECT_TRUE (RigLayout::of (changed) == rig->activeLayout);
}

// laneDelays pads the lane with less latency by the difference, but only when the two lanes meet
// on a shared output and the outputs are not split.
TEST (RigChain, LaneDelaysLineUpTheLanesUnlessTheyGoToSeparateOutputs)
{
    struct Case
    {
        bool split;
        int routeA, routeB, latencyA, latencyB;
        int delayA, delayB;
    };
    // Worked case: A = 128 and B = 64 on a shared output gives B a delay of 64. Routes 1 and 2
    // share no output, and split outputs need no alignment, so both of those give 0.
    const Case cases[] = {
        { false, 0, 0, 128, 64, 0, 64 },
        { false, 0, 0, 64, 128, 64, 0 },
        { false, 1, 1, 128, 64, 0, 64 },   // same output: aligned
        { false, 0, 2, 128, 64, 0, 64 },   // lane A reaches both outputs: aligned
        { false, 1, 2, 128, 64, 0, 0 },
        { false, 2, 1, 128, 64, 0, 0 },
        { true, 0, 0, 128, 64, 0, 0 },
    };
    for (const auto& c : cases)
    {
        // The layout is built directly, with no rig, because laneDelays only reads its own fields.
        RigLayout layout;
        layout.parallel = true;
        layout.splitOutputs = c.split;
        layout.routeA = c.routeA;
        layout.routeB = c.routeB;
        const auto delays = layout.laneDelays (c.latencyA, c.latencyB);
        EXPECT_EQ (delays.a, c.delayA) << c.routeA << "/" << c.routeB << " split " << c.split;
        EXPECT_EQ (delays.b, c.delayB) << c.routeA << "/" << c.routeB << " split " << c.split;
    }
}

// Each lane goes to output 1 (route 1), to output 2 (route 2) or in stereo to both (route 0),
// scaled by its branch level.
TEST (RigChain, LaneRoutesSendEachLaneToItsOutput)
{
    struct Case
    {
        int routeA, routeB;
        float branchA, branchB;
        float out0, out1;
    };
    // Input left 0.2, right 0.6 in both lanes (mono sum 0.4).
    const Case cases[] = {
        { 1, 2, 1.0f, 0.0f, 0.4f, 0.0f },  // lane A mono on output 1
        { 1, 2, 0.0f, 1.0f, 0.0f, 0.4f },  // lane B mono on output 2
        { 1, 2, 1.0f, 0.5f, 0.4f, 0.2f },
        { 0, 0, 0.5f, 0.5f, 0.2f, 0.6f },  // stereo sum of both lanes
        { 2, 0, 1.0f, 1.0f, 0.2f, 1.0f },
    };
    Engine engine;
    for (const auto& c : cases)
    {
        auto state = unityState();
        state.parallel = true;
        state.routeA = c.routeA;
        state.routeB = c.routeB;
        state.branchALevel = c.branchA;
        state.branchBLevel = c.branchB;
        auto rig = preparedRig (engine, state);
        // Two slices are enough because the branch level ramps start at their preset values rather
        // than gliding to them.
        const auto out = render (*rig, rig->currentParameters, 2, 0.2f, 0.6f);
        EXPECT_NEAR (out.getSample (0, 127), c.out0, 1e-6f) << c.routeA << "/" << c.routeB;
        EXPECT_NEAR (out.getSample (1, 127), c.out1, 1e-6f) << c.routeA << "/" << c.routeB;
    }
}

// When bypassed, the dry input reaches the outputs unchanged while the chain is fed silence, so
// the enabled Delay reads no level.
TEST (RigChain, FullyBypassedTheChainHearsSilenceAndTheDryInputIsHeard)
{
    Engine engine;
    engine.tunerBypass = true;
    auto state = unityState();
    state.present[typeIndex (EffectType::delay)] = true;
    state.enabled[typeIndex (EffectType::delay)] = true;
    auto rig = preparedRig (engine, state);

    const auto out = render (*rig, rig->currentParameters, 3, 0.3f, -0.3f, true);

    // Exact equality holds on both the first and the last sample, so the bypassed output carries
    // no ramp or gain.
    EXPECT_EQ (out.getSample (0, 0), 0.3f);
    EXPECT_EQ (out.getSample (1, 127), -0.3f);
    // peak (6, 0) is the analyser reading the test uses for the Delay; it stays at zero while
    // bypassed.
    EXPECT_EQ (rig->nodeSignalAnalyser.peak (6, 0), 0.0f);

    // Back from bypass the Delay hears the input again.
    render (*rig, rig->currentParameters, 1, 0.3f, -0.3f, false);
    EXPECT_GT (rig->nodeSignalAnalyser.peak (6, 0), 0.0f);
}

// The master level is clamped at +12 dB and floored at a gain of 0.001 (−60 dB), and mutes silence
// a single output.
TEST (RigChain, OutputLevelsAndMutes)
{
    struct Case
    {
        float outputDb, output1Db, output2Db;
        bool mute1, mute2;
        float gain0, gain1;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, false, false, 1.0f, 1.0f },
        { -6.0f, 0.0f, -6.0f, false, false, 0.50118723f, 0.25118864f },
        { 20.0f, 0.0f, 0.0f, false, false, 3.9810717f, 3.9810717f },   // outputDb held at +12
        { -70.0f, 0.0f, 0.0f, false, false, 0.001f, 0.001f },
        { 0.0f, 0.0f, 0.0f, true, false, 0.0f, 1.0f },
        { 0.0f, 0.0f, 0.0f, false, true, 1.0f, 0.0f },
    };
    Engine engine;
    for (const auto& c : cases)
    {
        auto state = unityState();
        state.outputDb = c.outputDb;
        state.output1Db = c.output1Db;
        state.output2Db = c.output2Db;
        state.output1Muted = c.mute1;
        state.output2Muted = c.mute2;
        auto rig = preparedRig (engine, state);
        // 16 slices (2048 samples) run past the 30 ms output ramp before the last sample is read.
        const auto out = render (*rig, rig->currentParameters, 16, 0.1f, 0.1f);
        EXPECT_NEAR (out.getSample (0, 127), 0.1f * c.gain0, 1e-6f) << c.outputDb;
        EXPECT_NEAR (out.getSample (1, 127), 0.1f * c.gain1, 1e-6f) << c.outputDb;
    }
}

// Each case edits one input correction setting and measures the steady-state gain of a sine at the
// frequency that edit affects.
TEST (RigChain, TheInputCorrectionFollowsTheParameterBlock)
{
    // Steady-state gain of a sine through the rig, after the 35 ms glide of the curve.
    struct Case
    {
        const char* name;
        void (*edit) (Parameters&);
        float frequency;
        float expectedDb;
    };
    const Case cases[] = {
        { "band 4 +6 dB", [] (Parameters& p) { p.inputEq1600 = 6.0f; }, 1600.0f, 6.0f },
        { "band 3 moved", [] (Parameters& p) { p.inputEq630 = -6.0f; p.inputEqFreq3 = 1000.0f; }, 1000.0f, -6.0f },
        { "low cut", [] (Parameters& p) { p.inputEqLowCut = 1000.0f; p.inputEqLowCutEnabled = true; }, 1000.0f, -3.01f },
        { "flat", [] (Parameters&) {}, 1000.0f, 0.0f },
    };

    Engine engine;
    for (const auto& c : cases)
    {
        auto rig = preparedRig (engine, unityState());
        auto p = rig->currentParameters;
        c.edit (p);

        float peak = 0.0f;
        // This is the phase step per sample in radians for the test frequency at 48 kHz.
        const auto omega = 2.0 * juce::MathConstants<double>::pi * c.frequency / 48000.0;
        for (int b = 0; b < 150; ++b)
        {
            juce::AudioBuffer<float> buffer (2, 128);
            for (int i = 0; i < 128; ++i)
            {
                // The phase uses the absolute sample index b × 128 + i, so the sine runs on
                // without a break across slices.
                const auto x = (float) (0.1 * std::sin (omega * (b * 128 + i)));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            rig->processRig (buffer, p, false, true, nullptr, nullptr);
            // Only the last 50 slices are measured; the first 100 (12800 samples, about 267 ms)
            // are well past the 35 ms glide and the filter's settling.
            if (b >= 100)
                peak = std::max (peak, buffer.getMagnitude (0, 0, 128));
        }
        // The result is the peak gain in dB relative to the 0.1 amplitude, within 0.05 dB.
        EXPECT_NEAR (20.0f * std::log10 (peak / 0.1f), c.expectedDb, 0.05f) << c.name;
    }
}

// A block taken out of the layout has its filter memories cleared at the switch, so if it comes
// back it starts from silence.
TEST (RigChain, ABlockRemovedFromTheLayoutStartsFromSilence)
{
    Engine engine;
    auto state = unityState();
    state.present[typeIndex (EffectType::toneAssistEq)] = true;
    state.enabled[typeIndex (EffectType::toneAssistEq)] = true;
    // Turning on the low cut gives its section a state that the constant input fills.
    state.assistLowCut = 200.0f;
    state.assistLowCutEnabled = true;
    auto rig = preparedRig (engine, state);
    const auto& lowCut = rig->blocks.toneAssist.lowCutSection();
    // This sums the absolute values of both memories on both channels; the sum is zero only when
    // the section has been reset.
    const auto memories = [&lowCut] {
        return std::abs (lowCut.s1[0]) + std::abs (lowCut.s1[1]) + std::abs (lowCut.s2[0]) + std::abs (lowCut.s2[1]);
    };

    render (*rig, rig->currentParameters, 4, 0.3f, -0.2f);
    // Precondition: four slices of constant input leave the low-cut memories non-zero.
    ASSERT_GT (memories(), 0.0f);

    // Fading out takes two slices; the third switches the layout at silence.
    auto removed = rig->currentParameters;
    removed.present[typeIndex (EffectType::toneAssistEq)] = false;
    render (*rig, removed, 2, 0.3f, -0.2f);
    // During the two slices of fade-out the block still runs, so its memories are kept.
    EXPECT_GT (memories(), 0.0f);
    render (*rig, removed, 1, 0.3f, -0.2f);
    // The third slice switches the layout at silence, and the removed block's memories are
    // cleared.
    EXPECT_EQ (memories(), 0.0f);
    EXPECT_FALSE (rig->activeLayout.present[typeIndex (EffectType::toneAssistEq)]);
}

} // namespace rigChainTest
