#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/EngineImpl.h"

namespace ombrel
{

/** The background thread of the host rig that builds rigs for requested presets.

    It takes the newest request, claims one of at most three pooled rigs (preferring one that
    already holds the request's model files), prepares it, loads its models, runs it for a moment
    on silence so its filters and models settle, records what the message thread needs and offers
    the rig to the audio thread through the host's hand-off slot. A rig finished for a request that
    is no longer the newest goes back to the pool unused.

    The worker owns the pooled rigs; the hand-off slot and the audio thread only point at them. */
class Engine::Impl::PreparationWorker : public juce::Thread
{
public:
    /** What the message thread takes over when it accepts an adopted rig. */
    struct Publication
    {
        std::uint64_t generation = 0;
        State state;
        juce::String namName, cabinetName, zododName;
    };

    static constexpr int poolCapacity = 3;
    /** Seconds of silence a rig runs before it is offered. */
    static constexpr double prewarmSeconds = 0.16;

    /** Starts the thread at normal priority. */
    explicit PreparationWorker (Engine::Impl& hostRig);
    /** Stops the thread, empties the hand-off slot and destroys the pooled rigs, last first. */
    ~PreparationWorker() override;

    void run() override;

    /** Message thread: the Publication of the rig the audio thread adopted last. Writes the
        generation always; the rest only when a Publication matches it, which the result says. */
    bool acceptedState (State& state, std::uint64_t& generation, juce::String& namName, juce::String& cabinetName,
                        juce::String& zododName);

    /** Samples of silence the prewarm renders at a rate (none below one sample). */
    static int prewarmLength (double sampleRate) noexcept { return (int) (sampleRate * prewarmSeconds); }

    Engine::Impl& host;
    /** Guards every field below except `pool`. */
    juce::CriticalSection lock;
    State requestState;
    std::uint64_t requestGeneration = 0;
    std::uint64_t failedGeneration = 0;
    double sampleRate = 48000.0;
    int blockSize = 512;
    juce::String error;
    std::array<Publication, poolCapacity> publications;

    /** How many times the worker found every pooled rig busy and waited for one to come free:
        a request behind a full pool is known to wait, not merely to be late. */
    std::atomic<int> poolFullWaits { 0 };

    /** The newest generation the worker has finished with: its rig offered or its failure recorded. */
    std::atomic<std::uint64_t> finishedGeneration { 0 };
    /** Set while every pooled rig is busy and the worker waits for the audio thread to let one go. */
    std::atomic<bool> waitingForPool { false };
    /** Signalled after either of the two above has changed (see Engine::awaitPresetPreparation). */
    juce::WaitableEvent progressed;

    /** Touched only by the worker thread while it runs. */
    std::vector<std::unique_ptr<Engine::Impl>> pool;

private:
    /** A free rig that already holds the request's model files, else any free rig; null when every
        pooled rig is busy. A returned rig is claimed (pool state 1). */
    Engine::Impl* claimRig (const State& request);
    /** Loads the models the request needs that the rig does not hold yet. */
    static juce::Result loadModels (Engine::Impl& rig, const State& request);
    static void prewarm (Engine::Impl& rig, int blockSize);

    JUCE_DECLARE_NON_COPYABLE (PreparationWorker)
};

} // namespace ombrel
