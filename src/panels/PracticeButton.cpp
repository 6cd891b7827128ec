/*
 * Paints the practice button as a rounded box. Fill, border and text take the accent colours when
 * the button is primary or toggled on, dim when it is disabled, and shade on press or hover; a
 * ring inside the border marks keyboard focus.
 */
#include "panels/PracticeButton.h"

#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{

void PracticeButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto active = primary || getToggleState();
    const auto enabled = isEnabled();
    const auto accent = productColour (0xff65a9ff);

    auto fill = active ? accent : productColour (0xff222a3a);
    // Disabled takes precedence over pressed, and pressed over hovered, so a disabled button is
    // never shaded.
    if (! enabled)
        fill = fill.withAlpha (0.35f);
    else if (down)
        fill = fill.darker (0.16f);
    else if (highlighted)
        fill = fill.brighter (0.08f);

    // The half-pixel inset keeps the 1 px border inside the component's bounds.
    const auto box = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (fill);
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour ((active ? accent : productColour (0xff303746)).withAlpha (enabled ? 1.0f : 0.4f));
    g.drawRoundedRectangle (box, 8.0f, 1.0f);

    // The dark text on the accent stays the same in every edition.
    const auto textColour = active ? juce::Colour (0xff081421) : productColour (0xfff0f2f9);
    g.setColour (textColour.withAlpha (enabled ? 1.0f : 0.4f));
    g.setFont (interfaceFont (14.0f, true));
    // The text is fitted on a single line with no horizontal squashing, inside an 8 px side and 2
    // px vertical margin.
    g.drawFittedText (getButtonText(), getLocalBounds().reduced (8, 2), juce::Justification::centred, 1, 1.0f);

    // The focus ring sits 2 px inside the border so the two outlines never overlap.
    if (hasKeyboardFocus (false))
    {
        g.setColour (accent);
        g.drawRoundedRectangle (box.reduced (2.0f), 6.0f, 2.0f);
    }
}

} // namespace ombrel
