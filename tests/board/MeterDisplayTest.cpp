/*
 * Checks the meter display law and its drawings. The law covers how port meters, pedal meters and
 * spectra turn raw linear readings and elapsed seconds into dB bars, held peak markers and clip or
 * fault holds. MeterDisplayState advances through updatePortMeter, EffectMeterDisplayState through
 * its own update, and SpectrumDisplayState through update with a SignalAnalysis. SignalBoard keeps
 * such states per port or node and answers defaults for indices out of range. Drawing tests render
 * onto black images, sample brightness at computed segment centres, and write PNG snapshots
 * enlarged three times into the shared snapshot folder.
 */
#include "BoardTestSupport.h"
#include "board/EffectFrequencyView.h"
#include "board/MeterDrawing.h"
#include "board/SignalAnalysisPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace meterDisplayTest
{
using namespace ombrel;
using korvane::test::snapshotFolder;
using korvane::test::snapshotToPng;

namespace
{
// A 1/24 s step, used as an ordinary update interval.
constexpr double tick = 1.0 / 24.0;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// One updatePortMeter call: a linear peak, a clip flag, and the seconds since the previous call.
struct PortStep
{
    float peak;
    bool clip;
    double dt;
};

/** Renders a drawing on black into an image of the given size. */
juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    // The image is filled black, so a lit pixel is any channel well above zero.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    draw (g);
    return image;
}

// Takes the largest channel, so red, green and white segments all count as lit.
int brightest (juce::Colour c)
{
    return std::max ({ (int) c.getRed(), (int) c.getGreen(), (int) c.getBlue() });
}

// Fills every channel's bands with the same linear peak and RMS. Bands at or above limitHz are
// expected to read -60.
SignalAnalysis analysisWithBands (float bandPeak, float bandRms, float limitHz)
{
    SignalAnalysis analysis;
    for (auto& channel : analysis.bandPeak)
        channel.fill (bandPeak);
    for (auto& channel : analysis.bandRms)
        channel.fill (bandRms);
    analysis.limitHz = limitHz;
    return analysis;
}
} // namespace

