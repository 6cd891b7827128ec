#pragma once

#include "model/Preset.h"

#include <string_view>

namespace ombrel
{

/** Maps an edition id of the preset format ("guitar", "bass", "acoustic", compared exactly) to its
    flavour. Any other text answers false and leaves `flavor` unchanged. */
bool productFromId (std::string_view id, ProductFlavor& flavor);

namespace Preset
{
    /** The preset layout that encode writes; decode reads 2 up to this. */
    inline constexpr int schemaVersion = 21;
    inline constexpr int oldestSchemaVersion = 2;

    /** Largest preset file, on reading and on writing. */
    inline constexpr int fileSizeLimit = 2097152;

    /** The State as a preset object of the newest layout. Keys follow a fixed order; floats are
        widened to doubles, except "bpm", written as an int rounded half to even. Cannot fail. */
    juce::var encode (const State& state);

    /** Reads a preset object of any schema from 2 to 21, migrating older layouts. All or nothing:
        on success `state` is replaced by the decoded rig, on failure it is left as it was and the
        Result carries one fixed sentence, whatever the fault. */
    juce::Result decode (const juce::var& value, State& state);

    /** decode, then also refuses a preset of another edition (or an edition outside 0..2). */
    juce::Result decodeForProduct (const juce::var& value, State& state, ProductFlavor flavor);

    /** Reads a ".ombrel" file (the container, or plain JSON) into `state`, turning model paths
        stored relative to the file's folder back into absolute ones. `state` is untouched on failure. */
    juce::Result load (const juce::File& file, State& state);

    /** load, then also refuses a preset of another edition. */
    juce::Result loadForProduct (const juce::File& file, State& state, ProductFlavor flavor);

    /** Writes a valid State as a ".ombrel" file, storing top-level model paths that lie inside the
        file's folder relative to it. On failure the file keeps its previous content. */
    juce::Result save (const juce::File& file, const State& state);
}

} // namespace ombrel
