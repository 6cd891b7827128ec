#include "BenchSupport.h"

#include <cstdlib>

namespace korvane::bench
{

void reportRealtimeFraction (benchmark::State& state, double sampleRate, int blockSize)
{
    const double budgetSeconds = blockSize / sampleRate;
    // kAvgIterations | kInvert turns the total iteration count into seconds per iteration;
    // dividing by the budget gives the fraction of real time one block takes.
    state.counters["rt_fraction"] = benchmark::Counter (static_cast<double> (state.iterations()) * budgetSeconds,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::filesystem::path sharedFolder()
{
    if (const char* shared = std::getenv ("KORVANE_TEST_SHARED"))
        return shared;
    return KORVANE_SHARED_DIR;
}

} // namespace korvane::bench
