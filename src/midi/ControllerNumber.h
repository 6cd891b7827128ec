#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "midi/ControllerButton.h"

namespace ombrel
{

/** A whole-number field of the controller panel (CC numbers, MIDI values, the hold time): an editor that
    takes at most five digits, with "+" and "-" steppers on its right. It knows nothing of MIDI; the owner
    reads `value` and listens through `onChange` and `onReturn`. */
class ControllerNumber : public juce::Component
{
public:
    /** `step` is what "+" adds and "-" takes away (1 for CCs and values, 20 for the hold time). */
    explicit ControllerNumber (int step);
    ~ControllerNumber() override;

    void resized() override;

    /** The trimmed text as a number when it is not empty and digits only; otherwise -1. */
    int value() const;

    /** Shows `text` without calling `onChange`. */
    void setText (const juce::String& text);
    juce::String getText() const;

    /** Names the field for accessibility (the editor carries the same title). */
    void setFieldTitle (const juce::String& title);

    const int step;
    std::function<void()> onChange, onReturn;

    juce::TextEditor editor;
    ControllerButton plus { "+" }, minus { "-" };

private:
    void stepBy (int amount);

    juce::String shownText;

    JUCE_DECLARE_NON_COPYABLE (ControllerNumber)
};

} // namespace ombrel
