#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ombrel
{

/** The rectangles of the effect inspector inside its panel: a side column (gear portrait, frequency button and level
    panel) on the left, the header row with the title, power switch and close button, an optional mode row and the
    knob area. Sizes never go negative, however small the panel. */
struct EffectInspectorLayout
{
    EffectInspectorLayout (juce::Rectangle<int> area, int sideWidth, bool hasDescription, bool compact,
                           bool hasModeRow);

    juce::Rectangle<int> changeEffect, title, close, power, side, modeRow, controls, help, modelFile;
};

} // namespace ombrel
