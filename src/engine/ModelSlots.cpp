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
    return rig.loadedNamZododPath;
}

juce::Result load (Engine::Impl& rig, Slot slot, const juce::String& path)
{
    const juce::File file (path);
    auto result = juce::Result::ok();
    switch (slot)
    {
        case amplifier: result = rig.blocks.amplifierCapture.load (file); break;
        case cabinet:   result = rig.blocks.cabinet.load (file); break;
        case pedal:     result = rig.blocks.pedalCapture.load (file); break;
    }
    if (result.wasOk())
        heldPath (rig, slot) = path;
    return result;
}

juce::Result ensureLoaded (Engine::Impl& rig, Slot slot, const juce::String& path)
{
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
