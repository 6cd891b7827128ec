/*
 * Checks how incoming MIDI reaches the workspace: Program Change with bank select, the CC 64 drive
 * switch, the expression pedal and bindings, foot switches with tap and hold, the looper foot
 * mode, live-set scenes, the tuner action and tap tempo. Messages enter through the engine's
 * handleIncomingMidiMessage as the device layer would hand them over, stamped in seconds. They
 * take effect only when a test calls poll, which runs the workspace's MIDI poll timer by hand. The
 * Isolated fixture pairs a self-check workspace with a stepped clock, so hold times and tap
 * intervals follow the clock.now values the tests set. It also puts the router on a
 * default-constructed config and loads a drive rig. Tests then check the bank position, the rig,
 * the undo history and the status line after each poll.
 */
#include <gtest/gtest.h>

#include "InspectorTestSupport.h"
#include "TestDevices.h"
#include "WorkspaceTestSupport.h"
#include "board/PresetBar.h"
#include "panels/LiveSetPanel.h"
#include "panels/PracticePanel.h"
#include "panels/TunerPanel.h"
#include "support/TempHome.h"

namespace workspaceMidiTest
{
using ombrel::FootController;
using ombrel::MainComponent;
using ombrel::SessionLooper;
using ombrel::State;
using namespace korvane::test;

namespace
{
// Derived from the effect type, so the index follows the enum's order.
constexpr int overdrive = ombrel::typeIndex (ombrel::EffectType::overdrive);

/** A message as the device layer hands it over: stamped in seconds on the millisecond counter the workspace
    clock stands in for. */
juce::MidiMessage stamped (juce::MidiMessage message, double timeMs)
{
    // Milliseconds to seconds: a press at 600 ms is stamped 0.6. The foot-switch tests rely on
    // these stamps rather than on the clock at poll time.
    message.setTimeStamp (timeMs / 1000.0);
    return message;
}

void send (MainComponent& w, const juce::MidiMessage& message)
{
    // Goes in through the engine's MIDI input callback, so nothing is applied until a poll.
    w.getEngine().handleIncomingMidiMessage (nullptr, message);
}

void controller (MainComponent& w, int number, int value, double timeMs = 0.0)
{
    // Always channel 1; timeMs stays 0 for tests where holds and taps play no part.
    send (w, stamped (juce::MidiMessage::controllerEvent (1, number, value), timeMs));
}

void poll (MainComponent& w)
{
    // Runs the MIDI poll tick on demand; every queued message waits until then.
    w.timerCallback (MainComponent::midiPollTimer);
}

/** A live rig with an overdrive block (off), a Volume block and a delay, with `bindings`. */
State driveRig (std::vector<ombrel::MidiBinding> bindings = {})
{
    // The overdrive is present but off, so CC 64 has something to switch on; Volume gives the
    // pedal its volumePosition target and the delay gives bindings delayMix.
    auto rig = namedRig ("Drive");
    rig.present[(size_t) overdrive] = true;
    rig.enabled[(size_t) overdrive] = false;
    rig.present[(size_t) ombrel::typeIndex (ombrel::EffectType::volume)] = true;
    rig.present[(size_t) ombrel::typeIndex (ombrel::EffectType::delay)] = true;
    rig.midiBindings = std::move (bindings);
    return rig;
}

struct Isolated
{
    // The status label is printed if the preset fails to load, since later assertions would be
    // meaningless without the Drive rig.
    explicit Isolated (State rig = driveRig()) : w (true, true)
    {
        EXPECT_TRUE (w.getEngine().midiRouter.configure ({}).wasOk());
        w.applyPreset (std::move (rig), -1, -1);
        EXPECT_EQ (w.getEngine().state().name, "Drive") << ombrel::SelfCheckAccess::statusLabel (w).getText();
    }

