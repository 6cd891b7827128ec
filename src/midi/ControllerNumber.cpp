/*
 * A whole-number field built from a digit-only text editor and two stepper buttons. Typing and
 * stepping both reach the owner through onChange, but setText does not. value reads the text back
 * as a number, with -1 for anything else.
 */
#include "midi/ControllerNumber.h"

#include "model/ThemeColour.h"

namespace ombrel
{

namespace
{
constexpr int stepperWidth = 20;
constexpr int maxDigits = 5;
} // namespace

ControllerNumber::ControllerNumber (int stepSize) : step (stepSize)
{
    // Five digits at most, and no sign, so a valid value lies between 0 and 99999.
    editor.setInputRestrictions (maxDigits, "0123456789");
    editor.setJustification (juce::Justification::centred);
    editor.setColour (juce::TextEditor::backgroundColourId, productColour (0xff202a3b));
    editor.setColour (juce::TextEditor::textColourId, productColour (0xffedf1fa));
    editor.setColour (juce::TextEditor::outlineColourId, productColour (0xff334055));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, productColour (0xff79adfa));
    // The editor also reports keys its filter refused; only a text that really changed is an edit.
    editor.onTextChange = [this]
    {
        // shownText holds the last text seen, so a refused key that leaves the text as it was
        // fires no onChange.
        if (editor.getText() == shownText)
            return;
        shownText = editor.getText();
        if (onChange)
            onChange();
    };
    // Return is passed on without any check that the text is valid.
    editor.onReturnKey = [this]
    {
        if (onReturn)
            onReturn();
    };
    plus.onClick = [this] { stepBy (step); };
    minus.onClick = [this] { stepBy (-step); };

    addAndMakeVisible (editor);
    addAndMakeVisible (plus);
    addAndMakeVisible (minus);
}

ControllerNumber::~ControllerNumber() = default;

void ControllerNumber::resized()
{
    auto area = getLocalBounds();
    // The steppers take a 20-pixel column on the right, with "+" in its top half and "-" below.
    auto steppers = area.removeFromRight (stepperWidth);
    editor.setBounds (area);
    plus.setBounds (steppers.removeFromTop (steppers.getHeight() / 2));
    minus.setBounds (steppers);
}

int ControllerNumber::value() const
{
    const auto text = editor.getText().trim();
    // Spaces inside the text, like "1 2", also read as -1, because only the ends are trimmed.
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return -1;
    return text.getIntValue();
}

void ControllerNumber::setText (const juce::String& text)
{
    // shownText is set first, so the editor's change callback, if it runs, sees no change.
    shownText = text;
    editor.setText (text, juce::dontSendNotification);
}

juce::String ControllerNumber::getText() const { return editor.getText(); }

void ControllerNumber::setFieldTitle (const juce::String& title)
{
    setTitle (title);
    editor.setTitle (title);
}

void ControllerNumber::stepBy (int amount)
{
    // A field that is not a number reads -1, so "+" on it writes step - 1.
    setText (juce::String (juce::jmax (0, value() + amount)));
    if (onChange)
        onChange();
}

} // namespace ombrel
