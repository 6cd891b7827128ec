/*
 * Tests four distortion models. Overdrive and distortion share one Drive object, chosen by its
 * final flag; HighGainDistortion and SmoothLeadDistortion are separate blocks. Blocks prepares one
 * of each at 48 kHz for 128-sample blocks, and the Model value picks which one a call runs. Each
 * test drives every model through the same checks: exact silence for silent input, 25 ms control
 * ramps counted at the oversampled rate, a tone low-pass placed at the model's top cutoff,
 * distortion that rises with gain, reported latency matching the framework oversampler, and
 * processing without allocation, including on a buffer with no channels.
 */
#include "dsp/Drive.h"
#include "support/AllocationGuard.h"

#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <memory>

namespace driveTest
{
namespace
{
using namespace korvane::test;

constexpr double rate = 48000.0;
constexpr int blockSize = 128;

/** The four models behind the Overdrive and Distortion effects, each with its own block. */
enum class Model
{
    overdrive,
    distortion,
    highGain,
    smoothLead
};

// Labels used only in failure messages; the empty return after the switch covers values outside
// the enumerators.
const char* name (Model m)
{
    switch (m)
    {
        case Model::overdrive: return "overdrive";
        case Model::distortion: return "distortion";
        case Model::highGain: return "high gain";
        case Model::smoothLead: return "smooth lead";
    }
    return "";
}

const Model everyModel[] { Model::overdrive, Model::distortion, Model::highGain, Model::smoothLead };

struct Blocks
{
    ombrel::Drive drive;
    ombrel::HighGainDistortion highGain;
    ombrel::SmoothLeadDistortion smoothLead;

    Blocks()
    {
        drive.prepare (rate, blockSize);
        highGain.prepare (rate, blockSize);
        smoothLead.prepare (rate, blockSize);
    }

