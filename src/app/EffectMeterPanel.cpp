/*
 * Paints the level panel of the selected pedal from the `state` its owner sets. The panel shows a
 * status heading, input and output meter bars, and peak and RMS readouts. statusText and levelText
 * derive the heading and readouts from the same state that paint draws from, so the text and the
 * bars always agree.
 */
#include "app/EffectMeterPanel.h"

#include "board/MeterDrawing.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
// Colour shared by the heading and the IN and OUT captions. The heading leaves it only while a
// fault is held.
constexpr std::uint32_t labelColour = 0xffa9b7ca;
} // namespace

EffectMeterPanel::EffectMeterPanel()
{
    setTitle ("Zodod input and output signal levels");
    // The title names the panel for accessibility. The tooltip explains how the readouts and the
    // status words are derived.
    setTooltip ("Before/after pedal. Peak uses the louder channel; RMS averages channel energy over 150 ms. HIGH is a "
                "headroom warning, not proof of clipping. DSP FAULT reports invalid samples or model failures. "
                "Intentional drive/saturation is not flagged. This does not measure distortion amount or prove every "
                "internal stage is clip-free.");
}

// The checks run in priority order. An idle panel reads IDLE even with a fault held, and a fault
// outranks a loud level. Example: an active panel with no fault, input peak -5 dB and output peak
// -2.5 dB reads HIGH, because the louder peak is at least -3.
juce::String EffectMeterPanel::statusText() const
{
    if (! state.active)
        return "IDLE";
    if (state.faultHold > 0.0)
        return "DSP FAULT";
    if (std::max (state.inputPeakDb, state.outputPeakDb) >= -3.0f)
        return "HIGH";
    return "OK";
}

juce::String EffectMeterPanel::levelText (int side) const
{
    // Side 0 selects the input. Any other value selects the output.
    const auto peak = side == 0 ? state.inputPeakDb : state.outputPeakDb;
    const auto rms = side == 0 ? state.inputRmsDb : state.outputRmsDb;
    // Each value shows one decimal, giving for example "P -12.0 / R -18.4".
    return "P " + juce::String (peak, 1) + " / R " + juce::String (rms, 1);
}

void EffectMeterPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto label = juce::Colour (labelColour);

    g.setColour (productColour (0xff0e1725));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);

    // The heading turns to the meter red for as long as faultHold stays positive, matching the DSP
    // FAULT status.
    g.setColour (state.faultHold > 0.0 ? juce::Colour (meter_colours::red) : label);
    g.setFont (interfaceFont (9.0f, true));
    g.drawText ("ZODOD LEVELS / " + statusText(), juce::Rectangle<float> (8.0f, 3.0f, w - 16.0f, 14.0f),
                juce::Justification::centredLeft, true);

    g.setColour (label);
    g.drawText ("IN", juce::Rectangle<float> (8.0f, 20.0f, 28.0f, 12.0f), juce::Justification::centredLeft, false);
    g.drawText ("OUT", juce::Rectangle<float> (8.0f, 42.0f, 28.0f, 12.0f), juce::Justification::centredLeft, false);

    // The bar runs from x 38 to w - 106, leaving 3 px before the readout that starts at w - 103.
    // Narrow widths are clamped so the bar is never below 10 px. Example: at w = 400 the bar is
    // 256 px wide.
    const auto barWidth = std::max (w, 154.0f) - 144.0f;
    drawMeterBar (g, { 38.0f, 22.0f, barWidth, 7.0f }, state.input);
    drawMeterBar (g, { 38.0f, 44.0f, barWidth, 7.0f }, state.output);

    g.setFont (interfaceFont (8.0f, false));
    g.drawText (levelText (0), juce::Rectangle<float> (w - 103.0f, 20.0f, 95.0f, 12.0f), juce::Justification::centredRight, false);
    g.drawText (levelText (1), juce::Rectangle<float> (w - 103.0f, 42.0f, 95.0f, 12.0f), juce::Justification::centredRight, false);

    g.setColour (juce::Colour (0xff8b96ac));
    g.drawText ("P: Peak  /  R: RMS (dBFS)", juce::Rectangle<float> (8.0f, h - 15.0f, w - 16.0f, 12.0f),
                juce::Justification::centredLeft, false);
}

} // namespace ombrel
