#include "board/PresetBar.h"

#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr int bankAreaWidth = 156;
constexpr int stepButtonWidth = 34;
constexpr int stepGap = 6;
constexpr int slotGap = 8;
} // namespace

PresetBar::PresetBar()
{
    const std::array<juce::String, 3> defaultNames { "Clean", "Praise", "Ambient" };

    for (int i = 0; i < 3; ++i)
    {
        auto& button = slotButtons[(size_t) i];
        button = std::make_unique<juce::TextButton> (defaultNames[(size_t) i]);
        button->setClickingTogglesState (false);
        button->onClick = [this, i] {
            if (onSlotSelected)
                onSlotSelected (i);
        };
        addAndMakeVisible (*button);
    }

    nextBankButton = std::make_unique<juce::TextButton> ("Next bank");
    previousBankButton = std::make_unique<juce::TextButton> ("Previous bank");

    for (auto* button : { nextBankButton.get(), previousBankButton.get() })
    {
        button->setTooltip (button->getButtonText());
        button->setTitle (button->getButtonText());
        button->setRepeatSpeed (500, 180, 100);
        addAndMakeVisible (*button);
    }

    nextBankButton->setButtonText (juce::String::charToString (0x25b2));
    previousBankButton->setButtonText (juce::String::charToString (0x25bc));
    nextBankButton->onClick = [this] {
        if (onBankStep)
            onBankStep (1);
    };
    previousBankButton->onClick = [this] {
        if (onBankStep)
            onBankStep (-1);
    };

    setState (0, 0, defaultNames);
}

PresetBar::~PresetBar() = default;

void PresetBar::setState (int newBank, int newSlot, const std::array<juce::String, 3>& names)
{
    bank = juce::jlimit (0, 49, newBank);
    slot = juce::jlimit (0, 2, newSlot);

    for (int i = 0; i < 3; ++i)
    {
        auto& button = *slotButtons[(size_t) i];
        button.setButtonText (names[(size_t) i]);
        button.setTitle (juce::String::charToString ((juce::juce_wchar) ('A' + i)) + ": " + names[(size_t) i]);
        button.setToggleState (i == slot, juce::dontSendNotification);
    }

    repaint();
}

void PresetBar::setTempo (int bpm, bool beat)
{
    tempo = juce::jlimit (30, 240, bpm);
    beatLit = beat;
    repaint();
}

void PresetBar::beginSlotRename (int)
{
    // The in-place rename editor arrives with the bar's slot buttons.
}

void PresetBar::paint (juce::Graphics& g)
{
    auto area = bankArea;
    ombrel::text (g, "BANK", area.removeFromTop (14).toFloat(), 10.0f, productColour (0xff8b96ac),
          juce::Justification::centredLeft, true);
    ombrel::text (g, juce::String (bank + 1).paddedLeft ('0', 2),
          area.withWidth (juce::jmax (0, area.getWidth() - stepButtonWidth - 4)).toFloat(), 34.0f,
          productColour (0xfff0f2f9), juce::Justification::centredLeft, true);
}

void PresetBar::resized()
{
    auto area = getLocalBounds().reduced (12, 10);
    bankArea = area.removeFromLeft (juce::jmin (bankAreaWidth, area.getWidth()));

    auto steps = bankArea.withLeft (bankArea.getRight() - stepButtonWidth);
    const int stepHeight = juce::jmin (steps.getHeight(), (steps.getHeight() - stepGap) / 2);
    nextBankButton->setBounds (steps.removeFromTop (stepHeight));
    steps.removeFromTop (stepGap);
    previousBankButton->setBounds (steps.removeFromTop (stepHeight));

    area.removeFromLeft (slotGap);
    slotsArea = area;
    tempoArea = {};
    const int slotWidth = juce::jmax (0, (slotsArea.getWidth() - 2 * slotGap) / 3);

    for (int i = 0; i < 3; ++i)
        slotButtons[(size_t) i]->setBounds (slotsArea.getX() + i * (slotWidth + slotGap), slotsArea.getY(), slotWidth,
                                            slotsArea.getHeight());
}

} // namespace ombrel
