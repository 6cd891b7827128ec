/*
 * Checks how the workspace wires its child editors to the engine and what it reports. Most tests
 * start from Wired, an isolated, device-free workspace with the rig "Wired" applied and landed.
 * Comparing the engine's live transition generation before and after an action tells whether a
 * change went through the preset road, starting a new transition, or was edited into the live rig
 * in place. The tests cover preset name typing, board edits by kind, port editor routing messages
 * and branch levels, input channel storage, mute without a device, instrument and noise actions,
 * factory buttons, header texts and ranges, and when a node selection opens the inspector.
 */
#include <gtest/gtest.h>

#include "InspectorTestSupport.h"
#include "TestDevices.h"
#include "app/WorkspaceSupport.h"
#include "board/IOEditor.h"
#include "board/PresetBar.h"
#include "board/SignalBoard.h"
#include "model/ThemeColour.h"
#include "support/TempHome.h"

namespace workspaceWiringTest
{
using ombrel::MainComponent;
using ombrel::State;
using namespace korvane::test;

namespace
{
/** An isolated, device-free workspace whose rig "Wired" is live and booked. */
struct Wired
{
    // Members are initialised before this body runs, so the workspace already exists; applying the
    // rig then checking booked() non-zero and requested() zero confirms it landed with nothing
    // pending.
    Wired()
    {
        workspace.applyPreset (namedRig ("Wired"), -1, -1);
        EXPECT_NE (presetRoad (workspace).booked(), 0u);
        EXPECT_EQ (presetRoad (workspace).requested(), 0u) << ombrel::SelfCheckAccess::statusLabel (workspace).getText();
    }

    // liveGeneration advances only when a new transition goes live, so an unchanged value means an
    // in-place edit.
    std::uint64_t liveId() { return workspace.getEngine().presetTransitionStatus().liveGeneration; }

