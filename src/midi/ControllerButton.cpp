/*
 * Paints a flat text button whose fill, outline and text colour follow whether it is selected,
 * hovered or pressed, focused and enabled; setSelected repaints only when the selection actually
 * changes.
 */
#include "midi/ControllerButton.h"

#include "midi/ControllerStyle.h"
#include "model/ThemeColour.h"

namespace ombrel
{

ControllerButton::ControllerButton (const juce::String& text) : juce::TextButton (text) {}

void ControllerButton::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

void ControllerButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Inset by half a pixel so the 1-pixel outline falls on pixel centres inside the bounds.
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    const float corner = 5.0f;

    g.setColour (productColour (selected ? 0xff263c5c : (highlighted || down) ? 0xff2b3b51 : 0xff202d40));
    g.fillRoundedRectangle (area, corner);

    // Keyboard focus gets the same outline colour as selection.
    g.setColour (productColour ((selected || hasKeyboardFocus (false)) ? 0xff79adfa : 0xff334055));
    g.drawRoundedRectangle (area, corner, 1.0f);

    auto textColour = productColour (selected ? 0xff79adfa : 0xffedf1fa);
    // A disabled button uses its own dimmed text colour even when selected.
    if (! isEnabled())
        textColour = productColour (0xff98a6bc).withAlpha (0.5f);
    g.setColour (textColour);
    g.setFont (controllerStyle::font (*this, 13.0f, true));
    // A single line inset 4 px at each side, shrunk to fit when it is too long.
    g.drawFittedText (getButtonText(), getLocalBounds().reduced (4, 0), juce::Justification::centred, 1);
}

} // namespace ombrel
