#pragma once

#include "model/PresetCodec.h"
#include "model/ProductBranding.h"

namespace ombrel::workspace
{

/** The running edition, read as the workspace's edition; anything outside 0..2 counts as guitar. */
inline ProductFlavor runningEdition()
{
    const auto edition = selectedRigInstrument.load (std::memory_order_relaxed);
    return edition >= 0 && edition <= 2 ? static_cast<ProductFlavor> (edition) : ProductFlavor::guitar;
}

/** A colour of the running edition's branding palette. */
inline juce::Colour brandingColour (int index)
{
    return juce::Colour (productBranding (runningEdition()).colours[(size_t) index]);
}

/** A rig as the stored global settings and the Save button compare it: several lines, 15 decimal places. */
inline juce::String multiLineJson (const State& state)
{
    return juce::JSON::toString (Preset::encode (state), false, 15);
}

} // namespace ombrel::workspace
