#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** Strokes an X whose two diagonals, including the stroke, stay inside `area`: each end sits half the thickness
    in from the area's corners. Changes no state of the context but its colour. */
void drawCloseIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float thickness);

/** A button drawn as an X on the look and feel's button background, with a blue focus ring while it has the
    keyboard focus. Text, title and tooltip "Close". */
class CloseIconButton : public juce::TextButton
{
public:
    CloseIconButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** A circular "?" button, the effect inspector's guide button. Text, title and tooltip "Effect guide". */
class HelpIconButton : public juce::TextButton
{
public:
    HelpIconButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** A sliding on/off switch. Its painted label follows the toggle state alone ("ON" or "OFF"), whatever state text
    the button holds. */
class EffectPowerSwitch : public juce::TextButton
{
public:
    EffectPowerSwitch();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

} // namespace ombrel
