/*
 * Shows a pedal's signal before and after its processing as two side-by-side panels: a level meter
 * and spectra for each side. setReadings takes a meter state and a spectrum analysis for each
 * call, smooths both sides over the elapsed time and repaints. The framed form hides those panels
 * and paints a compact two-column RMS and Peak view itself; the unframed form paints a title and
 * note above the panels. The destructor fires onClosed so the owner learns the view is gone.
 */
#include "board/EffectFrequencyView.h"

#include "board/MeterDrawing.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{

EffectFrequencyView::EffectFrequencyView (juce::String viewTitle, bool isFramed)
    : title (std::move (viewTitle)), framed (isFramed)
{
    inputPanel.heading = "ZODOD IN / before processing";
    outputPanel.heading = "ZODOD OUT / after processing";
    // Both panels show the headroom note.
    inputPanel.headroomNote = outputPanel.headroomNote = true;
    addAndMakeVisible (inputPanel);
    addAndMakeVisible (outputPanel);
    // The default size is 960 x 650, the unframed window layout.
    setSize (960, 650);
}

EffectFrequencyView::~EffectFrequencyView()
{
    // Fired from the destructor, so the owner hears about any destruction of the view, not just a
    // window close.
    if (onClosed)
        onClosed();
}

void EffectFrequencyView::setReadings (const EffectMeterDisplayState& pedal, const NodeSignalReadings::Spectrum& spectrum,
                                       double dtSeconds)
{
    // With no active spectrum both smoothed spectra are reset to their defaults, so old bands do
    // not linger once the audio stops.
    active = spectrum.active;
    if (active)
    {
        // Slot 0 of the analysis feeds the IN side and slot 1 the OUT side, each smoothed over
        // dtSeconds.
        spectra[0].update (spectrum.analysis, 0, dtSeconds);
        spectra[1].update (spectrum.analysis, 1, dtSeconds);
    }
    else
    {
        spectra = {};
    }

    // While inactive both panels get an empty meter state instead of the pedal's last readings.
    inputPanel.setReadings (active ? pedal.input : MeterDisplayState {}, spectra[0], false);
    outputPanel.setReadings (active ? pedal.output : MeterDisplayState {}, spectra[1], false);
    // This view never shows CLIP or LIMIT: a pedal's own overload is not the device's.
    inputPanel.meter.clipHold = 0.0;
    outputPanel.meter.clipHold = 0.0;
    repaint();
}

void EffectFrequencyView::resized()
{
    // The framed form hides the panels and draws its own compact columns in paint.
    inputPanel.setVisible (! framed);
    outputPanel.setVisible (! framed);

    // For 960 x 650, a = 920 and left = 452, so IN sits at x 20 and OUT at x 488, both 452 wide
    // and 534 high; the max calls keep a tiny view from going negative.
    const auto a = std::max (getWidth() - 40, 0);
    const auto left = (a - 16) / 2;
    const auto height = std::max (getHeight() - 116, 0);
    inputPanel.setBounds (20, 96, left, height);
    outputPanel.setBounds (20 + left + 16, 96, a - left - 16, height);
}

void EffectFrequencyView::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto muted = juce::Colour (0xffa9b7ca);

    if (! framed)
    {
        g.fillAll (productColour (0xff151c29));
        g.setColour (juce::Colour (0xfff0f2f9));
        g.setFont (interfaceFont (21.0f, true));
        g.drawFittedText (title + " / Frequency detail", { 20, 18, w - 40, 28 }, juce::Justification::centredLeft, 1);
        g.setColour (muted);
        g.setFont (interfaceFont (12.0f, false));
        g.drawFittedText (active ? "20 bands / RMS energy and Peak excursions / IN and OUT on the same scale"
                                 : "Waiting for this pedal's audio. Frequency work stops when this window closes.",
                          { 20, 52, w - 40, 34 }, juce::Justification::topLeft, 2);
        return;
    }

    SignalAnalysisPanel::paintFrame (g, w, h);

    auto inner = juce::Rectangle<int> (10, 10, w - 20, h - 20);
    g.setColour (muted);
    g.setFont (interfaceFont (10.0f, false));
    // The scale caption takes the bottom 16 px of the inner area before the columns are split.
    g.drawFittedText ("20 BANDS / -60 TO 0 dBFS", inner.removeFromBottom (16), juce::Justification::centred, 1);

    // The left column is (w - 32) / 2 wide and, after a 12 px gap, the right one takes the rest; w
    // = 400 gives 184 px each.
    auto inColumn = inner.removeFromLeft ((w - 32) / 2);
    inner.removeFromLeft (12);
    std::array<juce::Rectangle<int>, 2> columns { inColumn, inner };

    for (size_t side = 0; side < 2; ++side)
    {
        auto column = columns[side];
        SignalAnalysisPanel::text (g, side == 0 ? "ZODOD IN" : "ZODOD OUT", column.removeFromTop (18), 11.0f,
                                   juce::Colour (0xffc2d7ed), true);
        // Half of what remains after the two 16 px captions, at least 1 px: RMS gets this share
        // and Peak gets whatever is left.
        const auto b = std::max ((column.getHeight() - 32) / 2, 1);
        SignalAnalysisPanel::text (g, "RMS", column.removeFromTop (16), 9.0f, muted, false);
        // The min stops the RMS strip from reaching past the column when the column is short.
        drawSpectrum (g, column.removeFromTop (std::min (b, column.getHeight())).toFloat(), spectra[side].rmsDb, true);
        SignalAnalysisPanel::text (g, "PEAK", column.removeFromTop (16), 9.0f, muted, false);
        drawPeakSpectrum (g, column.toFloat(), spectra[side], false);
    }
}

} // namespace ombrel
