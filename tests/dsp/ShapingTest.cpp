/*
 * Tests the fast tanh approximation in the shaping code. It checks the error against std::tanh
 * over a dense sweep and exact odd symmetry. It also checks exact results at edge inputs,
 * including infinities and NaN, and bit-for-bit agreement between the buffer and single-value
 * forms.
 */
#include "dsp/Shaping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace shapingTest
{
namespace
{
TEST (FastTanh, StaysWithinAMillionthOfTheLibraryTanh)
{
    // Every 61st float from 0 to 12 covers the small-argument range, the knee and the saturation.
    double worst = 0.0;
    // Stepping the bit pattern by 61 visits one in 61 positive floats below 12, which samples
    // densely near zero, where floats lie closest together.
    for (auto bits = std::bit_cast<std::uint32_t> (0.0f); bits < std::bit_cast<std::uint32_t> (12.0f); bits += 61)
    {
        const auto x = std::bit_cast<float> (bits);
        const auto f = ombrel::detail::fastTanh (x);
        worst = std::max (worst, std::abs ((double) f - (double) std::tanh (x)));
        // Odd symmetry must hold bit for bit, not only within the tolerance.
        ASSERT_EQ (ombrel::detail::fastTanh (-x), -f) << x;
    }
    EXPECT_LE (worst, 1.0e-6);
}

TEST (FastTanh, EdgeValues)
{
    struct Case
    {
        float x, expected;
    };
    // From 9.5 upward, and at infinity, the result must be exactly ±1, while 1e-30 must come back
    // unchanged.
    const Case cases[] { { 0.0f, 0.0f }, { 9.5f, 1.0f }, { -9.5f, -1.0f }, { 40.0f, 1.0f },
                         { INFINITY, 1.0f }, { -INFINITY, -1.0f }, { 1.0e-30f, 1.0e-30f } };
    for (const auto& k : cases)
        EXPECT_EQ (ombrel::detail::fastTanh (k.x), k.expected) << k.x;
    // Zero must give positive zero, not -0.
    EXPECT_FALSE (std::signbit (ombrel::detail::fastTanh (0.0f)));
    EXPECT_TRUE (std::isnan (ombrel::detail::fastTanh (NAN)));
}

TEST (FastTanh, BufferAndSingleValuesAgreeBitForBit)
{
    float values[11];
    float expected[11];
    for (int i = 0; i < 11; ++i)
        expected[i] = ombrel::detail::fastTanh (values[i] = 0.37f * (float) (i - 5));
    ombrel::detail::fastTanh (values, 11);
    EXPECT_EQ (std::memcmp (values, expected, sizeof (values)), 0);
}
} // namespace

} // namespace shapingTest
