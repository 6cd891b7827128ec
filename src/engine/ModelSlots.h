#pragma once

#include <juce_core/juce_core.h>

#include "engine/EngineImpl.h"

namespace ombrel
{

/** The three user model files a rig can hold: the amplifier capture, the cabinet's impulse
    response and the pedal capture. One place that knows which back-end and which held-path record
    belong to each, for the preparation worker, the instance routes and the engine's loaders. */
namespace ModelSlots
{
    enum Slot
    {
        amplifier = 0,
        cabinet = 1,
        pedal = 2
    };

    /** Effect type of the amplifier, the cabinet and the pedal capture. */
    inline constexpr int amplifierType = typeNumber (EffectType::amplifier);
    inline constexpr int cabinetType = typeNumber (EffectType::cabinet);
    inline constexpr int pedalType = typeNumber (EffectType::namZodod);

    /** The path the rig's back-end of `slot` was last loaded from. */
    juce::String& heldPath (Engine::Impl& rig, Slot slot) noexcept;

    /** A model file built for one slot and waiting to be installed; after install, what the
        back-end gave up, to be destroyed off the audio thread. */
    struct Replacement
    {
        NamBackend::PendingCapture capture;
        CabinetBackend::PendingResponse response;
    };

    /** Reads, checks and builds `path` for the rig's back-end of `slot` without touching what it
        plays, so the audio thread may go on rendering the rig meanwhile. */
    juce::Result build (const Engine::Impl& rig, Slot slot, const juce::String& path, Replacement& built);

    /** Puts a built model into the rig's back-end of `slot` with one atomic exchange and records
        `path` as held; `built` then holds what was replaced. Safe while the audio thread renders
        the rig, but what was replaced may still be playing until the callback in flight ends. */
    void install (Engine::Impl& rig, Slot slot, const juce::String& path, Replacement& built);

    /** Loads `path` into the rig's back-end of `slot` (build, then install) and records it as held.
        Returns the back-end's result; a failure leaves the held path as it was. */
    juce::Result load (Engine::Impl& rig, Slot slot, const juce::String& path);

    /** Loads `path` unless the back-end already holds it and reports it loaded. */
    juce::Result ensureLoaded (Engine::Impl& rig, Slot slot, const juce::String& path);

    /** Empties the back-end of `slot` and forgets the held path. */
    void unload (Engine::Impl& rig, Slot slot);

    bool isLoaded (const Engine::Impl& rig, Slot slot);
    juce::String name (const Engine::Impl& rig, Slot slot);
} // namespace ModelSlots

} // namespace ombrel
