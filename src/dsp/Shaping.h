#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ombrel::detail
{

/** Four floats in one register, with the compiler's element-wise arithmetic. */
using Floats4 = float __attribute__ ((vector_size (16)));
using Ints4 = std::int32_t __attribute__ ((vector_size (16)));

/** tanh of four values at once, within 2e-7 of the exact tanh everywhere. It is exactly 0 at 0,
    odd (the sign is taken from the input), exactly ±1 from |x| ≈ 9 on like the library's tanhf, and
    NaN for NaN.

    The shapers spend most of their time in tanh; the library call is scalar and branchy, this one
    runs four lanes with the same instructions, so a shaper evaluated over a whole buffer costs a
    fraction of it. Built on expm1 so that small inputs keep their relative accuracy:
    tanh t = −expm1(−2t) / (expm1(−2t) + 2) for t = |x|. */
inline Floats4 tanh4 (Floats4 x) noexcept;

/** The arithmetic of tanh4, in place, for a float vector F of any width (I: the int vector of the same width); by
    reference, so that a vector wider than the baseline's never passes by value. Lane for lane
    the result is the same at every width, so a block shaped eight lanes at a time where the processor allows
    matches one shaped four at a time bit for bit, as long as no multiply-add is fused. */
template <typename F, typename I>
[[gnu::always_inline]] inline void tanhLanes (F& x) noexcept
{
    const auto bits = (I) x;
    const auto sign = bits & (std::int32_t) 0x80000000u;
    auto t = (F) (bits & 0x7fffffff);
    // Past 9.5 the result is 1 in float; clamping keeps the exponent below in range. NaN stays NaN.
    t = t > 9.5f ? (F) {} + 9.5f : t;
    const auto u = -2.0f * t;

    // u = k·ln2 + r with |r| ≤ ln2 / 2; ln2 split so k·ln2hi is exact.
    constexpr float log2e = 1.44269504f, ln2hi = 0.693145752f, ln2lo = 1.42860677e-6f, roundingMagic = 12582912.0f;
    const auto k = (u * log2e + roundingMagic) - roundingMagic;
    const auto r = (u - k * ln2hi) - k * ln2lo;
    const auto p = r + r * r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f + r * (1.0f / 720.0f
                       + r * (1.0f / 5040.0f + r * (1.0f / 40320.0f)))))));
    const auto scale = (F) ((__builtin_convertvector (k, I) + 127) << 23);
    const auto e = scale * p + (scale - 1.0f); // expm1 (u), in (−1, 0]

    const auto magnitude = -e / (e + 2.0f);
    x = (F) (((I) magnitude & 0x7fffffff) | sign);
}

inline Floats4 tanh4 (Floats4 x) noexcept
{
    tanhLanes<Floats4, Ints4> (x);
    return x;
}

/** tanh of one value, through the same arithmetic as tanh4, so a value computed alone matches the
    same value computed inside a buffer bit for bit. */
inline float fastTanh (float x) noexcept
{
    return tanh4 ((Floats4) {} + x)[0];
}

/** Replaces each of n floats x by shape(x), four at a time: `shape` takes and returns a Floats4.
    A short tail is padded with zeros whose results are dropped. */
template <typename Shape>
void shapeInPlace (float* data, int n, Shape&& shape) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Floats4 v;
        std::memcpy (&v, data + i, sizeof (v));
        v = shape (v);
        std::memcpy (data + i, &v, sizeof (v));
    }
    if (i < n)
    {
        Floats4 v {};
        std::memcpy (&v, data + i, sizeof (float) * (size_t) (n - i));
        v = shape (v);
        std::memcpy (data + i, &v, sizeof (float) * (size_t) (n - i));
    }
}

/** tanh over n floats in place. */
inline void fastTanh (float* data, int n) noexcept
{
    shapeInPlace (data, n, [] (Floats4 v) noexcept { return tanh4 (v); });
}

/** Rows of per-sample values for one oversampled block (ramped controls, sag factors), so a block
    can run each stage over the whole block before the next one. Sized off the audio thread. */
class ShaperRows
{
public:
    void prepare (int rows, int length)
    {
        rowLength = length;
        storage.assign ((size_t) (rows * length), 0.0f);
    }

    float* operator[] (int row) noexcept { return storage.data() + row * rowLength; }

private:
    std::vector<float> storage;
    int rowLength = 0;
};

/** tanh(bias) computed by the same arithmetic the audio loop uses. A biased stage
    tanh(k·x + bias) − tanh(bias) must give exactly 0 for silence, and a constant the compiler folds
    at build time may differ in the last bit from the run-time evaluation. */
inline float tanhOffset (float bias) noexcept
{
    volatile float v = bias;
    return std::tanh ((float) v);
}

/** The same for the blocks that shape with fastTanh. */
inline float fastTanhOffset (float bias) noexcept
{
    volatile float v = bias;
    return fastTanh ((float) v);
}

} // namespace ombrel::detail
