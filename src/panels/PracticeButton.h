#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** The practice panel's push and tab button: a rounded button filled with the accent colour when it
    is primary or toggled on. Behaves as a juce::TextButton otherwise. */
class PracticeButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    /** Drawn as active (accent fill, dark text) whatever its toggle state; set by the owner. */
    bool primary = false;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

} // namespace ombrel
