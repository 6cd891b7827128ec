#include "app/MainComponent.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "panels/LiveSetPanel.h"
#include "panels/TunerPanel.h"

// The MIDI poll: everything the input threads left in the router reaches the rig here, on the message thread.
// Each poll handles a bounded amount, so a controller that floods the queue cannot stall the window; what is left
// waits for the next poll 8 ms later.

namespace ombrel
{

namespace
{
constexpr int maximumFootEventsPerPoll = 64;
constexpr double shortestTapMs = 250.0;
constexpr double longestTapMs = 2000.0;
constexpr size_t keptTapIntervals = 4;
} // namespace

void MainComponent::pollMidi()
{
    // Without an audio device nothing would ever take over a prepared rig: the poll plays the device's part, so
    // preset changes still complete.
    if (road.requested() != 0)
        driveWithoutDevice();

    finishPresetTransition();
    drainFootEvents (now());

    auto& router = engine.midiRouter;
    auto rig = audibleState();

    // Both run every poll, so neither leaves a value waiting behind the other.
    const bool pedalMoved = router.applyPendingExpression (rig);
    const bool bindingMoved = router.applyPresetBindings (rig);
    if (pedalMoved || bindingMoved)
    {
        // A controller sweep is not an edit: undoing would fight the hardware, so the history starts over.
        engine.setState (rig);
        road.history().clear();
        refresh (false);
    }

    const auto program = router.pendingProgram.exchange (-1);
    if (program >= 0 && program < PresetBank::bankCount * PresetBank::slotCount)
        selectBankSlot (program / PresetBank::slotCount, program % PresetBank::slotCount);

    const auto drive = router.pendingDrive.exchange (-1);
    if (drive == 0 || drive == 1)
    {
        // The drive switch is a deliberate player choice: it is an edit like a click on the block's power switch.
        auto edited = audibleState();
        edited.enabled[typeIndex (EffectType::overdrive)] = drive == 1;
        commitEdit (edited, false);
        refresh (false);
    }
}

void MainComponent::drainFootEvents (double timeMs)
{
    auto& foot = engine.midiRouter.footSwitches;
    auto fire = [this] (FootController::Action action) { handleFootAction (action); };

    foot.synchroniseGeneration();

    // Events of an older mapping are stale: a mapping change, a learn or an overflow happened since.
    FootController::Event event;
    for (int taken = 0; taken < maximumFootEventsPerPoll && foot.dequeue (event); ++taken)
    {
        foot.synchroniseGeneration();
        if (event.generation != foot.syncedGeneration)
            continue;

        // A hold that came due before this event happened before it.
        foot.drainHolds (std::min (timeMs, event.timeMs), fire);

        foot.synchroniseGeneration();
        if (event.generation != foot.syncedGeneration)
            continue;

        const auto action = foot.apply (event);
        if (action != FootController::None
            && event.generation == foot.generation.load (std::memory_order_acquire))
        {
            foot.actionMs = foot.lastGestureMs;
            handleFootAction (action);
        }
    }

    // Switches still held fire their hold as soon as it is due, not when they are released.
    foot.drainHolds (timeMs, fire);
}

void MainComponent::handleFootAction (FootController::Action action)
{
    if (auto* dialog = tools.find (Tool::liveSet))
        if (auto* panel = dynamic_cast<LiveSetPanel*> (dialog->getContentComponent()))
            if (panel->footswitch (action))
                return;

    if (looperFootMode && action != FootController::TapTempo)
    {
        const auto looperState = engine.looper.state.load (std::memory_order_acquire);
        int command = SessionLooper::none;
        switch (action)
        {
            case FootController::PresetA:
                command = looperState == SessionLooper::record ? SessionLooper::play : SessionLooper::record;
                break;
            case FootController::PresetB:
                command = looperState == SessionLooper::overdub ? SessionLooper::play : SessionLooper::overdub;
                break;
            case FootController::PresetC: command = SessionLooper::stop; break;
            case FootController::Tuner: command = SessionLooper::clear; break;
            default: break;
        }
        if (command != SessionLooper::none)
            engine.looper.command.store (command, std::memory_order_release);
        return;
    }

    road.audibleStatus();

    // Steps go from where a change still preparing is heading, so quick presses count every press.
    const auto [bank, slot] = road.heading();

    switch (action)
    {
        case FootController::PresetA: selectBankSlot (bank, 0); break;
        case FootController::PresetB: selectBankSlot (bank, 1); break;
        case FootController::PresetC: selectBankSlot (bank, 2); break;
        case FootController::BankUp: selectBankSlot (bank + 1, slot); break;
        case FootController::BankDown: selectBankSlot (bank - 1, slot); break;
        case FootController::TapTempo: tapTempo (engine.midiRouter.footSwitches.actionMs); break;
        case FootController::Tuner:
            if (tools.find<TunerDialog> (Tool::tuner) != nullptr)
                closeTuner();
            else
                showTuner();
            break;
        case FootController::None: break;
    }
}

void MainComponent::tapTempo (double timeMs)
{
    if (! (timeMs > 0.0))
        timeMs = now();

    beatOrigin = timeMs;
    const auto interval = timeMs - lastTapMs;
    lastTapMs = timeMs;

    if (interval < shortestTapMs || interval > longestTapMs)
    {
        tapIntervals.clear();
        setMessage ("Tap again to set the tempo.", false);
        return;
    }

    tapIntervals.push_back (interval);
    if (tapIntervals.size() > keptTapIntervals)
        tapIntervals.erase (tapIntervals.begin());

    const auto mean = std::accumulate (tapIntervals.begin(), tapIntervals.end(), 0.0) / (double) tapIntervals.size();
    const auto bpm = (int) std::lround (60000.0 / mean);

    auto edited = audibleState();
    edited.bpm = (float) bpm;
    commitEdit (edited, false);
    refresh (false);

    // A refused edit has said why; announcing the tempo over it would report a change that did not happen.
    if (engine.state().bpm == (float) bpm)
        setMessage ("Tempo set to " + juce::String (bpm) + " BPM.", false);
}

} // namespace ombrel
