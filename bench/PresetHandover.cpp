#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include "BenchSupport.h"
#include "engine/Engine.h"
#include "engine/EngineImpl.h"
#include "engine/PreparationWorker.h"
#include "model/InstanceGraph.h"
#include "model/Preset.h"
#include "support/JackServer.h"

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

/** An empty chain: nothing to load, so the preparation is the rig's own. */
State emptyChain (float outputDb)
{
    State state;
    state.outputDb = outputDb;
    state.present.fill (false);
    return state;
}

/** Sits between the device and the engine and numbers the device's blocks: the block in which
    the awaited rig was first seen offered, the block that adopted it and the block whose end
    finished the crossfade. Block numbers start at 1; 0 means "not yet". */
class BlockCounter : public juce::AudioIODeviceCallback
{
public:
    explicit BlockCounter (Engine& e) : engine (e), host (EngineInspector::host (e)) {}

    /** Starts watching for `generation`; answers the number of the last finished block. */
    int await (std::uint64_t generation)
    {
        offered.store (0);
        adopted.store (0);
        crossfadeEnd.store (0);
        awaited.store (generation);
        return blocks.load();
    }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override
    {
        const auto block = blocks.load (std::memory_order_relaxed) + 1;
        const auto generation = awaited.load (std::memory_order_acquire);
        if (generation != 0 && offered.load (std::memory_order_relaxed) == 0
            && host.offeredRig.load (std::memory_order_acquire) != nullptr)
            offered.store (block);

        engine.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);

        if (generation != 0 && adopted.load (std::memory_order_relaxed) == 0
            && host.publishedGeneration.load (std::memory_order_acquire) == generation)
        {
            // An offer made after the look above and taken in this same block.
            if (offered.load (std::memory_order_relaxed) == 0)
                offered.store (block);
            adopted.store (block);
        }
        if (adopted.load (std::memory_order_relaxed) != 0 && crossfadeEnd.load (std::memory_order_relaxed) == 0
            && ! host.transitionBusy.load (std::memory_order_acquire))
            crossfadeEnd.store (block);
        blocks.store (block, std::memory_order_release);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { engine.audioDeviceAboutToStart (device); }
    void audioDeviceStopped() override { engine.audioDeviceStopped(); }

    std::atomic<int> blocks { 0 }, offered { 0 }, adopted { 0 }, crossfadeEnd { 0 };

private:
    Engine& engine;
    Engine::Impl& host;
    std::atomic<std::uint64_t> awaited { 0 };
};

/** One preset change as the device heard it, in blocks, or why it did not happen. */
struct Change
{
    std::string failure;
    /** From the last block finished before the request to the block that first saw the offer. */
    int toOffer = 0;
    /** 1 when the rig was adopted in the first block after its offer. */
    int toAdoption = 0;
    /** Every block the crossfade sounds in, the adopting one included. */
    int crossfade = 0;
    double secondsToAdoption = 0.0;
};

/** Requests `preset` and follows it to the end of its crossfade, polling the status as the
    interface does (which also accepts the adopted rig); gives up after 2 s. */
