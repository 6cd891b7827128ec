#pragma once

#include <juce_core/juce_core.h>

namespace ombrel::Preset
{

/** The most tags a preset carries, and the longest tag, in characters. */
inline constexpr int maximumTags = 16;
inline constexpr int maximumTagLength = 40;

/** Reads a comma-separated tag text as the preset dialogs take it: split at ",", each entry trimmed,
    empty entries dropped and later duplicates (ignoring case) dropped, keeping the first spelling.
    Applies no limits: each dialog decides whether to refuse or to clip what exceeds them. */
juce::StringArray parseTags (const juce::String& text);

/** Tags written back into a tag field: joined with ", ". */
juce::String tagText (const juce::StringArray& tags);

} // namespace ombrel::Preset
