/*
 * Supplies the sign-in panel's look: a fixed colour table set once in the constructor, rounded 9
 * px button and editor backgrounds, and an outline that thickens when an editor has focus. Each
 * drawing method dims disabled controls by lowering their alpha. PasswordVisibilityButton draws
 * its own eye icon, with a slash across it while its toggle is on, which the panel uses to mean
 * the password is shown.
 */
#include "AccountLoginPanel.h"

namespace ombrel
{
AccountLoginPanel::LoginLookAndFeel::LoginLookAndFeel()
{
    // These colours reach the panel's controls through findColour because the panel installs this
    // look on itself.
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff101827));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xffeef3fb));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff34445b));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff76b4ff));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x556aa9f5));
    setColour (juce::ToggleButton::textColourId, juce::Colour (0xffaebcd1));
    setColour (juce::ToggleButton::tickColourId, juce::Colour (0xff8ac1ff));
    setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff65768e));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff6daeff));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xff081426));
    setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffa7ceff));
}

// Adjustments stack in order: hover brightens, pressing then darkens, and a disabled button is
// finally drawn at 45% alpha, so a pressed button under the mouse gets both of the first two.
void AccountLoginPanel::LoginLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                 const juce::Colour& background, bool highlighted, bool down)
{
    auto colour = background;
    if (highlighted)
        colour = colour.brighter (0.12f);
    if (down)
        colour = colour.darker (0.08f);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.45f);

    g.setColour (colour);
    // Inset half a pixel and shrunk by one so the rounded edge stays inside the bounds; jmax stops
    // a button under 1 px wide from getting a negative size.
    g.fillRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (button.getWidth() - 1, 0),
                            (float) juce::jmax (button.getHeight() - 1, 0), 9.0f);
}

void AccountLoginPanel::LoginLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                                     juce::TextEditor& editor)
{
    auto colour = editor.findColour (juce::TextEditor::backgroundColourId);
    // Disabled editors keep their colour at 55% alpha, so they still read as fields while the
    // panel is busy.
    if (! editor.isEnabled())
        colour = colour.withMultipliedAlpha (0.55f);
    g.setColour (colour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 9.0f);
}

void AccountLoginPanel::LoginLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                                                  juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child of the editor, so the outline stays
    // highlighted while its inner parts have focus.
    const bool focused = editor.hasKeyboardFocus (true);
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    // The 0.75 inset is half the focused 1.5 px stroke, so the thicker outline is not clipped at
    // the editor's edges.
    g.drawRoundedRectangle (0.75f, 0.75f, juce::jmax ((float) width - 1.5f, 0.0f), juce::jmax ((float) height - 1.5f, 0.0f),
                            9.0f, focused ? 1.5f : 1.0f);
}

// The button's name and its initial text are the same "Show password"; the panel changes the text
// as the toggle flips.
AccountLoginPanel::PasswordVisibilityButton::PasswordVisibilityButton() : juce::Button ("Show password") {}

void AccountLoginPanel::PasswordVisibilityButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto area = getLocalBounds().toFloat().reduced (6.0f);
    // A button narrower or shorter than 12 px would go negative after the 6 px reduction, so the
    // size is clamped to zero.
    area.setSize (juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()));
    const auto cx = area.getCentreX(), cy = area.getCentreY();

    // The rounded backdrop appears on hover, press or keyboard focus, so keyboard users can see
    // where focus is.
    if (highlighted || down || hasKeyboardFocus (false))
    {
        g.setColour (juce::Colour (0xff2c405d));
        g.fillRoundedRectangle (area, 5.0f);
    }

    auto icon = juce::Colour (0xffa7c4e7);
    if (! isEnabled())
        icon = icon.withMultipliedAlpha (0.4f);
    g.setColour (icon);

    // Two quadratic curves form an eye outline 18 px wide around the centre, with a 5 px filled
    // pupil.
    juce::Path eye;
    eye.startNewSubPath (cx - 9.0f, cy);
    eye.quadraticTo (cx, cy - 9.0f, cx + 9.0f, cy);
    eye.quadraticTo (cx, cy + 9.0f, cx - 9.0f, cy);
    eye.closeSubPath();
    g.strokePath (eye, juce::PathStrokeType (1.5f));
    g.fillEllipse (cx - 2.5f, cy - 2.5f, 5.0f, 5.0f);

    // The slash is drawn while the toggle is on, which the panel treats as the password being
    // visible.
    if (getToggleState())
        g.drawLine (cx - 8.0f, cy + 7.0f, cx + 8.0f, cy - 7.0f, 1.5f);
}
} // namespace ombrel
