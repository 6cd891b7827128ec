#include "engine/EngineImpl.h"
#include "engine/ModelSlots.h"

namespace ombrel
{
namespace
{
using ModelSlots::Slot;

bool hostIsLive (const Engine::Impl& host) noexcept { return host.rigGeneration == host.acceptedGeneration; }

/** Whether the live rig holds the slot's model, as the audio thread last saw it. */
bool liveHolds (const Engine::Impl& host, Slot slot) noexcept
{
    return host.activeModelsLoaded[(size_t) slot].load (std::memory_order_relaxed);
}

/** The preset field that names the file of a slot. */
juce::String& pathField (State& state, Slot slot) noexcept
{
    switch (slot)
    {
        case ModelSlots::amplifier: return state.namPath;
        case ModelSlots::cabinet:   return state.irPath;
        case ModelSlots::pedal:     break;
    }
    return state.namZododPath;
}

/** The mode that plays the slot's file, or a built-in model when `loaded` is false; the pedal has
    no mode. */
void selectMode (State& state, Slot slot, bool loaded) noexcept
{
    if (slot == ModelSlots::amplifier)
        state.ampMode = loaded ? 3 : 0;
    else if (slot == ModelSlots::cabinet)
        state.cabMode = loaded ? 2 : 0;
}

/** The display name published with the live preset for a slot, shown while an adopted rig plays. */
juce::String& liveName (Engine::Impl& host, Slot slot) noexcept
{
    switch (slot)
    {
        case ModelSlots::amplifier: return host.liveNamName;
        case ModelSlots::cabinet:   return host.liveCabinetName;
        case ModelSlots::pedal:     break;
    }
    return host.liveZododName;
}

juce::String stoppedText (const char* what)
{
    return juce::String ("The active NAM ") + what + " stopped processing. Reload the capture or select another preset.";
}
} // namespace

void Engine::withdrawPendingPreset()
{
    auto& host = *impl;
    if (host.outstandingGeneration == 0)
        return;

    // The live generation is requested again: the audio thread refuses an offer of the pending
    // preset from now on and the worker drops it when it is done.
    host.outstandingGeneration = 0;
    host.requestedGeneration.store (host.acceptedGeneration);
    if (auto* withdrawn = host.offeredRig.exchange (nullptr, std::memory_order_acq_rel))
        withdrawn->poolState.store (0, std::memory_order_release);

    // A callback may have taken the offer just before; once it has ended, its adoption is
    // published and that preset is the current one the load goes into.
    renderGate.awaitPassesInFlight();
    synchronisePresetState();
    host.requestedGeneration.store (host.acceptedGeneration);
}

Engine::Impl& Engine::rigForModels()
{
    withdrawPendingPreset();

    auto& host = *impl;
    if (hostIsLive (host))
        return host;

    // A pooled rig the device plays: it stays live until another preset is requested, which needs
    // the lock this thread holds, so the load exchanges its model while it keeps playing.
    auto* adopted = host.adoptedRig.load (std::memory_order_acquire);
    if (adopted != nullptr && adopted->rigGeneration == host.acceptedGeneration
        && host.publishedGeneration.load (std::memory_order_acquire) == host.acceptedGeneration)
        return *adopted;

    prepare (host.sampleRate, host.blockSize);
    return host;
}

juce::Result Engine::loadModel (int slotIndex, const juce::File& file)
{
    const juce::ScopedLock sl (lock);
    synchronisePresetState();

    const auto slot = (Slot) slotIndex;
    auto& host = *impl;
    auto& rig = rigForModels();
    const auto path = file.getFullPathName();

    // Reading, checking and building take as long as the file needs; the callback keeps playing
    // the previous model meanwhile, so a failure changes nothing audible.
    ModelSlots::Replacement replacement;
    auto result = ModelSlots::build (rig, slot, path, replacement);
    if (result.failed())
        return result;
    // One atomic exchange: the callback plays on, each block through the old model or the new one.
    ModelSlots::install (rig, slot, path, replacement);
    host.activeModelsLoaded[(size_t) slot].store (ModelSlots::isLoaded (rig, slot), std::memory_order_relaxed);
    liveName (host, slot) = ModelSlots::name (rig, slot);
    // A callback that began before the exchange may still be running the old model; it is freed here
    // once that callback has ended, never on the audio thread.
    renderGate.awaitPassesInFlight();
    replacement = {};

    auto edited = currentState;
    pathField (edited, slot) = path;
    selectMode (edited, slot, true);
    setState (edited);
    return result;
}

void Engine::unloadModel (int slotIndex)
{
    const juce::ScopedLock sl (lock);
    synchronisePresetState();

    const auto slot = (Slot) slotIndex;
    auto& host = *impl;
    auto& rig = rigForModels();
    {
        const RenderGate::Suspension suspension (renderGate);
        ModelSlots::unload (rig, slot);
        host.activeModelsLoaded[(size_t) slot].store (false, std::memory_order_relaxed);
    }
    liveName (host, slot).clear();

    auto edited = currentState;
    pathField (edited, slot).clear();
    selectMode (edited, slot, false);
    setState (edited);
}

juce::Result Engine::loadNam (const juce::File& file) { return loadModel (ModelSlots::amplifier, file); }
juce::Result Engine::loadIR (const juce::File& file) { return loadModel (ModelSlots::cabinet, file); }
juce::Result Engine::loadNamZodod (const juce::File& file) { return loadModel (ModelSlots::pedal, file); }
void Engine::unloadNam() { unloadModel (ModelSlots::amplifier); }
void Engine::unloadIR() { unloadModel (ModelSlots::cabinet); }
void Engine::unloadNamZodod() { unloadModel (ModelSlots::pedal); }

bool Engine::namLoaded() const
{
    const juce::ScopedLock sl (lock);
    synchronisePresetState();
    return liveHolds (*impl, ModelSlots::amplifier);
}

bool Engine::irLoaded() const
{
    const juce::ScopedLock sl (lock);
    synchronisePresetState();
    return liveHolds (*impl, ModelSlots::cabinet);
}

bool Engine::namZododLoaded() const
{
    const juce::ScopedLock sl (lock);
    synchronisePresetState();
    return liveHolds (*impl, ModelSlots::pedal);
}

juce::String Engine::namName() const
{
    const juce::ScopedLock sl (lock);
    synchronisePresetState();
    return hostIsLive (*impl) ? ModelSlots::name (*impl, ModelSlots::amplifier) : impl->liveNamName;
}

juce::String Engine::irName() const
{
    const juce::ScopedLock sl (lock);
    synchronisePresetState();
    return hostIsLive (*impl) ? ModelSlots::name (*impl, ModelSlots::cabinet) : impl->liveCabinetName;
}

juce::String Engine::namZododName() const
{
    const juce::ScopedLock sl (lock);
    synchronisePresetState();
    return hostIsLive (*impl) ? ModelSlots::name (*impl, ModelSlots::pedal) : impl->liveZododName;
}

juce::String Engine::namError() const
{
    const juce::ScopedLock sl (lock);
    synchronisePresetState();
    const auto& host = *impl;
    if (hostIsLive (host))
        return host.blocks.amplifierCapture.error();
    if (currentState.ampMode == 3 && ! liveHolds (host, ModelSlots::amplifier))
        return stoppedText ("amp");
    return {};
}

juce::String Engine::namZododError() const
{
    const juce::ScopedLock sl (lock);
    synchronisePresetState();
    const auto& host = *impl;
    if (hostIsLive (host))
        return host.blocks.pedalCapture.error();
    if (currentState.namZododPath.isNotEmpty() && ! liveHolds (host, ModelSlots::pedal))
        return stoppedText ("pedal");
    return {};
}

} // namespace ombrel