    // Declaration order is initialisation order: the GUI runtime, home and edition must exist
    // before the workspace is built, and they outlive it.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { 0 };
    MainComponent workspace { true, true };
};

juce::String capture (const char* name)
{
    // Full path of a capture fixture in the test data's nam folder.
    return testFixture ("nam/" + juce::String (name)).getFullPathName();
}
} // namespace

TEST (WorkspaceWiring, TypedNamesCommitTheirFirst80CharactersAndAnEmptyNameNothing)
{
    Wired wired;
    auto& w = wired.workspace;
    WorkspaceWindow window (w);

    auto& editor = ombrel::WorkspaceTestAccess::presetNameEditor (w);
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    ASSERT_TRUE (editor.hasKeyboardFocus (true));
    // Select-all then backspace clears the existing name before typing.
    window.key (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
    window.key (juce::KeyPress (juce::KeyPress::backspaceKey));

    juce::String typed;
    // 90 characters cycling a to z, ten more than the limit, so truncation to the first 80 can be
    // checked.
    for (int i = 0; i < 90; ++i)
        typed << juce::String::charToString ((juce::juce_wchar) ('a' + i % 26));
    window.type (typed);
    // Settling lets the typed name reach the engine before it is read.
    settle();
    EXPECT_EQ (w.getEngine().state().name, typed.substring (0, 80));

    // Emptying the field must leave the previous 80-character name in the engine.
    window.key (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
    window.key (juce::KeyPress (juce::KeyPress::backspaceKey));
    settle();
    EXPECT_TRUE (editor.isEmpty());
    EXPECT_EQ (w.getEngine().state().name, typed.substring (0, 80)) << "an empty name is never committed";
}

TEST (WorkspaceWiring, BoardEditsTakeThePresetRoadOnlyWhenTheStructureChanges)
{
    Wired wired;
    auto& w = wired.workspace;

    // One board edit: a label for the trace, a mutation applied to a copy of the live rig, and
    // whether it must start a new transition.
    struct Case
    {
        const char* what;
        std::function<void (State&)> edit;
        bool throughRoad;
    };
    const Case cases[] {
        { "a knob value", [] (State& s) { s.odGain = 0.91f; }, false },
        { "an enabled flag", [] (State& s) { s.enabled[7] = ! s.enabled[7]; }, false },
        { "the amplifier model", [] (State& s) { s.ampMode = s.ampMode == 1 ? 2 : 1; }, true },
        { "the cabinet model", [] (State& s) { s.cabMode = s.cabMode == 1 ? 0 : 1; }, true },
        { "the distortion model", [] (State& s) { s.distMode = s.distMode == 1 ? 0 : 1; }, true },
        { "the power amp model", [] (State& s) { s.powerAmpMode = s.powerAmpMode == 1 ? 0 : 1; }, true },
        { "the amplifier capture",
          [] (State& s) {
              s.ampMode = 3;
              s.namPath = capture ("lstm.nam");
          },
          true },
        { "only the capture file", [] (State& s) { s.namPath = capture ("wavenet.nam"); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The third factory preset chosen, then the rig before it loaded again: the factory button stays lit.
        const auto rig = w.getEngine().state();
        w.selectFactory (2);
        w.applyPreset (rig, -1, -1);
        ASSERT_EQ (ombrel::WorkspaceTestAccess::selectedFactory (w), 2);
        // Comparing JSON confirms that reapplying left the rig exactly as it was, so only the edit
        // below changes it.
        ASSERT_EQ (ombrel::workspace::multiLineJson (w.getEngine().state()), ombrel::workspace::multiLineJson (rig));
        // The drive switch is set away from -1 so the edit can be seen to reset it.
        w.getEngine().midiRouter.driveSwitch.store (1);
        auto edited = w.getEngine().state();
        c.edit (edited);
        const auto before = wired.liveId();

        // Calls the callback the workspace installed on the board, as a board edit would.
        ombrel::SelfCheckAccess::board (w)->onStateEdited (edited);

        EXPECT_EQ (w.getEngine().midiRouter.driveSwitch.load(), -1) << "a board edit hands the drive back to the preset";
        EXPECT_EQ (ombrel::WorkspaceTestAccess::selectedFactory (w), -1);
        EXPECT_EQ (presetRoad (w).requested(), 0u) << ombrel::SelfCheckAccess::statusLabel (w).getText();
        // Compares two booleans: a new generation must appear exactly when the case expects the
        // preset road.
        EXPECT_EQ (wired.liveId() != before, c.throughRoad);
        EXPECT_EQ (ombrel::workspace::multiLineJson (w.getEngine().state()), ombrel::workspace::multiLineJson (edited))
            << ombrel::SelfCheckAccess::statusLabel (w).getText();
        EXPECT_EQ (ombrel::SelfCheckAccess::board (w)->flatView.odGain, edited.odGain) << "the accepted rig goes back to the board";
    }
}

TEST (WorkspaceWiring, PortEditorMessagesAndTheSplitLevelsOfARoutedRig)
{
    Wired wired;
    auto& w = wired.workspace;
    w.selectPort (1);

    // Plain rig: the change is committed and the routing change reported, the split message winning.
    auto parallel = w.getEngine().state();
    parallel.parallel = true;
    w.applyPreset (parallel, -1, -1);
    ASSERT_TRUE (w.getEngine().state().parallel) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    auto edited = ombrel::SelfCheckAccess::ioEditor (w)->editedState;
    edited.splitOutputs = true;
    edited.routeA = 1;
    edited.routeB = 2;
    // Linking also changes here, but the status label must report the split routing, not the link.
    edited.outputsLinked = ! edited.outputsLinked;
    const auto before = wired.liveId();
    ombrel::SelfCheckAccess::ioEditor (w)->onStateEdited (edited);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "A goes to Out 1 / Left. B goes to Out 2 / Right.");
    EXPECT_TRUE (w.getEngine().state().splitOutputs);
    // Output routing on a plain rig is an in-place edit: no new transition.
    EXPECT_EQ (wired.liveId(), before);

    edited = ombrel::SelfCheckAccess::ioEditor (w)->editedState;
    // Toggling only the link gives a message that depends on the new linked value.
    edited.outputsLinked = ! edited.outputsLinked;
    ombrel::SelfCheckAccess::ioEditor (w)->onStateEdited (edited);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), edited.outputsLinked ? "Out 1 and Out 2 now share trim and mute."
                                                              : "Out 1 and Out 2 can now be adjusted independently.");

    edited = ombrel::SelfCheckAccess::ioEditor (w)->editedState;
    edited.splitOutputs = false;
    // Both routes back to 0 with no split gives the stereo mix message.
    edited.routeA = edited.routeB = 0;
    ombrel::SelfCheckAccess::ioEditor (w)->onStateEdited (edited);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Stereo mix routing enabled.");

    // A routed rig: a new branch level changes the encoded routing and takes the preset road.
    State routed;
    routed.present.fill (false);
    routed.instanceRouting = true;
    for (int type : { 6, 7 })
    {
        State voice;
        voice.instanceEffect = type;
        voice.present.fill (false);
        voice.present[(size_t) type] = true;
        routed.voices.push_back (voice);
    }
    // A split step with voice -1 plays no voice itself; branch A holds step 1 on voice 0 and
    // branch B step 2 on voice 1.
    ombrel::RouteStep split;
    split.id = 3;
    split.voice = -1;
    split.a.push_back ({});
    split.a.back().id = 1;
    split.a.back().voice = 0;
    split.b.push_back ({});
    split.b.back().id = 2;
    split.b.back().voice = 1;
    routed.routing = { split };
    ASSERT_TRUE (ombrel::Preset::valid (routed));
    w.applyPreset (routed, -1, -1);
    ASSERT_TRUE (w.getEngine().state().instanceRouting) << ombrel::SelfCheckAccess::statusLabel (w).getText();

    edited = ombrel::SelfCheckAccess::ioEditor (w)->editedState;
    // The port editor's branch A level ends up as levelA of the split step, which changes the
    // encoded routing.
    edited.branchALevel = 0.25f;
    const auto routedBefore = wired.liveId();
    ombrel::SelfCheckAccess::ioEditor (w)->onStateEdited (edited);
    EXPECT_NE (wired.liveId(), routedBefore) << "a changed routing goes through the preset road";
    ASSERT_EQ (w.getEngine().state().routing.size(), 1u);
    EXPECT_FLOAT_EQ (w.getEngine().state().routing[0].levelA, 0.25f);
    EXPECT_TRUE (w.getEngine().state().instanceRouting);
}

TEST (WorkspaceWiring, InputChannelFromThePortEditorIsSelectedAndStoredButNotWhileIsolated)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    TestDevices devices (juce::Array<int> { 128 }, DevicePlay::withSilence);
    // The global channel count is saved so it can be set back after the loop.
    const auto savedCount = testInputChannelCount;
    testInputChannelCount = 4;

    // Saved device settings naming the test devices with four input channels enabled, so each
    // workspace below opens on that interface.
    juce::XmlElement xml ("DEVICESETUP");
    xml.setAttribute ("deviceType", testType);
    xml.setAttribute ("audioOutputDeviceName", testOutput);
    xml.setAttribute ("audioInputDeviceName", interfaceInput);
    xml.setAttribute ("audioDeviceInChans", "1111");
    xml.setAttribute ("audioDeviceRate", 48000.0);
    xml.setAttribute ("audioDeviceBufSize", 128);
    writeSettings (0, { { "audioDevice", xml.toString() } });

    // The same choice is made isolated and not isolated; both select the channel, but only the
    // normal workspace stores it in settings.
    for (bool isolated : { true, false })
    {
        SCOPED_TRACE (isolated ? "isolated" : "normal");
        MainComponent w (isolated, false);
        ASSERT_EQ (ombrel::WorkspaceTestAccess::inputChannelBox (w).getNumItems(), 4) << ombrel::WorkspaceTestAccess::deviceSummaryLabel (w).getText();

        // Channel indices are zero-based and the combo box ids one-based: choosing channel 3
        // selects id 4.
        ombrel::SelfCheckAccess::ioEditor (w)->onChannelChosen (3);
        EXPECT_EQ (ombrel::WorkspaceTestAccess::inputChannelBox (w).getSelectedId(), 4);
        EXPECT_EQ (w.getEngine().inputChannel.load(), 3);
        EXPECT_EQ (ombrel::SelfCheckAccess::settings (w).containsKey ("inputChannel"), ! isolated);
        // The default of -1 tells an absent key apart from a stored channel.
        EXPECT_EQ (ombrel::SelfCheckAccess::settings (w).getIntValue ("inputChannel", -1), isolated ? -1 : 3);
        EXPECT_EQ (ombrel::SelfCheckAccess::ioEditor (w)->selectedChannel, 3);
    }
    testInputChannelCount = savedCount;
}

TEST (WorkspaceWiring, MuteWithoutADeviceMutesThenRefusesToPlay)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    // Not isolated and without a device, yet audio starts enabled, which lets the first click
    // mute.
    MainComponent w (false, true);
    ASSERT_TRUE (w.getEngine().audioEnabled.load());

