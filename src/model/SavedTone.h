#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace ombrel
{

/** One saved model of "My Effects": a NAM amplifier or pedal capture or a cabinet IR, with its name
    and where it came from. */
struct SavedTone
{
    juce::String id;                // 1..128 of a-z A-Z 0-9 - _
    juce::String name;              // 1..120 characters, no CR, LF or TAB
    int effectId = 4;               // 4 NAM amplifier, 5 cabinet IR, 33 NAM pedal
    juce::String filePath;          // absolute; ".wav" for type 5, ".nam" otherwise
    juce::String originalFileName;  // the file's name before it was saved
    juce::String source;            // provenance label, may be empty
    juce::String creator;
    juce::String toneId;
    juce::String sourceUrl;
    bool includesCabinet = false;   // only for type 4
    juce::String tags;
    juce::String license;
    bool favourite = false;

    bool operator== (const SavedTone&) const = default;
};

/** The registry "saved-tones.json" of "My Effects" and its entries. A plain value: the workspace
    owns one, and editors work on copies. Every operation leaves the library unchanged on failure. */
struct SavedToneLibrary
{
    static constexpr int maximumTones = 4096;
    static constexpr juce::int64 maximumFileSize = 16777216;
    static constexpr const char* fileName = "saved-tones.json";

    juce::File folder;              // the "My Effects" folder
    std::vector<SavedTone> tones;   // insertion order, ids unique

    /** Reads the registry. A missing file is an empty, new library and succeeds unchanged. */
    juce::Result load();

    /** Writes the registry on one line through a temporary file, so the file on disk is always
        either the old or the new registry. */
    juce::Result save() const;

    /** The registry document: schema 1 and every entry with all thirteen keys. */
    juce::var encode() const;

    /** Adds the tone (its name trimmed), or replaces in place the entry with the same id. */
    juce::Result upsert (SavedTone tone);

    /** Removes the entries with this id; the others keep their order. */
    void remove (const juce::String& id);

    /** Reads a registry document, all or nothing: `out` is replaced only on success. */
    static juce::Result decode (const juce::var& document, std::vector<SavedTone>& out);

    /** The first rule the entry breaks, or ok. */
    static juce::Result validate (const SavedTone& tone);
};

} // namespace ombrel
