#include <vector>

#include "BenchSupport.h"
#include "engine/Engine.h"

namespace
{
// One device callback of 128 samples at 48 kHz, stereo in and out, with the host step passing the
// input through (no effects yet): the fixed cost every rig pays on top of its effects.
void engineCallback (benchmark::State& state)
{
    constexpr int blockSize = 128;
    ombrel::Engine engine;
    engine.audioEnabled = true;
    engine.prepare (48000.0, blockSize);

    std::vector<std::vector<float>> in (2, std::vector<float> (blockSize)), out (2, std::vector<float> (blockSize));
    for (auto& channel : in)
        for (int i = 0; i < blockSize; ++i)
            channel[(size_t) i] = 0.9f * static_cast<float> ((i * 7919) % 257) / 257.0f - 0.45f;
    const float* inputs[] = { in[0].data(), in[1].data() };
    float* outputs[] = { out[0].data(), out[1].data() };
    const juce::AudioIODeviceCallbackContext context {};

    for (auto _ : state)
    {
        engine.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, blockSize, context);
        benchmark::DoNotOptimize (outputs[0][0]);
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, 48000.0, blockSize);
}
BENCHMARK (engineCallback)->Repetitions (9)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);
} // namespace
