#pragma once

#include <cmath>

namespace ombrel::detail
{

/** tanh(bias) computed by the same library call the audio loop makes. A biased stage
    tanh(k·x + bias) − tanh(bias) must give exactly 0 for silence, and a constant the compiler folds
    at build time may differ in the last bit from the run-time tanhf. */
inline float tanhOffset (float bias) noexcept
{
    volatile float v = bias;
    return std::tanh ((float) v);
}

} // namespace ombrel::detail
