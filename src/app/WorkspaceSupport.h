#pragma once

#include "model/Json.h"
#include "model/PresetCodec.h"
#include "model/ProductBranding.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
    return Json::toMultiLineText (Preset::encode (state));
}

/** The first unused "<prefix>.json" in `folder`, then "<prefix><separator>2.json", 3, ...: a backup never
    replaces an earlier one. */
inline juce::File freeBackupName (const juce::File& folder, const juce::String& prefix, const juce::String& separator)
{
    auto candidate = folder.getChildFile (prefix + ".json");
    for (int n = 2; candidate.exists(); ++n)
        candidate = folder.getChildFile (prefix + separator + juce::String (n) + ".json");
    return candidate;
}

} // namespace ombrel::workspace
