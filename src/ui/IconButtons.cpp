/*
 * Draws the shared small controls: an X stroked inside a given area, a close button, a round help
 * button and a sliding on/off switch. All three buttons get their text, title, tooltip and
 * pointing cursor from one helper, then paint themselves with fixed geometry. Only the close
 * button goes through the look and feel, for its background.
 */
#include "ui/IconButtons.h"

#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
// The shared controls keep the same fixed colours in every edition.

void drawCloseIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float thickness)
{
    // Worked example for a 13 × 13 area and thickness 1.8: half is 0.9, so x0 = x + 0.9 and x1 =
    // x0 + 11.2 = x + 12.1. With its half-width of stroke, the line reaches exactly x + 13.
    const float half = thickness / 2.0f;
    const float x0 = area.getX() + half, y0 = area.getY() + half;
    const float x1 = x0 + juce::jmax (area.getWidth() - thickness, 0.0f);
    const float y1 = y0 + juce::jmax (area.getHeight() - thickness, 0.0f);

    g.setColour (colour);

    // Strokes of no length draw nothing, but their round caps would make a dot.
    if (x1 == x0 && y1 == y0)
    {
        // Both ends coincide when the area is no larger than the thickness. The dot is then one
        // stroke-width circle centred on that point.
        g.fillEllipse (x0 - half, y0 - half, thickness, thickness);
        return;
    }

    juce::Path cross;
    cross.startNewSubPath (x0, y0);
    cross.lineTo (x1, y1);
    // The second diagonal is a separate subpath, so the two strokes aren't joined into one bent
    // line.
    cross.startNewSubPath (x1, y0);
    cross.lineTo (x0, y1);

    g.strokePath (cross, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

namespace
{
void setUp (juce::TextButton& button, const juce::String& buttonText, const juce::String& title,
            const juce::String& tooltip)
{
    button.setButtonText (buttonText);
    button.setTitle (title);
    button.setTooltip (tooltip);
    // The cursor is set on every button built through this helper.
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}
} // namespace

CloseIconButton::CloseIconButton()
{
    setUp (*this, "Close", "Close", "Close");
}

void CloseIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);

    const auto width = static_cast<float> (getWidth()), height = static_cast<float> (getHeight());
    // A disabled button keeps its glyph at 40% opacity, not hidden.
    const auto glyph = findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.4f);
    // The X is a 13 px square centred in the button. In a 30 × 30 button its corner sits at 8.5,
    // 8.5.
    drawCloseIcon (g, { (width - 13.0f) / 2.0f, (height - 13.0f) / 2.0f, 13.0f, 13.0f }, glyph, 1.8f);

    if (hasKeyboardFocus (false))
    {
        // The focus ring is inset 2 px and clamped to zero size, so a tiny button draws no
        // inverted rectangle.
        g.setColour (juce::Colour (0xff65a9ff));
        g.drawRoundedRectangle (2.0f, 2.0f, juce::jmax (width - 4.0f, 0.0f), juce::jmax (height - 4.0f, 0.0f), 6.0f,
                                1.5f);
    }
}

HelpIconButton::HelpIconButton()
{
    setUp (*this, "Effect guide", "Effect guide", "Effect guide");
}

void HelpIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const juce::Rectangle<float> circle (1.0f, 1.0f, juce::jmax (static_cast<float> (getWidth()) - 2.0f, 0.0f),
                                         juce::jmax (static_cast<float> (getHeight()) - 2.0f, 0.0f));

    // The pressed colour takes precedence over the hover colour.
    g.setColour (juce::Colour (down ? 0xff323c50 : highlighted ? 0xff344158 : 0xff242c3a));
    g.fillEllipse (circle);
    g.setColour (juce::Colour (0xff465166));
    g.drawEllipse (circle, 1.0f);

    g.setColour (juce::Colour (0xffeef1f7));
    g.setFont (interfaceFont (18.0f, true));
    g.drawText ("?", getLocalBounds(), juce::Justification::centred, false);
}

EffectPowerSwitch::EffectPowerSwitch()
{
    // The empty tooltip leaves the switch without one.
    setUp (*this, "ON", "Effect on or off", {});
}

// The pressed state is ignored. The switch looks the same while held.
void EffectPowerSwitch::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const bool on = getToggleState();

    g.setColour (juce::Colour (on ? 0xff65a9ff : 0xff424957));
    // The 52 px track starts at x = 2. The 24 px knob sits at x = 2 when off and x = 30 when on,
    // so its right edge, 54, meets the track's end.
    g.fillRoundedRectangle (2.0f, 5.0f, 52.0f, 24.0f, 12.0f);

    const float knobX = on ? 30.0f : 2.0f;
    g.setColour (juce::Colours::black.withAlpha (0.25f));
    // The shadow is the knob's circle moved 0.5 px down, so it shows only as a thin lower rim.
    g.fillEllipse (knobX, 5.5f, 24.0f, 24.0f);
    g.setColour (juce::Colours::white.withAlpha (highlighted ? 1.0f : 0.98f));
    g.fillEllipse (knobX, 5.0f, 24.0f, 24.0f);

    const auto edge = on ? juce::Colour (0xff65a9ff).darker (0.25f) : juce::Colour (0xff636d7c);
    g.setColour (edge);
    g.drawEllipse (knobX + 0.5f, 5.5f, 23.0f, 23.0f, 1.0f);

    g.setFont (interfaceFont (11.0f, true));
    // The label starts at x = 63, clear of the 54 px track, and clipped to the rest of the width.
    g.drawText (on ? "ON" : "OFF", juce::Rectangle<int> (63, 0, juce::jmax (getWidth() - 63, 0), getHeight()),
                juce::Justification::centredLeft, true);
}

} // namespace ombrel
