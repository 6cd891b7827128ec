#include "BenchBlocks.h"
#include "BenchSupport.h"

#include "engine/EngineImpl.h"

#include <memory>

namespace
{
constexpr int blockSize = 128;
constexpr double rate = 48000.0;

/** One stereo block through the dispatch of one type. range(0): the type; range(1): 1 on, 0 off
    and at rest (what a preset pays for a block it holds switched off). */
void dispatch (benchmark::State& state)
{
    const auto type = (int) state.range (0);
    ombrel::Engine engine;
    auto rig = std::make_unique<ombrel::Engine::Impl> (engine, false);
    ombrel::State preset;
    for (auto& e : preset.enabled)
        e = state.range (1) != 0;
    rig->prepare (rate, blockSize, preset);
    const auto parameters = rig->currentParameters;

    const auto input = korvane::bench::stereoBlock (blockSize);
    auto buffer = input;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        rig->processEffect (buffer, type, parameters);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, rate, blockSize);
}
using ombrel::EffectType;
using ombrel::typeNumber;
// Gate, Compressor, Volume, Boost, Auto Swell, Limiter: on, then off at rest.
BENCHMARK (dispatch)->ArgsProduct ({ { typeNumber (EffectType::gate), typeNumber (EffectType::compressor),
                                       typeNumber (EffectType::volume), typeNumber (EffectType::boost),
                                       typeNumber (EffectType::autoSwell), typeNumber (EffectType::limiter) },
                                     { 1, 0 } });
} // namespace