    // Members are constructed in declaration order: JUCE, the temporary home and the stepped clock
    // all exist before the workspace and outlive it.
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition { 0 };
    SteppedClock clock;
    MainComponent w;
};
} // namespace

//==================================================================================================
// Program Change and the drive switch

TEST (WorkspaceMidi, ProgramChangeSelectsBankAndSlotWithOrWithoutBankSelect)
{
    Isolated f;
    auto& w = f.w;

    // Bank select LSB 1 puts program 21 at 128 + 21 = 149: the last slot of the last bank.
    controller (w, 32, 1);
    send (w, juce::MidiMessage::programChange (1, 21));
    poll (w);
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 49);
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 2);

    // With bank select off, the bank received before no longer counts.
    ombrel::MidiRouter::Config config;
    config.bankSelect = false;
    // A default-constructed Config, so bankSelect is the only setting that differs from what
    // Isolated configured.
    ASSERT_TRUE (w.getEngine().midiRouter.configure (config).wasOk());
    // Program 0 now means bank 0 slot 0, whatever LSB was received earlier.
    send (w, juce::MidiMessage::programChange (1, 0));
    poll (w);
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 0);
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 0);

    // Each program is taken once.
    w.selectBankSlot (3, 1);
    poll (w);
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 3);
}

TEST (WorkspaceMidi, Cc64SwitchesTheOverdriveAsOneUndoableEditEach)
{
    Isolated f;
    auto& w = f.w;

    // 127 switches the drive on and 0 switches it off; each switch adds one history step and is
    // stored in the bank slot as well.
    controller (w, 64, 127);
    poll (w);
    EXPECT_TRUE (w.getEngine().state().enabled[(size_t) overdrive]);
    EXPECT_EQ (presetRoad (w).history().getSteps().size(), 1u);
    EXPECT_TRUE (presetRoad (w).bank().get (presetRoad (w).bank().selectedBank, presetRoad (w).bank().selectedSlot).enabled[(size_t) overdrive])
        << "the edit reaches the bank slot";

    // A poll with nothing new queued must not apply the earlier value a second time.
    poll (w);
    EXPECT_EQ (presetRoad (w).history().getSteps().size(), 1u) << "a value is taken once";

    controller (w, 64, 0);
    poll (w);
    EXPECT_FALSE (w.getEngine().state().enabled[(size_t) overdrive]);
    EXPECT_EQ (presetRoad (w).history().getSteps().size(), 2u);
}

TEST (WorkspaceMidi, APedalOrBindingMoveReachesTheRigAndClearsTheUndoHistory)
{
    ombrel::MidiBinding mix;
    mix.target = "delayMix";
    mix.cc = 20;
    mix.channel = 1;

    struct Row
    {
        const char* what;
        int cc;
        float State::* member;
    };
    for (const auto& row : { Row { "pedal", 11, &State::volumePosition }, Row { "binding", 20, &State::delayMix } })
    {
        SCOPED_TRACE (row.what);
        Isolated f (driveRig ({ mix }));
        auto& w = f.w;

        // The drive switch first adds one undo step, so the test can see the following move clear
        // it.
        controller (w, 64, 127);
        poll (w);
        ASSERT_EQ (presetRoad (w).history().getSteps().size(), 1u);
        const auto generation = presetRoad (w).history().getGeneration();

        // CC 11 drives the pedal and CC 20 the binding; either move sets its target to 0 and,
        // unlike the drive switch, empties the history and raises its generation by one.
        controller (w, row.cc, 0);
        poll (w);
        EXPECT_EQ (w.getEngine().state().*(row.member), 0.0f);
        EXPECT_TRUE (presetRoad (w).history().getSteps().empty());
        EXPECT_EQ (presetRoad (w).history().getIndex(), 0u);
        EXPECT_EQ (presetRoad (w).history().getGeneration(), generation + 1);
        EXPECT_TRUE (w.getEngine().state().enabled[(size_t) overdrive]) << "the rest of the audible rig stays";
    }
}

