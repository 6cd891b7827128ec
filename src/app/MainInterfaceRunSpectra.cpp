#include "app/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/MainInterfaceRunSupport.h"
#include "board/EffectFrequencyView.h"
#include "board/MeterDisplay.h"
#include "board/SignalBoard.h"
#include "ui/GearPortrait.h"

#include <algorithm>

// The frequency groups of the main interface run: the pedal meter below the gear picture, the inline frequency
// details that take the picture's place, and the pedal meter's handling of loud and failed readings.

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
// The pedal meter and the inline frequency details.

void MainInterfaceRun::pedalFrequencyDetail()
{
    auto& board = *workspace.board;
    auto& portrait = *workspace.portrait;
    const auto& meters = workspace.meterPanel;
    const auto& button = workspace.frequencyButton;

    board.selectNode (amplifier);
    workspace.updateMeters (spectrumReadings(), frame);
    check (meters.isVisible() && portrait.getBottom() < meters.getY()
               && ! meters.getBounds().intersects (workspace.headerLayout.controlArea),
           "Zodod detail meters preserve artwork and knob areas");
    takeSnapshot ("119-pedal-boundary-meters");

    workspace.showEffectFrequency();
    const auto* view = workspace.frequencyView.get();
    check (view != nullptr && ! portrait.isVisible() && button.getButtonText() == "Close"
               && view->getBottom() < button.getY() && button.getBottom() < meters.getY(),
           "Frequency analysis replaces artwork with a Close button above pedal levels");

    const auto firstRequest = workspace.spectrumRequest;
    board.selectNode (compressor);
    check (workspace.frequencyView != nullptr && workspace.spectrumNode == workspace.selectedNodeSlot()
               && workspace.spectrumRequest != firstRequest && ! portrait.isVisible(),
           "Switching pedals retains frequency mode and requests the selected pedal's analysis");
    takeSnapshot ("122-inline-pedal-frequency-details");

    workspace.showEffectFrequency();
    check (workspace.frequencyView == nullptr && workspace.spectrumRequest == 0 && portrait.isVisible()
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
