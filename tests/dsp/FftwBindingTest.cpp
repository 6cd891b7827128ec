#include "dsp/FftwBinding.h"
#include "support/AllocationGuard.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace fftwBindingTest
{
namespace
{
// Our transforms run on FFTW, allocate nothing while they run, and give the discrete Fourier transform
// within float rounding, at the sizes the rig plans: 2048 is the synth tracking's, 64 .. 4096 the cabinet
// convolution's at device blocks of 32 .. 1024 samples (FFTW's in-place plans allocated at 1024 even
// without buffering).
TEST (FftwBinding, transformsRunAllocationFreeAndMatchTheDft)
{
    for (const int order : { 4, 6, 9, 10, 11, 12 })
    {
        const auto n = 1 << order;
        const ombrel::fftw::RealTransform fft (n);
        ASSERT_EQ (fft.size(), n);

        auto input = ombrel::fftw::allocateFloats ((size_t) n);
        auto time = ombrel::fftw::allocateFloats ((size_t) n);
        auto spectrum = ombrel::fftw::allocateFloats ((size_t) fft.spectrumFloats());
        juce::Random random (order);
        for (int t = 0; t < n; ++t)
            input[(size_t) t] = random.nextFloat() * 2.0f - 1.0f;
        std::copy_n (input.get(), n, time.get());

        {
            korvane::test::RealtimeGuard guard;
            fft.forward (time.get(), spectrum.get());
            EXPECT_TRUE (guard.violations().clean()) << n;
        }

        double peak = 0.0, worst = 0.0;
        for (int k = 0; k <= n / 2; ++k)
        {
            std::complex<double> expected;
            for (int t = 0; t < n; ++t)
                expected += (double) input[(size_t) t]
                            * std::polar (1.0, -juce::MathConstants<double>::twoPi * k * t / n);
            const std::complex<double> actual (spectrum[(size_t) (2 * k)], spectrum[(size_t) (2 * k + 1)]);
            peak = std::max (peak, std::abs (expected));
            worst = std::max (worst, std::abs (actual - expected));
        }
        EXPECT_LT (worst, 1.0e-5 * peak) << n;
        for (int t = 0; t < n; ++t)
            ASSERT_EQ (time[(size_t) t], input[(size_t) t]) << "the forward transform changed its input: " << n;

        // And back: the inverse undoes the forward transform, times the size.
        {
            korvane::test::RealtimeGuard guard;
            fft.inverse (spectrum.get(), time.get());
            EXPECT_TRUE (guard.violations().clean()) << n;
        }
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR (time[(size_t) t] / (float) n, input[(size_t) t], 1.0e-5f) << n << ", sample " << t;
    }
}
} // namespace
} // namespace fftwBindingTest