    // Overdrive and distortion call the same Drive object and differ only in the final flag, so
    // they share its state when run on one Blocks.
    void process (Model m, juce::AudioBuffer<float>& buffer, float gain, float tone, float level)
    {
        switch (m)
        {
            case Model::overdrive: drive.process (buffer, gain, tone, level, false); break;
            case Model::distortion: drive.process (buffer, gain, tone, level, true); break;
            case Model::highGain: highGain.process (buffer, gain, tone, level); break;
            case Model::smoothLead: smoothLead.process (buffer, gain, tone, level); break;
        }
    }
};

// Builds a fresh Blocks for each render, so no ramp or filter state carries over between calls;
// the buffer goes through inBlocks with blockSize, the size the blocks were prepared for.
void render (Model m, juce::AudioBuffer<float>& buffer, float gain, float tone = 0.5f, float level = 0.5f)
{
    auto blocks = std::make_unique<Blocks>();
    inBlocks (buffer, blockSize, [&] (auto& b) { blocks->process (m, b, gain, tone, level); });
}

TEST (Drive, SilenceInGivesExactSilenceOutForEveryModel)
{
    for (auto m : everyModel)
        for (auto gain : { 0.0f, 1.0f })
        {
            juce::AudioBuffer<float> buffer (2, 4096);
            buffer.clear();
            render (m, buffer, gain);
            // exactlySilent requires exact zeros, so no model may add an offset, noise or denormal
            // residue to silent input.
            EXPECT_TRUE (exactlySilent (buffer)) << name (m) << " gain " << gain;
        }
}

TEST (Drive, ControlsGlideOverTwentyFiveMillisecondsAtTheOversampledRate)
{
    // At 48 kHz: 2400 samples at 2x for the drive, 4800 at 4x for the smooth lead; 1200 device samples
    // either way.
    Blocks blocks;
    // 25 ms at the 2× rate of 96 kHz is 2400 samples; the smooth lead's 4× rate of 192 kHz gives
    // 4800.
    EXPECT_EQ (blocks.drive.gainRamp().getRampLength(), 2400);
    EXPECT_EQ (blocks.drive.levelRamp().getRampLength(), 2400);
    EXPECT_EQ (blocks.highGain.gainAndLevel()[0].getRampLength(), 2400);
    EXPECT_EQ (blocks.smoothLead.gainAndLevel()[0].getRampLength(), 4800);
    EXPECT_EQ (blocks.smoothLead.gainAndLevel()[1].getRampLength(), 4800);

    struct Case
    {
        Model model;
        float start, target;
    };
    // The drive's ramp holds the pre-gain itself: 1.2 + 16 g (overdrive), 2 + 32 g (distortion).
    const Case cases[] { { Model::overdrive, 1.0f, 17.2f },
                         { Model::distortion, 1.0f, 34.0f },
                         { Model::highGain, 0.4f, 1.0f },
                         { Model::smoothLead, 0.65f, 1.0f } };
    for (const auto& c : cases)
    {
        Blocks fresh;
        // Re-reads the ramp from `fresh` on every call and returns a reference, so each check sees
        // the current state.
        const auto ramp = [&]() -> const ombrel::detail::LinearRamp& {
            if (c.model == Model::highGain)
                return fresh.highGain.gainAndLevel()[0];
            if (c.model == Model::smoothLead)
                return fresh.smoothLead.gainAndLevel()[0];
            return fresh.drive.gainRamp();
        };
        EXPECT_EQ (ramp().getCurrentValue(), c.start) << name (c.model);

        // 1199 device samples is one short of the 1200-sample ramp, so the ramp is still moving;
        // the single sample that follows must finish it on the target.
        juce::AudioBuffer<float> buffer (2, 1199);
        buffer.clear();
        fresh.process (c.model, buffer, 1.0f, 0.5f, 0.5f);
        EXPECT_TRUE (ramp().isSmoothing()) << name (c.model);

        juce::AudioBuffer<float> one (2, 1);
        one.clear();
        fresh.process (c.model, one, 1.0f, 0.5f, 0.5f);
        EXPECT_FALSE (ramp().isSmoothing()) << name (c.model);
        EXPECT_FLOAT_EQ (ramp().getCurrentValue(), c.target) << name (c.model);
    }
}

TEST (Drive, ToneAtOrAboveOnePutsTheLowPassAtTheModelsTop)
{
    struct Case
    {
        Model model;
        float frequency;
    };
    const Case cases[] { { Model::overdrive, 8000.0f },
                         { Model::distortion, 8300.0f },
                         { Model::highGain, 7600.0f },
                         { Model::smoothLead, 6500.0f } };
    for (const auto& c : cases)
        for (auto tone : { 1.0f, 4.0f })
        {
            Blocks blocks;
            // A short buffer is enough: the tone section's coefficients must already equal the
            // design after 16 samples, so tone is applied without a ramp.
            juce::AudioBuffer<float> buffer (2, 16);
            buffer.clear();
            blocks.process (c.model, buffer, 0.5f, tone, 0.5f);
            const auto& section = c.model == Model::highGain     ? blocks.highGain.toneSection()
                                  : c.model == Model::smoothLead ? blocks.smoothLead.toneSection()
                                                                 : blocks.drive.toneSection();
            ombrel::detail::Biquad expected;
            // The smooth lead designs its filter at 4× the device rate (192 kHz) and the others at
            // 2× (96 kHz), matching the rates their tone sections run at.
            expected.lowPass (c.model == Model::smoothLead ? 4.0 * rate : 2.0 * rate, c.frequency);
            // Exact equality on the coefficients, so a tone of 4 must be clamped to the same
            // design as 1.
            EXPECT_EQ (section.b0, expected.b0) << name (c.model) << " tone " << tone;
            EXPECT_EQ (section.a1, expected.a1) << name (c.model) << " tone " << tone;
            EXPECT_EQ (section.a2, expected.a2) << name (c.model) << " tone " << tone;
        }
}

TEST (Drive, DistortionRisesWithGainForEveryModel)
{
    for (auto m : everyModel)
    {
        // Starting at −1 lets the first gain step pass, since distortion cannot be negative.
        double previous = -1.0;
        for (auto gain : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            // Two seconds of a 0.25-amplitude sine; distortion is measured only on the second half
            // of channel 0, well past the 1200-sample ramps and the filter transients.
            auto buffer = sineBuffer (1000.0, rate, 96000, 0.25f); // -12 dBFS
            render (m, buffer, gain);
            const auto thd = harmonicDistortion (buffer.getReadPointer (0, 48000), 48000, 1000.0, rate);
            EXPECT_GT (thd, previous) << name (m) << " gain " << gain;
            previous = thd;
        }
    }
}

TEST (Drive, ReportsTheRoundedLatencyOfItsOversampler)
{
    // One oversampling stage gives 2× and two give 4×, matching the factor of 4 checked for the
    // smooth lead.
    const auto frameworkLatency = [] (int stages) { return frameworkOversamplerLatency (stages, blockSize); };
    Blocks blocks;
    EXPECT_EQ (blocks.drive.latencySamples(), frameworkLatency (1));
    EXPECT_EQ (blocks.highGain.latencySamples(), frameworkLatency (1));
    EXPECT_EQ (blocks.smoothLead.latencySamples(), frameworkLatency (2));
    EXPECT_GT (blocks.smoothLead.latencySamples(), blocks.drive.latencySamples());
    EXPECT_EQ (blocks.smoothLead.oversampling().factor(), 4);
}

TEST (Drive, ProcessesWithoutAllocatingOrLocking)
{
    Blocks blocks;
    ChannelLayouts layouts (blockSize);

    // The guard is created after the blocks and layouts, so allocations made while building them
    // are not counted.
    RealtimeGuard guard;
    for (auto m : everyModel)
        for (auto* buffer : layouts.all())
            blocks.process (m, *buffer, 0.8f, 0.3f, 0.6f);
    EXPECT_TRUE (guard.violations().clean());
}

TEST (Drive, ChannelFreeBufferStillAdvancesTheRamps)
{
    Blocks blocks;
    // A buffer with zero channels and 600 samples: two calls add up to 1200 device samples, the
    // full ramp length, so the ramp must reach 1.0 even though no audio is processed.
    juce::AudioBuffer<float> none (0, 600);
    blocks.process (Model::smoothLead, none, 1.0f, 0.5f, 0.5f);
    blocks.process (Model::smoothLead, none, 1.0f, 0.5f, 0.5f);
    EXPECT_FALSE (blocks.smoothLead.gainAndLevel()[0].isSmoothing());
    EXPECT_EQ (blocks.smoothLead.gainAndLevel()[0].getCurrentValue(), 1.0f);
}

} // namespace

} // namespace driveTest
