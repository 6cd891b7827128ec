/*
 * Tests the built-in cabinet impulse responses and the InstrumentCabinet voices. The response
 * table is probed from one below to one above its range. Built-in entries must be shared mono
 * buffers of 4096 samples, while index 2 and the out-of-range indices give empty buffers. Levels
 * are read with a single-frequency DFT of each response: cabinets 0 and 1 are measured at 440 Hz,
 * and cabinets 3 to 8 by their mean power over seven octave points. The InstrumentCabinet tests
 * compare its output sample by sample with a chain of reference Biquads, trace the linear
 * crossfade of voice weights, and check that process allocates nothing and that reset clears the
 * filter state.
 */
#include "dsp/CabinetResponses.h"
#include "model/Parameters.h"
#include "support/AllocationGuard.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace cabinetResponsesTest
{
namespace
{
using ombrel::InstrumentCabinet;
using ombrel::originalCabinetResponse;
using ombrel::detail::Biquad;

// Single-bin DFT over the whole buffer with no scaling by length, so for an impulse response it
// gives the magnitude of the frequency response at `frequency`; a unit impulse at y[0] gives 1 at
// every frequency.
double magnitudeAt (const float* y, int length, double frequency, double rate)
{
    std::complex<double> sum;
    for (int n = 0; n < length; ++n)
        sum += (double) y[n] * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * n / rate);
    return std::abs (sum);
}

// Averages the squared response magnitude at seven points an octave apart, from 82 Hz to 5280 Hz,
// dividing by the seven entries; a response flat at 0.82 gives 0.82² = 0.6724.
double octavePowerMean (const float* y, int length, double rate)
{
    double power = 0.0;
    for (auto f : { 82.0, 165.0, 330.0, 660.0, 1320.0, 2640.0, 5280.0 })
        power += std::pow (magnitudeAt (y, length, f, rate), 2.0);
    return power / 7.0;
}

TEST (CabinetResponses, everyEntryIsOneMonoResponseOf4096SamplesExceptTheUserSlot)
{
    // Indices -1 and 9 lie just outside the table on both sides; together with index 2 they must
    // yield a buffer with zero channels.
    for (int index = -1; index <= 9; ++index)
    {
        const auto& response = originalCabinetResponse (index);
        const bool builtIn = index >= 0 && index <= 8 && index != 2;
        EXPECT_EQ (response.getNumChannels(), builtIn ? 1 : 0) << index;
        if (builtIn)
        {
            EXPECT_EQ (response.getNumSamples(), 4096) << index;
            // Comparing addresses requires repeated calls to hand back the same object rather than
            // building a new buffer.
            EXPECT_EQ (&response, &originalCabinetResponse (index)) << "generated once and shared: " << index;
        }
    }
}

// The normalisation is computed in double precision and applied as one float factor: the results carry
// float rounding only, well inside 1e-4 relative.
TEST (CabinetResponses, fixedCabinetsPass440HzAt082AndExpandedOnesHaveMeanOctavePower0_82Squared)
{
    // The tolerance 0.82e-4 is 1e-4 relative to the expected 0.82.
    for (int index : { 0, 1 })
        EXPECT_NEAR (magnitudeAt (originalCabinetResponse (index).getReadPointer (0), 4096, 440.0, 48000.0), 0.82, 0.82e-4) << index;

    // 0.6724 is 0.82 squared, with the same 1e-4 relative tolerance.
    for (int index = 3; index <= 8; ++index)
        EXPECT_NEAR (octavePowerMean (originalCabinetResponse (index).getReadPointer (0), 4096, 48000.0), 0.6724, 0.6724e-4) << index;
}

TEST (CabinetResponses, cabinetsDifferFromEachOther)
{
    // Each unordered pair of built-in responses is compared once, skipping index 2, which has no
    // channel to read; the summed absolute difference over all 4096 samples must exceed 0.1.
    for (int a = 0; a <= 8; ++a)
        for (int b = a + 1; b <= 8; ++b)
            if (a != 2 && b != 2)
            {
                const auto* x = originalCabinetResponse (a).getReadPointer (0);
                const auto* y = originalCabinetResponse (b).getReadPointer (0);
                double difference = 0.0;
                for (int n = 0; n < 4096; ++n)
                    difference += std::abs (x[n] - y[n]);
                EXPECT_GT (difference, 0.1) << a << " vs " << b;
            }
}

//==============================================================================
struct VoiceCase
{
    // Edition number passed to the cabinet through Parameters.
    int product;
    // Voice index within the edition; out-of-range values are included on purpose.
    int cabMode;
    // The voice's four sections: three bells (frequency, dB, q), then a low-pass.
    float bells[3][3];
    // Cutoff in Hz of the fourth, low-pass section.
    float lowPass;
};

using korvane::test::noiseSamples;

TEST (InstrumentCabinet, eachEditionAndCabModeRunsItsVoice)
{
    // The entries with cabMode 5 and -4 expect the same sections as mode 0 of their edition, so an
    // out-of-range mode falls back to the first voice.
    const VoiceCase cases[] {
        { 1, 0, { { 80, 1.8f, 0.65f }, { 260, -1.0f, 0.9f }, { 1000, 0.8f, 0.7f } }, 4500 },  // Deep 1x15
        { 1, 1, { { 110, 1.2f, 0.65f }, { 450, -1.4f, 0.9f }, { 1800, 1.2f, 0.7f } }, 6000 }, // Punch 4x10
        { 1, 3, { { 65, 2.0f, 0.65f }, { 650, 1.8f, 0.9f }, { 1000, 0.8f, 0.7f } }, 3800 },   // Tight 8x10
        { 1, 5, { { 80, 1.8f, 0.65f }, { 260, -1.0f, 0.9f }, { 1000, 0.8f, 0.7f } }, 4500 },  // out of range: Deep 1x15
        { 2, 0, { { 95, 1.4f, 0.7f }, { 210, -1.5f, 0.9f }, { 700, 0.5f, 0.7f } }, 17500 },   // Natural Body
        { 2, 1, { { 115, 3.2f, 0.7f }, { 225, -2.5f, 1.4f }, { 700, 0.5f, 0.7f } }, 13500 },  // Warm Body
        { 2, 3, { { 150, -0.8f, 0.7f }, { 300, -2.6f, 0.9f }, { 2500, 1.1f, 0.7f } }, 17500 }, // Clear Body
        { 2, -4, { { 95, 1.4f, 0.7f }, { 210, -1.5f, 0.9f }, { 700, 0.5f, 0.7f } }, 17500 },  // Natural Body
    };
    // 0.45 × 44100 = 19845 Hz, above the highest cutoff of 17500 Hz used here.
    constexpr double rate = 44100.0; // 17.5 kHz stays under the 0.45 · fs limit, so the designs are the plain ones

    for (const auto& c : cases)
    {
        // Reference chain built from the case's values; tick takes the channel, so left and right
        // run through the same four sections with separate state.
        std::array<Biquad, 4> reference;
        for (int s = 0; s < 3; ++s)
            reference[(size_t) s].bell (rate, c.bells[s][0], c.bells[s][1], c.bells[s][2]);
        reference[3].lowPass (rate, c.lowPass);

        InstrumentCabinet cabinet;
        // prepare is given the same cabMode that the parameters carry, so no crossfade should run
        // and the output must be that voice alone from the first sample.
        cabinet.prepare (rate, c.cabMode);
        ombrel::Parameters parameters;
        parameters.product = c.product;
        parameters.cabMode = c.cabMode;

        // Different noise seeds on each channel make swapped or shared channel state show up as a
        // mismatch.
        const auto left = noiseSamples (600, 1), right = noiseSamples (600, 2);
        juce::AudioBuffer<float> buffer (2, 600);
        buffer.copyFrom (0, 0, left.data(), 600);
        buffer.copyFrom (1, 0, right.data(), 600);
        cabinet.process (buffer, parameters);

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 600; ++n)
            {
                // The reference runs sample by sample in float; ASSERT_FLOAT_EQ allows a few ULPs
                // of difference.
                auto y = (ch == 0 ? left : right)[(size_t) n];
                for (auto& section : reference)
                    y = section.tick (y, ch);
                ASSERT_FLOAT_EQ (buffer.getSample (ch, n), y) << "product " << c.product << " cabMode " << c.cabMode << " channel " << ch << " sample " << n;
            }
    }
}