// The display law of the meters, spectra and pedal meters, each row a reading history and what it must show.
TEST (MeterDisplay, LawTable)
{
    struct Row
    {
        const char* what;
        std::vector<PortStep> steps;
        // level and marker are the expected bar and peak-marker dB after all steps. clipHold is
        // the expected remaining clip hold in seconds.
        float level, marker;
        double clipHold;
    };

    // A 1.0 peak reads 0 dB and itself starts a 2 s clip hold, as the first row shows: 1.5 s
    // remain after 0.5 s of silence. A flag on a 0.5 peak (-6.0206 dB) starts the same hold. A dt
    // of zero, negative or NaN leaves bar, marker and hold exactly where the tick left them.
    const std::vector<Row> rows {
        // 0.5 s of silence after a 0 dBFS peak: 24 dB/s · 0.5 s = 12 dB down, the marker still holds.
        { "bar falls 24 dB/s", { { 1.0f, false, tick }, { 0.0f, false, 0.5 } }, -12.0f, 0.0f, 1.5 },
        // 1.5 s: the bar is 36 dB down; the marker held 1 s, then fell 18 dB/s · 0.5 s = 9 dB.
        { "marker holds 1 s then falls 18 dB/s", { { 1.0f, false, tick }, { 0.0f, false, 1.5 } }, -36.0f, -9.0f, 0.5 },
        // A steady -20 dB signal: after 2.5 s the marker would be at -27 but stops on the bar.
        { "marker never below the bar", { { 1.0f, false, tick }, { 0.1f, false, 2.5 } }, -20.0f, -20.0f, 0.0 },
        { "clip flag below 1.0 holds 2 s", { { 0.5f, true, tick } }, -6.0206f, -6.0206f, 2.0 },
        { "clip hold runs down", { { 0.5f, true, tick }, { 0.5f, false, 1.0 } }, -6.0206f, -6.0206f, 1.0 },
        { "dt 0 freezes", { { 1.0f, false, tick }, { 0.0f, false, 0.0 } }, 0.0f, 0.0f, 2.0 },
        { "negative dt freezes", { { 1.0f, false, tick }, { 0.0f, false, -1.0 } }, 0.0f, 0.0f, 2.0 },
        { "NaN dt freezes", { { 1.0f, false, tick }, { 0.0f, false, notANumber } }, 0.0f, 0.0f, 2.0 },
    };

    for (const auto& row : rows)
    {
        MeterDisplayState meter;
        for (const auto& step : row.steps)
            updatePortMeter (meter, step.peak, step.clip, step.dt);
        EXPECT_NEAR (meter.level, row.level, 1.0e-3) << row.what;
        EXPECT_NEAR (meter.peak, row.marker, 1.0e-3) << row.what;
        EXPECT_NEAR (meter.clipHold, row.clipHold, 1.0e-9) << row.what;
    }

    // A pedal: after a failed loud reading, a NaN dt keeps both the fault hold and the peak text (the literal law
    // made the hold NaN, which hid the fault, and dropped the peak text to the instantaneous level).
    for (const double bad : { 0.0, -1.0, notANumber })
    {
        EffectMeterDisplayState pedal;
        // Fifth field true marks the pedal active and sixth true marks the fault. Here the fault
        // comes with 1.0 input and output peaks.
        pedal.update ({ 1.0f, 1.0f, 0.5f, 0.5f, true, true }, tick);
        const auto hold = pedal.update ({ 0.0f, 0.0f, 0.0f, 0.0f, true, false }, bad);
        EXPECT_EQ (hold, 2.0) << bad;
        EXPECT_EQ (pedal.faultHold, 2.0) << bad;
        EXPECT_EQ (pedal.inputPeakDb, 0.0f) << bad;
        // The output bar, fed a 1.0 peak, also stays at 0 dB through the bad dt.
        EXPECT_EQ (pedal.output.level, 0.0f) << bad;
    }

    // A pedal's peak text is not capped at 0 dBFS; an inactive reading empties everything at once.
    EffectMeterDisplayState loud;
    loud.update ({ 1.5f, 1.5f, 0.5f, 0.5f, true, false }, tick);
    // 20·log10(1.5) ≈ 3.52 dB in the peak text, while the bar stops at 0 dB.
    EXPECT_NEAR (loud.inputPeakDb, 3.5218f, 1.0e-3);
    EXPECT_EQ (loud.input.level, 0.0f);
    // Same levels with the fifth field false: the pedal turns inactive and every reading drops
    // straight to the -60 floor.
    loud.update ({ 1.5f, 1.5f, 0.5f, 0.5f, false, false }, tick);
    EXPECT_FALSE (loud.active);
    EXPECT_EQ (loud.input.level, -60.0f);
    EXPECT_EQ (loud.inputPeakDb, -60.0f);

    // Spectrum with an analysis limit of 8000 Hz: bands at and above 8 kHz read -60 and are labelled "--".
    SpectrumDisplayState spectrum;
    spectrum.update (analysisWithBands (0.5f, 0.25f, 8000.0f), 0, tick);
    SignalAnalysisPanel labels;
    labels.setReadings ({}, spectrum, false);
    for (int band = 0; band < 20; ++band)
    {
        // centres holds each band's frequency. Below the limit, RMS 0.25 reads gainToDecibels
        // (0.25) ≈ -12.04 dB.
        const bool above = SignalAnalysis::centres[(size_t) band] >= 8000.0f;
        EXPECT_EQ (spectrum.rmsDb[(size_t) band], above ? -60.0f : juce::Decibels::gainToDecibels (0.25f)) << band;
        EXPECT_EQ (spectrum.bands[(size_t) band].peakDb == -60.0f, above) << band;
        EXPECT_EQ (labels.bandLabel (band) == "--", above) << band;
    }
    EXPECT_EQ (labels.bandLabel (0), "22");
    EXPECT_EQ (labels.bandLabel (7), "250");
    EXPECT_EQ (labels.bandLabel (15), "4k");

    // A band peak of exactly 1.0 reads 0 dBFS, holds its box 1 s and its clip mark 2 s.
    SpectrumDisplayState full;
    // A 21600 Hz limit keeps every band in range, so the top band 19 is read too.
    full.update (analysisWithBands (1.0f, 0.1f, 21600.0f), 1, tick);
    EXPECT_EQ (full.bands[19].peakDb, 0.0f);
    EXPECT_EQ (full.bands[19].holdSeconds, 1.0);
    EXPECT_EQ (full.bands[19].clipSeconds, 2.0);
}

