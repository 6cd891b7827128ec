/*
 * Tests the instrument amplifier for the bass and acoustic editions in each of their three amp
 * modes. Each render uses a fresh block prepared at 48 kHz with the same Parameters it then
 * processes in 128-sample blocks. Gain and distortion are read over the second half of two-second
 * sine renders using SignalMeasures helpers. Other tests inspect the model-weight and crossover
 * ramps directly, check the reported oversampler latency and exact silence, and confirm that
 * processing neither allocates nor locks on every channel layout.
 */
#include "dsp/InstrumentAmplifier.h"
#include "support/AllocationGuard.h"

#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <memory>

namespace instrumentAmplifierTest
{
namespace
{
using namespace korvane::test;
using ombrel::InstrumentAmplifier;
using ombrel::Parameters;

constexpr double rate = 48000.0;
constexpr int blockSize = 128;
// Values for Parameters::product. A third value, 3, is also tested below and must behave like the
// acoustic edition.
constexpr int bassEdition = 1;
constexpr int acousticEdition = 2;

// Every tone knob sits at 0.5, the middle, so only the field a test changes moves the response.
// The crossover and blend are fixed at 150 Hz and 1.
Parameters knobs (int product, int mode, float gain = 0.5f)
{
    Parameters p;
    p.product = product;
    p.ampMode = mode;
    p.ampGain = gain;
    p.ampBass = p.ampMid = p.ampTreble = p.ampPresence = 0.5f;
    p.ampLevel = 2.0f / 3.0f; // × 1.5 at the output: unity
    p.bassCrossover = 150.0f;
    p.bassBlend = 1.0f;
    return p;
}

/** Renders `buffer` through a block prepared with `p` (so it starts at those settings). */
void render (juce::AudioBuffer<float>& buffer, const Parameters& p)
{
    // A new amplifier per render, prepared with p, so its ramps start at p's values and nothing
    // glides during the render.
    auto amp = std::make_unique<InstrumentAmplifier>();
    amp->prepare (rate, blockSize, p);
    inBlocks (buffer, blockSize, [&] (auto& b) { amp->process (b, p); });
}

/** Gain of the block for a steady sine, measured over the second half of a two-second render. */
double sineGain (const Parameters& p, double frequency, float amplitude)
{
    auto buffer = sineBuffer (frequency, rate, 96000, amplitude);
    render (buffer, p);
    // Measures samples 48000 to 95999, the second second of the render. Returns the output
    // amplitude at `frequency` divided by the input amplitude.
    return amplitudeAt (buffer.getReadPointer (0, 48000), 48000, frequency, rate) / amplitude;
}

TEST (InstrumentAmplifier, SilenceInGivesExactSilenceOutForEveryModel)
{
    // 12 renders in all: two editions, three modes, and gains of 0 and 1. Silence in must give
    // exactly zero out, not merely a small value.
    for (auto product : { bassEdition, acousticEdition })
        for (int mode = 0; mode < 3; ++mode)
            for (auto gain : { 0.0f, 1.0f })
            {
                juce::AudioBuffer<float> buffer (2, 4096);
                buffer.clear();
                render (buffer, knobs (product, mode, gain));
                EXPECT_TRUE (exactlySilent (buffer)) << "product " << product << " mode " << mode << " gain " << gain;
            }
}

// At -80 dBFS the saturating models are linear, so the ratio of two renders is the bass shelf alone.
TEST (InstrumentAmplifier, BassKnobAtOneLiftsTwelveDecibelsBelowTheEditionsCorner)
{
    for (auto product : { bassEdition, acousticEdition })
        for (int mode = 0; mode < 3; ++mode)
        {
            auto flat = knobs (product, mode);
            auto boosted = flat;
            boosted.ampBass = 1.0f;
            // 1e-4 is -80 dBFS. Dividing the boosted gain by the flat gain at 20 Hz cancels
            // everything except the bass knob.
            const auto lift = decibels (sineGain (boosted, 20.0, 1.0e-4f) / sineGain (flat, 20.0, 1.0e-4f));
            EXPECT_NEAR (lift, 12.0, 0.1) << "product " << product << " mode " << mode;
        }
}

TEST (InstrumentAmplifier, BassModelWithoutBlendIsFlatThroughTheCrossover)
{
    // With blend 0, the bass edition's mode 1 must stay within 0.1 dB of flat from 20 Hz to 10 kHz
    // at every crossover tried.
    auto p = knobs (bassEdition, 1);
    p.bassBlend = 0.0f;
    for (auto crossover : { 60.0f, 150.0f, 350.0f })
    {
        p.bassCrossover = crossover;
        for (auto frequency : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 })
            EXPECT_NEAR (decibels (sineGain (p, frequency, 0.5f)), 0.0, 0.1)
                << frequency << " Hz, crossover " << crossover;
    }
}

TEST (InstrumentAmplifier, CleanModelScalesByGainPlusOneHalf)
{
    for (auto product : { bassEdition, acousticEdition })
        for (auto [gain, scale] : { std::pair { 0.0f, 0.5 }, std::pair { 1.0f, 1.5 }, std::pair { -2.0f, 0.5 } })
            EXPECT_NEAR (sineGain (knobs (product, 0, gain), 1000.0, 0.25f), scale, 0.005)
                << "product " << product << " gain " << gain;
}

TEST (InstrumentAmplifier, ModelChangeCrossfadesOverTwentyFiveMilliseconds)
{
    InstrumentAmplifier amp;
    auto p = knobs (bassEdition, 0);
    amp.prepare (rate, blockSize, p);
    // Right after prepare, the mode 0 weight sits at 1 with no ramp running.
    EXPECT_EQ (amp.ramp (InstrumentAmplifier::weight0).getCurrentValue(), 1.0f);
    EXPECT_FALSE (amp.ramp (InstrumentAmplifier::weight0).isSmoothing());

    // 2400 samples at twice the rate: 1200 device samples.
    p.ampMode = 2;
    // 1199 is one sample short of the 1200 device samples (2400 at double rate, 25 ms) the
    // crossfade takes. Both ramps therefore still move, and their sum stays 1.
    juce::AudioBuffer<float> buffer (2, 1199);
    buffer.clear();
    amp.process (buffer, p);
    EXPECT_TRUE (amp.ramp (InstrumentAmplifier::weight0).isSmoothing());
    EXPECT_TRUE (amp.ramp (InstrumentAmplifier::weight2).isSmoothing());
    EXPECT_NEAR (amp.ramp (InstrumentAmplifier::weight0).getCurrentValue()
                     + amp.ramp (InstrumentAmplifier::weight2).getCurrentValue(),
                 1.0f, 1.0e-5f);

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    // The 1200th device sample ends the crossfade: mode 2 at 1, the other two at 0.
    amp.process (one, p);
    EXPECT_EQ (amp.ramp (InstrumentAmplifier::weight0).getCurrentValue(), 0.0f);
    EXPECT_EQ (amp.ramp (InstrumentAmplifier::weight2).getCurrentValue(), 1.0f);
    EXPECT_EQ (amp.ramp (InstrumentAmplifier::weight1).getCurrentValue(), 0.0f);
}

TEST (InstrumentAmplifier, CrossoverIsClampedAndGlidesOverThirtyFiveMilliseconds)
{
    struct Case
    {
        float requested, used;
    };
    // Requests below 60 Hz are held at 60 and requests above 350 Hz at 350. 200 Hz passes
    // unchanged.
    for (const auto c : { Case { 20.0f, 60.0f }, Case { 1000.0f, 350.0f }, Case { 200.0f, 200.0f } })
    {
        InstrumentAmplifier amp;
        auto p = knobs (bassEdition, 1);
        amp.prepare (rate, blockSize, p);
        // 3360 steps is 35 ms at 96 kHz, twice the 48 kHz device rate.
        EXPECT_EQ (amp.ramp (InstrumentAmplifier::crossover).getRampLength(), 3360);
        p.bassCrossover = c.requested;
        // 1680 device samples at double rate supply exactly 3360 steps, so the glide must end
        // here.
        juce::AudioBuffer<float> buffer (2, 1680);
        buffer.clear();
        amp.process (buffer, p);
        EXPECT_FALSE (amp.ramp (InstrumentAmplifier::crossover).isSmoothing());
        EXPECT_EQ (amp.ramp (InstrumentAmplifier::crossover).getCurrentValue(), c.used) << c.requested;
    }
}

TEST (InstrumentAmplifier, EveryEditionButBassUsesTheAcousticModels)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        auto a = sineBuffer (180.0, rate, 8192, 0.4f);
        auto b = a;
        // Product 3 must render bit for bit like the acoustic edition in every mode.
        render (a, knobs (3, mode, 0.8f));
        render (b, knobs (acousticEdition, mode, 0.8f));
        EXPECT_TRUE (bitIdentical (a, b)) << "mode " << mode;
    }
}

