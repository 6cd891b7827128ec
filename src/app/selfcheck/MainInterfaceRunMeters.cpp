/*
 * Runs the meter groups of the main interface run against the workspace, its signal board and its
 * IO editor. Fixed meter readings go through workspace.updateMeters, either built by hand or taken
 * from a small engine fed with constant blocks. The checks then read each port's display state
 * back from the board and the editor. The second argument of updateMeters is the time that has
 * passed, and that is what moves the hold and fall timers. Each timing check therefore depends on
 * the exact sum of the steps before it. Both groups end by setting a window size and a rig and
 * taking a named snapshot.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "board/IOEditor.h"
#include "board/MeterDrawing.h"
#include "board/SignalBoard.h"
#include "selfcheck/SelfCheckAccess.h"

#include <bit>
#include <cmath>

// The meter groups of the main interface run: real engine readings on the port meters, their words and colours,
// and the timing of peak hold, clip hold and the fall to the floor, fed with exact time steps.

namespace ombrel
{
using namespace mainRun;

namespace
{
// Port indices as the board and the editor take them: 0 is the input, 1 and 2 are the two outputs.
constexpr int input = 0;
constexpr int out1 = 1;
constexpr int out2 = 2;

// One display frame at 24 per second; this step shows a new reading while leaving every hold
// running.
constexpr double frame = 1.0 / 24.0;
/** Long enough for every display to fall to its floor. */
constexpr double settle = 10.0;
// 32 blocks of 128 samples at 48 kHz is 4096 samples, about 85 ms of constant signal for the
// engine to measure.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int engineBlocks = 32;
// Constant sample values for the two input channels: through dB() they are about -13.98 dB and
// -26.02 dB.
constexpr float channel0Level = 0.2f;
constexpr float channel1Level = 0.05f;
// readTolerance allows 0.05 dB between an engine reading and its expected value; sameLevel applies
// where two displays must show the same level.
constexpr float readTolerance = 0.05f;
constexpr float sameLevel = 0.001f;

/** Every meter silent; the analysis limits stay at 21600 Hz and no node is selected. */
Engine::MeterReadings silence()
{
    return {};
}

// 20·log10 of the gain, so 0.2 gives about -13.98 dB; a zero gain would give minus infinity, and
// only positive constants are passed here.
float dB (float gain)
{
    return 20.0f * std::log10 (gain);
}

// The clip hold outranks the level. Otherwise -3 and -12 dB are the lowest levels that count as
// HIGH and CAUTION, so -3.0 reads HIGH, -12.0 reads CAUTION and -12.1 reads SAFE.
juce::String levelLabel (const MeterDisplayState& meter)
{
    if (meter.clipHold > 0.0)
        return "CLIP";
    if (meter.level >= -3.0f)
        return "HIGH";
    return meter.level >= -12.0f ? "CAUTION" : "SAFE";
}
} // namespace

// Silent readings with one peak on each port and no clip flags. The peaks are given as exact float
// bit patterns, so every run feeds identical values into the three label ranges checked below.
MeterReadings MainInterfaceRun::levelReadings()
{
    auto readings = silence();
    readings.inputPeak = std::bit_cast<float> (0x3e00e9f9u);   // -18 dBFS
    readings.output1Peak = std::bit_cast<float> (0x3ecbd4b4u); // -8 dBFS
    readings.output2Peak = std::bit_cast<float> (0x3f5765acu); // -1.5 dBFS
    return readings;
}

//==================================================================================================
// Port meter readings and their words.

