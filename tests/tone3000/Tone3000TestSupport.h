#pragma once

#include "tone3000/Tone3000.h"

#include <gtest/gtest.h>

namespace korvane::test
{
/** Text with ORIGIN, HOST and BARE standing for the configured TONE3000 origin, web host and bare
    domain, so the cases read the same whatever packaging sets. */
inline juce::String withTone3000Hosts (const juce::String& text)
{
    return text.replace ("ORIGIN", ombrel::tone3000Origin())
        .replace ("HOST", ombrel::tone3000WebHost())
        .replace ("BARE", ombrel::tone3000BareDomain());
}

/** A JSON object or array from such text. */
inline juce::var tone3000Json (const juce::String& text)
{
    const auto expanded = withTone3000Hosts (text);
    juce::var parsed;
    EXPECT_TRUE (juce::JSON::parse (expanded, parsed).wasOk()) << expanded;
    return parsed;
}

/** `base` with the members of the JSON object `fields` added or replaced. */
inline juce::var withFields (juce::var base, const juce::String& fields)
{
    const auto extra = tone3000Json ("{" + fields + "}");
    for (const auto& p : extra.getDynamicObject()->getProperties())
        base.getDynamicObject()->setProperty (p.name, p.value);
    return base;
}
} // namespace korvane::test
