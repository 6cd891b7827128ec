#pragma once

#include "board/MeterDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** "ZODOD LEVELS": the input and output levels of the selected pedal beside the effect inspector. The workspace
    writes `state` before each repaint. */
class EffectMeterPanel : public juce::Component, public juce::SettableTooltipClient
{
public:
    EffectMeterPanel();

    void paint (juce::Graphics&) override;

    /** IDLE, DSP FAULT, HIGH or OK. */
    juce::String statusText() const;
    /** "P <peak> / R <rms>" of one side (0 input, 1 output). */
    juce::String levelText (int side) const;

    EffectMeterDisplayState state;
};

} // namespace ombrel
