#pragma once

#include "dsp/Biquad.h"
#include "dsp/Shaping.h"

#include <array>
#include <cstddef>

namespace ombrel::detail
{

/** A cascade of sections run over both channels at once: channel 0 and 1 sit side by side in the
    lanes of one register, so each step of every section filters both with one instruction, and the
    memories stay in registers for a whole run of samples. Each lane does exactly the arithmetic of
    Biquad::tick, so the output is bit for bit that of the sections ticked one channel at a time.

    Made on the audio thread for one run of samples: the constructor reads the sections' coefficients
    and memories, store() writes the memories back. */
template <std::size_t N>
class BiquadLanes
{
public:
    explicit BiquadLanes (const std::array<Biquad*, N>& cascade) noexcept : sections (cascade)
    {
        for (std::size_t k = 0; k < N; ++k)
        {
            const auto& f = *sections[k];
            b0[k] = (Floats4) {} + f.b0;
            b1[k] = (Floats4) {} + f.b1;
            b2[k] = (Floats4) {} + f.b2;
            a1[k] = (Floats4) {} + f.a1;
            a2[k] = (Floats4) {} + f.a2;
            s1[k] = (Floats4) { f.s1[0], f.s1[1], 0.0f, 0.0f };
            s2[k] = (Floats4) { f.s2[0], f.s2[1], 0.0f, 0.0f };
        }
    }

    /** One sample of both channels (lanes 0 and 1) through the whole cascade. */
    Floats4 tick (Floats4 x) noexcept
    {
        // Unrolled, so that the memories can live in registers rather than in the arrays.
#pragma GCC unroll 8
        for (std::size_t k = 0; k < N; ++k)
        {
            const auto y = b0[k] * x + s1[k];
            s1[k] = s2[k] + b1[k] * x - a1[k] * y;
            s2[k] = b2[k] * x - a2[k] * y;
            x = y;
        }
        return x;
    }

    /** Writes the memories of the first `channels` lanes back; the others stay as they were, as
        they would had those channels not been ticked. */
    void store (int channels) noexcept
    {
        for (std::size_t k = 0; k < N; ++k)
            for (int c = 0; c < channels && c < 2; ++c)
            {
                sections[k]->s1[c] = s1[k][c];
                sections[k]->s2[c] = s2[k][c];
            }
    }

private:
    std::array<Biquad*, N> sections;
    std::array<Floats4, N> b0, b1, b2, a1, a2, s1, s2;
};

/** Both channels' samples i as the lanes of one register (a mono block repeats its channel). */
inline Floats4 laneSamples (float* const* channels, int numChannels, int i) noexcept
{
    return (Floats4) { channels[0][i], channels[numChannels > 1 ? 1 : 0][i], 0.0f, 0.0f };
}

/** Writes lanes 0 and 1 back to samples i of the block's channels. */
inline void storeLanes (float* const* channels, int numChannels, int i, Floats4 v) noexcept
{
    channels[0][i] = v[0];
    if (numChannels > 1)
        channels[1][i] = v[1];
}

} // namespace ombrel::detail
