/*
 * Draws one signal's analysis card from readings the owner pushes in. setReadings copies the meter
 * and spectrum, refreshes the accessible title and description, and repaints. paint then reads
 * only those stored copies, plus heading and headroomNote, and lays out the peak row, the RMS
 * graph, the peak graph, the scale and band labels and three notes at fixed pixel offsets from the
 * top, taking each graph's height from the component height.
 */
#include "board/SignalAnalysisPanel.h"

#include "board/MeterDrawing.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
namespace
{
constexpr std::uint32_t headingColour = 0xffa9b7ca;
constexpr std::uint32_t sectionColour = 0xffc2d7ed;
constexpr std::uint32_t scaleColour = 0xff8b96ac;
// Indices of the bands that get a frequency label under each graph, out of the 20 bands drawn.
constexpr std::array<int, 5> labelledBands { 0, 7, 11, 15, 19 };
} // namespace

SignalAnalysisPanel::SignalAnalysisPanel()
{
    setTitle ("Signal analysis: overall Peak, frequency RMS and frequency Peak");
    setTooltip ("RMS shows sustained band energy; Peak boxes show brief band excursions, with a one-second peak hold. "
                "All graphs use the same -60 to 0 dBFS reference. Bands overlap and do not add up to the overall peak. "
                "Red band boxes alone do not prove clipping.");
}

void SignalAnalysisPanel::text (juce::Graphics& g, const juce::String& line, juce::Rectangle<int> area, float size,
                                juce::Colour colour, bool bold)
{
    g.setColour (colour);
    g.setFont (interfaceFont (size, bold));
    g.drawFittedText (line, area, juce::Justification::centredLeft, 1);
}

void SignalAnalysisPanel::paintFrame (juce::Graphics& g, int w, int h)
{
    const juce::Rectangle<float> frame (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f);
    g.setColour (productColour (0xff121c2a));
    g.fillRoundedRectangle (frame, 8.0f);
    g.setColour (productColour (0xff354155));
    g.drawRoundedRectangle (frame, 8.0f, 1.0f);
}

juce::String SignalAnalysisPanel::statusWord() const
{
    // A held clip outranks the level thresholds, so CLIP or LIMIT stays shown after the level has
    // fallen, until clipHold reaches zero.
    if (meter.clipHold > 0.0)
        return isOutput ? "LIMIT" : "CLIP";
    if (meter.level >= -3.0f)
        return "HIGH";
    if (meter.level >= -12.0f)
        return "CAUTION";
    return "SAFE";
}

juce::String SignalAnalysisPanel::valueText() const
{
    // Example: -7.26 reads "-7.3 dBFS", and anything at or below -60 reads "< -60 dBFS".
    return meter.level <= -60.0f ? juce::String ("< -60 dBFS") : juce::String (meter.level, 1) + " dBFS";
}

juce::String SignalAnalysisPanel::bandLabel (int band) const
{
    if (! spectrum.analysed (band))
        return "--";
    const auto centre = SignalAnalysis::centres[(size_t) band];
    // Example: a 1500 Hz centre rounds to "2k", and a 250 Hz centre stays "250".
    if (centre >= 1000.0f)
        return juce::String (juce::roundToInt (centre / 1000.0f)) + "k";
    return juce::String (juce::roundToInt (centre));
}

void SignalAnalysisPanel::setReadings (const MeterDisplayState& newMeter, const SpectrumDisplayState& newSpectrum,
                                       bool output)
{
    meter = newMeter;
    spectrum = newSpectrum;
    isOutput = output;
    setTitle (heading + ": Overall Peak, frequency RMS and frequency Peak");
    setDescription (valueText() + " / " + statusWord() + ". Frequency graphs share a -60 to 0 dBFS scale.");
    repaint();
}

void SignalAnalysisPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    paintFrame (g, w, h);

    auto inner = juce::Rectangle<int> (16, 16, w - 32, h - 32);
    text (g, "SIGNAL ANALYSIS / " + heading, inner.removeFromTop (18), 11.0f, juce::Colour (headingColour), true);
    text (g, "Overall Peak", inner.removeFromTop (18), 11.0f, juce::Colour (sectionColour), true);

    auto strip = inner.removeFromTop (30);
    // Unlike statusWord, the colour follows the level alone, so a held CLIP or LIMIT is tinted by
    // the current level.
    const auto statusColour = juce::Colour (meter.level >= -3.0f   ? meter_colours::red
                                            : meter.level >= -12.0f ? meter_colours::amber
                                                                    : meter_colours::green);
    // The readout takes up to 158 px on the right, never more than the strip. The bar fills the
    // rest less an 8 px gap, and y + 9 with height 12 centres it in the 30 px row.
    const auto status = strip.removeFromRight (std::min (158, strip.getWidth()));
    text (g, valueText() + "  /  " + statusWord(), status, 11.0f, statusColour, false);
    drawMeterBar (g, juce::Rectangle<int> (strip.getX(), strip.getY() + 9, strip.getWidth() - 8, 12).toFloat(), meter);

    // The two graphs of height v share the room left after 256 px of fixed rows. For example, h =
    // 456 or less gives v = 100, and h = 656 gives v = 200. The graphs span x 44 to w - 24, and u
    // stays at least 1 for any width.
    const auto v = std::max ((h - 256) / 2, 100);
    const auto u = std::max (w, 69) - 68;

    text (g, "RMS / sustained energy", { 44, 88, u, 18 }, 11.0f, juce::Colour (sectionColour), true);
    drawSpectrum (g, juce::Rectangle<int> (44, 110, u, v).toFloat(), spectrum.rmsDb, true);
    text (g, "PEAK / brief spikes", { 44, v + 142, u, 18 }, 11.0f, juce::Colour (sectionColour), true);
    drawPeakSpectrum (g, juce::Rectangle<int> (44, v + 164, u, v).toFloat(), spectrum, false);

    const auto scale = juce::Colour (scaleColour);
    const auto scaleLabel = [&] (int value, int y) { text (g, juce::String (value), { 16, y, 24, 12 }, 9.0f, scale, false); };
    // Each 12 px label is centred on its graph's top, middle or bottom edge. The RMS graph spans y
    // 110 to 110 + v, and the peak graph spans v + 164 to 2v + 164.
    scaleLabel (0, 104);
    scaleLabel (-30, 104 + v - v / 2);
    scaleLabel (-60, v + 104);
    scaleLabel (0, v + 158);
    scaleLabel (-30, 2 * v + 158 - v / 2);
    scaleLabel (-60, 2 * v + 158);

    for (const auto band : labelledBands)
    {
        // Each 32 px label box is centred on its band's column, which is one twentieth of u wide.
        // For example, u = 200 puts band 7's box at x = 28 + 7.5 * 10 = 103.
        const auto x = (int) (28.0 + ((double) band + 0.5) * u / 20.0);
        text (g, bandLabel (band), { x, v + 114, 32, 14 }, 9.0f, scale, false);
        text (g, bandLabel (band), { x, 2 * v + 168, 32, 14 }, 9.0f, scale, false);
    }

    const auto note = juce::Colour (headingColour);
    text (g, "20 bands / same -60 to 0 dBFS scale", { 16, h - 58, w - 32, 16 }, 10.0f, note, false);
    text (g, "Low frequencies left; high frequencies right.", { 16, h - 40, w - 32, 16 }, 10.0f, note, false);
    text (g, headroomNote ? "HIGH: headroom warning, not proof of clipping." : "Overload: check Overall Peak and CLIP / LIMIT.",
          { 16, h - 22, w - 32, 16 }, 10.0f, note, false);
}

} // namespace ombrel
