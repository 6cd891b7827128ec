/*
 * Designs single-precision biquad sections for an equaliser curve and evaluates them in double
 * precision to draw its response. Each designer limits its frequency before turning it into an
 * angle, and both cuts share one pole pair from cutPoles, differing only in their numerators.
 * responseDb multiplies the linear magnitudes of the output gain, the nonzero bands among the
 * first bandCount and the enabled cuts, then converts to dB once. restoreOwned does no filtering:
 * it compares three curves field by field.
 */
#include "model/ParametricEq.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace ombrel::ParametricEq
{
namespace
{
    // Example at 48 kHz: 5 Hz designs at 10 Hz, 30 kHz at 21.6 kHz, and 1 kHz stays 1 kHz.
    float designFrequency (float frequencyHz, double sampleRate) noexcept
    {
        if (frequencyHz < 10.0f)
            return 10.0f;
        return static_cast<float> (std::min (static_cast<double> (frequencyHz), 0.45 * sampleRate));
    }

    // Radians per sample of the limited frequency: 1 kHz at 48 kHz gives about 0.131.
    float angularFrequency (float frequencyHz, double sampleRate) noexcept
    {
        return 2.0f * std::numbers::pi_v<float> * designFrequency (frequencyHz, sampleRate)
               / static_cast<float> (sampleRate);
    }

    // The two cuts share their poles: Q 0.7071, written as alpha = sin w0 / 1.4142.
    struct CutPoles
    {
        float cosW0, a0, a1, a2;
    };

    // cosW0 and a0 are returned beside the normalised feedback terms because each cut's numerator
    // depends on cosW0 and is divided by a0.
    CutPoles cutPoles (float cornerHz, double sampleRate) noexcept
    {
        const float w0 = angularFrequency (cornerHz, sampleRate);
        const float cosW0 = std::cos (w0);
        const float alpha = std::sin (w0) / 1.4142f;
        const float a0 = 1.0f + alpha;
        return { cosW0, a0, -2.0f * cosW0 / a0, (1.0f - alpha) / a0 };
    }

    template <typename Value>
    Value restoreValue (Value current, Value preview, Value before) noexcept
    {
        return current == preview ? before : current;
    }
} // namespace

// Evaluates the transfer function on the unit circle with z^-1 = e^-jw; a sample rate of 0 makes w
// non-finite, which gives NaN.
double Coefficients::magnitude (double sampleRate, double frequencyHz) const noexcept
{
    const double w = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    if (! std::isfinite (w))
        return std::numeric_limits<double>::quiet_NaN();

    const auto z1 = std::polar (1.0, -w);
    const auto z2 = std::polar (1.0, -2.0 * w);
    const auto numerator = static_cast<double> (b0) + static_cast<double> (b1) * z1 + static_cast<double> (b2) * z2;
    const auto denominator = 1.0 + static_cast<double> (a1) * z1 + static_cast<double> (a2) * z2;
    return std::abs (numerator) / std::abs (denominator);
}

// A = 10^(gainDb/40), so 12 dB gives A ≈ 1.995, and the section's gain at the centre frequency is
// A squared, 12 dB. b1 equals a1. The early return makes 0 dB exactly unity instead of nearly
// unity after rounding.
Coefficients Coefficients::peaking (float gainDb, float frequencyHz, float q, double sampleRate) noexcept
{
    if (gainDb == 0.0f)
        return {};

    const float w0 = angularFrequency (frequencyHz, sampleRate);
    const float cosW0 = std::cos (w0);
    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float alpha = std::sin (w0) / (2.0f * q);
    const float a0 = 1.0f + alpha / a;
    return { (1.0f + alpha * a) / a0, -2.0f * cosW0 / a0, (1.0f - alpha * a) / a0,
             -2.0f * cosW0 / a0, (1.0f - alpha / a) / a0 };
}

Coefficients Coefficients::lowCut (float cornerHz, double sampleRate) noexcept
{
    const auto p = cutPoles (cornerHz, sampleRate);
    // At DC, z = 1, the numerator is 2·outer + b1 = (1+cosW0)/a0 − (1+cosW0)/a0 = 0, so the
    // response there drops to responseDb's floor.
    const float outer = (1.0f + p.cosW0) / 2.0f / p.a0;
    return { outer, -(1.0f + p.cosW0) / p.a0, outer, p.a1, p.a2 };
}

Coefficients Coefficients::highCut (float cornerHz, double sampleRate) noexcept
{
    const auto p = cutPoles (cornerHz, sampleRate);
    // At Nyquist, z = −1, the numerator is outer − b1 + outer, which cancels to zero.
    const float outer = (1.0f - p.cosW0) / 2.0f / p.a0;
    return { outer, (1.0f - p.cosW0) / p.a0, outer, p.a1, p.a2 };
}

double responseDb (const Settings& curve, double sampleRate, double frequencyHz) noexcept
{
    // Starts from the linear output gain: outputDb 6 gives a factor of about 1.995.
    double product = std::pow (10.0, static_cast<double> (curve.outputDb) / 20.0);

    // bandCount is 0..10 for every curve we make; the clamp only keeps a damaged record in bounds.
    const int bands = std::clamp (curve.bandCount, 0, maxBands);
    for (int i = 0; i < bands; ++i)
    {
        const auto band = static_cast<size_t> (i);
        // A zero gain would only design the unity section, so skipping it saves work without
        // changing the product.
        if (curve.gains[band] != 0.0f)
            product *= Coefficients::peaking (curve.gains[band], curve.frequencies[band], curve.qs[band], sampleRate)
                           .magnitude (sampleRate, frequencyHz);
    }
    if (curve.lowCutEnabled)
        product *= Coefficients::lowCut (curve.lowCutHz, sampleRate).magnitude (sampleRate, frequencyHz);
    if (curve.highCutEnabled)
        product *= Coefficients::highCut (curve.highCutHz, sampleRate).magnitude (sampleRate, frequencyHz);

    // A zero of a section exactly at this frequency gives a floor rather than minus infinity.
    return 20.0 * std::log10 (std::max (product, 1.0e-12));
}

// Example: before holds gain 0 and the preview wrote 3; if current still reads 3 it returns to 0,
// but if it was moved to 5 it stays 5.
Settings restoreOwned (Settings current, const Settings& preview, const Settings& before) noexcept
{
    Settings result = current;
    for (size_t i = 0; i < static_cast<size_t> (maxBands); ++i)
    {
        result.gains[i] = restoreValue (current.gains[i], preview.gains[i], before.gains[i]);
        result.frequencies[i] = restoreValue (current.frequencies[i], preview.frequencies[i], before.frequencies[i]);
        result.qs[i] = restoreValue (current.qs[i], preview.qs[i], before.qs[i]);
    }
    result.lowCutHz = restoreValue (current.lowCutHz, preview.lowCutHz, before.lowCutHz);
    result.highCutHz = restoreValue (current.highCutHz, preview.highCutHz, before.highCutHz);
    result.outputDb = restoreValue (current.outputDb, preview.outputDb, before.outputDb);
    result.lowCutEnabled = restoreValue (current.lowCutEnabled, preview.lowCutEnabled, before.lowCutEnabled);
    result.highCutEnabled = restoreValue (current.highCutEnabled, preview.highCutEnabled, before.highCutEnabled);
    result.bandCount = current.bandCount;
    return result;
}

} // namespace ombrel::ParametricEq
