#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{
/** The query field of the TONE3000 browser. Its clear button and painting arrive with the browser's
    widgets; until then it is a plain single-line editor. */
class SearchField : public juce::TextEditor
{
public:
    SearchField() = default;
};
} // namespace ombrel
