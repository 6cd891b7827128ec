/*
 * Prepares rigs for presets on their own thread, so the audio thread can switch to a rig whose
 * models are loaded and which has already run. Each pass takes the newest requested state,
 * withdraws an earlier offer, and claims a pooled Engine::Impl through its poolState (stored as 0
 * when released, 1 when claimed, 2 when offered) or builds one while the pool is below
 * poolCapacity. It prepares the rig, loads its models and runs it on silence, then waits while
 * preparationHeld is set. A superseded result is dropped; otherwise the rig's pool slot gets a
 * publication and the rig is offered through offeredRig.
 */
#include "engine/PreparationWorker.h"

#include <exception>

#include "engine/ModelSlots.h"

namespace ombrel
{
namespace
{
constexpr int idleWaitMs = 10;
constexpr int poolFullWaitMs = 5;

bool usesNamAmplifier (const State& state) noexcept { return state.ampMode == 3; }
bool usesUserResponse (const State& state) noexcept { return state.cabMode == 2; }
bool holdsPedal (const State& state) noexcept { return state.present[ModelSlots::pedalType]; }
// A pedal that is present but disabled is still compared in holdsModelsOf(), yet loadModels() does
// not load it.
bool runsPedal (const State& state) noexcept
{
    return holdsPedal (state) && state.enabled[ModelSlots::pedalType];
}

/** Whether a rig already holds every model file the request uses, so it needs no load. */
bool holdsModelsOf (const Engine::Impl& rig, const State& request)
{
    // Paths are compared only for the models the request uses; files a rig holds for unused slots
    // do not matter.
    if (usesNamAmplifier (request) && rig.loadedNamPath != request.namPath)
        return false;
    if (usesUserResponse (request) && rig.loadedIrPath != request.irPath)
        return false;
    if (holdsPedal (request) && rig.loadedNamZododPath != request.namZododPath)
        return false;
    return true;
}

// Compare-and-swap from 0 to 1: only a released rig is taken, and two claims cannot both take the
// same one.
bool claim (Engine::Impl& rig) noexcept
{
    auto expected = 0;
    return rig.poolState.compare_exchange_strong (expected, 1, std::memory_order_acq_rel);
}

void release (Engine::Impl& rig) noexcept { rig.poolState.store (0, std::memory_order_release); }
} // namespace

Engine::Impl::PreparationWorker::PreparationWorker (Engine::Impl& hostRig)
    : juce::Thread ("Ombrel preset preparation"), host (hostRig)
{
    pool.reserve (poolCapacity);
    startThread (juce::Thread::Priority::normal);
}

Engine::Impl::PreparationWorker::~PreparationWorker()
{
    signalThreadShouldExit();
    notify();
    stopThread (-1);
    // The offer is cleared before the rigs it may point at are destroyed.
    host.offeredRig.store (nullptr, std::memory_order_release);
    while (! pool.empty())
        pool.pop_back();
}

// Returns the publication whose generation equals the host's published generation, or false when
// no slot holds it; on false, only generation is written.
bool Engine::Impl::PreparationWorker::acceptedState (State& state, std::uint64_t& generation, juce::String& namName,
                                                     juce::String& cabinetName, juce::String& zododName)
{
    const juce::ScopedLock sl (lock);
    generation = host.publishedGeneration.load (std::memory_order_acquire);
    for (const auto& publication : publications)
    {
        if (publication.generation != generation)
            continue;
        state = publication.state;
        namName = publication.namName;
        cabinetName = publication.cabinetName;
        zododName = publication.zododName;
        return true;
    }
    return false;
}

Engine::Impl* Engine::Impl::PreparationWorker::claimRig (const State& request)
{
    // Prefer a rig that needs no model load; a claimed rig that does not fit goes straight back.
    for (auto& rig : pool)
    {
        if (! claim (*rig))
            continue;
        if (holdsModelsOf (*rig, request))
            return rig.get();
        release (*rig);
    }

    // Second pass: any free rig, even one whose models must be loaded.
    for (auto& rig : pool)
        if (claim (*rig))
            return rig.get();

    return nullptr;
}

juce::Result Engine::Impl::PreparationWorker::loadModels (Engine::Impl& rig, const State& request)
{
    // A graph preset's instance rigs load their own models while its route compiles.
    if (request.instanceRouting)
        return juce::Result::ok();

    if (usesNamAmplifier (request))
        if (auto result = ModelSlots::ensureLoaded (rig, ModelSlots::amplifier, request.namPath); result.failed())
            return result;
    if (usesUserResponse (request))
        if (auto result = ModelSlots::ensureLoaded (rig, ModelSlots::cabinet, request.irPath); result.failed())
            return result;
    if (runsPedal (request))
        if (auto result = ModelSlots::ensureLoaded (rig, ModelSlots::pedal, request.namZododPath); result.failed())
            return result;
    return juce::Result::ok();
}

void Engine::Impl::PreparationWorker::prewarm (Engine::Impl& rig, int blockSize)
{
    // The loop runs whole blocks, so it may run past the length: 4800 samples in blocks of 512
    // take 10 blocks, 5120 samples.
    const auto length = prewarmLength (rig.sampleRate);
    if (length < 1)
        return;

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int position = 0; position < length; position += blockSize)
    {
        buffer.clear();
        rig.processRig (buffer, rig.currentParameters, false, true, nullptr, nullptr);
    }
}

