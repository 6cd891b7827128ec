/*
 * Tests the acoustic body simulator through prepare, process and reset, and reads its state
 * through the modelWeight and diffusionDelays hooks. Each test builds a fresh simulator and
 * prepares it with the same parameters it then processes. Those parameters come from simulatorAt,
 * which sets every body control to a middle value so that only the model, mix and level change.
 * The cases check that a fully dry mix is an exact gain, that a model switch cross-fades linearly,
 * that diffusion delays scale with the rate up to a cap, and that the models sound different while
 * reset clears every memory.
 */
#include "dsp/AcousticSimulator.h"
#include "model/Parameters.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace acousticSimulatorTest
{
namespace
{
using ombrel::AcousticSimulator;
using ombrel::Parameters;

/** A plucked-string-like test signal: decaying bursts of noise every 2400 samples. */
juce::AudioBuffer<float> plucks (int length)
{
    // The fixed seed 11 keeps the signal, and so every expectation, the same from run to run.
    juce::Random random (11);
    juce::AudioBuffer<float> buffer (2, length);
    for (int n = 0; n < length; ++n)
    {
        // The envelope restarts at 0.6 every 2400 samples and falls by a factor of e every 300
        // samples, e.g. 0.6 × e⁻¹ ≈ 0.22 at 300 samples into a burst.
        const auto envelope = 0.6f * std::exp (-(float) (n % 2400) / 300.0f);
        buffer.setSample (0, n, envelope * (random.nextFloat() * 2.0f - 1.0f));
        buffer.setSample (1, n, envelope * (random.nextFloat() * 2.0f - 1.0f));
    }
    return buffer;
}

Parameters simulatorAt (int model, float mix, float levelDb)
{
    Parameters p;
    p.acousticSimMode = model;
    p.acousticSimBody = 0.5f;
    p.acousticSimTop = 0.5f;
    p.acousticSimAir = 0.35f;
    p.acousticSimAttack = 0.5f;
    p.acousticSimPickup = 0.5f;
    p.acousticSimMix = mix;
    p.acousticSimLevel = levelDb;
    return p;
}

TEST (AcousticSimulator, dryMixScalesTheInputByTheClampedLevel)
{
    struct Case
    {
        float levelDb;
        float gain;
    };
    // Levels clamp to -24..12 dB: -30 dB plays as -24 dB (gain 0.0631) and 20 dB plays as 12 dB
    // (gain about 3.98).
    const Case cases[] {
        { 0.0f, 1.0f },
        { -30.0f, 0.063095726f },
        { -24.0f, std::pow (10.0f, -24.0f / 20.0f) },
        { 6.0f, std::pow (10.0f, 6.0f / 20.0f) },
        { 20.0f, std::pow (10.0f, 12.0f / 20.0f) },
    };

    const auto input = plucks (1000);
    for (int model = 0; model < 4; ++model)
        for (const auto& c : cases)
        {
            AcousticSimulator simulator;
            const auto p = simulatorAt (model, 0.0f, c.levelDb);
            simulator.prepare (48000.0, p);
            auto buffer = input;
            simulator.process (buffer, p);
            // With mix 0 the output must equal gain × input bit for bit in every model from the
            // first sample, so the level is applied at once, with no ramp up from unity.
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 1000; ++n)
                    ASSERT_EQ (buffer.getSample (ch, n), c.gain * input.getSample (ch, n)) << "model " << model << " level " << c.levelDb;
        }
}

TEST (AcousticSimulator, aModelChangeCrossFadesOver40ms)
{
    AcousticSimulator simulator;
    auto p = simulatorAt (0, 1.0f, 0.0f);
    simulator.prepare (48000.0, p);
    // A freshly prepared simulator holds the model it was prepared with at full weight and every
    // other model at zero.
    EXPECT_EQ (simulator.modelWeight (0), 1.0f);
    EXPECT_EQ (simulator.modelWeight (3), 0.0f);

    p.acousticSimMode = 3;
    auto buffer = plucks (2000);
    juce::AudioBuffer<float> one (2, 1);
    // One-sample blocks let the weights be read after each sample. 40 ms at 48 kHz is 1920
    // samples, so after k samples model 3 weighs k/1920 and model 0 weighs the rest. Model 1 takes
    // no part in the switch and stays at zero.
    for (int k = 1; k <= 2000; ++k)
    {
        one.setSample (0, 0, buffer.getSample (0, k - 1));
        one.setSample (1, 0, buffer.getSample (1, k - 1));
        simulator.process (one, p);
        const auto expected = std::min (1.0f, (float) k / 1920.0f);
        // A float step added per sample drifts from the exact line by rounding only.
        ASSERT_NEAR (simulator.modelWeight (3), expected, 2e-5f) << k;
        ASSERT_NEAR (simulator.modelWeight (0), 1.0f - expected, 2e-5f) << k;
        ASSERT_EQ (simulator.modelWeight (1), 0.0f);
        ASSERT_TRUE (std::isfinite (one.getSample (0, 0)));
    }
    EXPECT_EQ (simulator.modelWeight (3), 1.0f);
    EXPECT_EQ (simulator.modelWeight (0), 0.0f);
}

TEST (AcousticSimulator, diffusionDelaysFollowTheRate)
{
    // Delays scale with the rate (22..100 samples at 48 kHz, 4..17 at 8 kHz) and are capped at
    // 511, which the two longest lines reach at 384 kHz.
    const std::pair<double, std::array<int, 4>> cases[] {
        { 44100.0, { 20, 37, 60, 92 } },
        { 48000.0, { 22, 40, 66, 100 } },
        { 8000.0, { 4, 7, 11, 17 } },
        { 384000.0, { 173, 319, 511, 511 } },
    };
    for (const auto& [rate, delays] : cases)
    {
        AcousticSimulator simulator;
        simulator.prepare (rate, simulatorAt (3, 1.0f, 0.0f));
        EXPECT_EQ (simulator.diffusionDelays(), delays) << rate;
    }
}

TEST (AcousticSimulator, eachModelSoundsItsOwnBodyAndResetReturnsToSilence)
{
    const auto input = plucks (4800);
    std::vector<juce::AudioBuffer<float>> outputs;
    for (int model = 0; model < 4; ++model)
    {
        AcousticSimulator simulator;
        const auto p = simulatorAt (model, 1.0f, 0.0f);
        simulator.prepare (48000.0, p);
        auto buffer = input;
        {
            // The guard records any allocation or lock made while process runs, and clean()
            // reports that none was made.
            korvane::test::RealtimeGuard guard;
            simulator.process (buffer, p);
            EXPECT_TRUE (guard.violations().clean());
        }
        // The RMS bounds only check that each model neither silences the pluck nor blows it up.
        const auto level = buffer.getRMSLevel (0, 0, 4800);
        EXPECT_GT (level, 0.01f) << model;
        EXPECT_LT (level, 1.0f) << model;
        outputs.push_back (buffer);

        // After reset, silent input must give exactly zero output, so no tail from the earlier
        // plucks survives.
        simulator.reset();
        juce::AudioBuffer<float> silence (2, 256);
        silence.clear();
        simulator.process (silence, p);
        EXPECT_EQ (silence.getMagnitude (0, 256), 0.0f) << model;
    }

    // A mean absolute difference above 1e-3 per sample between every pair of models shows that
    // each model has its own response.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
        {
            double difference = 0.0;
            for (int n = 0; n < 4800; ++n)
                difference += std::abs (outputs[(size_t) a].getSample (0, n) - outputs[(size_t) b].getSample (0, n));
            EXPECT_GT (difference / 4800.0, 1e-3) << a << " vs " << b;
        }
}

} // namespace

} // namespace acousticSimulatorTest