TEST (InstrumentAmplifier, DistortionRisesWithGainForTheSaturatingModels)
{
    struct Case
    {
        int product, mode;
    };
    // The three edition and mode pairs whose distortion is checked. Clean mode 0 is not among
    // them.
    for (const auto c : { Case { bassEdition, 1 }, Case { bassEdition, 2 }, Case { acousticEdition, 1 } })
    {
        double previous = -1.0;
        for (auto gain : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
        {
            auto buffer = sineBuffer (1000.0, rate, 96000, 0.25f); // -12 dBFS
            render (buffer, knobs (c.product, c.mode, gain));
            // Distortion around the 1 kHz fundamental over the second second must rise strictly at
            // every gain step.
            const auto thd = harmonicDistortion (buffer.getReadPointer (0, 48000), 48000, 1000.0, rate);
            EXPECT_GT (thd, previous) << "product " << c.product << " mode " << c.mode << " gain " << gain;
            previous = thd;
        }
    }
}

TEST (InstrumentAmplifier, ReportsTheRoundedLatencyOfItsOversampler)
{
    InstrumentAmplifier amp;
    amp.prepare (rate, blockSize, knobs (bassEdition, 0));
    // The reported latency must match frameworkOversamplerLatency for the same 128-sample block
    // size.
    EXPECT_EQ (amp.latencySamples(), frameworkOversamplerLatency (1, blockSize));
}

TEST (InstrumentAmplifier, ProcessesWithoutAllocatingOrLocking)
{
    InstrumentAmplifier amp;
    amp.prepare (rate, blockSize, knobs (bassEdition, 0));
    // Every buffer from layouts.all() is processed for each edition and mode under the guard, with
    // no re-prepare between layouts or models.
    ChannelLayouts layouts (blockSize);

    RealtimeGuard guard;
    for (auto product : { bassEdition, acousticEdition })
        for (int mode = 0; mode < 3; ++mode)
            for (auto* buffer : layouts.all())
                amp.process (*buffer, knobs (product, mode, 0.7f));
    EXPECT_TRUE (guard.violations().clean());
}

} // namespace

} // namespace instrumentAmplifierTest
