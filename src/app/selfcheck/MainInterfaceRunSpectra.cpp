#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "board/EffectFrequencyView.h"
#include "board/IOEditor.h"
#include "board/MeterDisplay.h"
#include "board/MeterDrawing.h"
#include "board/SignalBoard.h"
#include "ui/GearPortrait.h"
#include "selfcheck/SelfCheckAccess.h"

#include <algorithm>
#include <cmath>

// The frequency groups of the main interface run: the ports' small spectra and the port editor's two output
// analyses, the pedal meter below the gear picture, the inline frequency details that take the picture's place,
// and the pedal meter's handling of loud and failed readings.

namespace ombrel
{
using namespace mainRun;

namespace
{
constexpr double frame = 1.0 / 24.0;
constexpr int compressor = static_cast<int> (EffectType::compressor);

/** The band RMS values of the fixture spectrum in ten groups of bands (0-2, 3-4, ..., 17-18, 19), per signal. */
constexpr std::array<std::array<float, 10>, 3> groupRms { {
    { 0.003f, 0.01f, 0.04f, 0.08f, 0.05f, 0.03f, 0.02f, 0.01f, 0.005f, 0.002f },
    { 0.05f, 0.1f, 0.2f, 0.4f, 0.6f, 0.8f, 0.3f, 0.1f, 0.02f, 0.005f },
    { 0.0003f, 0.001f, 0.004f, 0.008f, 0.005f, 0.003f, 0.002f, 0.001f, 0.0005f, 0.0002f },
} };
constexpr float peakFactor = 1.4142f;
/** A brief spike in Out 1's 5.7 kHz band: its peak stands far above its RMS. */
constexpr int spikeBand = 15;
constexpr float spikePeak = 0.95f;

int groupOf (int band)
{
    return band < 3 ? 0 : std::min (9, (band - 1) / 2);
}

constexpr int miniSpectrumHeight = 14;
/** What a port keeps below its small spectrum: the footer with its words, and a gap above it. */
constexpr int portFooter = 22;
constexpr int footerGap = 4;
/** The port editor's columns keep this far from its edges, clear of the outer scroll bar. */
constexpr int columnPadding = 24;
constexpr float sameLevel = 0.001f;
constexpr int band250Hz = 7;
constexpr int band62Hz = 3;
/** -20 dB, the fixture's Out 2 spectrum against its input. */
constexpr float quieterOut2 = -20.0f;
/** 20 log10 (0.08): the input's RMS in the 250 Hz band. */
constexpr float input250HzDb = -21.9382f;
constexpr int parallelBoardHeight = 280;
constexpr int serialBoardShortfall = 96;
const juce::Point<int> leftScroll { 0, 130 }, rightScroll { 0, 194 };
const juce::Point<int> inputLeftScroll { 0, 80 }, inputRightScroll { 0, 120 };

/** The overall peak meter of an analysis panel, in the panel's coordinates. */
juce::Rectangle<int> overallPeakArea (const juce::Component& panel)
{
    return { 16, 34, panel.getWidth() - 32, 48 };
}

/** The component's bounds in the coordinates of `ancestor`. */
juce::Rectangle<int> boundsIn (const juce::Component& ancestor, const juce::Component& child)
{
    return ancestor.getLocalArea (child.getParentComponent(), child.getBounds());
}

/** A column whose content fits it whole, left at its top. */
bool fitsUnscrolled (const juce::Viewport& column)
{
    const auto* content = column.getViewedComponent();
    return content != nullptr && column.getMaximumVisibleHeight() >= content->getHeight() && column.getViewPositionY() == 0;
}

/** The word a pedal's meter shows: idle, a numerical fault, a level near full scale, or fine. */
juce::String pedalLabel (const EffectMeterDisplayState& meter)
{
    if (! meter.active)
        return "IDLE";
    if (meter.faultHold > 0.0)
        return "DSP FAULT";
    return std::max (meter.inputPeakDb, meter.outputPeakDb) >= -3.0f ? "HIGH" : "OK";
}
} // namespace

MeterReadings MainInterfaceRun::spectrumReadings()
{
    MeterReadings readings;
    readings.inputPeak = 0.4f;
    readings.output1Peak = 0.7f;
    readings.output2Peak = 0.2f;
    auto& analysis = readings.analysis;
    for (size_t signal = 0; signal < groupRms.size(); ++signal)
        for (int band = 0; band < SignalAnalysis::bandCount; ++band)
        {
            const auto rms = groupRms[signal][(size_t) groupOf (band)];
            analysis.bandRms[signal][(size_t) band] = rms;
            analysis.bandPeak[signal][(size_t) band] = rms * peakFactor;
        }
    analysis.bandPeak[1][spikeBand] = spikePeak;

    readings.effects.nodes[(size_t) amplifier] = activeNodeReading (0.2f, 0.8f, 0.1f, 0.4f);
    return readings;
}

//==================================================================================================
// The ports' small spectra, the port editor's two output analyses and the scrolling of its columns.

void MainInterfaceRun::frequencyGraphs()
{
    auto& board = *SelfCheckAccess::board (workspace);
    auto& editor = *SelfCheckAccess::ioEditor (workspace);
    const auto readings = spectrumReadings();

    workspace.updateMeters (readings, frame);
    for (int port = 0; port < 3; ++port)
    {
        const auto spectrum = board.spectrumBounds (port);
        const auto portArea = board.portBounds (port);
        check (liesInside (spectrum, portArea) && spectrum.getHeight() == miniSpectrumHeight
                   && board.meterBarBounds (port).getBottom() < spectrum.getY()
                   && spectrum.getBottom() + footerGap <= portArea.getBottom() - portFooter,
               "Compact frequency graph stays between the peak meter and footer: " + juce::String (port));
    }

    const auto inputLevels = board.spectrumLevels (0);
    check (std::abs (inputLevels[band250Hz] - input250HzDb) < sameLevel
               && std::abs (board.spectrumLevels (2)[band250Hz] - inputLevels[band250Hz] - quieterOut2) < sameLevel,
           "Board graphs preserve absolute levels and independent output spectra");
    check (board.spectrumDisplayState (1).bands[spikeBand].peakDb > -1.0f && board.spectrumLevels (1)[spikeBand] < -19.0f,
           "Peak boxes expose a brief spike independently of the RMS curve");
    // The colours the boxes are painted with, against the documented ones: a changed colour fails here.
    check (meter_colours::green == documentedGreen && meter_colours::amber == documentedAmber
               && meter_colours::red == documentedRed,
           "Only high-level boxes become yellow/red; lower boxes retain their own colours");
    const auto amp = board.effectMeterDisplayState (amplifier);
    check (pedalLabel (amp) == "HIGH" && amp.faultHold == 0.0, "Zodod headroom warnings never assert accidental clipping");
    takeSnapshot ("116-node-frequency-graphs-minimum");

    auto& left = editor.primaryAnalysis;
    auto& right = editor.secondaryAnalysis;
    auto& inspector = SelfCheckAccess::ioViewport (workspace);
    for (const int width : { 1120, 1920 })
    {
        const juce::String w (width);
        workspace.setSize (width, width == 1120 ? 800 : 1000);
        workspace.resized();
        workspace.selectPort (1);
        workspace.updateMeters (readings, frame);

        check (editor.port >= 1 && left.isShowing() && right.isShowing(),
               "Both output analyses use full-width stacked RMS/Peak charts at " + w);

        const auto leftColumn = boundsIn (editor, editor.leftViewport);
        const auto rightColumn = boundsIn (editor, editor.rightViewport);
        check (leftColumn.getX() >= columnPadding && rightColumn.getRight() <= editor.getWidth() - columnPadding
                   && editor.headerHeight < leftColumn.getY() && ! leftColumn.intersects (rightColumn),
               "Output columns preserve header and outer scrollbar padding at " + w);
        const auto controlsVisible = [&editor] (const juce::Component& trim, const juce::Component& mute,
                                                const juce::Component& panel, juce::Rectangle<int> column) {
            const auto controls = boundsIn (editor, trim).getUnion (boundsIn (editor, mute));
            return liesInside (controls, column) && liesInside (editor.getLocalArea (&panel, overallPeakArea (panel)), column);
        };
        check (controlsVisible (editor.trimSlider, editor.muteLeftToggle, left, leftColumn),
               "Output trim, mute and Overall Peak are fully visible before scrolling at " + w);
        check (controlsVisible (editor.rightTrimSlider, editor.muteRightToggle, right, rightColumn),
               "Output trim, mute and Overall Peak are fully visible before scrolling at " + w);

        const auto title = editor.titleLabel.getBounds();
        const auto titleShown = [&] { return inspector.getLocalArea (&editor, editor.titleLabel.getBounds()); };
        const auto titleBefore = titleShown();
        takeSnapshot ("118-dual-spectrum-detail-" + w);

        // The editor scrolls as one column inside the workspace's panel, its header with it: its own columns hold
        // their whole content and refuse to move on their own.
        editor.leftViewport.setViewPosition (leftScroll);
        editor.rightViewport.setViewPosition (rightScroll);
        const int reach = std::min (leftScroll.y, editor.getHeight() - inspector.getMaximumVisibleHeight());
        inspector.setViewPosition (leftScroll);
        check (fitsUnscrolled (editor.leftViewport) && fitsUnscrolled (editor.rightViewport) && reach > 0
                   && inspector.getViewPositionY() == reach && editor.titleLabel.getBounds() == title
                   && titleShown().getY() == titleBefore.getY() - reach,
               "Output columns scroll as one with their shared header inside the inspector");
        takeSnapshot ("120-dual-spectrum-scrolled-" + w);
        inspector.setViewPosition (0, 0);

        check (std::abs (left.meter.level - board.meterDisplayState (1).level) < sameLevel
                   && std::abs (right.meter.level - board.meterDisplayState (2).level) < sameLevel
                   && left.spectrum.rmsDb[band62Hz] > right.spectrum.rmsDb[band62Hz] + 15.0f,
               "Left and Right plots retain independent production readings in one Output UI");
    }

    workspace.setSize (1920, 1100);
    workspace.selectPort (1);
    auto& canvas = SelfCheckAccess::boardViewport (workspace);
    check (board.getHeight() + (board.flatView.parallel ? 0 : serialBoardShortfall) == parallelBoardHeight
               && board.getHeight() == canvas.getHeight() && ! canvas.getVerticalScrollBar().isVisible(),
           "A full-size I/O board canvas has no phantom scrollbar or empty tail");
    canvas.setViewPosition (0, 100);
    check (canvas.getViewPositionY() == 0, "A fitting I/O board cannot scroll through unused space");

    // A port editor of its own, given less height than its columns need: then each column scrolls by itself.
    IOEditor inputSide;
    inputSide.setState (0, SelfCheckAccess::factoryPresets (workspace).front());
    const auto scrollBoth = [&inputSide] {
        inputSide.leftViewport.setViewPosition (inputLeftScroll);
        inputSide.rightViewport.setViewPosition (inputRightScroll);
    };
    inputSide.setSize (1120, 360);
    const auto title = inputSide.titleLabel.getBounds();
    scrollBoth();
    check (inputSide.leftViewport.getViewPosition() == inputLeftScroll
               && inputSide.rightViewport.getViewPosition() == inputRightScroll && inputSide.titleLabel.getBounds() == title,
           "Input settings and full signal analysis scroll independently below a fixed header");
    inputSide.setSize (1120, 980);
    scrollBoth();
    check (fitsUnscrolled (inputSide.leftViewport) && fitsUnscrolled (inputSide.rightViewport),
           "Input bodies cannot scroll when their content fits the viewport");
}

//==================================================================================================
// The pedal meter and the inline frequency details.

void MainInterfaceRun::pedalFrequencyDetail()
{
    auto& board = *SelfCheckAccess::board (workspace);
    auto& portrait = *SelfCheckAccess::portrait (workspace);
    const auto& meters = SelfCheckAccess::meterPanel (workspace);
    const auto& button = SelfCheckAccess::frequencyButton (workspace);

    board.selectNode (amplifier);
    workspace.updateMeters (spectrumReadings(), frame);
    check (meters.isVisible() && portrait.getBottom() < meters.getY()
               && ! meters.getBounds().intersects (SelfCheckAccess::headerLayout (workspace).controlArea),
           "Zodod detail meters preserve artwork and knob areas");
    takeSnapshot ("119-pedal-boundary-meters");

    workspace.showEffectFrequency();
    const auto* view = SelfCheckAccess::frequencyView (workspace);
    check (view != nullptr && ! portrait.isVisible() && button.getButtonText() == "Close"
               && view->getBottom() < button.getY() && button.getBottom() < meters.getY(),
           "Frequency analysis replaces artwork with a Close button above pedal levels");

    const auto firstRequest = SelfCheckAccess::spectrumRequest (workspace);
    board.selectNode (compressor);
    check (SelfCheckAccess::frequencyView (workspace) != nullptr && SelfCheckAccess::spectrumNode (workspace) == workspace.selectedNodeSlot()
               && SelfCheckAccess::spectrumRequest (workspace) != firstRequest && ! portrait.isVisible(),
           "Switching pedals retains frequency mode and requests the selected pedal's analysis");
    takeSnapshot ("122-inline-pedal-frequency-details");

    workspace.showEffectFrequency();
    check (SelfCheckAccess::frequencyView (workspace) == nullptr && SelfCheckAccess::spectrumRequest (workspace) == 0 && portrait.isVisible()
               && button.getButtonText() == "Frequency details",
           "Close restores the pedal image and stops frequency analysis");
    board.selectNode (amplifier);

    // Levels above full scale are kept as they are; a failed reading is a fault, not a level warning.
    EffectMeterDisplayState pedal;
    auto loud = activeNodeReading (2.0f, 0.5f, 1.2f, 0.2f);
    pedal.update (loud, frame);
    check (pedal.inputPeakDb > 6.0f && pedal.inputRmsDb > 1.0f && pedalLabel (pedal) == "HIGH" && pedal.faultHold == 0.0,
           "Zodod detail preserves positive dBFS headroom values without asserting clipping");
    loud.failed = true;
    pedal.update (loud, frame);
    check (pedalLabel (pedal) == "DSP FAULT", "Observed numerical faults remain separate from level warnings");

    workspace.setSize (1720, 1000);
    workspace.resized();
    finishAnimations();
    takeSnapshot ("117-node-frequency-graphs-wide");
}

} // namespace ombrel
