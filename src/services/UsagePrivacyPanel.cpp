/*
 * Draws the privacy dialog's fixed texts at set positions and wires its consent toggle to
 * UsageAnalytics' static operations. The toggle reads isEnabled() once when built and sends each
 * click to chooseConsent, while Done only calls onClose.
 */
#include "UsagePrivacyPanel.h"

#include "UsageAnalytics.h"
#include "model/ThemeColour.h"

namespace ombrel
{
namespace
{
// paint places its texts at absolute coordinates within this size; only Done follows the panel's
// bottom-right corner.
constexpr int panelWidth = 560, panelHeight = 352;
constexpr int margin = 28, textWidth = 504;

constexpr std::uint32_t background = 0xff131c2b, heading = 0xfff0f2f9, body = 0xffa8b6cb, rule = 0xff26364a;

/** One line fitted into its area, top-left, never squeezed. */
void line (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height, bool bold, std::uint32_t argb)
{
    g.setColour (productColour (argb));
    g.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
    // With one line and a minimum scale of 1.0, text too long for the area is cut short rather
    // than narrowed.
    g.drawFittedText (text, area, juce::Justification::topLeft, 1, 1.0f);
}

/** Plain text wrapped to the area's width, drawn from its top. */
void wrapped (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height, std::uint32_t argb)
{
    juce::AttributedString attributed;
    attributed.append (text, juce::Font (height), productColour (argb));
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.draw (g, area.toFloat());
}
} // namespace

UsagePrivacyPanel::UsagePrivacyPanel()
{
    consentToggle.setTitle ("Optional usage analytics");
    consentToggle.setTooltip ("Off by default. Turn off to erase this app's queued events and anonymous identifiers.");
    // Starts from the live instance's consent, or off when there is none; dontSendNotification
    // keeps this from calling chooseConsent.
    consentToggle.setToggleState (UsageAnalytics::isEnabled(), juce::dontSendNotification);
    consentToggle.onClick = [this] {
        // Without a live instance chooseConsent does nothing, yet the toggle still shows the new
        // state.
        UsageAnalytics::chooseConsent (consentToggle.getToggleState());
        repaint();
    };
    doneButton.onClick = [this] {
        if (onClose)
            onClose();
    };

    addAndMakeVisible (consentToggle);
    addAndMakeVisible (doneButton);
    setSize (panelWidth, panelHeight);
}

UsagePrivacyPanel::~UsagePrivacyPanel() = default;

void UsagePrivacyPanel::resized()
{
    // The toggle at y 180 sits between the rule drawn at 166 and the note that starts at 216.
    consentToggle.setBounds (margin, 180, textWidth, 28);
    doneButton.setBounds (getWidth() - 132, getHeight() - 58, 104, 34);
}

void UsagePrivacyPanel::paint (juce::Graphics& g)
{
    g.fillAll (productColour (background));

    line (g, "Privacy & usage", { margin, 24, textWidth, 34 }, 24.0f, true, heading);
    line (g, "Help improve Korvane", { margin, 72, textWidth, 26 }, 17.0f, true, heading);
    wrapped (g, "Share feature choices and broad performance ranges. This is optional and does not affect your sounds or account.",
             { margin, 106, textWidth, 48 }, 14.0f, body);

    g.setColour (productColour (rule));
    g.drawHorizontalLine (166, static_cast<float> (margin), static_cast<float> (margin + textWidth));

    wrapped (g, "No audio, preset contents, personal details or file names are collected. Anonymous IDs stay in memory and "
                "are cleared when you turn this off or sign out.",
             { margin, 216, textWidth, 57 }, 13.0f, body);
}
} // namespace ombrel
