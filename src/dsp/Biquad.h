#pragma once

#include <algorithm>
#include <cmath>

namespace ombrel::detail
{

/** One second-order section in transposed direct form II for up to two channels. The designs write
    coefficients already divided by a0 and leave the channel memories alone; clear() does the reverse.

    Designs that take a control frequency design at 10 Hz below 10 Hz and never above a limit clear of
    Nyquist (0.45 · fs for bells and the passes, 0.4 · fs for shelves, where their shape would fold). */
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1[2] {};
    float s2[2] {};

    float tick (float x, int channel) noexcept
    {
        const auto y = b0 * x + s1[channel];
        s1[channel] = s2[channel] + b1 * x - a1 * y;
        s2[channel] = b2 * x - a2 * y;
        return y;
    }

    void clear() noexcept
    {
        s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
    }

    /** Angular design frequency after the guards; `limitFactor` is 0.45 or 0.4 of the sample rate. */
    static float guardedOmega (double sampleRate, float frequency, double limitFactor) noexcept
    {
        if (frequency < 10.0f)
            return 62.831856f / (float) sampleRate;
        const auto limited = std::min (frequency, (float) (limitFactor * sampleRate));
        return limited * 6.2831855f / (float) sampleRate;
    }

    void bell (double sampleRate, float frequency, float gainDb, float q) noexcept
    {
        const auto w = guardedOmega (sampleRate, frequency, 0.45);
        const auto A = std::pow (10.0f, gainDb / 40.0f);
        const auto cosw = std::cos (w);
        const auto alpha = std::sin (w) / (2.0f * q);
        set (1.0f + alpha * A, -2.0f * cosw, 1.0f - alpha * A,
             1.0f + alpha / A, -2.0f * cosw, 1.0f - alpha / A);
    }

    void shelf (double sampleRate, float frequency, float gainDb, bool high) noexcept
    {
        const auto w = guardedOmega (sampleRate, frequency, 0.4);
        const auto A = std::pow (10.0f, gainDb / 40.0f);
        const auto cosw = std::cos (w);
        const auto alpha = std::sin (w) * 0.70710677f;
        const auto beta = 2.0f * std::sqrt (A) * alpha;

        if (high)
            set (A * ((A + 1.0f) + (A - 1.0f) * cosw + beta),
                 -2.0f * A * ((A - 1.0f) + (A + 1.0f) * cosw),
                 A * ((A + 1.0f) + (A - 1.0f) * cosw - beta),
                 (A + 1.0f) - (A - 1.0f) * cosw + beta,
                 2.0f * ((A - 1.0f) - (A + 1.0f) * cosw),
                 (A + 1.0f) - (A - 1.0f) * cosw - beta);
        else
            set (A * ((A + 1.0f) - (A - 1.0f) * cosw + beta),
                 2.0f * A * ((A - 1.0f) - (A + 1.0f) * cosw),
                 A * ((A + 1.0f) - (A - 1.0f) * cosw - beta),
                 (A + 1.0f) + (A - 1.0f) * cosw + beta,
                 -2.0f * ((A - 1.0f) + (A + 1.0f) * cosw),
                 (A + 1.0f) + (A - 1.0f) * cosw - beta);
    }

    void highPass (double sampleRate, float frequency) noexcept
    {
        const auto w = guardedOmega (sampleRate, frequency, 0.45);
        const auto cosw = std::cos (w);
        const auto alpha = std::sin (w) / 1.4142f;
        set ((1.0f + cosw) / 2.0f, -(1.0f + cosw), (1.0f + cosw) / 2.0f,
             1.0f + alpha, -2.0f * cosw, 1.0f - alpha);
    }

    void lowPass (double sampleRate, float frequency) noexcept
    {
        const auto w = guardedOmega (sampleRate, frequency, 0.45);
        const auto cosw = std::cos (w);
        const auto alpha = std::sin (w) / 1.4142f;
        set ((1.0f - cosw) / 2.0f, 1.0f - cosw, (1.0f - cosw) / 2.0f,
             1.0f + alpha, -2.0f * cosw, 1.0f - alpha);
    }

    /** Constant 0 dB peak. Takes its frequency as given: callers use fixed frequencies well below Nyquist. */
    void bandPass (double sampleRate, float frequency, float q) noexcept
    {
        const auto w = frequency * 6.2831855f / (float) sampleRate;
        const auto cosw = std::cos (w);
        const auto alpha = std::sin (w) / (2.0f * q);
        set (alpha, 0.0f, -alpha, 1.0f + alpha, -2.0f * cosw, 1.0f - alpha);
    }

private:
    void set (float nb0, float nb1, float nb2, float na0, float na1, float na2) noexcept
    {
        b0 = nb0 / na0;
        b1 = nb1 / na0;
        b2 = nb2 / na0;
        a1 = na1 / na0;
        a2 = na2 / na0;
    }
};

} // namespace ombrel::detail
