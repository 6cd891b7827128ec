/*
 * Draws the meter and spectrum views from the display states in MeterDisplay.h, using the
 * meter_colours palette. drawMeterBar renders one MeterDisplayState as a segmented bar with a peak
 * line, drawSpectrum turns 20 band levels into a smooth filled curve, and drawPeakSpectrum draws a
 * SpectrumDisplayState as columns of boxes with a held-peak box. Every function is stateless,
 * returns early when given an empty area, and treats -60 dB as silence, so a silent input draws
 * only dimmed segments or a faint line.
 */
#include "board/MeterDrawing.h"

#include <cmath>

namespace ombrel
{
using namespace meter_colours;

void drawMeterBar (juce::Graphics& g, juce::Rectangle<float> area, const MeterDisplayState& state)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    constexpr int segments = 20;
    // Each segment takes a twentieth of the width and leaves a 1 px gap, but never shrinks below 1
    // px; a 200 px bar gives a pitch of 10 and segments 9 px wide.
    const auto pitch = area.getWidth() / (float) segments;
    const auto segmentWidth = std::max (pitch - 1.0f, 1.0f);
    // A level at the floor lights nothing; without this check segment 0, whose threshold is -60,
    // would light on silence.
    const bool audible = state.level > meter_display::floorDb;

    for (int i = 0; i < segments; ++i)
    {
        const bool clipSegment = i == segments - 1;
        const auto colour = juce::Colour (clipSegment ? red : (i >= 16 ? amber : green));
        // Segment i lights from -60 + 3i dB, so a level of -10 lights segments 0 to 16, the last
        // of them amber. The clip segment (i = 19) lights from -3 dB, which is the same step.
        const bool lit = audible && (clipSegment ? state.level >= -3.0f : state.level >= -60.0f + 3.0f * (float) i);
        g.setColour (lit ? colour : colour.withAlpha (0.13f));
        g.fillRoundedRectangle ({ area.getX() + (float) i * pitch, area.getY(), segmentWidth, area.getHeight() }, 1.0f);
    }

    if (state.peak > meter_display::floorDb)
    {
        // The marker maps -60..0 dB onto the bar's width, so a peak of -15 dB on a 200 px bar
        // lands 150 px from its left edge. It is kept half a pixel inside the bar and rounded to a
        // whole pixel so the 1 px line stays sharp.
        auto x = area.getX() + area.getWidth() * (state.peak + 60.0f) / 60.0f;
        x = std::round (juce::jlimit (area.getX() + 0.5f, area.getRight() - 0.5f, x));
        g.setColour (juce::Colour (marker));
        g.drawLine (x, area.getY() - 1.0f, x, area.getBottom() + 1.0f, 1.0f);
    }
}

namespace
{
void fillPlotBackground (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (juce::Colour (plotBackground).withAlpha (0.35f));
    g.fillRoundedRectangle (area, 2.0f);
}

float clampedBand (float value)
{
    // NaN and infinities read as silence; finite values are clamped to the plot's -60..0 range.
    return std::isfinite (value) ? juce::jlimit (-60.0f, 0.0f, value) : -60.0f;
}
} // namespace

void drawSpectrum (juce::Graphics& g, juce::Rectangle<float> area, const std::array<float, 20>& bandsDb,
                   bool withBackground)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    if (withBackground)
        fillPlotBackground (g, area);

    // Each side is inset by a fortieth of the width, and the plot keeps 0.625 px above and below,
    // half the 1.25 px stroke, so the line is not clipped at 0 or -60 dB.
    const auto inset = area.getWidth() / 40.0f;
    const auto plotWidth = area.getWidth() - 2.0f * inset;
    const auto plotHeight = area.getHeight() - 1.25f;
    if (plotWidth <= 0.0f || plotHeight <= 0.0f)
        return;

    const auto left = area.getX() + inset;
    const auto top = area.getY() + 0.625f;
    const auto bottom = top + plotHeight;

    constexpr int count = 20;
    std::array<juce::Point<float>, count> points;
    bool audible = false;
    for (int k = 0; k < count; ++k)
    {
        const auto v = clampedBand (bandsDb[(size_t) k]);
        audible = audible || v > -60.0f;
        // Points are spread over 19 equal intervals; y runs from the bottom at -60 dB to the top
        // at 0 dB, so a band at -30 dB sits halfway up.
        points[(size_t) k] = { left + (float) k * plotWidth / (float) (count - 1), bottom - plotHeight * (v + 60.0f) / 60.0f };
    }

    // Monotone cubic: harmonic-mean tangents where the neighbouring slopes agree in sign, flat where they do not.
    std::array<float, count - 1> slopes;
    for (int k = 0; k + 1 < count; ++k)
    {
        const auto dx = points[(size_t) k + 1].x - points[(size_t) k].x;
        slopes[(size_t) k] = dx != 0.0f ? (points[(size_t) k + 1].y - points[(size_t) k].y) / dx : 0.0f;
    }

    std::array<float, count> tangents;
    tangents.front() = slopes.front();
    tangents.back() = slopes.back();
    for (int k = 1; k + 1 < count; ++k)
    {
        const auto d1 = slopes[(size_t) k - 1], d2 = slopes[(size_t) k];
        // Harmonic mean of the two neighbouring slopes, for example slopes 1 and 3 give 2 * 3 / 4
        // = 1.5. A sign change or a zero slope gives a flat tangent, so the curve peaks exactly at
        // that point and does not overshoot it.
        tangents[(size_t) k] = d1 * d2 > 0.0f ? 2.0f * d1 * d2 / (d1 + d2) : 0.0f;
    }

    juce::Path curve;
    curve.startNewSubPath (points.front());
    for (int k = 0; k + 1 < count; ++k)
    {
        const auto p0 = points[(size_t) k], p1 = points[(size_t) k + 1];
        // Converts each Hermite segment to a Bezier segment: the control points lie one third of
        // the interval along each end's tangent.
        const auto h = (p1.x - p0.x) / 3.0f;
        curve.cubicTo ({ p0.x + h, p0.y + tangents[(size_t) k] * h }, { p1.x - h, p1.y - tangents[(size_t) k + 1] * h }, p1);
    }

    const juce::PathStrokeType stroke (1.25f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    // When every band is silent, only a faint flat line is drawn, with no fill and no gradient.
    if (! audible)
    {
        g.setColour (juce::Colour (green).withAlpha (0.18f));
        g.strokePath (curve, stroke);
        return;
    }

    // The gradient runs bottom to top over -60..0 dB. Stop 0.80 is -60 + 0.8 * 60 = -12 dB and
    // stop 0.95 is -3 dB, the same amber and red boundaries the meter bar uses.
    juce::ColourGradient gradient (juce::Colour (green), left, bottom, juce::Colour (red), left, bottom - plotHeight, false);
    gradient.addColour (0.79, juce::Colour (green));
    gradient.addColour (0.80, juce::Colour (amber));
    gradient.addColour (0.94, juce::Colour (amber));
    gradient.addColour (0.95, juce::Colour (red));

    // The fill is the curve closed down to the plot's bottom. It is drawn at 12 % opacity, and
    // opacity is set back to full before the curve is stroked on top.
    auto fill = curve;
    fill.lineTo (points.back().x, bottom);
    fill.lineTo (points.front().x, bottom);
    fill.closeSubPath();

    g.setGradientFill (gradient);
    g.setOpacity (0.12f);
    g.fillPath (fill);
    g.setOpacity (1.0f);
    g.setGradientFill (gradient);
    g.strokePath (curve, stroke);
}