    ombrel::SelfCheckAccess::muteButton (w).triggerClick();
    settle();
    EXPECT_FALSE (w.getEngine().audioEnabled.load());
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Audio muted.");
    EXPECT_TRUE (ombrel::SelfCheckAccess::muteButton (w).getToggleState());

    // Unmuting without a usable input leaves audio off and reports the setup step, in the error
    // colour.
    ombrel::SelfCheckAccess::muteButton (w).triggerClick();
    settle();
    EXPECT_FALSE (w.getEngine().audioEnabled.load());
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Choose your instrument interface and enable an input channel in Audio setup.");
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).findColour (juce::Label::textColourId), ombrel::productColour (MainComponent::errorColour));

    // With sign-out pending the same click reports the pause instead of the device message.
    w.setSignOutPending (true);
    ombrel::SelfCheckAccess::muteButton (w).triggerClick();
    settle();
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Save your work to return to sign in. Audio is paused.");
}

TEST (WorkspaceWiring, InstrumentNodeWaitsForLoadingAndNoiseLearningForAnInput)
{
    Wired wired;
    auto& w = wired.workspace;
    int chosen = 0;
    MainComponent::WindowCallbacks callbacks;
    callbacks.onChooseInstrument = [&] { ++chosen; };
    w.setWindowCallbacks (std::move (callbacks));

    // With nothing loading, the instrument click reaches the window callback once.
    ombrel::SelfCheckAccess::board (w)->onInstrumentClicked();
    EXPECT_EQ (chosen, 1);

    {
        // While the guard lives a request is preparing, so the click is refused and the callback
        // count stays at 1.
        PreparingRequest preparing (w);
        ombrel::SelfCheckAccess::board (w)->onInstrumentClicked();
        EXPECT_EQ (chosen, 1);
        EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Finish recording or loading before changing instruments.");
    }

    // Learning noise needs an instrument input; this isolated workspace has none, so learning
    // never starts.
    ombrel::SelfCheckAccess::ioEditor (w)->onLearnNoise();
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Choose an instrument input before learning noise.");
    EXPECT_FALSE (w.getEngine().noiseReductionStatus().learning);

    auto noise = w.getEngine().noiseReductionSettings();
    noise.enabled = true;
    noise.reductionDb = 7.0f;
    w.getEngine().setNoiseReductionSettings (noise);
    // Resetting the profile turns noise reduction off but keeps its amount, and marks the settings
    // for restoring later.
    ombrel::SelfCheckAccess::ioEditor (w)->onResetNoiseProfile();
    EXPECT_FALSE (w.getEngine().noiseReductionSettings().enabled);
    EXPECT_FLOAT_EQ (w.getEngine().noiseReductionSettings().reductionDb, 7.0f);
    EXPECT_TRUE (ombrel::WorkspaceTestAccess::noiseRestorePending (w));
}

