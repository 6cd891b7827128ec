/*
 * Carries preset changes from the message thread to a background PreparationWorker and takes their
 * results back into the engine's State. A request is validated, its tempo rounded, stamped with a
 * new generation from the host's counter, and handed to the worker under the worker's own lock.
 * The device then adopts the prepared rig, and publishedGeneration moves ahead of
 * acceptedGeneration. Each operation here takes the engine lock and calls synchronisePresetState
 * first, which pulls the adopted state from the worker, makes it currentState and republishes the
 * parameter blocks with the adopted generation. Live edits are stamped with the accepted
 * generation, so only a rig carrying that generation reads them.
 */
#include <algorithm>
#include <cmath>

#include "engine/EngineImpl.h"
#include "engine/PreparationWorker.h"
#include "model/Preset.h"

namespace ombrel
{
namespace
{
/** The preset as the engine plays it: the tempo on a whole beat per minute, halves away from zero. */
State withWholeTempo (const State& preset)
{
    // std::round sends 119.5 to 120 and -0.5 to -1.
    auto rounded = preset;
    rounded.bpm = std::round (rounded.bpm);
    return rounded;
}

/** Publishes the root block and the first 32 voice blocks of `state`, stamped with `generation`. */
void publishBlocks (Engine::Impl& host, const State& state, std::uint64_t generation)
{
    auto root = Parameters::from (state);
    root.generation = generation;
    host.parameterBuffer.write (root);

    // Only as many voice blocks as there are buffers are written: 40 voices with 32 buffers
    // publish the first 32, and with fewer voices the remaining buffers keep what they held.
    const auto voices = std::min (state.voices.size(), host.voiceParameterBuffers.size());
    for (size_t i = 0; i < voices; ++i)
    {
        auto block = Parameters::from (state.voices[i]);
        block.generation = generation;
        host.voiceParameterBuffers[i].write (block);
    }
}
} // namespace

void Engine::Impl::startWorker()
{
    // The worker is created lazily and only once, and only for an Impl whose host flag is set.
    if (host && worker == nullptr)
        worker = std::make_unique<PreparationWorker> (*this);
}

void Engine::Impl::stopWorker()
{
    // The worker is destroyed before the rig pointers are cleared, and the host becomes the active
    // rig with no crossfade reported.
    worker.reset();
    offeredRig.store (nullptr, std::memory_order_release);
    adoptedRig.store (nullptr, std::memory_order_release);
    activeRig = this;
    previousRig = nullptr;
    transitionBusy.store (false, std::memory_order_release);
}

juce::Result Engine::requestPreset (const State& preset)
{
    const juce::ScopedLock sl (lock);
    synchronisePresetState();

    // An invalid preset is refused before a generation is used, so the counters stay as they were.
    if (! Preset::valid (preset))
        return juce::Result::fail ("Invalid preset parameters or routing.");

    auto& host = *impl;
    host.requestedState = withWholeTempo (preset);
    const auto generation = ++host.generationCounter;
    // The generation stays outstanding until synchronisePresetState takes over the rig that
    // carries it.
    host.outstandingGeneration = generation;
    host.requestedGeneration.store (generation, std::memory_order_release);

    host.startWorker();
    auto& worker = *host.worker;
    {
        // Clearing the failure keeps presetTransitionStatus from reporting an older request's
        // error against this one.
        const juce::ScopedLock workerLock (worker.lock);
        worker.requestState = host.requestedState;
        worker.requestGeneration = generation;
        worker.sampleRate = host.sampleRate;
        worker.blockSize = host.blockSize;
        worker.failedGeneration = 0;
        worker.error.clear();
    }
    worker.notify();
    return juce::Result::ok();
}

void Engine::holdPresetPreparationForTesting (bool held)
{
    const juce::ScopedLock sl (lock);
    auto& host = *impl;
    // The worker is woken so that it re-checks the hold at once.
    host.preparationHeld.store (held, std::memory_order_release);
    if (host.worker != nullptr)
        host.worker->notify();
}

bool Engine::awaitPresetPreparation (int timeoutMs)
{
    auto& host = *impl;
    auto* worker = host.worker.get();
    // Without a worker, no preset has ever been requested, so there is nothing to wait for.
    if (worker == nullptr)
        return true;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    for (;;)
    {
        const auto requested = host.requestedGeneration.load (std::memory_order_acquire);
        // Any of three outcomes ends the wait: the worker finished the newest request, the device
        // already plays it, or the worker is waiting for a pooled rig.
        if (worker->finishedGeneration.load (std::memory_order_acquire) == requested
            || host.publishedGeneration.load (std::memory_order_acquire) == requested
            || worker->waitingForPool.load (std::memory_order_acquire))
            return true;

        const auto left = deadline - juce::Time::getMillisecondCounterHiRes();
        if (left <= 0.0)
            return false;
        // The event keeps a signal given between the test above and this wait, so none is missed.
        worker->progressed.wait (std::max (1, (int) left));
    }
}

void Engine::synchronisePresetState() const
{
    auto& host = *impl;
    if (host.worker == nullptr
        || host.publishedGeneration.load (std::memory_order_acquire) == host.acceptedGeneration)
        return;

    State accepted;
    std::uint64_t generation = 0;
    if (! host.worker->acceptedState (accepted, generation, host.liveNamName, host.liveCabinetName,
                                      host.liveZododName))
        return;

    currentState = std::move (accepted);
    host.acceptedGeneration = generation;
    // An adoption of an older generation leaves a newer request outstanding.
    if (host.outstandingGeneration == generation)
        host.outstandingGeneration = 0;

    // Blocks written before the adoption carry the old generation and the new rig ignores them.
    publishBlocks (host, currentState, generation);
}

void Engine::setState (const State& edited)
{
    const juce::ScopedLock sl (lock);
    auto& host = *impl;
    // The published generation is read before synchronising: if the device had moved on, the edit
    // was made on the old preset and is dropped even though currentState has now caught up.
    const auto published = host.publishedGeneration.load (std::memory_order_acquire);
    const auto accepted = host.acceptedGeneration;
    synchronisePresetState();

    // The device already plays a preset the caller had not seen: the edit was made on the old one.
    if (published != accepted)
        return;
    if (! Preset::valid (edited))
        return;

    currentState = withWholeTempo (edited);
    publishBlocks (host, currentState, host.acceptedGeneration);
}

State Engine::state() const
{
    const juce::ScopedLock sl (lock);
    synchronisePresetState();
    return currentState;
}

Engine::PresetTransitionStatus Engine::presetTransitionStatus()
{
    const juce::ScopedLock sl (lock);
    synchronisePresetState();
    auto& host = *impl;

    PresetTransitionStatus status;
    status.requestedGeneration = host.requestedGeneration.load (std::memory_order_acquire);
    status.liveGeneration = host.acceptedGeneration;
    status.state = currentState;
    status.transitionBusy = host.transitionBusy.load (std::memory_order_acquire);

    if (host.worker != nullptr)
    {
        const juce::ScopedLock workerLock (host.worker->lock);
        // Only a failure of the newest request is reported; older failures are ignored.
        if (status.requestedGeneration == host.worker->failedGeneration)
            status.error = host.worker->error;
    }
    // The route error counts only while the host rig's own generation is the live one.
    if (status.error.isEmpty() && host.acceptedGeneration == host.rigGeneration && ! host.routeReady)
        status.error = host.routeError;

    // With 9 requested, 8 live and no error the preset is pending; an error ends the pending
    // state.
    status.pending = status.requestedGeneration != status.liveGeneration && status.error.isEmpty();
    return status;
}

} // namespace ombrel
