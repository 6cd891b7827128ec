#pragma once

#include "board/MeterDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** A full analysis of one signal: its overall peak meter with a status word, the band RMS curve and the band
    peak boxes on one -60..0 dBFS scale, with scales, band labels and notes. The owner sets `heading` and pushes
    readings in. */
class SignalAnalysisPanel : public juce::Component, public juce::SettableTooltipClient
{
public:
    SignalAnalysisPanel();

    void setReadings (const MeterDisplayState&, const SpectrumDisplayState&, bool isOutput);
    void paint (juce::Graphics&) override;

    /** The status word of the overall peak: CLIP or LIMIT while a clip holds, else HIGH, CAUTION or SAFE. */
    juce::String statusWord() const;
    /** The overall peak as read out: "< -60 dBFS" or the level with one decimal. */
    juce::String valueText() const;
    /** The label under band `band`: "--" beyond the analysis limit, "1k" style from 1 kHz, else whole Hz. */
    juce::String bandLabel (int band) const;

    /** The panel's card: a rounded fill with a 1 px outline over the whole of a w x h component. */
    static void paintFrame (juce::Graphics&, int w, int h);

    /** One line fitted into the rectangle, left-aligned and vertically centred. */
    static void text (juce::Graphics&, const juce::String&, juce::Rectangle<int>, float size, juce::Colour, bool bold);

    MeterDisplayState meter;
    SpectrumDisplayState spectrum;
    bool isOutput = false;
    bool headroomNote = false;
    juce::String heading;
};

} // namespace ombrel
