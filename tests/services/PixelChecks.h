#pragma once

#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

/** Colour checks on rendered components: fixed painters, read back pixel by pixel. */
namespace korvane::test::pixels
{
/** Each channel within tolerance: anti-aliased edges and the premultiplied round trip shift a step or two. */
inline ::testing::AssertionResult near (juce::Colour actual, juce::uint32 expected, int tolerance = 3)
{
    if (colourDistance (actual, juce::Colour (expected)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << juce::Colour (expected).toDisplayString (true);
}

/** Some pixel of the area has the colour (text, strokes). */
inline bool shows (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), argb, 2))
                return true;
    return false;
}
} // namespace korvane::test::pixels