TEST (WorkspaceMidi, PedalAndBindingMovesWhileAPresetPreparesPlayOnTheAudibleRigAndSpareTheRequestedOne)
{
    // A workspace on a test device that never calls back: a requested preset stays prepared but not taken
    // over until the test plays the device, so the polls below run while it is pending.
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition { 0 };
    // One test device with a 128-sample buffer, chosen in the settings written below so the
    // workspace opens it at 48 kHz.
    TestDevices devices { juce::Array<int> { 128 } };
    juce::XmlElement device ("DEVICESETUP");
    device.setAttribute ("deviceType", testType);
    device.setAttribute ("audioOutputDeviceName", testOutput);
    device.setAttribute ("audioDeviceRate", 48000.0);
    device.setAttribute ("audioDeviceBufSize", 128);
    writeSettings (0, { { "audioDevice", device.toString() } });
    MainComponent w (false, false);
    // With the timers stopped, only the test's poll and landPending calls move MIDI and preset
    // changes forward.
    ombrel::WorkspaceTestAccess::stopTimers (w);
    ASSERT_NE (ombrel::SelfCheckAccess::deviceManager (w).getCurrentAudioDevice(), nullptr);
    ASSERT_TRUE (w.getEngine().midiRouter.configure ({}).wasOk());

    ombrel::MidiBinding mix;
    mix.target = "delayMix";
    mix.cc = 20;
    mix.channel = 1;
    auto drive = driveRig ({ mix });
    // Playing rig at 0.5, requested rig at 0.75, moves to 0: each value shows which rig a move
    // reached.
    drive.delayMix = 0.5f;
    drive.volumePosition = 0.5f;
    w.applyPreset (drive, -1, -1);
    landPending (w);
    ASSERT_EQ (w.getEngine().state().name, "Drive");

    auto next = drive;
    next.name = "Next";
    next.delayMix = 0.75f;
    next.volumePosition = 0.75f;
    w.applyPreset (next, -1, -1);
    const auto requested = w.getEngine().presetTransitionStatus().requestedGeneration;
    ASSERT_TRUE (w.getEngine().presetTransitionStatus().pending);

    controller (w, 11, 0);
    controller (w, 20, 0);
    poll (w);
    const auto during = w.getEngine().presetTransitionStatus();
    EXPECT_TRUE (during.pending) << "the moves neither cancel nor land the requested preset";
    EXPECT_EQ (during.requestedGeneration, requested);
    EXPECT_EQ (during.state.name, "Drive");
    EXPECT_EQ (during.state.volumePosition, 0.0f) << "the pedal moves the rig that plays";
    EXPECT_EQ (during.state.delayMix, 0.0f) << "so does the binding";

    landPending (w);
    const auto landed = w.getEngine().state();
    EXPECT_EQ (landed.name, "Next");
    // The requested rig lands with its own 0.75, untouched by the move made while it was pending.
    EXPECT_EQ (landed.delayMix, 0.75f) << "a binding value sent for the old preset never reaches the new one";
}

//==================================================================================================
// Foot switches, on the default mapping: CC 80 to 83 tap Preset A, B, C and Tap tempo; CC 80 holds Bank down

TEST (WorkspaceMidi, AHoldFiresWithinOnePollWhileTheSwitchIsStillDown)
{
    Isolated f;
    auto& w = f.w;
    auto& clock = f.clock;

    // Switch 1 (CC 80) holds Bank down: it steps from bank 5 to bank 4 at the hold time, not at release.
    w.selectBankSlot (4, 1);
    const auto down = clock.now;
    controller (w, 80, 127, down);
    // 599 ms after the press is one short of the hold time, so nothing fires yet.
    clock.now = down + 599.0;
    poll (w);
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 4);

    // At exactly 600 ms the hold is due and fires in this poll with the switch still down; the
    // slot stays 1.
    clock.now = down + 600.0;
    poll (w);
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 3);
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 1);

    controller (w, 80, 0, down + 900.0);
    clock.now = down + 900.0;
    poll (w);
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 3) << "the release after a hold is no tap";
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 1);
}

