/*
 * Checks the oversampled effect blocks of an engine rig by calling Engine::Impl directly: the
 * latency each effect type reports for its mode and product, that out-of-range modes render
 * bit-identically to their fallback, and that each listed type changes the signal. A Rig prepares
 * a default state for one product with every block switched on and copies the prepared parameters.
 * It renders by handing processEffect consecutive 128-sample slices of a copy of the input.
 */
#include <gtest/gtest.h>

#include <memory>

#include "EngineInspector.h"
#include "support/AudioBlocks.h"

namespace oversampledEffectsTest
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

/** A rig prepared for a default preset of `product`, every block switched on. */
struct Rig
{
    explicit Rig (int product = 0)
    {
        State state;
        // The product index is cast to the state field's own type.
        state.product = static_cast<decltype (state.product)> (product);
        for (auto& e : state.enabled)
            e = true;
        rig->prepare (rate, block, state);
        // The parameters are read back after prepare, so tests start from the prepared defaults.
        p = rig->currentParameters;
    }

    juce::AudioBuffer<float> render (int type, const Parameters& parameters, const juce::AudioBuffer<float>& input)
    {
        // Works on a copy, so the caller's input stays intact for comparison.
        auto buffer = input;
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            // Each slice is a view into the copy starting at `start`, at most 128 samples long.
            juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                            std::min (block, buffer.getNumSamples() - start));
            rig->processEffect (slice, type, parameters);
        }
        return buffer;
    }

    Engine engine;
    // Built on this Rig's own Engine, which is declared first and so exists before the Impl is
    // made.
    std::unique_ptr<Engine::Impl> rig = std::make_unique<Engine::Impl> (engine, false);
    Parameters p;
};

TEST (OversampledEffects, LatencyIsThatOfTheOversamplerInTheSelectedPath)
{
    Rig r;
    const auto& b = r.rig->blocks;
    // The overdrive's latency is the reference value `twice` and must be nonzero; the smooth-lead
    // distortion's must be larger.
    const auto twice = b.overdrive.latencySamples();
    ASSERT_GT (twice, 0);
    EXPECT_GT (b.smoothLeadDistortion.latencySamples(), twice);

    struct Case
    {
        int type, product, mode, expected;
    };
    const auto fourTimes = b.smoothLeadDistortion.latencySamples();
    // distMode and ampMode both take the case's mode; type 4 in mode 3 reports no latency for
    // products 0 and 2, and type 3 in mode 2 the larger one.
    const Case cases[] {
        { 2, 0, 0, twice },  { 3, 0, 0, twice },  { 3, 0, 1, twice },  { 3, 0, 2, fourTimes }, { 3, 0, 5, twice },
        { 4, 0, 0, twice },  { 4, 0, 3, 0 },      { 4, 0, 8, twice },  { 4, 1, 0, twice },     { 4, 2, 3, 0 },
        { 17, 0, 0, twice }, { 24, 0, 0, twice }, { 26, 0, 0, twice }, { 32, 0, 0, twice },
    };
    for (const auto& c : cases)
    {
        auto p = r.p;
        p.product = c.product;
        p.distMode = p.ampMode = c.mode;
        EXPECT_EQ (r.rig->effectLatency (c.type, p), c.expected) << "type " << c.type << " product " << c.product
                                                                  << " mode " << c.mode;
    }
}

TEST (OversampledEffects, ModesOutsideTheirRangeRenderAsTheirFallback)
{
    struct Case
    {
        int type;
        // Pointer to the mode field the case changes, so one loop covers all three fields.
        int Parameters::*mode;
        int value, same;
    };
    const Case cases[] {
        { 3, &Parameters::distMode, 5, 0 },
        { 3, &Parameters::distMode, -1, 0 },
        { 4, &Parameters::ampMode, 12, 8 },
        { 32, &Parameters::powerAmpMode, 7, 3 },
        { 32, &Parameters::powerAmpMode, -2, 0 },
    };
    const auto input = stereoNoise (8 * block);
    for (const auto& c : cases)
    {
        // Two fresh rigs, so neither render carries state over from the other.
        Rig a, b;
        auto pa = a.p, pb = b.p;
        pa.*c.mode = c.value;
        pb.*c.mode = c.same;
        expectBitIdentical (a.render (c.type, pa, input), b.render (c.type, pb, input));
    }
}

TEST (OversampledEffects, SwitchedOnBlocksChangeTheSignal)
{
    const auto input = stereoNoise (8 * block);
    for (auto [type, product] : { std::pair { 2, 0 }, std::pair { 3, 0 }, std::pair { 4, 0 }, std::pair { 4, 1 },
                                  std::pair { 4, 2 }, std::pair { 17, 0 }, std::pair { 24, 0 }, std::pair { 32, 0 } })
    {
        Rig r (product);
        const auto output = r.render (type, r.p, input);
        double difference = 0.0;
        // Only channel 0's last four blocks are summed, leaving out the first 512 samples; the
        // absolute difference over them must exceed 1.
        for (int i = 4 * block; i < 8 * block; ++i)
            difference += std::abs (output.getSample (0, i) - input.getSample (0, i));
        EXPECT_GT (difference, 1.0) << "type " << type << " product " << product;
    }
}

} // namespace

} // namespace oversampledEffectsTest