TEST (InstrumentCabinet, switchingCabModeMovesTheWeightsLinearlyOver25ms)
{
    InstrumentCabinet cabinet;
    // Prepared on voice 0, so that voice holds the full weight and voice 1 none.
    cabinet.prepare (48000.0, 0);
    EXPECT_EQ (cabinet.weight (0), 1.0f);
    EXPECT_EQ (cabinet.weight (1), 0.0f);

    juce::AudioBuffer<float> buffer (2, 1);
    for (int k = 1; k <= 1300; ++k)
    {
        buffer.clear();
        // Each call processes a single sample, so the weights can be checked after every step of
        // the ramp.
        cabinet.process (buffer, 1, 1);
        // 25 ms at 48 kHz is 1200 samples, so after k samples the incoming weight is k/1200, for
        // example 0.5 at k = 600; it is clamped to 1 from k = 1200, and the extra 100 iterations
        // check that it stays there.
        const auto expected = std::min (1.0f, (float) k / 1200.0f);
        // A float step added per sample drifts from the exact line by rounding only.
        ASSERT_NEAR (cabinet.weight (1), expected, 2e-5f) << k;
        ASSERT_NEAR (cabinet.weight (0), 1.0f - expected, 2e-5f) << k;
        // A voice that is neither outgoing nor incoming must keep zero weight throughout.
        ASSERT_EQ (cabinet.weight (2), 0.0f);
        if (k < 1200)
        {
            // Strictly below 1 until the last step, so the ramp must not snap to its target early.
            ASSERT_LT (cabinet.weight (1), 1.0f) << k;
        }
    }
    // Exact equality: when the ramp ends, the weights must land on 1 and 0 with no rounding left.
    EXPECT_EQ (cabinet.weight (1), 1.0f);
    EXPECT_EQ (cabinet.weight (0), 0.0f);
}

TEST (InstrumentCabinet, processAllocatesNothingAndResetReturnsToSilence)
{
    InstrumentCabinet cabinet;
    cabinet.prepare (48000.0, 0);
    juce::AudioBuffer<float> buffer (2, 128);
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, noiseSamples (128, ch + 7).data(), 128);
    {
        // The guard covers only this scope, so both calls, including the change of edition, must
        // run without allocating.
        korvane::test::RealtimeGuard guard;
        cabinet.process (buffer, 1, 3);
        cabinet.process (buffer, 2, 1);
        EXPECT_TRUE (guard.violations().clean());
    }

    // Without clearing, state left by the noise would ring into the silent block, and the
    // zero-magnitude check below would fail.
    cabinet.reset();
    buffer.clear();
    cabinet.process (buffer, 2, 1);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 0, 128), 0.0f);
}

} // namespace

} // namespace cabinetResponsesTest