void Engine::Impl::PreparationWorker::run()
{
    std::uint64_t lastGeneration = 0;

    while (! threadShouldExit())
    {
        State request;
        std::uint64_t generation = 0;
        double rate = 48000.0;
        int block = 512;
        {
            const juce::ScopedLock sl (lock);
            // Only a generation not yet handled is copied; otherwise generation stays 0 and the
            // thread idles for 10 ms.
            if (requestGeneration != lastGeneration)
            {
                request = requestState;
                generation = requestGeneration;
                rate = sampleRate;
                block = blockSize;
            }
        }

        if (generation == 0)
        {
            wait (idleWaitMs);
            continue;
        }

        // An offer made for an older request goes back to the pool before the audio thread can
        // take it.
        if (auto* withdrawn = host.offeredRig.exchange (nullptr, std::memory_order_acq_rel))
            release (*withdrawn);

        auto* rig = claimRig (request);
        if (rig == nullptr)
        {
            // The pool is full and every rig is claimed or offered, so no rig can be built.
            if ((int) pool.size() >= poolCapacity)
            {
                // Every pooled rig is busy (live, fading out or ringing out): try the same request
                // again once the audio thread lets one go.
                waitingForPool.store (true, std::memory_order_release);
                // The count and the signal let a waiting caller see that the request is blocked on
                // the pool.
                poolFullWaits.fetch_add (1);
                progressed.signal();
                wait (poolFullWaitMs);
                continue;
            }
            // A new rig is marked claimed directly, without claim(), and its pool index selects
            // its publication slot.
            pool.push_back (std::make_unique<Engine::Impl> (host.engine, false));
            rig = pool.back().get();
            rig->poolIndex = (int) pool.size() - 1;
            rig->poolState.store (1, std::memory_order_release);
        }

        waitingForPool.store (false, std::memory_order_release);

        auto result = juce::Result::ok();
        // Exceptions from preparation, model loading or prewarming become a failed result instead
        // of ending the thread.
        try
        {
            rig->prepare (rate, block, request);
            result = loadModels (*rig, request);
            if (result.wasOk())
            {
                // The generation and parameters are set only on success, and before prewarm(), so
                // the rig warms up with the requested parameters.
                rig->rigGeneration = generation;
                rig->currentParameters = Parameters::from (request);
                rig->currentParameters.generation = generation;
                prewarm (*rig, block);
            }
        }
        catch (const std::exception& e)
        {
            result = juce::Result::fail ("Preset preparation failed: " + juce::String (e.what()));
        }
        catch (...)
        {
            result = juce::Result::fail ("Preset preparation failed.");
        }

        // Released by notify(); a wake-up for a newer request finds the hold still set and waits again.
        while (host.preparationHeld.load (std::memory_order_acquire) && ! threadShouldExit())
            wait (-1);

        // Recorded before the supersession check, so this generation is not taken up again
        // whatever the outcome.
        lastGeneration = generation;

        if (threadShouldExit()
            || host.requestedGeneration.load (std::memory_order_acquire) != generation)
        {
            // Superseded (or shutting down): nothing is recorded for it.
            release (*rig);
            continue;
        }

        if (result.failed())
        {
            // The rig goes back to the pool. The error is stored under the lock, and
            // finishedGeneration is written last.
            release (*rig);
            const juce::ScopedLock sl (lock);
            failedGeneration = generation;
            error = result.getErrorMessage();
            finishedGeneration.store (generation, std::memory_order_release);
            progressed.signal();
            continue;
        }

        {
            const juce::ScopedLock sl (lock);
            // Each pool slot has one publication, so a rig's new publication overwrites its
            // previous one.
            auto& publication = publications[(size_t) rig->poolIndex];
            publication.generation = generation;
            publication.state = request;
            publication.namName = ModelSlots::name (*rig, ModelSlots::amplifier);
            publication.cabinetName = ModelSlots::name (*rig, ModelSlots::cabinet);
            publication.zododName = ModelSlots::name (*rig, ModelSlots::pedal);
        }
        // Stored as 2 before the offer, so claim(), which only takes a 0, skips the rig while it
        // is offered or in use.
        rig->poolState.store (2, std::memory_order_release);
        // A rig offered earlier and not yet taken is replaced and goes back to the pool.
        if (auto* replaced = host.offeredRig.exchange (rig, std::memory_order_acq_rel))
            release (*replaced);
        finishedGeneration.store (generation, std::memory_order_release);
        progressed.signal();
    }
}

} // namespace ombrel
