#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** Keeps a dialog's content inside `area`, or, when `area` is empty, inside the user area of the display that
    shows `anchor`: content larger than that area less room for the title bar and the window frame moves into a
    scrolling viewport that owns it and is returned in its place. Content that fits, or that has no area to fit
    into, is returned itself. */
juce::Component* fitDialogContent (juce::Component* content, juce::Component* anchor, juce::Rectangle<int> area);

} // namespace ombrel