TEST (WorkspaceMidi, APressAndReleaseQueuedBeforeOnePollAreATapEvenWhenThePollComesLate)
{
    Isolated f;
    auto& w = f.w;
    auto& clock = f.clock;

    const auto down = clock.now;
    // CC 81 is switch 2, Preset B, so the tap selects slot 1 in the current bank 0.
    controller (w, 81, 127, down);
    controller (w, 81, 0, down + 100.0);
    clock.now = down + 700.0;  // past the hold time: only the events' own times decide
    poll (w);
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 1);
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 0);
}

TEST (WorkspaceMidi, EventsOfAnOlderMappingAreDropped)
{
    Isolated f;
    auto& w = f.w;

    // A full tap on CC 81 is queued under the default mapping.
    controller (w, 81, 127, f.clock.now);
    controller (w, 81, 0, f.clock.now + 50.0);
    ombrel::MidiRouter::Config remapped;
    remapped.foot.holdMs = 800;
    // The router is reconfigured while the tap is still queued; the tap belongs to the old
    // mapping, so the poll discards it and the slot stays 0.
    ASSERT_TRUE (w.getEngine().midiRouter.configure (remapped).wasOk());
    f.clock.now += 100.0;
    poll (w);
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 0);
}

TEST (WorkspaceMidi, BankStepsGoFromTheDestinationOfAChangeStillPreparing)
{
    // A workspace that is neither isolated nor on a device: its preset changes wait until the test lands them.
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition { 0 };
    MainComponent w (false, true);

    // While bank 6 slot 1 is still pending, bank steps count from 6 rather than from the live
    // bank; BankUp keeps the slot: 6 becomes 7, slot 1.
    w.selectBankSlot (6, 1);
    ASSERT_EQ (presetRoad (w).pendingBank(), 6);
    w.handleFootAction (FootController::BankUp);
    landPending (w);
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 7);
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 1);

    // Preset C picks slot 2 in bank 7.
    w.handleFootAction (FootController::PresetC);
    landPending (w);
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 7);
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 2);

    w.selectBankSlot (0, 0);
    landPending (w);
    // From bank 0 a step down is clamped, not wrapped around.
    w.handleFootAction (FootController::BankDown);
    landPending (w);
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 0) << "the bank stays inside 1..50";
}

TEST (WorkspaceMidi, TheLooperFootModeDrivesTheLooperAndStillTapsTheTempo)
{
    Isolated f;
    auto& w = f.w;
    // The player switches the looper's foot mode on in the practice window.
    w.showPractice();
    auto* practice = toolContent<ombrel::PracticePanel> (w, Tool::practice);
    ASSERT_NE (practice, nullptr);
    // The foot mode is switched on through the panel's own button, and the workspace flag confirms
    // it took.
    practice->looper.footMode.triggerClick();
    settle();
    ASSERT_TRUE (ombrel::WorkspaceTestAccess::looperFootMode (w));
    closeTool (w, Tool::practice);

    struct Row
    {
        FootController::Action action;
        int looperState;
        int command;
    };
    // Each row sets the looper state, clears any command, sends one action and reads back the
    // queued command: Preset A cycles record and play, Preset B toggles overdub, Preset C stops,
    // Tuner clears, and bank steps queue nothing.
    const Row rows[] = {
        { FootController::PresetA, SessionLooper::stop, SessionLooper::record },
        { FootController::PresetA, SessionLooper::record, SessionLooper::play },
        { FootController::PresetA, SessionLooper::play, SessionLooper::record },
        { FootController::PresetB, SessionLooper::play, SessionLooper::overdub },
        { FootController::PresetB, SessionLooper::overdub, SessionLooper::play },
        { FootController::PresetC, SessionLooper::play, SessionLooper::stop },
        { FootController::Tuner, SessionLooper::play, SessionLooper::clear },
        { FootController::BankUp, SessionLooper::play, SessionLooper::none },
        { FootController::BankDown, SessionLooper::play, SessionLooper::none },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (FootController::actionName (row.action));
        w.getEngine().looper.state.store (row.looperState);
        w.getEngine().looper.command.store (SessionLooper::none);
        w.handleFootAction (row.action);
        EXPECT_EQ (w.getEngine().looper.command.load(), row.command);
    }
    // In foot mode, none of these actions moved the bank or opened the tuner.
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 0);
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 0);
    EXPECT_EQ (toolWindow<ombrel::TunerDialog> (w, Tool::tuner), nullptr);

    w.getEngine().looper.command.store (SessionLooper::none);
    // actionMs is set directly as each tap's time: 10000 and 10500 ms are a 500 ms interval, and
    // 60000 / 500 = 120 BPM, with no looper command queued.
    for (const auto at : { 10000.0, 10500.0 })
    {
        w.getEngine().midiRouter.footSwitches.actionMs = at;
        w.handleFootAction (FootController::TapTempo);
    }
    EXPECT_EQ (w.getEngine().state().bpm, 120.0f);
    EXPECT_EQ (w.getEngine().looper.command.load(), SessionLooper::none);
}

