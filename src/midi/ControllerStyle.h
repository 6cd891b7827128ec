#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel::controllerStyle
{

/** A font of the look and feel's own typeface (the workspace's interface face when the workspace look is
    in force), `points` high in points. The controller panel sits below the interface folders, so it asks
    the component's look and feel instead of naming the face itself. */
inline juce::Font font (const juce::Component& component, float points, bool bold)
{
    const auto style = bold ? juce::Font::bold : juce::Font::plain;
    auto typeface = component.getLookAndFeel().getTypefaceForFont (juce::Font (12.0f, style));
    auto f = typeface != nullptr ? juce::Font (typeface) : juce::Font (12.0f, style);
    if (bold)
        f.setBold (true);
    return f.withPointHeight (points);
}

} // namespace ombrel::controllerStyle