Change change (Engine& engine, BlockCounter& counter, const State& preset)
{
    Change result;
    const auto start = std::chrono::steady_clock::now();
    if (const auto refused = engine.requestPreset (preset); refused.failed())
    {
        result.failure = "request refused: " + refused.getErrorMessage().toStdString();
        return result;
    }
    const auto requestBlock = counter.await (engine.presetTransitionStatus().requestedGeneration);

    auto adoptedAt = start;
    while (counter.crossfadeEnd.load() == 0)
    {
        const auto status = engine.presetTransitionStatus();
        if (status.error.isNotEmpty())
        {
            result.failure = "preparation failed: " + status.error.toStdString();
            return result;
        }
        if (counter.adopted.load() != 0 && adoptedAt == start)
            adoptedAt = std::chrono::steady_clock::now();
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds (2))
        {
            result.failure = counter.adopted.load() == 0 ? "no rig adopted within 2 s"
                                                         : "crossfade still running after 2 s";
            return result;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    if (adoptedAt == start)
        adoptedAt = std::chrono::steady_clock::now();

    result.secondsToAdoption = std::chrono::duration<double> (adoptedAt - start).count();
    result.toOffer = counter.offered.load() - requestBlock;
    result.toAdoption = counter.adopted.load() - counter.offered.load() + 1;
    result.crossfade = counter.crossfadeEnd.load() - counter.adopted.load() + 1;
    return result;
}

// A preset change without model files on the JACK dummy server at 48 kHz, 128-sample blocks, from
// the request to the end of the crossfade, counted in the device's blocks; the iteration time is
// from the request to the adoption. The first changes start the preparation thread and build the
// pooled rigs: they are reported apart ("cold").
void requestToLive (benchmark::State& state)
{
    korvane::test::JackServer jack (48000, blockSize);
    if (! jack.available())
    {
        state.SkipWithError (jack.whyUnavailable().toRawUTF8());
        return;
    }
    if (! jack.start())
    {
        state.SkipWithError ("the JACK dummy server did not start");
        return;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    Engine engine;
    engine.audioEnabled = true;
    BlockCounter counter (engine);
    juce::AudioDeviceManager manager;
    manager.setCurrentAudioDeviceType ("JACK", true);
    if (const auto error = manager.initialise (2, 2, nullptr, false); error.isNotEmpty())
    {
        state.SkipWithError (("JACK device: " + error).toRawUTF8());
        return;
    }
    manager.addAudioCallback (&counter);

    int changes = 0;
    std::string failure;
    double coldOffer = 0.0;
    for (int i = 0; i < Engine::Impl::PreparationWorker::poolCapacity && failure.empty(); ++i)
    {
        const auto cold = change (engine, counter, emptyChain (-0.5f * (float) changes++));
        failure = cold.failure;
        coldOffer = std::max (coldOffer, (double) cold.toOffer);
    }

    double offerBlocks = 0.0, maxOfferBlocks = 0.0, adoptionBlocks = 0.0, maxAdoptionBlocks = 0.0;
    double crossfadeBlocks = 0.0, minCrossfade = 1.0e9, maxCrossfade = 0.0;
    int measured = 0;
    for (auto _ : state)
    {
        if (! failure.empty())
            break;
        const auto result = change (engine, counter, emptyChain (-0.5f * (float) (changes++ % 20)));
        failure = result.failure;
        if (! failure.empty())
            break;
        state.SetIterationTime (result.secondsToAdoption);

        offerBlocks += result.toOffer;
        maxOfferBlocks = std::max (maxOfferBlocks, (double) result.toOffer);
        adoptionBlocks += result.toAdoption;
        maxAdoptionBlocks = std::max (maxAdoptionBlocks, (double) result.toAdoption);
        crossfadeBlocks += result.crossfade;
        minCrossfade = std::min (minCrossfade, (double) result.crossfade);
        maxCrossfade = std::max (maxCrossfade, (double) result.crossfade);
        ++measured;
    }
    manager.removeAudioCallback (&counter);
    manager.closeAudioDevice();

    if (! failure.empty())
    {
        state.SkipWithError (failure.c_str());
        return;
    }
    state.counters["blocks_to_offer"] = offerBlocks / measured;
    state.counters["max_blocks_to_offer"] = maxOfferBlocks;
    state.counters["max_blocks_to_offer_cold"] = coldOffer;
    state.counters["blocks_offer_to_adoption"] = adoptionBlocks / measured;
    state.counters["max_blocks_offer_to_adoption"] = maxAdoptionBlocks;
    state.counters["crossfade_blocks"] = crossfadeBlocks / measured;
    state.counters["min_crossfade_blocks"] = minCrossfade;
    state.counters["max_crossfade_blocks"] = maxCrossfade;
}
BENCHMARK (requestToLive)->UseManualTime()->Iterations (40)->Unit (benchmark::kMillisecond);

/** A valid graph preset of 32 voices: one instance each of the first 32 effect types, in a chain. */
State graphOf32Voices()
{
    State flat;
    for (int type = 0; type < ombrel::effectTypeCount; ++type)
        flat.present[(size_t) type] = type < ombrel::InstanceGraph::maxVoices;
    return ombrel::InstanceGraph::migrate (flat);
}

// A live edit of a graph preset with 32 voices: validation, the root block and 32 voice blocks.
void liveEditOf32Voices (benchmark::State& state)
{
    const auto graph = graphOf32Voices();
    if (graph.voices.size() != (size_t) ombrel::InstanceGraph::maxVoices || ! ombrel::Preset::valid (graph))
    {
        state.SkipWithError ("the 32-voice graph is not a valid preset");
        return;
    }

    Engine engine;
    EngineInspector::currentState (engine) = graph;
    engine.prepare (rate, blockSize);
    if (! EngineInspector::host (engine).routeReady)
    {
        state.SkipWithError (("the 32-voice route did not compile: " + EngineInspector::host (engine).routeError)
                                 .toRawUTF8());
        return;
    }

    auto edited = graph;
    int i = 0;
    for (auto _ : state)
    {
        edited.voices[(size_t) (i % (int) edited.voices.size())].outputDb = -0.1f * (float) (i % 10);
        engine.setState (edited);
        ++i;
    }

    // Every edit was taken: the engine's State is the last one.
    if (! (engine.state() == edited))
        state.SkipWithError ("an edit was dropped");
    state.counters["voices"] = (double) graph.voices.size();
}
BENCHMARK (liveEditOf32Voices)->Unit (benchmark::kMicrosecond);
} // namespace
