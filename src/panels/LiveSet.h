#pragma once

#include <juce_core/juce_core.h>

#include "model/State.h"

#include <vector>

namespace ombrel
{

/** One scene of a song: a name and the complete rig it recalls. */
struct LiveScene
{
    juce::String name;
    State preset;
};

/** One song of a show: a name and its scenes in running order. */
struct LiveSong
{
    juce::String name;
    std::vector<LiveScene> scenes;
};

/** A player's running order for a show, for one edition, kept in "live-setlist.json": up to 100 songs of
    1 to 8 scenes each. Names are stored exactly as given; only the emptiness test trims them.

    The file is multi-line UTF-8 JSON without a byte-order mark and with CR LF line ends, at most 64 MiB.
    Reading is strict and all or nothing: a damaged, foreign or over-long file never changes the value it
    is read into. Writing replaces the file only once the new text is completely on disk. */
struct LiveSet
{
    static constexpr int maximumSongs = 100;
    static constexpr int maximumScenes = 8;
    static constexpr int maximumSongNameLength = 120;
    static constexpr int maximumSceneNameLength = 80;
    static constexpr juce::int64 maximumFileSize = 67108864;

    juce::String name { "My setlist" };
    ProductFlavor product = ProductFlavor::guitar;
    std::vector<LiveSong> songs;

    /** Reads the file and decodes it for `edition`. On failure `target` keeps its contents and the Result
        says why: "Setlist missing or too large." without reading a file over the limit, the JSON reader's
        own text for a file that is not JSON, or decode's text. */
    static juce::Result load (const juce::File& file, ProductFlavor edition, LiveSet& target);

    /** Decodes a parsed document for `edition`, every scene's rig through the preset codec. Replaces the
        name, edition and songs of `target` only when the whole document is a valid set of that edition;
        otherwise fails with "Invalid setlist or different instrument." and leaves `target` as it was. */
    static juce::Result decode (const juce::var& document, ProductFlavor edition, LiveSet& target);

    /** True when the edition is 0..2, the set and song names hold 1..120 characters and the scene names
        1..80 (not counting surrounding white space as content, but counting it against the limit), there
        are at most 100 songs of 1..8 scenes, and every scene's rig is a valid rig of the set's edition. */
    bool valid() const;

    /** The document object: "format", "version", "name", "product", "songs", in that order; each song
        "name" then "scenes", each scene "name" then "preset" (the preset codec's object). */
    juce::var encode() const;

    /** Validates, encodes and writes the file, creating its folder when missing. Fails with "Cannot save
        invalid setlist.", "Cannot create setlist directory.", "Setlist exceeds 64 MB. Split it into
        smaller shows." or "Cannot save setlist."; on any failure the previous file stays as it was. */
    juce::Result save (const juce::File& file) const;
};

} // namespace ombrel