void MainInterfaceRun::portMeterReadings()
{
    // The lambdas read the display state at the moment they are called, so each check sees the
    // most recent updateMeters.
    auto& board = *SelfCheckAccess::board (workspace);
    auto& editor = *SelfCheckAccess::ioEditor (workspace);
    const auto boardLevel = [&board] (int port) { return board.meterDisplayState (port).level; };
    const auto inspectorLevel = [&editor] { return editor.meters[(size_t) editor.port].level; };

    workspace.setMessage ({}, false);
    // A long silent step first lets every bar fall to its floor and clears any hold, so the engine
    // reading below starts from a known state.
    workspace.updateMeters (silence(), settle);

    {
        // An engine of the run's own, never attached to a device: its readings come from the blocks fed here.
        State fixture;
        // Every effect is disabled, master is at 0 dB and Out 2 has its own trim of -20 dB (a gain
        // of 0.1). The check below therefore expects Out 1 to carry channel 0 unchanged and Out 2
        // to carry channel 1 scaled by 0.1.
        fixture.enabled.fill (false);
        fixture.outputDb = 0.0f;
        fixture.outputsLinked = false;
        fixture.output2Db = -20.0f;

        Engine engine;
        engine.setState (fixture);
        // prepare is called before the first process so the engine knows the rate and block size
        // it is fed with.
        engine.prepare (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < engineBlocks; ++block)
        {
            // Both channels are refilled before every block, so each block starts from the same
            // constant input whatever process left in the buffer.
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), channel0Level, blockSize);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (1), channel1Level, blockSize);
            engine.process (buffer);
        }
        // The collected readings arrive in one frame step, as a single display update would
        // deliver them.
        workspace.updateMeters (engine.consumeMeterReadings(), frame);
    }

    // Expected values: input 20·log10(0.2) ≈ -13.98 dB, Out 1 the same, and Out 2 20·log10(0.05 ×
    // 0.1) = 20·log10(0.005) ≈ -46.02 dB, so all three displays are told apart.
    check (std::abs (boardLevel (input) - dB (channel0Level)) < readTolerance
               && std::abs (boardLevel (out1) - dB (channel0Level)) < readTolerance
               && std::abs (boardLevel (out2) - dB (channel1Level * 0.1f)) < readTolerance,
           "Real engine readings reach the three distinct port displays");

    // The editor's meters are indexed by its own port, which selectPort sets; comparing it with
    // the board shows which channel the inspector reads.
    workspace.selectPort (out1);
    check (std::abs (inspectorLevel() - boardLevel (out1)) < sameLevel, "Out 1 inspector reads only its own channel");
    workspace.selectPort (out2);
    check (std::abs (inspectorLevel() - boardLevel (out2)) < sameLevel,
           "Switching to quiet Out 2 does not retain the loud Out 1 meter");

    // onClick is tested first because calling an empty std::function would throw.
    if (editor.linkedButton.onClick != nullptr)
        editor.linkedButton.onClick();
    // After linking, the readings must still differ: Out 1 at about -13.98 dB lies about 32 dB
    // above Out 2 at about -46.02 dB, which is well over the 20 dB asked for.
    check (std::abs (inspectorLevel() - boardLevel (out2)) < sameLevel && boardLevel (out1) > boardLevel (out2) + 20.0f,
           "Linked controls preserve independent channel meter readings");

    workspace.updateMeters (silence(), settle);
    // Settling first and then showing levelReadings for a single frame puts fresh peaks on each
    // port with no clip hold, so the label comes from the level alone.
    workspace.updateMeters (levelReadings(), frame);
    check (levelLabel (board.meterDisplayState (input)) == "SAFE" && levelLabel (board.meterDisplayState (out1)) == "CAUTION"
               && levelLabel (board.meterDisplayState (out2)) == "HIGH",
           "Green yellow and red ranges also have distinct text labels");
    // The colours the meters are painted with, against the documented ones: a changed colour fails here.
    check (meter_colours::green == documentedGreen && meter_colours::amber == documentedAmber
               && meter_colours::red == documentedRed && documentedGreen != documentedAmber && documentedAmber != documentedRed,
           "Caution and high colors switch at the documented dB boundaries");

    // The last steps only arrange the first factory preset at this size for the named snapshot.
    workspace.setSize (1280, 850);
    workspace.getEngine().setState (SelfCheckAccess::factoryPresets (workspace).front());
    SelfCheckAccess::selectedType (workspace) = amplifier;
    workspace.refresh (true);
    finishAnimations();
    board.selectNode (amplifier);
    takeSnapshot ("56-port-meter-safe-caution-high");
}

