/*
 * Shows the full-window edition choice as three picture buttons with captions, drawn over card
 * shapes painted behind them. Button index i is the edition number passed to onPicked, so the
 * loops rely on editionNames and pictureOf following the order of ProductFlavor. resized centres
 * the row of cards, and paint draws the logo, heading, card backgrounds and note around the child
 * components.
 */
#include "app/InstrumentPicker.h"

#include "ui/OmbrelAssets.h"
#include "ui/StudioLogo.h"

namespace ombrel
{
namespace
{
// The page shows before an edition is chosen, so these never pass through the edition palette.
const juce::Colour background (0xff0e111au);
const juce::Colour mutedText (0xff9eacc2u);
const juce::Colour labelText (0xfff0f2f9u);
const juce::Colour cardFill (0xff191e2au);
const juce::Colour cardOutline (0xff303746u);
const juce::Colour hoverOverlay (0x2265a9ffu);

constexpr int widestGroup = 950;   // wider windows keep the cards at this group's size
constexpr int groupInset = 180;    // the outer margins and the two gaps between the cards
constexpr int cardGap = 40;
constexpr int pictureHeight = 190;
constexpr int labelHeight = 36;

// Any value other than the bass and acoustic editions gets the guitar picture.
juce::Image pictureOf (int edition)
{
    switch (edition)
    {
        case bass: return juce::ImageCache::getFromMemory (OmbrelAssets::bass_input_png, OmbrelAssets::bass_input_pngSize);
        case acoustic:
            return juce::ImageCache::getFromMemory (OmbrelAssets::acoustic_input_png, OmbrelAssets::acoustic_input_pngSize);
        default: return juce::ImageCache::getFromMemory (OmbrelAssets::guitar_input_png, OmbrelAssets::guitar_input_pngSize);
    }
}
} // namespace

InstrumentPicker::InstrumentPicker (bool cancellable)
{
    // The index is both the array slot and the edition value that the click handler casts to
    // ProductFlavor.
    for (int i = 0; i < 3; ++i)
    {
        const juce::String name (editionNames[i]);
        const auto picture = pictureOf (i);
        auto& button = imageButtons[(size_t) i];
        button.setButtonText (name);
        button.setTooltip (name);
        button.setTitle (name);
        // Normal, hover and pressed states all use the same picture. Hover adds the tinted
        // overlay, and pressed draws the picture at 0.8 opacity.
        button.setImages (true, true, true,
                          picture, 1.0f, juce::Colours::transparentBlack,
                          picture, 1.0f, hoverOverlay,
                          picture, 0.8f, juce::Colours::transparentBlack,
                          0.0f);
        // Nothing happens on a click until onPicked has been assigned.
        button.onClick = [this, i] {
            if (onPicked)
                onPicked (static_cast<ProductFlavor> (i));
        };
        addAndMakeVisible (button);

        auto& label = labels[(size_t) i];
        label.setText (name, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (juce::Font (22.0f, juce::Font::bold));
        label.setColour (juce::Label::textColourId, labelText);
        addAndMakeVisible (label);
    }

    cancelButton.onClick = [this] {
        if (onCancelled)
            onCancelled();
    };
    // The Cancel button is always a child, but it is shown only when the page is cancellable.
    addChildComponent (cancelButton);
    cancelButton.setVisible (cancellable);

    setSize (1120, 800);
}

InstrumentPicker::~InstrumentPicker() = default;

void InstrumentPicker::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The row of cards is group - 100 wide: three cards plus two 40 px gaps. The starting x
    // centres that row. Example: at w = 1120 the group is 950, each card is 256, and the cards
    // start at 135, 431 and 727.
    const int group = std::min (w, widestGroup);
    const int card = (group - groupInset) / 3;
    int x = (w - group + 100) / 2;

    for (size_t i = 0; i < 3; ++i)
    {
        // Pictures span h/2 - 100 to h/2 + 90. Labels start 20 px below them.
        imageButtons[i].setBounds (x, h / 2 - 100, card, pictureHeight);
        labels[i].setBounds (x, h / 2 + 110, card, labelHeight);
        x += card + cardGap;
    }

    cancelButton.setBounds (w / 2 - 60, h / 2 + 244, 120, 36);
}

void InstrumentPicker::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll (background);

    // The logo is drawn only when its artwork loaded. Otherwise that area stays background.
    const auto logo = studioLogoArtwork();
    if (logo.isValid())
        g.drawImage (logo, juce::Rectangle<int> (w / 2 - 280, h / 2 - 282, 560, 96).toFloat(),
                     juce::RectanglePlacement::centred);

    g.setColour (mutedText);
    g.setFont (18.0f);
    g.drawText (heading, juce::Rectangle<int> (40, h / 2 - 144, w - 80, 32), juce::Justification::centred, true);

    // The parent paints before its children, so these cards lie behind the picture buttons. Each
    // card extends 12 px beyond its button at the sides and 16 px above and below. The clamps keep
    // the size from going negative for a tiny button.
    for (const auto& button : imageButtons)
    {
        const auto b = button.getBounds();
        const juce::Rectangle<float> card ((float) (b.getX() - 12), (float) (b.getY() - 16),
                                           (float) std::max (b.getWidth() + 24, 0), (float) std::max (b.getHeight() + 32, 0));
        g.setColour (cardFill);
        g.fillRoundedRectangle (card, 16.0f);
        g.setColour (cardOutline);
        g.drawRoundedRectangle (card, 16.0f, 1.0f);
    }

    g.setColour (mutedText);
    g.setFont (16.0f);
    g.drawText (note, juce::Rectangle<int> (40, h / 2 + 180, w - 80, 44), juce::Justification::centred, true);
}
} // namespace ombrel
