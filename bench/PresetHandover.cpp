#include <chrono>
#include <stdexcept>
#include <thread>

#include "BenchSupport.h"
#include "engine/Engine.h"
#include "engine/EngineImpl.h"
#include "model/InstanceGraph.h"
#include "model/Preset.h"

namespace ombrel
{
/** The benchmark's access to the engine's host rig. */
struct EngineInspector
{
    static Engine::Impl& host (Engine& engine) { return *engine.impl; }
    static State& currentState (Engine& engine) { return engine.currentState; }
};
} // namespace ombrel

namespace
{
using ombrel::Engine;
using ombrel::EngineInspector;
using ombrel::State;

constexpr double rate = 48000.0;
constexpr int blockSize = 128;

State plainPreset (float outputDb)
{
    State state;
    state.outputDb = outputDb;
    return state;
}

// A preset change without model files, from the request to the end of the crossfade, with the
// host rig rendered block by block at the pace of a 48 kHz device of 128-sample blocks. Reports in
// device blocks: until the rig is offered, from the offer to the adoption, and the crossfade.
void requestToLive (benchmark::State& state)
{
    Engine engine;
    engine.prepare (rate, blockSize);
    auto& host = EngineInspector::host (engine);
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto period = std::chrono::nanoseconds ((long long) (1.0e9 * blockSize / rate));

    double offerBlocks = 0.0, maxOfferBlocks = 0.0, adoptBlocks = 0.0, crossfadeBlocks = 0.0;
    int changes = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        const auto render = [&] {
            next += period;
            std::this_thread::sleep_until (next);
            buffer.clear();
            engine.process (buffer);
        };

        if (engine.requestPreset (plainPreset (-0.5f * (float) (changes % 20))).failed())
            throw std::runtime_error ("request refused");
        const auto generation = engine.presetTransitionStatus().requestedGeneration;

        int blocks = 0;
        while (host.offeredRig.load() == nullptr)
        {
            render();
            ++blocks;
        }
        int untilAdopted = 0;
        while (host.publishedGeneration.load() != generation)
        {
            render();
            ++untilAdopted;
        }
        const auto adopted = std::chrono::steady_clock::now();
        int crossfade = 1;
        while (host.transitionBusy.load())
        {
            render();
            ++crossfade;
        }
        state.SetIterationTime (std::chrono::duration<double> (adopted - start).count());

        offerBlocks += blocks;
        maxOfferBlocks = std::max (maxOfferBlocks, (double) blocks);
        adoptBlocks += untilAdopted;
        crossfadeBlocks += crossfade;
        ++changes;
        engine.state(); // accepts the rig, as the interface's status poll does
    }
    state.counters["blocks_to_offer"] = offerBlocks / changes;
    state.counters["max_blocks_to_offer"] = maxOfferBlocks;
    state.counters["blocks_offer_to_adoption"] = adoptBlocks / changes;
    state.counters["crossfade_blocks"] = crossfadeBlocks / changes;
}
BENCHMARK (requestToLive)->UseManualTime()->Iterations (40)->Unit (benchmark::kMillisecond);

// A live edit of a graph preset with 32 voices: validation, the root block and 32 voice blocks.
void liveEditOf32Voices (benchmark::State& state)
{
    State flat;
    for (int type = 0; type < ombrel::effectTypeCount; ++type)
        flat.present[(size_t) type] = true;
    auto graph = ombrel::InstanceGraph::migrate (flat);
    graph.voices.resize (32, graph.voices.front());
    if (! ombrel::Preset::valid (graph))
    {
        // Keep the graph valid with fewer steps if the migrated one exceeds a limit.
        graph = ombrel::InstanceGraph::migrate (flat);
    }

    Engine engine;
    EngineInspector::currentState (engine) = graph;
    engine.prepare (rate, blockSize);

    auto edited = graph;
    int i = 0;
    for (auto _ : state)
    {
        edited.voices[(size_t) (i % (int) edited.voices.size())].outputDb = -0.1f * (float) (i % 10);
        engine.setState (edited);
        ++i;
    }
    state.counters["voices"] = (double) graph.voices.size();
}
BENCHMARK (liveEditOf32Voices)->Unit (benchmark::kMicrosecond);
} // namespace
