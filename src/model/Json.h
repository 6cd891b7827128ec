#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace ombrel::Json
{
/** Nesting depth (objects and arrays) beyond which a text is refused. Our documents nest
    about a dozen levels; the bound keeps a hostile file from exhausting the stack when the
    value is later copied or destroyed, both of which recurse. */
inline constexpr int maximumDepth = 256;

/** Properties of one object beyond which a text is refused. The framework's objects look a property up
    by scanning, so each added property costs as much as the ones already there; our documents have a
    few dozen properties per object, and the bound keeps a hostile one within a second. */
inline constexpr int maximumPropertiesPerObject = 1024;

/** Different property names in one text beyond which it is refused. Every name becomes a pooled
    identifier, and the framework's pool grows by insertion into a sorted list, so a text of many
    thousands of different names would take minutes; our documents use a few hundred. */
inline constexpr int maximumPropertyNames = 8192;

/** Parses UTF-8 JSON text strictly into a framework value.

    Only RFC 8259 JSON is accepted: no single quotes, no comments, no leading zeros, no trailing
    text, no control characters in strings, valid UTF-8 only. The top-level value must be an
    object or an array. Integer literals (no fraction, no exponent) become an int when they fit
    in 32 bits and an int64 otherwise; an integer literal outside the int64 range is a failure
    rather than a silently wrapped value. Numbers with a fraction or an exponent become doubles.
    Empty or repeated keys, "\u0000" in strings, nesting deeper than maximumDepth, more than
    maximumPropertiesPerObject properties in one object and more than maximumPropertyNames different
    names are failures too. The time taken grows linearly with the text.

    On failure `result` is left unchanged and the Result says what was wrong. */
juce::Result parse (const char* utf8, std::size_t numBytes, juce::var& result);

/** Convenience overload for text already held in a String. */
juce::Result parse (const juce::String& text, juce::var& result);

/** Parses text that this program stored itself: its settings values and the tone cache's sidecars.
    Exactly as strict as `parse`, with one exception: the escape "\a" inside a string reads as
    U+0007. The framework's writer, which wrote these texts before, gave that character this form,
    and a text that was stored must read as it did when it was written. */
juce::Result parseStored (const char* utf8, std::size_t numBytes, juce::var& result);

/** A stored text's value as `parseStored` reads it, or void when it refuses the text: for readers whose
    defaults stand in for a damaged or missing value. */
juce::var storedValue (const juce::String& text);

/** Renders a value as compact one-line JSON in the framework's layout (", " and ": "
    separators, the framework's shortest round-tripping number form), but always as valid
    JSON: control characters the framework would write as non-standard escapes are written
    as \uXXXX, so whatever is written here parses again with `parse`. */
juce::String toText (const juce::var& value);

/** The same text laid out over several lines as the framework lays it out (CR LF line ends,
    two spaces of indentation per level), equally valid JSON. */
juce::String toMultiLineText (const juce::var& value);
} // namespace ombrel::Json