TEST (WorkspaceMidi, WithTheLiveSetsFootToggleOnBankUpStepsTheScene)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition { 0 };
    auto w = std::make_unique<MainComponent> (true, true);
    WorkspaceWindow window (*w);

    ombrel::LiveSet set;
    ombrel::LiveSong song;
    song.name = "Opener";
    // Each scene carries a named rig, so the scene's name shows up in the engine state once it is
    // taken.
    for (const auto* name : { "Verse", "Chorus" })
        song.scenes.push_back ({ name, namedRig (name) });
    set.songs.push_back (song);
    // The set is written beside the bank file before the panel opens, so there is a song 0 and a
    // scene 0 to select.
    ASSERT_TRUE (set.save (ombrel::SelfCheckAccess::bankFile (*w).getSiblingFile ("live-setlist.json")).wasOk());

    w->showLiveSet();
    auto* dialog = toolWindow (*w, Tool::liveSet);
    ASSERT_NE (dialog, nullptr);
    auto* panel = dynamic_cast<ombrel::LiveSetPanel*> (dialog->getContentComponent());
    ASSERT_NE (panel, nullptr);
    settle();
    ASSERT_EQ (panel->selectedSongIndex(), 0);
    ASSERT_EQ (panel->selectedSceneIndex(), 0);

    // Off: the bank steps.
    w->handleFootAction (FootController::BankUp);
    EXPECT_EQ (presetRoad (*w).bank().selectedBank, 1);

    window.click (panel->footswitchToggle);
    settle();
    ASSERT_TRUE (panel->footswitchToggle.getToggleState());
    // With the toggle on, BankUp steps from Verse to Chorus and loads its rig, while the bank
    // stays at 1.
    w->handleFootAction (FootController::BankUp);
    settle();
    EXPECT_EQ (panel->selectedSceneIndex(), 1);
    EXPECT_EQ (w->getEngine().state().name, "Chorus");
    EXPECT_EQ (presetRoad (*w).bank().selectedBank, 1);

    dialog->setVisible (false);
    closeTool (*w, Tool::liveSet);
    w.reset();
}

TEST (WorkspaceMidi, TheTunerActionOpensTheTunerAndClosesItAgain)
{
    Isolated f;
    auto& w = f.w;
    WorkspaceWindow window (w);

    // The same action toggles: the first opens the tuner and lights its button, the second closes
    // it and clears the button.
    w.handleFootAction (FootController::Tuner);
    ASSERT_NE (toolWindow<ombrel::TunerDialog> (w, Tool::tuner), nullptr);
    EXPECT_TRUE (ombrel::SelfCheckAccess::tunerButton (w).getToggleState());
    w.handleFootAction (FootController::Tuner);
    EXPECT_EQ (toolWindow<ombrel::TunerDialog> (w, Tool::tuner), nullptr);
    EXPECT_FALSE (ombrel::SelfCheckAccess::tunerButton (w).getToggleState());
}

