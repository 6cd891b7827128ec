/*
 * Maps each of the three slots onto the rig's matching back-end and held-path string, so callers
 * can treat amplifier, cabinet and pedal models alike. Loading happens in two phases. build reads
 * the file into a Replacement without touching what plays, then install swaps it in and records
 * the path. load chains the two and installs only when the build succeeded. ensureLoaded skips the
 * work when both the path and the back-end's state already match, and unload empties the back-end
 * and forgets its path.
 */
#include "engine/ModelSlots.h"

namespace ombrel::ModelSlots
{
juce::String& heldPath (Engine::Impl& rig, Slot slot) noexcept
{
    switch (slot)
    {
        case amplifier: return rig.loadedNamPath;
        case cabinet:   return rig.loadedIrPath;
        case pedal:     break;
    }
    // The pedal case leaves the switch and returns here, so every slot value yields a reference.
    return rig.loadedNamZododPath;
}

juce::Result build (const Engine::Impl& rig, Slot slot, const juce::String& path, Replacement& built)
{
    const juce::File file (path);
    switch (slot)
    {
        case amplifier: return rig.blocks.amplifierCapture.build (file, built.capture);
        case cabinet:   return rig.blocks.cabinet.build (file, built.response);
        case pedal:     break;
    }
    return rig.blocks.pedalCapture.build (file, built.capture);
}

void install (Engine::Impl& rig, Slot slot, const juce::String& path, Replacement& built)
{
    switch (slot)
    {
        case amplifier: built.capture = rig.blocks.amplifierCapture.install (std::move (built.capture)); break;
        case cabinet:   built.response = rig.blocks.cabinet.install (std::move (built.response)); break;
        case pedal:     built.capture = rig.blocks.pedalCapture.install (std::move (built.capture)); break;
    }
    // The path is recorded only after the swap, so the held path always names the model just
    // installed.
    heldPath (rig, slot) = path;
}

juce::Result load (Engine::Impl& rig, Slot slot, const juce::String& path)
{
    Replacement replacement;
    auto result = build (rig, slot, path, replacement);
    // A failed build leaves both the back-end and the held path untouched; the partly built
    // replacement is simply discarded.
    if (result.wasOk())
        install (rig, slot, path, replacement);
    return result;
}

juce::Result ensureLoaded (Engine::Impl& rig, Slot slot, const juce::String& path)
{
    // A matching path alone is not enough: a back-end that reports nothing loaded is rebuilt even
    // when the path matches.
    if (heldPath (rig, slot) == path && isLoaded (rig, slot))
        return juce::Result::ok();
    return load (rig, slot, path);
}

void unload (Engine::Impl& rig, Slot slot)
{
    switch (slot)
    {
        case amplifier: rig.blocks.amplifierCapture.unload(); break;
        case cabinet:   rig.blocks.cabinet.unload(); break;
        case pedal:     rig.blocks.pedalCapture.unload(); break;
    }
    // Clearing the path means a later ensureLoaded with the same path goes through load again.
    heldPath (rig, slot).clear();
}

bool isLoaded (const Engine::Impl& rig, Slot slot)
{
    switch (slot)
    {
        case amplifier: return rig.blocks.amplifierCapture.isLoaded();
        case cabinet:   return rig.blocks.cabinet.isLoaded();
        case pedal:     break;
    }
    return rig.blocks.pedalCapture.isLoaded();
}

juce::String name (const Engine::Impl& rig, Slot slot)
{
    switch (slot)
    {
        case amplifier: return rig.blocks.amplifierCapture.name();
        case cabinet:   return rig.blocks.cabinet.name();
        case pedal:     break;
    }
    return rig.blocks.pedalCapture.name();
}
} // namespace ombrel::ModelSlots