TEST (MeterDisplay, BoardKeepsPortAndPedalStatesWithDefaultsOutOfRange)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SignalBoard board;
    board.setState (korvane::test::rigOf ({ 0, 4 }), 4);

    // Port 0 peaks at 1.0 (0 dB, clip hold 2 s). Port 2 is silent but flagged, so it holds the
    // clip with its bar at -60.
    board.setMeterReadings ({ 1.0f, 0.5f, 0.0f }, { false, false, true }, tick, analysisWithBands (0.5f, 0.5f, 21600.0f));
    EXPECT_EQ (board.meterDisplayState (0).level, 0.0f);
    EXPECT_EQ (board.meterDisplayState (0).clipHold, 2.0);
    EXPECT_EQ (board.meterDisplayState (2).clipHold, 2.0);
    EXPECT_EQ (board.meterDisplayState (2).level, -60.0f);
    // Band RMS of 0.5 reads -6.02 dB.
    EXPECT_NEAR (board.spectrumLevels (1)[5], -6.0206f, 1.0e-3);

    NodeSignalReadings readings;
    // Only node 4 gets a reading; its 0.25 output peak shows as -12.04 dB. Node 0 has no reading
    // and stays inactive.
    readings.nodes[4] = { 0.5f, 0.25f, 0.1f, 0.1f, true, false };
    board.setEffectMeterReadings (readings, tick);
    EXPECT_TRUE (board.effectMeterDisplayState (4).active);
    EXPECT_NEAR (board.effectMeterDisplayState (4).outputPeakDb, -12.041f, 1.0e-3);
    EXPECT_FALSE (board.effectMeterDisplayState (0).active);

    // Ports -1 and 3 lie outside 0 to 2. The board answers a default state with -60 floors, zero
    // hold and the 21600 Hz limit.
    for (const int port : { -1, 3 })
    {
        const auto meter = board.meterDisplayState (port);
        EXPECT_EQ (meter.level, -60.0f);
        EXPECT_EQ (meter.peak, -60.0f);
        EXPECT_EQ (meter.hold, 0.0);
        const auto spectrum = board.spectrumDisplayState (port);
        EXPECT_EQ (spectrum.limitHz, 21600.0f);
        EXPECT_EQ (spectrum.rmsDb[0], -60.0f);
        EXPECT_EQ (spectrum.bands[0].heldPeakDb, -60.0f);
    }
    EXPECT_EQ (board.spectrumLevels (3), (std::array<float, 20> {}));
    // Nodes -1 and 36 are out of range and read as inactive.
    EXPECT_FALSE (board.effectMeterDisplayState (-1).active);
    EXPECT_FALSE (board.effectMeterDisplayState (36).active);
}

TEST (MeterDisplay, DrawingsLightTheSegmentsTheyShould)
{
    juce::ScopedJuceInitialiser_GUI gui;

    // A bar 200 px wide has a 10 px pitch; at -30 dB segments 0..10 (-60 + 3i <= -30) are lit.
    MeterDisplayState bar;
    bar.level = -30.0f;
    const auto meter = render (200, 10, [&] (juce::Graphics& g) { drawMeterBar (g, { 0.0f, 0.0f, 200.0f, 10.0f }, bar); });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (brightest (meter.getPixelAt (i * 10 + 6, 5)) > 150, i <= 10) << "segment " << i;

    // A silent spectrum draws only its faint flat line.
    const auto silent = render (200, 50, [] (juce::Graphics& g) {
        std::array<float, 20> bands;
        bands.fill (-60.0f);
        drawSpectrum (g, { 0.0f, 0.0f, 200.0f, 50.0f }, bands, false);
    });
    // strongest scans the whole area and faintest only the bottom row, where the flat line sits.
    // Both stay 10 px in from each side to skip the edges.
    int faintest = 255, strongest = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 10; x < 190; ++x)
            strongest = std::max (strongest, brightest (silent.getPixelAt (x, y)));
    for (int x = 10; x < 190; ++x)
        faintest = std::min (faintest, brightest (silent.getPixelAt (x, 49)));
    EXPECT_GT (faintest, 5);
    EXPECT_LT (strongest, 60);

    // Compact: a band at -2 dB lights all 10 segments of its column and paints the top one red.
    SpectrumDisplayState state;
    state.bands[0].peakDb = -2.0f;
    const auto peaks = render (200, 52, [&] (juce::Graphics& g) {
        drawPeakSpectrum (g, { 0.0f, 0.0f, 200.0f, 51.5f }, state, true);
    });
    // Maps a column (10 px wide) and segment j (1 = bottom) to a pixel inside it, stepping up 5 px
    // per segment from the bottom of the 51.5 px area.
    const auto segmentCentre = [] (int column, int j) {
        return juce::Point<int> (5 + column * 10, (int) std::lround (50.75 - 5.0 * j + 2.2));
    };
    for (int j = 1; j <= 10; ++j)
    {
        EXPECT_GT (brightest (peaks.getPixelAt (segmentCentre (0, j).x, segmentCentre (0, j).y)), 100) << j;
        // Column 1 was never set, so its segments stay dark.
        EXPECT_LT (brightest (peaks.getPixelAt (segmentCentre (1, j).x, segmentCentre (1, j).y)), 60) << j;
    }
    const auto top = peaks.getPixelAt (segmentCentre (0, 10).x, segmentCentre (0, 10).y);
    EXPECT_GT ((int) top.getRed(), (int) top.getGreen() + 50);
    const auto lower = peaks.getPixelAt (segmentCentre (0, 1).x, segmentCentre (0, 1).y);
    EXPECT_GT ((int) lower.getGreen(), (int) lower.getRed() + 50);

    juce::PNGImageFormat png;
    snapshotFolder().createDirectory();
    for (const auto& [name, image] : { std::pair { "meter-bar-minus30.png", meter }, std::pair { "spectrum-silent.png", silent },
                                        std::pair { "peak-spectrum-compact.png", peaks } })
    {
        auto file = snapshotFolder().getChildFile (name);
        // The old file is deleted first so that the checked write produces the snapshot fresh.
        file.deleteFile();
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image.rescaled (image.getWidth() * 3, image.getHeight() * 3,
                                                                                 juce::Graphics::lowResamplingQuality),
                                                               out));
    }
}

