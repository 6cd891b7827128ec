#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** The flat text button of the controller panel: its page buttons, "Learn", "Refresh", "Apply mapping",
    "Done" and the steppers of its number fields. A selected button is drawn as the chosen page. */
class ControllerButton : public juce::TextButton
{
public:
    explicit ControllerButton (const juce::String& text = {});

    /** Draws the button as the chosen page (or not) and repaints when that changes. */
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    bool selected = false;

    JUCE_DECLARE_NON_COPYABLE (ControllerButton)
};

} // namespace ombrel
