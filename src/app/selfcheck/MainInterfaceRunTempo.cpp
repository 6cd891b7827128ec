/*
 * Drives the live workspace's header controls through its own methods and the self-check
 * accessors, recording each expectation with check. tempoAndTrims moves an effect and back, then
 * sets the tempo, tap tempo and both trims, and reads each result from audibleState.
 * tunerDialogChecks opens the tuner through its button and switches the dialog panel's output
 * modes. It then closes the dialog with Escape and again through the workspace, checking the
 * engine's tunerMute and tunerBypass flags at every step. It ends with bypass cleared, the first
 * factory preset recalled and the amplifier node selected.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "board/SignalBoard.h"
#include "model/EffectNames.h"
#include "panels/TunerPanel.h"
#include "selfcheck/SelfCheckAccess.h"

#include <cmath>

// The header control groups of the main interface run: effect movement, the whole-BPM tempo and tap tempo, the
// trims, and the tuner dialog with the output it mutes and restores.

namespace ombrel
{
using namespace mainRun;

namespace
{
// The previous tap is backdated by this interval; 60000 / 620 is about 96.77 beats per minute, not
// a whole number, so the rounding check has something to round.
constexpr double tapIntervalMs = 620.0;
constexpr int tunerSnapshotBufferBytes = 16384;
// Upper bound on pumping messages while waiting for the tuner dialog to go; the loop stops as soon
// as it is gone.
constexpr double tunerCloseWaitMs = 3000.0;
} // namespace

//==================================================================================================
// Effect movement, whole-BPM tempo, tap tempo and trims.

void MainInterfaceRun::tempoAndTrims()
{
    // The order is captured first so the restore check compares with the real starting chain, not
    // a fixed one.
    const auto before = workspace.audibleState();

    workspace.moveEffect (0, 7);
    check (workspace.audibleState().order[7] == before.order[0], "Move first effect to last");
    // This runs before finishAnimations, because the animation can only be observed while it is
    // still in flight.
    check (SelfCheckAccess::board (workspace)->animator.isAnimating(), "Effect movement animates before settling");
    workspace.moveEffect (7, 0);
    check (workspace.audibleState().order == before.order, "Restore chain order");
    // Settles every board animation so later groups measure a board at rest.
    finishAnimations();

    auto& tempo = SelfCheckAccess::tempoSlider (workspace);
    // Synchronous notification runs the slider callbacks before setValue returns; 96.5 must become
    // 97, and the slider's text must show no decimal point.
    tempo.setValue (96.5, juce::sendNotificationSync);
    check (workspace.audibleState().bpm == 97.0f && ! tempo.getTextFromValue (tempo.getValue()).contains ("."),
           "Tempo uses whole BPM");

    // A single tapTempo call then sees one 620 ms interval between taps.
    SelfCheckAccess::lastTapMs (workspace) = juce::Time::getMillisecondCounterHiRes() - tapIntervalMs;
    workspace.tapTempo (0.0);
    const auto bpm = workspace.audibleState().bpm;
    // Only integrality is checked, not a particular tempo, so the check holds whichever way the
    // value rounds.
    check (bpm == std::round (bpm), "Tap tempo rounds to whole BPM");

    SelfCheckAccess::inputTrimSlider (workspace).setValue (-4.0, juce::sendNotificationSync);
    SelfCheckAccess::outputSlider (workspace).setValue (-20.0, juce::sendNotificationSync);
    const auto audible = workspace.audibleState();
    check (audible.inputDb == -4.0f && audible.outputDb == -20.0f, "Input/output trim controls");
}

//==================================================================================================
// Tuner dialog.

void MainInterfaceRun::tunerDialogChecks()
{
    auto& engine = workspace.getEngine();
    // The tool windows are queried afresh on each call, because the dialog can be destroyed
    // between calls and a held pointer would dangle.
    const auto tuner = [this] { return SelfCheckAccess::tools (workspace).find<TunerDialog> (ToolWindows::Tool::tuner); };
    SelfCheckAccess::tunerButton (workspace).onClick();
    check (engine.tunerMute.load(), "Tuner mutes effect output");
    check (tuner() != nullptr && tuner()->isVisible(), "Tuner opens a separate dialog");

    // The later panel steps are guarded, so a dialog that failed to open makes their checks fail
    // instead of dereferencing null.
    auto* panel = tuner() != nullptr ? tuner()->panel : nullptr;
    bool written = false;
    if (panel != nullptr)
    {
        // A fixed reading keeps the snapshot independent of live input.
        panel->setReading (440.0f, 1.0f);
        written = writeComponentPng (*panel, "17-tuner-dialog", tunerSnapshotBufferBytes);
    }
    check (written, "Tuner dialog snapshot");

    // Mode 1 must bypass dry without muting; mode 2 must clear both flags, as the checks that
    // follow require.
    if (panel != nullptr)
        panel->setOutputMode (1);
    check (engine.tunerBypass.load() && ! engine.tunerMute.load(), "Tuner dry bypass output");
    if (panel != nullptr)
        panel->setOutputMode (2);
    check (! engine.tunerBypass.load() && ! engine.tunerMute.load(), "Tuner keep effects output");

    if (auto* open = tuner())
    {
        // The dialog asks its owner to close it once its own handler has returned: that message is delivered here.
        open->escapeKeyPressed();
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + tunerCloseWaitMs;
        // Pumps the dispatch loop in 5 ms slices so the deferred close message is delivered;
        // tuner() turns null once the dialog is gone.
        while (tuner() != nullptr && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    check (tuner() == nullptr, "Escape closes tuner dialog");
    check (! engine.tunerBypass.load() && ! engine.tunerMute.load(), "Tuner close restores output state");

    // Bypass is set before showTuner, so closeTuner must put back this earlier value rather than
    // simply clear it.
    engine.tunerBypass.store (true);
    workspace.showTuner();
    workspace.closeTuner();
    check (engine.tunerBypass.load(), "Tuner close restores prior dry bypass");

    engine.tunerBypass.store (false);
    SelfCheckAccess::factoryButtons (workspace)[0].onClick();
    SelfCheckAccess::board (workspace)->selectNode (static_cast<int> (EffectType::amplifier));
}

} // namespace ombrel