//==================================================================================================
// Tap tempo

TEST (WorkspaceMidi, TapsSetTheTempoFromTheAverageOfTheLastFourIntervals)
{
    Isolated f;
    auto& w = f.w;
    auto& clock = f.clock;

    // The tap button and the preset bar's tap both tap now, on the workspace clock.
    struct Row
    {
        double gap;
        float bpm;
        juce::String message;
    };
    // Gaps are in ms before each tap. The tempo is 60000 divided by the mean of the last four
    // intervals, rounded: 500 ms gives 120, and 475 ms gives 126.3, shown as 126. A 2001 ms gap
    // starts over, so the next 400 ms alone gives 150, and a 249 ms gap sets nothing.
    const Row rows[] = {
        { 500.0, 120.0f, "Tempo set to 120 BPM." },
        { 500.0, 120.0f, "Tempo set to 120 BPM." },
        { 500.0, 120.0f, "Tempo set to 120 BPM." },
        { 500.0, 120.0f, "Tempo set to 120 BPM." },
        { 400.0, 126.0f, "Tempo set to 126 BPM." },  // 500, 500, 500, 400: 475 ms
        { 2001.0, 126.0f, "Tap again to set the tempo." },
        { 400.0, 150.0f, "Tempo set to 150 BPM." },  // the pause started over
        { 249.0, 150.0f, "Tap again to set the tempo." },
    };
    ombrel::WorkspaceTestAccess::tapButton (w).onClick();
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Tap again to set the tempo.") << "a first tap has no interval";
    int n = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (n);
        clock.now += row.gap;
        // Even rows tap through the tap button and odd rows through the preset bar, so both
        // sources feed one tap history.
        if (n++ % 2 == 0)
            ombrel::WorkspaceTestAccess::tapButton (w).onClick();
        else
            ombrel::SelfCheckAccess::presetBar (w)->onTap();
        EXPECT_EQ (w.getEngine().state().bpm, row.bpm);
        EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), row.message);
        // Every tap, counted or not, moves the beat origin to the tap's time.
        EXPECT_EQ (ombrel::WorkspaceTestAccess::beatOrigin (w), clock.now);
    }
}

TEST (WorkspaceMidi, AFootTapCountsFromTheMomentTheSwitchWentDown)
{
    Isolated f;
    auto& w = f.w;
    auto& clock = f.clock;

    // Switch 4 (CC 83) taps the tempo; both gestures wait for one late poll.
    const auto start = clock.now;
    // Each press is released 60 ms later. The interval runs from press to press, 500 ms or 120
    // BPM, and the beat origin is the second press, not its release or the late poll at 900 ms.
    for (const auto at : { start, start + 500.0 })
    {
        controller (w, 83, 127, at);
        controller (w, 83, 0, at + 60.0);
    }
    clock.now = start + 900.0;
    poll (w);
    EXPECT_EQ (w.getEngine().state().bpm, 120.0f);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Tempo set to 120 BPM.");
    EXPECT_EQ (ombrel::WorkspaceTestAccess::beatOrigin (w), start + 500.0);
}

