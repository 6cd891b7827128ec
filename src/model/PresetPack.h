#pragma once

#include "model/State.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <vector>

namespace ombrel
{

/** Portable preset packs (".ombrelpack"): a zip archive holding "manifest.json" (the presets and a
    record per model file) and the NAM captures and impulse responses the presets use, each stored
    once as "assets/<sha256 of its content>.nam" or ".wav". Both directions block for the whole file
    work and touch no shared state; the main window runs them on a worker thread. */
namespace PresetPack
{
    inline constexpr int maximumPresets = 150;
    inline constexpr juce::int64 maximumAssetBytes = 268435456;     // one asset, and all together
    inline constexpr juce::int64 maximumManifestBytes = 16777216;
    inline constexpr juce::int64 maximumPackBytes = 285212672;      // the file, and its entries unpacked
    inline constexpr int maximumAssets = 14400;
    inline constexpr int maximumEntries = maximumAssets + 1;

    /** Calls `visit` on each non-empty model path of the rig, letting it rewrite the path: the
        namPath, irPath and namZododPath of a rig without instance routing, then the same walk over
        each voice in order. The own paths of a graph rig are not visited. */
    void paths (State& state, const std::function<void (juce::String&)>& visit);

    /** Builds a pack of 1..150 valid presets of one edition at `target`. Model files are packed only
        when `includeAssets` says the user may redistribute them. A failed write leaves the target
        as it was. */
    juce::Result write (const juce::File& target, std::vector<State> presets, bool includeAssets);

    /** Checks a pack completely, extracts its model files into a new folder "pack-<uuid>" inside
        `destination` and fills `presets` with the presets, their model paths pointing into that
        folder. On failure `presets` is unchanged and nothing stays on disk. When given,
        `extractionFolder` receives the new folder on success. */
    juce::Result read (const juce::File& pack, const juce::File& destination, ProductFlavor flavor,
                       std::vector<State>& presets, juce::File* extractionFolder = nullptr);
}

namespace PresetPack::detail
{
    /** A model file chosen for a pack, with the size and checksum it had when it was chosen. */
    struct PackedFile
    {
        juce::File file;
        juce::int64 size = 0;
        juce::String sha256;

        // Filled while the file is archived: what actually went into the archive.
        juce::int64 archivedBytes = 0;
        juce::String archivedSha256;
        bool readFailed = false;
    };

    /** Writes the archive: the manifest first, then the files in the map's order under its keys.
        Each file is hashed as it is compressed; one whose bytes are no longer those it was chosen
        with fails the write with "Cannot write preset pack.", as the pack could not be imported. */
    juce::Result writeArchive (const juce::File& target, const juce::String& manifestText,
                               std::map<juce::String, PackedFile>& files);
}

} // namespace ombrel
