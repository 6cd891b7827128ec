#pragma once

#include "board/SignalBoard.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the main interface run's check groups share beyond the run's own helpers. */
namespace ombrel::mainRun
{
constexpr int smallestKnob = 52;
/** The knob's caption and readout rows take this much of a control's height. */
constexpr int knobTextHeight = 21;

inline bool isVisibleArea (juce::Rectangle<int> r)
{
    return r.getWidth() >= 1 && r.getHeight() >= 1;
}

/** A drag of one of the board's own nodes, as the board's drag and drop hands it over. */
inline juce::DragAndDropTarget::SourceDetails boardDrag (SignalBoard& board, int node, juce::Point<int> position)
{
    return { juce::var ("ombrel-effect:" + juce::String (node)), &board, position };
}
} // namespace ombrel::mainRun