TEST (WorkspaceMidi, APollTakesAtMost64QueuedEventsAndLeavesTheRestForTheNext)
{
    Isolated f;
    // The clock below reads this test's locals: the stepped clock is back before they go.
    struct RestoreClock
    {
        SteppedClock& clock;
        // Declared after f, so it is destroyed first: the workspace's teardown then reads the
        // stepped clock, not a lambda over locals that are already gone.
        ~RestoreClock() { MainComponent::clockForTesting() = [&c = clock] { return c.now; }; }
    } restore { f.clock };
    auto& w = f.w;
    auto& foot = w.getEngine().midiRouter.footSwitches;

    // Switch 4 (CC 83) taps the tempo. 31 taps fill the ring but for one tap; while the poll runs, the
    // workspace clock (read at the poll's start and by each tempo message) queues 4 more taps as a
    // controller sending meanwhile would, each as soon as the ring has room for it.
    double at = f.clock.now;
    // A tap is two events, press and release 10 ms apart, and each tap comes 500 ms after the
    // last.
    auto queueTap = [&] {
        controller (w, 83, 127, at);
        controller (w, 83, 0, at + 10.0);
        at += 500.0;
    };
    // 31 taps are 62 events queued before the poll.
    for (int i = 0; i < 31; ++i)
        queueTap();
    int tapsToSend = 4;
    MainComponent::clockForTesting() = [&] {
        // A tap is queued only while two places are free in the ring, so none is dropped, as
        // droppedEvents confirms.
        if (tapsToSend > 0 && foot.enqueuePosition.load() - foot.dequeuePosition + 2 <= FootController::queueSize)
        {
            --tapsToSend;
            queueTap();
        }
        return f.clock.now;
    };
    const auto queuedBefore = foot.enqueuePosition.load();
    const auto takenBefore = foot.dequeuePosition;

    poll (w);
    ASSERT_EQ (tapsToSend, 0);
    ASSERT_EQ (foot.droppedEvents.load(), 0u);
    // 62 events queued before and 8 during the poll make 70; the first poll stops at 64 and the
    // second takes the remaining 6.
    EXPECT_EQ (foot.enqueuePosition.load() - queuedBefore, 8u) << "four taps came in during the poll";
    EXPECT_EQ (foot.dequeuePosition - takenBefore, 64u) << "one poll takes 64 events";

    poll (w);
    EXPECT_EQ (foot.dequeuePosition - takenBefore, 70u) << "the next poll takes the rest";
    EXPECT_EQ (w.getEngine().state().bpm, 120.0f);
    // queueTap already advanced `at` past the last tap, so at - 500 is that tap's press time.
    EXPECT_EQ (ombrel::WorkspaceTestAccess::beatOrigin (w), at - 500.0) << "the last tap was handled";
}

TEST (WorkspaceMidi, EightSwitchesHeldPastTheirHoldTimeAllFireInOnePoll)
{
    Isolated f;
    auto& w = f.w;

    ombrel::MidiRouter::Config eight;
    eight.foot.activeSwitches = FootController::maxSwitches;
    for (int i = 0; i < FootController::maxSwitches; ++i)
        eight.foot.switches[(size_t) i] = { 90 + i, FootController::None, FootController::BankDown };
    ASSERT_TRUE (w.getEngine().midiRouter.configure (eight).wasOk());
    w.selectBankSlot (20, 2);

    const auto& foot = w.getEngine().midiRouter.footSwitches;
    const auto takenBefore = foot.dequeuePosition;
    const auto down = f.clock.now;
    for (int i = 0; i < FootController::maxSwitches; ++i)
        controller (w, 90 + i, 127, down + i);
    f.clock.now = down + FootController::maxSwitches;
    poll (w);
    ASSERT_EQ (foot.dequeuePosition - takenBefore, 8u) << "every press was taken";
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 20) << "no hold is due yet";

    // One hold round per switch: every due hold fires in this poll, none waits for the next.
    f.clock.now = down + 600.0 + FootController::maxSwitches - 1;
    poll (w);
    EXPECT_EQ (presetRoad (w).bank().selectedBank, 12);
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 2);
}

TEST (WorkspaceMidi, ATapRefusedAsAnEditDoesNotAnnounceATempo)
{
    // Before any preset is live every edit is refused; the refusal stays on the status line.
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition { 0 };
    SteppedClock clock;
    MainComponent w (true, true);
    const auto before = w.getEngine().state().bpm;

    // With no preset loaded, two taps 500 ms apart would mean 120 BPM, but the edit is refused and
    // the tempo stays as before.
    w.tapTempo (clock.now);
    w.tapTempo (clock.now + 500.0);
    EXPECT_EQ (w.getEngine().state().bpm, before);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Load a working preset before editing the rig.");
}

} // namespace workspaceMidiTest
