#pragma once

#include "SoundContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ombrel
{
/** The full-window sound library screen. It receives no callbacks: it reads the service's state when it is
    built and then eight times a second, shows it, and drives the service through its buttons. "Open Korvane"
    leaves through the owner's onOpen, and only once a library is installed. */
class SoundLibraryPanel : public juce::Component, private juce::Timer
{
public:
    /** The content must outlive the panel. Without onOpen the panel never offers "Open Korvane". */
    SoundLibraryPanel (SoundContent& content, std::function<void()> onOpen);
    ~SoundLibraryPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Reads the service's state and updates every text, colour, visibility and the layout. */
    void refresh();

    /** The card laid out by resized; empty before the first layout. */
    juce::Rectangle<int> getCardBounds() const noexcept { return cardBounds; }

    /** The value the progress bar shows: the download's progress, or -1 while the pack is prepared. */
    double getBarValue() const noexcept { return barValue; }

private:
    void timerCallback() override;
    void downloadClicked();
    void openClicked();

    /** The framework's own drawing, whatever look the window has: the buttons and the bar wear the panel's
        fixed colours in every edition. Only the bar's percentage differs: it is drawn light over the bar's
        empty part and dark over its filled part, so that it reads on both. */
    struct Look final : juce::LookAndFeel_V4
    {
        void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                              const juce::String& textToShow) override;
    };
    Look look;

    SoundContent& content;
    std::function<void()> onOpen;
    SoundContent::State state;
    double barValue = 0.0;

    juce::Label headingLabel, subheadingLabel, titleLabel, detailLabel, statusLabel;
    juce::TextButton downloadButton, updateButton, cancelButton, openButton;
    juce::ProgressBar progressBar { barValue };
    juce::Rectangle<int> cardBounds;
    juce::Image editionPictures[3];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundLibraryPanel)
};
} // namespace ombrel