//==================================================================================================
// Peak hold, clip hold and silence.

void MainInterfaceRun::meterTiming()
{
    auto& board = *SelfCheckAccess::board (workspace);
    auto& editor = *SelfCheckAccess::ioEditor (workspace);
    const auto meter = [&board] (int port) { return board.meterDisplayState (port); };
    // A copy, so the clip flags can be set below and cleared again before the last snapshot.
    auto readings = levelReadings();

    // One frame of the peak readings sets Out 2's peak marker; held records where it sits.
    workspace.updateMeters (readings, frame);
    const auto held = meter (out2).peak;
    // After 0.5 s of silence the bar has dropped under -10 dB while the marker has not moved.
    // After 0.6 s more (1.1 s in total) it has moved, so the hold ends between those two times.
    workspace.updateMeters (silence(), 0.5);
    check (meter (out2).level < -10.0f && std::abs (meter (out2).peak - held) < sameLevel,
           "A brief signal peak remains visible while the bar falls");
    workspace.updateMeters (silence(), 0.6);
    check (meter (out2).peak < held, "Peak marker releases after its one-second hold");

    // Only the input and Out 2 report a clip, so Out 1 must keep no clip hold.
    readings.inputClip = true;
    readings.output2Clip = true;
    workspace.updateMeters (readings, frame);
    check (meter (input).clipHold > 0.0 && ! (meter (out1).clipHold > 0.0) && meter (out2).clipHold > 0.0,
           "Clipping events latch only the affected ports");

    // The same steps as installRig: set the state, select the amplifier type, refresh and finish
    // the animations before measuring.
    const auto showRig = [this] (const State& rig) {
        workspace.getEngine().setState (rig);
        SelfCheckAccess::selectedType (workspace) = amplifier;
        workspace.refresh (true);
        finishAnimations();
    };

    workspace.setSize (1120, 800);
    showRig (separatePopulatedRig);
    workspace.selectPort (out2);
    takeSnapshot ("57-port-meter-clip-minimum-parallel");
    // Read after selectPort(out2), so it shows the editor's copy of Out 2's clip hold.
    const auto inspectorClip = [&editor] { return editor.meters[(size_t) editor.port].clipHold; };
    check (inspectorClip() > 0.0, "Output inspector shares the port clip hold");

    // Counting from the frame that fed the clip, the hold is still set after 1.8 s and cleared
    // after 2.1 s, on the board and in the inspector alike.
    workspace.updateMeters (silence(), 1.8);
    check (meter (out2).clipHold > 0.0, "Clip indicator survives a short transient");
    workspace.updateMeters (silence(), 0.3);
    check (! (meter (out2).clipHold > 0.0) && ! (inspectorClip() > 0.0),
           "Clip indicator clears after two seconds without another event");

    workspace.updateMeters (silence(), settle);
    // The floor is compared exactly, so a bar that settles to any value other than -60 dB fails.
    check (meter (input).level == -60.0f && meter (out1).level == -60.0f && meter (out2).level == -60.0f,
           "All meters settle to the floor in silence");

    workspace.setSize (1920, 850);
    showRig (legacyPopulatedRig (SelfCheckAccess::factoryPresets (workspace).front()));
    // The clip flags are cleared so the wide snapshot shows levels without any clip hold.
    readings.inputClip = false;
    readings.output2Clip = false;
    workspace.updateMeters (readings, frame);
    board.selectNode (amplifier);
    takeSnapshot ("58-port-meter-wide-legacy");
}

} // namespace ombrel