TEST (WorkspaceWiring, FactoryButtonsBeyondTheListDoNothing)
{
    Wired wired;
    auto& w = wired.workspace;
    // The factory list is cut to at most two presets while the buttons stay, so buttons 2 and 3
    // point past its end.
    ombrel::SelfCheckAccess::factoryPresets (w).resize (std::min<size_t> (ombrel::SelfCheckAccess::factoryPresets (w).size(), 2));
    ASSERT_EQ (ombrel::SelfCheckAccess::factoryPresets (w).size(), 2u);

    const auto before = wired.liveId();
    for (int i : { 2, 3 })
        ombrel::SelfCheckAccess::factoryButtons (w)[(size_t) i].triggerClick();
    settle();
    // Neither out-of-range click starts a transition or renames the rig.
    EXPECT_EQ (wired.liveId(), before);
    EXPECT_EQ (w.getEngine().state().name, "Wired");

    // An in-range button loads its preset through the preset road and lights itself.
    ombrel::SelfCheckAccess::factoryButtons (w)[1].triggerClick();
    settle();
    EXPECT_EQ (ombrel::WorkspaceTestAccess::selectedFactory (w), 1);
    EXPECT_EQ (w.getEngine().state().name, ombrel::SelfCheckAccess::factoryPresets (w)[1].name) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    EXPECT_NE (wired.liveId(), before);
}

