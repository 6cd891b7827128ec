/*
 * Measures the cheapest block step, two memcpy calls over a fixed stereo ramp, as the baseline
 * rt_fraction for reading the other audio benchmarks.
 */
#include <array>
#include <cstring>

#include "BenchSupport.h"

namespace
{
// The floor every audio benchmark stands on: copying one stereo block of 128 samples.
void blockCopy (benchmark::State& state)
{
    constexpr int blockSize = 128;
    std::array<std::array<float, blockSize>, 2> in {}, out {};
    for (size_t c = 0; c < in.size(); ++c)
        for (int i = 0; i < blockSize; ++i)
            in[c][(size_t) i] = static_cast<float> (i) / blockSize;

    for (auto _ : state)
    {
        for (size_t c = 0; c < in.size(); ++c)
            std::memcpy (out[c].data(), in[c].data(), sizeof (float) * blockSize);
        // Together with ClobberMemory this keeps the copies from being dropped as dead stores.
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, 48000.0, blockSize);
}
BENCHMARK (blockCopy);
} // namespace