TEST (MeterDisplay, AnalysisPanelAndFrequencyViewSnapshots)
{
    juce::ScopedJuceInitialiser_GUI gui;

    SpectrumDisplayState spectrum;
    SignalAnalysis analysis;
    for (int band = 0; band < 20; ++band)
    {
        // Band 9 is fixed at 0.5 and the others cycle 0.05 to 0.25. Channel 0's peaks are twice
        // its RMS, capped at 1.0, and channel 1 is half as loud.
        const auto level = band == 9 ? 0.5f : 0.05f * (float) (band % 5 + 1);
        analysis.bandRms[0][(size_t) band] = level;
        analysis.bandPeak[0][(size_t) band] = std::min (level * 2.0f, 1.0f);
        analysis.bandRms[1][(size_t) band] = level * 0.5f;
        analysis.bandPeak[1][(size_t) band] = level;
    }
    analysis.limitHz = 8000.0f;
    spectrum.update (analysis, 0, tick);

    SignalAnalysisPanel panel;
    panel.heading = "INPUT";
    MeterDisplayState meter;
    // A 0.9 linear peak is about -0.9 dBFS, which the description reports with its HIGH status.
    updatePortMeter (meter, 0.9f, false, tick);
    panel.setReadings (meter, spectrum, false);
    panel.setSize (480, 600);
    EXPECT_EQ (panel.getTitle(), "INPUT: Overall Peak, frequency RMS and frequency Peak");
    EXPECT_EQ (panel.getDescription(), "-0.9 dBFS / HIGH. Frequency graphs share a -60 to 0 dBFS scale.");
    const auto panelImage = snapshotToPng (panel, snapshotFolder().getChildFile ("signal-analysis-panel.png"));
    ASSERT_TRUE (panelImage.isValid());
    // The RMS plot (44, 110, 392, 172) holds the filled curve; the frame colour sits at the edge.
    EXPECT_NE (panelImage.getPixelAt (240, 250), panelImage.getPixelAt (20, 300));

    NodeSignalReadings::Spectrum pedalSpectrum;
    pedalSpectrum.analysis = analysis;
    pedalSpectrum.active = true;
    pedalSpectrum.node = 2;
    pedalSpectrum.request = 7;
    EffectMeterDisplayState pedal;
    pedal.update ({ 0.5f, 0.7f, 0.2f, 0.3f, true, false }, tick);
    // The pedal input is given a clip hold directly. The framed view's hidden input panel still
    // shows a hold of 0 and the status word CAUTION.
    pedal.input.clipHold = 2.0;

    // true selects the framed layout. The test expects it to size itself to 960 by 650 and hide
    // the input panel.
    EffectFrequencyView framed ("Drive", true);
    framed.setReadings (pedal, pedalSpectrum, tick);
    framed.resized();
    EXPECT_EQ (framed.getWidth(), 960);
    EXPECT_EQ (framed.getHeight(), 650);
    EXPECT_FALSE (framed.inputPanel.isVisible());
    EXPECT_EQ (framed.inputPanel.meter.clipHold, 0.0);
    EXPECT_EQ (framed.inputPanel.statusWord(), "CAUTION");
    const auto framedImage = snapshotToPng (framed, snapshotFolder().getChildFile ("frequency-view-framed.png"));
    ASSERT_TRUE (framedImage.isValid());
    EXPECT_NE (framedImage.getPixelAt (240, 150), framedImage.getPixelAt (5, 325));

    // The inner scope destroys the view, and the check after it expects onClosed to have fired by
    // then.
    bool closed = false;
    {
        EffectFrequencyView full ("Drive", false);
        full.onClosed = [&] { closed = true; };
        // An empty Spectrum leaves the view inactive, with -60 floors even though the pedal meter
        // has readings.
        full.setReadings (pedal, NodeSignalReadings::Spectrum {}, tick);
        full.resized();
        EXPECT_FALSE (full.active);
        EXPECT_TRUE (full.inputPanel.isVisible());
        EXPECT_EQ (full.inputPanel.meter.level, -60.0f);
        EXPECT_EQ (full.spectra[1].rmsDb[3], -60.0f);
        EXPECT_EQ (full.inputPanel.getX(), 20);
        snapshotToPng (full, snapshotFolder().getChildFile ("frequency-view-waiting.png"));
    }
    EXPECT_TRUE (closed);
}

} // namespace meterDisplayTest