TEST (WorkspaceWiring, HeaderAndFooterControlsCarryTheirTextsAndRanges)
{
    Wired wired;
    auto& w = wired.workspace;

    EXPECT_EQ (ombrel::SelfCheckAccess::brandLabel (w).getText(), "korvane");
    EXPECT_EQ (ombrel::SelfCheckAccess::headerToneButton (w).getButtonText(), "Explore TONE3000");
    EXPECT_EQ (inspectorOf (w).loadModel().getButtonText(), "Load NAM");
    EXPECT_EQ (inspectorOf (w).changeEffect().getButtonText(), "Change FX");
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyButton (w).getButtonText(), "Frequency details");
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyButton (w).getName(), "zodod-frequency-details");
    EXPECT_EQ (inspectorOf (w).tempoSync().getButtonText(), "Tempo sync");
    EXPECT_EQ (inspectorOf (w).toneAssist().getButtonText(), "Open EQ");
    EXPECT_EQ (ombrel::WorkspaceTestAccess::inputTrimCaption (w).getText(), "INPUT TRIM");
    EXPECT_EQ (ombrel::WorkspaceTestAccess::outputCaption (w).getText(), "OUTPUT");
    EXPECT_EQ (ombrel::WorkspaceTestAccess::tempoCaption (w).getText(), "TEMPO");
    EXPECT_EQ (ombrel::SelfCheckAccess::factoryButtons (w)[3].getButtonText(), "04  Ambient");
    EXPECT_EQ (inspectorOf (w).divisionSelector().getItemText (2), "Dotted 1/8");
    EXPECT_EQ (ombrel::SelfCheckAccess::inputTrimSlider (w).getMinimum(), -24.0);
    EXPECT_EQ (ombrel::SelfCheckAccess::outputSlider (w).getDoubleClickReturnValue(), -12.0);
    EXPECT_EQ (ombrel::SelfCheckAccess::tempoSlider (w).getMaximum(), 240.0);

    // The header sliders edit the live rig through the edit sink: no new transition.
    const auto before = wired.liveId();
    // Synchronous notifications make the slider callbacks run before the engine is read.
    ombrel::SelfCheckAccess::outputSlider (w).setValue (-7.5, juce::sendNotificationSync);
    ombrel::SelfCheckAccess::tempoSlider (w).setValue (133.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (w.getEngine().state().outputDb, -7.5f);
    EXPECT_FLOAT_EQ (w.getEngine().state().bpm, 133.0f);
    EXPECT_EQ (wired.liveId(), before);

    // The preset bar's tempo field reaches the rig through the tempo slider.
    ombrel::SelfCheckAccess::presetBar (w)->onTempoChanged (97);
    EXPECT_FLOAT_EQ (w.getEngine().state().bpm, 97.0f);
}

TEST (WorkspaceWiring, SelectingANodeOpensTheInspectorUnlessAPresetIsOnItsWay)
{
    Wired wired;
    auto& w = wired.workspace;
    WorkspaceWindow window (w);
    // Calls the close handler directly so the test starts with the detail area closed.
    ombrel::SelfCheckAccess::closeButton (w).onClick();
    ASSERT_FALSE (ombrel::SelfCheckAccess::detailOpen (w));

    // Selecting effect 1 reopens the detail area, clears any port selection and fills the
    // inspector with six knobs.
    ombrel::SelfCheckAccess::board (w)->onNodeSelected (1);
    EXPECT_TRUE (ombrel::SelfCheckAccess::detailOpen (w));
    EXPECT_EQ (ombrel::SelfCheckAccess::selectedPort (w), -1);
    EXPECT_EQ (ombrel::SelfCheckAccess::selectedType (w), 1);
    EXPECT_EQ (inspectorOf (w).knobCount(), 6);
    EXPECT_TRUE (inspectorOf (w).knob (0).isShowing());
    EXPECT_TRUE (ombrel::SelfCheckAccess::closeButton (w).isShowing());

    // While a preset request is in flight the selection moves but the inspector waits for the transition.
    {
        // While the guard lives a preset request is in flight: the selected type moves to 7 but
        // the inspector keeps the previous six knobs.
        PreparingRequest preparing (w);
        ombrel::SelfCheckAccess::board (w)->onNodeSelected (7);
        EXPECT_EQ (ombrel::SelfCheckAccess::selectedType (w), 7);
        EXPECT_EQ (inspectorOf (w).knobCount(), 6);
    }

    // A real click on the close button hides the inspector's knobs and power control.
    window.click (ombrel::SelfCheckAccess::closeButton (w));
    EXPECT_FALSE (ombrel::SelfCheckAccess::detailOpen (w));
    EXPECT_FALSE (inspectorOf (w).knob (0).isVisible());
    EXPECT_FALSE (inspectorOf (w).power().isVisible());
}

} // namespace workspaceWiringTest
