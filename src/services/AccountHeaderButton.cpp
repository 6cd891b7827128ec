/*
 * Paints the account button in the workspace header and provides the round-avatar and initials
 * helpers it uses. paintButton draws its layers in a fixed order: rounded background, focus-aware
 * outline, avatar circle, fitted name, chevron and, when newSounds is set, a badge dot. The avatar
 * shows the loaded picture cropped to a circle, or falls back to initials taken from the display
 * name or username. The owner writes user, avatar and newSounds directly and repaints.
 */
#include "AccountHeaderButton.h"

namespace ombrel
{
namespace
{
constexpr float cornerRadius = 8.0f;
// The avatar spans x 6 to 32, so the name starting at 39 leaves a 7 px gap; the name stops 24 px
// from the right so it clears the chevron, which is drawn between 17 and 9 px from that edge.
constexpr float avatarLeft = 6.0f, avatarSide = 26.0f;
constexpr int nameLeft = 39, nameRightInset = 24;

/** The trimmed display name, or "@" and the username when the display name is blank. */
juce::String shownName (const QuillbeckAccountUser& user)
{
    // Example: a display name of "  " trims to empty, so a user "northwind" is shown as
    // "@northwind".
    const auto trimmed = user.displayName.trim();
    return trimmed.isNotEmpty() ? trimmed : "@" + user.username;
}
} // namespace

void drawAccountAvatar (juce::Graphics& g, juce::Rectangle<float> area, const QuillbeckAccountUser& user,
                        const juce::Image& avatar)
{
    // Restores clip, colour and font on every exit, including the early return after drawing a
    // picture.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path circle;
    circle.addEllipse (area);
    // Clipping to the circle is what crops the picture, which is scaled to cover the whole square.
    g.reduceClipRegion (circle);

    g.setColour (juce::Colour (0xff294767));
    g.fillEllipse (area);

    if (avatar.isValid())
    {
        g.drawImage (avatar, area, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        return;
    }

    g.setColour (juce::Colour (0xffd1e7ff));
    // Initials are 36% of the avatar height: about 9.4 px for the header's 26 px circle.
    g.setFont (juce::Font (area.getHeight() * 0.36f, juce::Font::bold));
    // drawText takes an integer rectangle, so the float area is rounded to whole pixels.
    const juce::Rectangle<int> textArea (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                                         juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()));
    g.drawText (accountInitials (user), textArea, juce::Justification::centred, false);
}

// Words are split on spaces, tabs and line breaks, and empty tokens are dropped, so "north  wind
// studio" gives "NS" from the first and last words, while a single word "quillbeck" gives "Q".
// Both names blank gives an empty string.
juce::String accountInitials (const QuillbeckAccountUser& user)
{
    const auto trimmed = user.displayName.trim();
    const auto name = trimmed.isNotEmpty() ? trimmed : user.username;

    juce::StringArray words;
    words.addTokens (name, " \t\r\n", {});
    words.removeEmptyStrings();

    juce::String initials;
    if (words.size() >= 2)
        initials << juce::String::charToString (words[0][0]) << juce::String::charToString (words[words.size() - 1][0]);
    else if (name.isNotEmpty())
        initials = juce::String::charToString (name[0]);
    return initials.toUpperCase();
}

AccountHeaderButton::AccountHeaderButton() : juce::Button ("Quillbeck profile")
{
    setTitle ("Quillbeck profile menu");
}

AccountHeaderButton::~AccountHeaderButton() = default;

void AccountHeaderButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    const auto right = b.getRight(), cy = b.getY() + b.getHeight() / 2.0f;

    g.setColour (juce::Colour (highlighted || down ? 0xff25384f : 0xff182435));
    g.fillRoundedRectangle (b, cornerRadius);

    g.setColour (juce::Colour (hasKeyboardFocus (false) ? 0xff80b8ee : 0xff334860));
    // Inset by half a pixel so the 1 px stroke lands on whole pixels; jmax keeps the size from
    // going negative on a zero-sized button.
    g.drawRoundedRectangle ({ b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (b.getWidth() - 1.0f, 0.0f),
                              juce::jmax (b.getHeight() - 1.0f, 0.0f) },
                            cornerRadius, 1.0f);

    // Centred vertically: on a 34 px high button the circle starts at y 4.
    drawAccountAvatar (g, { avatarLeft, (b.getHeight() - avatarSide) / 2.0f, avatarSide, avatarSide }, user, avatar);

    g.setColour (juce::Colour (0xffedf4ff));
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // One line only; the font may be squeezed to 90% width before the name is cut short with an
    // ellipsis.
    g.drawFittedText (shownName (user), { nameLeft, 0, getWidth() - nameLeft - nameRightInset, getHeight() },
                      juce::Justification::centredLeft, 1, 0.9f);

    juce::Path chevron;
    // A downward V, 8 px wide and 4 px tall, centred on the button's middle height.
    chevron.startNewSubPath (right - 17.0f, cy - 2.0f);
    chevron.lineTo (right - 13.0f, cy + 2.0f);
    chevron.lineTo (right - 9.0f, cy - 2.0f);
    g.setColour (juce::Colour (0xff9fb4ce));
    g.strokePath (chevron, juce::PathStrokeType (1.5f));

    if (newSounds)
    {
        g.setColour (juce::Colour (0xff71dbab));
        // A 5 px dot in the top right corner, 3 px in from the right and top edges.
        g.fillEllipse (right - 8.0f, 3.0f, 5.0f, 5.0f);
    }
}
} // namespace ombrel
