/*
 * Converts between the comma-separated text of a tag field and a list of tags, in both directions.
 */
#include "model/PresetTags.h"

namespace ombrel::Preset
{

juce::StringArray parseTags (const juce::String& text)
{
    juce::StringArray tags;

    for (const auto& entry : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto tag = entry.trim();

        // Passing true ignores case, so "Clean, clean" keeps only "Clean".
        if (tag.isNotEmpty() && ! tags.contains (tag, true))
            tags.add (tag);
    }

    return tags;
}

juce::String tagText (const juce::StringArray& tags)
{
    return tags.joinIntoString (", ");
}

} // namespace ombrel::Preset