void drawPeakSpectrum (juce::Graphics& g, juce::Rectangle<float> area, const SpectrumDisplayState& state, bool compact)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    fillPlotBackground (g, area);

    // The compact view uses 10 boxes of 6 dB each per column; the full view uses 20 boxes of 3 dB.
    const int n = compact ? 10 : 20;
    const auto usableHeight = std::max (area.getHeight() - 1.5f, 0.0f);
    const auto s = usableHeight / (float) n;
    const auto boxHeight = std::max (s - (compact ? 0.3f : 1.0f), 0.25f);
    // Each of the 20 columns gets a twentieth of the width less a 1.5 px margin, and its box is 2
    // px narrower than the column.
    const auto cw = std::max (area.getWidth() - 1.5f, 0.0f) / 20.0f;
    const auto boxWidth = std::max (cw - 2.0f, 0.5f);
    const auto bottom = area.getY() + 0.75f + usableHeight;
    const auto corner = compact ? 0.2f : 0.6f;

    for (int k = 0; k < SignalAnalysis::bandCount; ++k)
    {
        const auto& band = state.bands[(size_t) k];
        const bool analysed = state.analysed (k);
        const auto x = area.getX() + 0.75f + (float) k * cw + 1.0f;

        const auto segmentColour = [&] (int j, float reference) {
            // Segment j starts at (j - 1) * 60 / n - 60 dB. With n = 20, j = 17 starts at -12
            // (amber) and j = 20 at -3 (red). With n = 10 the top box starts at -6, so it shows
            // red only when the reference level reaches -3 dB.
            const auto level = (float) (j - 1) * 60.0f / (float) n - 60.0f;
            const bool redTop = compact && j == n && reference >= -3.0f;
            return juce::Colour (level >= -3.0f || redTop ? red : (level >= -12.0f ? amber : green));
        };

        int heldSegment = 0;
        for (int j = 1; j <= n; ++j)
        {
            const auto level = (float) (j - 1) * 60.0f / (float) n - 60.0f;
            // A box lights when its starting level is at or below the band's peak: a peak of -10
            // dB with n = 20 lights boxes 1 to 17.
            const bool lit = analysed && band.peakDb > -60.0f && level <= band.peakDb;
            g.setColour (segmentColour (j, band.peakDb).withAlpha (lit ? (compact ? 0.65f : 1.0f) : 0.1f));
            g.fillRoundedRectangle ({ x, bottom - (float) j * s, boxWidth, boxHeight }, corner);
            // heldSegment ends as the highest box whose starting level the held peak reaches. It
            // is computed for every band but drawn only for analysed ones.
            if (level <= band.heldPeakDb)
                heldSegment = j;
        }

        if (analysed && band.heldPeakDb > -60.0f && heldSegment > 0)
        {
            // The held box is redrawn at full alpha, brighter than the ordinary boxes, over the
            // one already painted.
            g.setColour (segmentColour (heldSegment, band.heldPeakDb).brighter (0.3f));
            g.fillRoundedRectangle ({ x, bottom - (float) heldSegment * s, boxWidth, boxHeight }, corner);
        }
    }
}

} // namespace ombrel
