/*
 * Builds a single-line search editor that paints its own rounded frame and magnifier and hosts a
 * round clear button. The constructor sets insets that keep typed text clear of both icons.
 * onTextChange and resized keep the clear button shown only while the field holds text. The
 * button's click empties the field through a notifying setText, so that same handler hides it
 * again.
 */
#include "SearchField.h"

#include "ui/IconButtons.h"

namespace ombrel
{
namespace
{
const juce::Colour fieldFill (0xff101a2a);
const juce::Colour focusedFrame (0xff65a9ff);
const juce::Colour restingFrame (0xff42516a);
const juce::Colour magnifier (0xff91a4be);
const juce::Colour clearIcon (0xffa8b6cc);

// Square clear button. resized centres it vertically, e.g. y 5 in a 36 px field, with its right
// edge 5 px inside the field's.
constexpr int clearButtonSize = 26;
constexpr float frameCorner = 7.0f;
} // namespace

SearchField::ClearButton::ClearButton() : juce::Button ("Clear search")
{
    setTitle ("Clear search");
    setTooltip ("Clear search");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SearchField::ClearButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    // Hover and press paint a faint disc inset by 2 px on each side, clamped at zero for tiny
    // bounds.
    if (highlighted || down)
    {
        g.setColour (focusedFrame.withAlpha (0.14f));
        g.fillEllipse (bounds.withSizeKeepingCentre (juce::jmax (0.0f, bounds.getWidth() - 4.0f),
                                                     juce::jmax (0.0f, bounds.getHeight() - 4.0f)));
    }
    drawCloseIcon (g, bounds.withSizeKeepingCentre (10.0f, 10.0f), clearIcon, 1.5f);
}

SearchField::SearchField()
{
    setMultiLine (false, true);
    setReturnKeyStartsNewLine (false);
    setScrollbarsShown (false);
    setFont (juce::Font (14.0f, juce::Font::plain));
    setJustification (juce::Justification::centredLeft);
    // Room for the magnifier on the left and the clear button on the right.
    setBorder (juce::BorderSize<int> (0, 0, 0, 34));
    // The 36 px left indent keeps the magnifier, drawn from x 13 to about 26, outside the text.
    setIndents (36, 0);
    // The editor's own background and outlines are made transparent because paint draws the fill
    // and frame itself.
    for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                           juce::TextEditor::focusedOutlineColourId })
        setColour (id, juce::Colours::transparentBlack);

    // Added hidden; it appears once text arrives.
    addChildComponent (clearButton);
    clearButton.onClick = [this]
    {
        // The notifying setText runs onTextChange, which hides the button again.
        setText ({}, true);
        grabKeyboardFocus();
    };
    onTextChange = [this]
    {
        clearButton.setVisible (! isEmpty());
        repaint();
    };
}

void SearchField::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // The frame is inset 0.75 px per side so the 1.5 px focused stroke stays inside the bounds.
    const auto frame = bounds.withSizeKeepingCentre (juce::jmax (0.0f, bounds.getWidth() - 1.5f),
                                                     juce::jmax (0.0f, bounds.getHeight() - 1.5f));
    g.setColour (fieldFill);
    g.fillRoundedRectangle (frame, frameCorner);

    // Base painting sits between fill and frame: the text lands on the fill, and the frame is
    // drawn over it.
    juce::TextEditor::paint (g);

    // Focus on the clear button still counts, so clicking it keeps the highlighted frame.
    const bool focused = hasKeyboardFocus (false) || clearButton.hasKeyboardFocus (false);
    g.setColour (focused ? focusedFrame : restingFrame);
    g.drawRoundedRectangle (frame, frameCorner, focused ? 1.5f : 1.0f);

    const float middle = static_cast<float> (getHeight()) / 2.0f;
    g.setColour (magnifier);
    g.drawEllipse (13.0f, middle - 6.0f, 10.0f, 10.0f, 1.5f);
    g.drawLine (21.5f, middle + 2.5f, 26.0f, middle + 7.0f, 1.5f);
}

void SearchField::resized()
{
    juce::TextEditor::resized();
    clearButton.setVisible (! isEmpty());
    clearButton.setBounds (getWidth() - 31, (getHeight() - clearButtonSize) / 2, clearButtonSize, clearButtonSize);
}
} // namespace ombrel
