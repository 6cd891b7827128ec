// Cost of the host rig's audio step (one 128-sample block at 48 kHz) and of preparing a pooled rig.
#include <array>
#include <memory>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "engine/EngineImpl.h"

namespace
{
using ombrel::EffectType;
using ombrel::typeIndex;
using ombrel::Engine;
using ombrel::State;

constexpr double rate = 48000.0;
constexpr int block = 128;

State emptyChain()
{
    State state;
    for (auto& present : state.present)
        present = false;
    return state;
}

State withDelay()
{
    State state;
    state.present[typeIndex (EffectType::delay)] = true;
    state.enabled[typeIndex (EffectType::delay)] = true;
    return state;
}

/** An engine whose host rig renders `state`, reached the way the engine's own sources do. */
struct HostRig
{
    explicit HostRig (const State& state)
    {
        host = std::make_unique<Engine::Impl> (engine, true);
        host->prepare (rate, block, state);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, 0.1f * std::sin (0.05f * (float) (i + ch)));
    }

    void render()
    {
        host->process (buffer, false, true);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    Engine engine;
    std::unique_ptr<Engine::Impl> host;
    juce::AudioBuffer<float> buffer { 2, block };
};

void renderState (benchmark::State& state, const State& rig)
{
    HostRig host (rig);
    for (auto _ : state)
        host.render();
    korvane::bench::reportRealtimeFraction (state, rate, block);
}

void BM_ProcessEmptyChain (benchmark::State& state) { renderState (state, emptyChain()); }
BENCHMARK (BM_ProcessEmptyChain);

// The default rig, with whatever effect blocks the dispatch renders.
void BM_ProcessFirstLight (benchmark::State& state) { renderState (state, State {}); }
BENCHMARK (BM_ProcessFirstLight);

// Preset changes back to back: while one crossfade runs, the rig before it plays its delay tail,
// so three rigs render in most blocks.
void BM_CrossfadeWithTail (benchmark::State& state)
{
    HostRig host (withDelay());
    std::array<std::unique_ptr<Engine::Impl>, 3> pooled;
    std::uint64_t generation = 10;
    for (auto& rig : pooled)
    {
        rig = std::make_unique<Engine::Impl> (host.engine, false);
        rig->prepare (rate, block, withDelay());
    }

    size_t next = 0;
    for (auto _ : state)
    {
        auto& h = *host.host;
        if (h.previousRig == nullptr && h.offeredRig.load() == nullptr)
        {
            auto& rig = *pooled[next];
            next = (next + 1) % pooled.size();
            rig.rigGeneration = ++generation;
            rig.currentParameters.generation = generation;
            h.requestedGeneration.store (generation);
            rig.poolState = 2;
            h.offeredRig.store (&rig);
        }
        host.render();
    }
    korvane::bench::reportRealtimeFraction (state, rate, block);
}
BENCHMARK (BM_CrossfadeWithTail);

void BM_PreparePooledRig (benchmark::State& state)
{
    Engine engine;
    Engine::Impl rig (engine, false);
    const State preset;
    for (auto _ : state)
        rig.prepare (rate, block, preset);
}
BENCHMARK (BM_PreparePooledRig)->Unit (benchmark::kMillisecond);
} // namespace
