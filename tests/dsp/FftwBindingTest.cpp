#include "dsp/FftwBinding.h"
#include "support/AllocationGuard.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace fftwBindingTest
{
namespace
{
// The framework's transforms run on FFTW through the binding, allocate nothing while they run, and
// give the discrete Fourier transform within float rounding, at the sizes the rig plans: 512 is the
// cabinet convolution's at 128-sample blocks, 2048 the synth tracking's; 1024 and 4096 cover larger
// device blocks (FFTW's in-place plans allocated at 1024 even without buffering).
TEST (FftwBinding, theFrameworksTransformsRunAllocationFreeAndMatchTheDft)
{
    for (const int order : { 4, 9, 10, 11, 12 })
    {
        const auto n = 1 << order;
        const auto before = ombrel::fftwBinding::plansMade();
        juce::dsp::FFT fft (order);
        EXPECT_GT (ombrel::fftwBinding::plansMade(), before) << "not planned through the binding: " << n;

        std::vector<float> input ((size_t) n);
        juce::Random random (order);
        for (auto& x : input)
            x = random.nextFloat() * 2.0f - 1.0f;
        std::vector<float> data (2 * (size_t) n, 0.0f);
        std::copy (input.begin(), input.end(), data.begin());

        {
            korvane::test::RealtimeGuard guard;
            fft.performRealOnlyForwardTransform (data.data(), true);
            EXPECT_TRUE (guard.violations().clean()) << n;
        }

        double peak = 0.0, worst = 0.0;
        for (int k = 0; k <= n / 2; ++k)
        {
            std::complex<double> expected;
            for (int t = 0; t < n; ++t)
                expected += (double) input[(size_t) t]
                            * std::polar (1.0, -juce::MathConstants<double>::twoPi * k * t / n);
            const std::complex<double> actual (data[(size_t) (2 * k)], data[(size_t) (2 * k + 1)]);
            peak = std::max (peak, std::abs (expected));
            worst = std::max (worst, std::abs (actual - expected));
        }
        EXPECT_LT (worst, 1.0e-5 * peak) << n;

        // And back: the inverse undoes the forward transform, scaled as the framework scales it.
        {
            korvane::test::RealtimeGuard guard;
            fft.performRealOnlyInverseTransform (data.data());
            EXPECT_TRUE (guard.violations().clean()) << n;
        }
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR (data[(size_t) t], input[(size_t) t], 1.0e-5f) << n << ", sample " << t;
    }
}
} // namespace
} // namespace fftwBindingTest
