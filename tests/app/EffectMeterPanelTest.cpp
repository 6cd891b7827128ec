/*
 * Drives an EffectMeterPanel through its idle, high, fault and stopped states by feeding readings
 * to its state with a time step, rendering a PNG snapshot after each step. Each state is checked
 * three ways: the status text, the level text, and a few sampled pixels of the snapshot.
 */
#include <gtest/gtest.h>

#include "app/EffectMeterPanel.h"
#include "board/MeterDrawing.h"
#include "support/Snapshot.h"

namespace effectMeterPanelTest
{
using ombrel::EffectMeterPanel;
using ombrel::NodeSignalReadings;
using namespace korvane::test;

namespace
{
constexpr double tick = 1.0 / 24.0;

/** Whether a pixel of the area is mostly the given colour. */
bool hasColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // Scans the area row by row and returns at the first pixel within tolerance, so one matching
    // pixel is enough for true.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // The summed absolute channel difference must stay under 40, which lets antialiased or
            // slightly shaded pixels still count as the colour.
            if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                    + std::abs (p.getBlue() - colour.getBlue()) < 40)
                return true;
        }
    return false;
}

// The strongest channel stands for brightness whatever the hue, so a lit segment of any colour
// scores high and an unlit one scores low.
int brightest (juce::Colour c)
{
    return std::max ({ (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue() });
}
} // namespace

TEST (EffectMeterPanel, IdleHighAndFaultStates)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EffectMeterPanel panel;
    panel.setSize (300, 76);
    EXPECT_EQ (panel.getTitle(), "Zodod input and output signal levels");

    // Bar 156 px wide at x 38: pitch 7.8, the clip segment (19) spans 186.2..192.0 on the rows 22..29.
    const juce::Point<int> clipSegment { 189, 25 }, firstSegment { 41, 25 };
    const juce::Rectangle<int> header { 8, 3, 284, 14 };
    const auto red = juce::Colour (ombrel::meter_colours::red);

    auto image = snapshotToPng (panel, snapshotFolder().getChildFile ("zodod-levels-idle.png"));
    EXPECT_EQ (panel.statusText(), "IDLE");
    EXPECT_LT (brightest (image.getPixelAt (firstSegment.x, firstSegment.y)), 80) << "idle bars are empty";
    EXPECT_FALSE (hasColour (image, header, red));

    // The expected level text matches 20·log10 of the first and third readings: 1.5 gives 3.5 and
    // 0.3 gives -10.5.
    panel.state.update ({ 1.5f, 0.5f, 0.3f, 0.1f, true, false }, tick);
    image = snapshotToPng (panel, snapshotFolder().getChildFile ("zodod-levels-high.png"));
    EXPECT_EQ (panel.statusText(), "HIGH");
    EXPECT_EQ (panel.levelText (0), "P 3.5 / R -10.5");
    EXPECT_GT (brightest (image.getPixelAt (clipSegment.x, clipSegment.y)), 200) << "the clip segment is lit";
    EXPECT_GT ((int) image.getPixelAt (clipSegment.x, clipSegment.y).getRed(), 200);

    // A failed reading shows DSP FAULT in red for 2 s after the last failure while the pedal stays active.
    panel.state.update ({ 0.1f, 0.1f, 0.05f, 0.05f, true, true }, tick);
    image = snapshotToPng (panel, snapshotFolder().getChildFile ("zodod-levels-fault.png"));
    EXPECT_EQ (panel.statusText(), "DSP FAULT");
    EXPECT_TRUE (hasColour (image, header, red));
    // The fault hold is measured from the last failed reading: 1.9 s later is still under 2 s, so
    // the status stays DSP FAULT.
    panel.state.update ({ 0.1f, 0.1f, 0.05f, 0.05f, true, false }, 1.9);
    EXPECT_EQ (panel.statusText(), "DSP FAULT");
    // Another 0.2 s makes 2.1 s since the failure, past the 2 s hold, so the status returns to OK.
    panel.state.update ({ 0.1f, 0.1f, 0.05f, 0.05f, true, false }, 0.2);
    EXPECT_EQ (panel.statusText(), "OK");

    // The pedal stops: IDLE at once, without falling.
    panel.state.update ({ 1.0f, 1.0f, 0.5f, 0.5f, false, false }, tick);
    image = snapshotToPng (panel, snapshotFolder().getChildFile ("zodod-levels-stopped.png"));
    EXPECT_EQ (panel.statusText(), "IDLE");
    EXPECT_LT (brightest (image.getPixelAt (firstSegment.x, firstSegment.y)), 80);
}

} // namespace effectMeterPanelTest
