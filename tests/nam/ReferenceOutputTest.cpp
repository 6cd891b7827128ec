#include "NamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace referenceOutputTest
{
namespace
{
struct Deviation
{
    double worst = 0.0, rms = 0.0, peak = 0.0;
};

Deviation compare (const std::vector<float>& got, const std::vector<float>& want)
{
    Deviation d;
    double sum = 0.0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        const double e = std::abs ((double) got[i] - (double) want[i]);
        d.worst = std::max (d.worst, e);
        d.peak = std::max (d.peak, std::abs ((double) want[i]));
        sum += e * e;
    }
    d.rms = std::sqrt (sum / (double) want.size());
    return d;
}

class ReferenceOutput : public testing::TestWithParam<std::tuple<const char*, nam::KernelPath>>
{
};

// The reference outputs were rendered by the format's original engine at block size 64 with prewarm. Float32
// arithmetic in a different order (vectorised sums, another tanh) differs by rounding only, which stays far
// below 1e-4 of the peak for every sample and 2e-5 of the peak in RMS.
TEST_P (ReferenceOutput, matchesTheOriginalEngine)
{
    const std::string name = std::get<0> (GetParam());
    const auto path = std::get<1> (GetParam());
    if (path == nam::KernelPath::wide && ! nam::wideKernelsRunHere())
        GTEST_SKIP() << "this processor has no AVX2 and FMA";
    if (path == nam::KernelPath::widest && ! nam::widestKernelsRunHere())
        GTEST_SKIP() << "this processor has no AVX-512";
    const namtest::KernelPathScope scope (path);
    const auto input = namtest::readF32 (namtest::fixture ("reference/in.f32"));
    const auto want = namtest::readF32 (namtest::fixture ("reference/" + name + ".out.f32"));
    ASSERT_EQ (input.size(), want.size());
    const auto got = namtest::renderDocument (namtest::readJson (namtest::fixture (name + ".nam")), input, 64);
    const auto d = compare (got, want);
    EXPECT_LT (d.worst, 1e-4 * d.peak) << name;
    EXPECT_LT (d.rms, 2e-5 * d.peak) << name;
}

// Every path the layers can take: the matrix code and the vector kernels for each instruction set.
INSTANTIATE_TEST_SUITE_P (Fixtures, ReferenceOutput,
                          testing::Combine (testing::Values ("wavenet", "lstm", "wavenet_a1_standard"),
                                            testing::Values (nam::KernelPath::general, nam::KernelPath::baseline, nam::KernelPath::wide,
                                                            nam::KernelPath::widest)),
                          [] (const auto& info)
                          { return std::string (std::get<0> (info.param)) + "_" + namtest::pathName (std::get<1> (info.param)); });

} // namespace

} // namespace referenceOutputTest
