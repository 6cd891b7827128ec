#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{
/** The query field of the TONE3000 browser: a single-line editor that paints its own rounded frame
    with a magnifier on the left, and offers a clear button on the right while it holds text. */
class SearchField : public juce::TextEditor
{
public:
    /** Empties the field (with a change notification) and hands the keyboard focus back to it. */
    class ClearButton : public juce::Button
    {
    public:
        ClearButton();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    SearchField();

    void paint (juce::Graphics&) override;
    void resized() override;

    ClearButton clearButton;

private:
    JUCE_DECLARE_NON_COPYABLE (SearchField)
};
} // namespace ombrel
