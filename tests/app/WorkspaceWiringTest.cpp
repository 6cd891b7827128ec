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
    Wired()
    {
        workspace.applyPreset (namedRig ("Wired"), -1, -1);
        EXPECT_NE (presetRoad (workspace).booked(), 0u);
        EXPECT_EQ (presetRoad (workspace).requested(), 0u) << workspace.statusLabel.getText();
    }

    std::uint64_t liveId() { return workspace.engine.presetTransitionStatus().liveGeneration; }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { 0 };
    MainComponent workspace { true, true };
};

juce::String capture (const char* name)
{
    return sharedFixtures().getChildFile ("nam").getChildFile (name).getFullPathName();
}
} // namespace

TEST (WorkspaceWiring, TypedNamesCommitTheirFirst80CharactersAndAnEmptyNameNothing)
{
    Wired wired;
    auto& w = wired.workspace;
    WorkspaceWindow window (w);

    auto& editor = w.presetNameEditor;
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    ASSERT_TRUE (editor.hasKeyboardFocus (true));
    window.key (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
    window.key (juce::KeyPress (juce::KeyPress::backspaceKey));

    juce::String typed;
    for (int i = 0; i < 90; ++i)
        typed << juce::String::charToString ((juce::juce_wchar) ('a' + i % 26));
    window.type (typed);
    settle();
    EXPECT_EQ (w.engine.state().name, typed.substring (0, 80));

    window.key (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 'a'));
    window.key (juce::KeyPress (juce::KeyPress::backspaceKey));
    settle();
    EXPECT_TRUE (editor.isEmpty());
    EXPECT_EQ (w.engine.state().name, typed.substring (0, 80)) << "an empty name is never committed";
}

TEST (WorkspaceWiring, BoardEditsTakeThePresetRoadOnlyWhenTheStructureChanges)
{
    Wired wired;
    auto& w = wired.workspace;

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
        w.engine.midiRouter.driveSwitch.store (1);
        w.selectedFactory = 2;
        auto edited = w.engine.state();
        c.edit (edited);
        const auto before = wired.liveId();

        w.board->onStateEdited (edited);

        EXPECT_EQ (w.engine.midiRouter.driveSwitch.load(), -1) << "a board edit hands the drive back to the preset";
        EXPECT_EQ (w.selectedFactory, -1);
        EXPECT_EQ (presetRoad (w).requested(), 0u) << w.statusLabel.getText();
        EXPECT_EQ (wired.liveId() != before, c.throughRoad);
        EXPECT_EQ (ombrel::workspace::multiLineJson (w.engine.state()), ombrel::workspace::multiLineJson (edited))
            << w.statusLabel.getText();
        EXPECT_EQ (w.board->flatView.odGain, edited.odGain) << "the accepted rig goes back to the board";
    }
}

TEST (WorkspaceWiring, PortEditorMessagesAndTheSplitLevelsOfARoutedRig)
{
    Wired wired;
    auto& w = wired.workspace;
    w.selectPort (1);

    // Plain rig: the change is committed and the routing change reported, the split message winning.
    auto parallel = w.engine.state();
    parallel.parallel = true;
    w.applyPreset (parallel, -1, -1);
    ASSERT_TRUE (w.engine.state().parallel) << w.statusLabel.getText();
    auto edited = w.ioEditor->editedState;
    edited.splitOutputs = true;
    edited.routeA = 1;
    edited.routeB = 2;
    edited.outputsLinked = ! edited.outputsLinked;
    const auto before = wired.liveId();
    w.ioEditor->onStateEdited (edited);
    EXPECT_EQ (w.statusLabel.getText(), "A goes to Out 1 / Left. B goes to Out 2 / Right.");
    EXPECT_TRUE (w.engine.state().splitOutputs);
    EXPECT_EQ (wired.liveId(), before);

    edited = w.ioEditor->editedState;
    edited.outputsLinked = ! edited.outputsLinked;
    w.ioEditor->onStateEdited (edited);
    EXPECT_EQ (w.statusLabel.getText(), edited.outputsLinked ? "Out 1 and Out 2 now share trim and mute."
                                                              : "Out 1 and Out 2 can now be adjusted independently.");

    edited = w.ioEditor->editedState;
    edited.splitOutputs = false;
    edited.routeA = edited.routeB = 0;
    w.ioEditor->onStateEdited (edited);
    EXPECT_EQ (w.statusLabel.getText(), "Stereo mix routing enabled.");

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
    ASSERT_TRUE (w.engine.state().instanceRouting) << w.statusLabel.getText();

    edited = w.ioEditor->editedState;
    edited.branchALevel = 0.25f;
    const auto routedBefore = wired.liveId();
    w.ioEditor->onStateEdited (edited);
    EXPECT_NE (wired.liveId(), routedBefore) << "a changed routing goes through the preset road";
    ASSERT_EQ (w.engine.state().routing.size(), 1u);
    EXPECT_FLOAT_EQ (w.engine.state().routing[0].levelA, 0.25f);
    EXPECT_TRUE (w.engine.state().instanceRouting);
}

TEST (WorkspaceWiring, InputChannelFromThePortEditorIsSelectedAndStoredButNotWhileIsolated)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    TestDevices devices (juce::Array<int> { 128 });
    const auto savedCount = testInputChannelCount;
    testInputChannelCount = 4;

    juce::XmlElement xml ("DEVICESETUP");
    xml.setAttribute ("deviceType", testType);
    xml.setAttribute ("audioOutputDeviceName", testOutput);
    xml.setAttribute ("audioInputDeviceName", interfaceInput);
    xml.setAttribute ("audioDeviceInChans", "1111");
    xml.setAttribute ("audioDeviceRate", 48000.0);
    xml.setAttribute ("audioDeviceBufSize", 128);
    writeSettings (0, { { "audioDevice", xml.toString() } });

    for (bool isolated : { true, false })
    {
        SCOPED_TRACE (isolated ? "isolated" : "normal");
        MainComponent w (isolated, false);
        ASSERT_EQ (w.inputChannelBox.getNumItems(), 4) << w.deviceSummaryLabel.getText();

        w.ioEditor->onChannelChosen (3);
        EXPECT_EQ (w.inputChannelBox.getSelectedId(), 4);
        EXPECT_EQ (w.engine.inputChannel.load(), 3);
        EXPECT_EQ (w.settings.containsKey ("inputChannel"), ! isolated);
        EXPECT_EQ (w.settings.getIntValue ("inputChannel", -1), isolated ? -1 : 3);
        EXPECT_EQ (w.ioEditor->selectedChannel, 3);
    }
    testInputChannelCount = savedCount;
}

TEST (WorkspaceWiring, MuteWithoutADeviceMutesThenRefusesToPlay)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    MainComponent w (false, true);
    ASSERT_TRUE (w.engine.audioEnabled.load());

    w.muteButton.triggerClick();
    settle();
    EXPECT_FALSE (w.engine.audioEnabled.load());
    EXPECT_EQ (w.statusLabel.getText(), "Audio muted.");
    EXPECT_TRUE (w.muteButton.getToggleState());

    w.muteButton.triggerClick();
    settle();
    EXPECT_FALSE (w.engine.audioEnabled.load());
    EXPECT_EQ (w.statusLabel.getText(), "Choose your instrument interface and enable an input channel in Audio setup.");
    EXPECT_EQ (w.statusLabel.findColour (juce::Label::textColourId), ombrel::productColour (MainComponent::errorColour));

    w.setSignOutPending (true);
    w.muteButton.triggerClick();
    settle();
    EXPECT_EQ (w.statusLabel.getText(), "Save your work to return to sign in. Audio is paused.");
}

TEST (WorkspaceWiring, InstrumentNodeWaitsForLoadingAndNoiseLearningForAnInput)
{
    Wired wired;
    auto& w = wired.workspace;
    int chosen = 0;
    w.onChooseInstrument = [&] { ++chosen; };

    w.board->onInstrumentClicked();
    EXPECT_EQ (chosen, 1);

    {
        PreparingRequest preparing (w);
        w.board->onInstrumentClicked();
        EXPECT_EQ (chosen, 1);
        EXPECT_EQ (w.statusLabel.getText(), "Finish recording or loading before changing instruments.");
    }

    w.ioEditor->onLearnNoise();
    EXPECT_EQ (w.statusLabel.getText(), "Choose an instrument input before learning noise.");
    EXPECT_FALSE (w.engine.noiseReductionStatus().learning);

    auto noise = w.engine.noiseReductionSettings();
    noise.enabled = true;
    noise.reductionDb = 7.0f;
    w.engine.setNoiseReductionSettings (noise);
    w.ioEditor->onResetNoiseProfile();
    EXPECT_FALSE (w.engine.noiseReductionSettings().enabled);
    EXPECT_FLOAT_EQ (w.engine.noiseReductionSettings().reductionDb, 7.0f);
    EXPECT_TRUE (w.noiseRestorePending);
}

TEST (WorkspaceWiring, FactoryButtonsBeyondTheListDoNothing)
{
    Wired wired;
    auto& w = wired.workspace;
    w.factoryPresets.resize (std::min<size_t> (w.factoryPresets.size(), 2));
    ASSERT_EQ (w.factoryPresets.size(), 2u);

    const auto before = wired.liveId();
    for (int i : { 2, 3 })
        w.factoryButtons[(size_t) i].triggerClick();
    settle();
    EXPECT_EQ (wired.liveId(), before);
    EXPECT_EQ (w.engine.state().name, "Wired");

    w.factoryButtons[1].triggerClick();
    settle();
    EXPECT_EQ (w.selectedFactory, 1);
    EXPECT_EQ (w.engine.state().name, w.factoryPresets[1].name) << w.statusLabel.getText();
    EXPECT_NE (wired.liveId(), before);
}

TEST (WorkspaceWiring, HeaderAndFooterControlsCarryTheirTextsAndRanges)
{
    Wired wired;
    auto& w = wired.workspace;

    EXPECT_EQ (w.brandLabel.getText(), "korvane");
    EXPECT_EQ (w.headerToneButton.getButtonText(), "Explore TONE3000");
    EXPECT_EQ (inspectorOf (w).loadModel().getButtonText(), "Load NAM");
    EXPECT_EQ (inspectorOf (w).changeEffect().getButtonText(), "Change FX");
    EXPECT_EQ (w.frequencyButton.getButtonText(), "Frequency details");
    EXPECT_EQ (w.frequencyButton.getName(), "zodod-frequency-details");
    EXPECT_EQ (inspectorOf (w).tempoSync().getButtonText(), "Tempo sync");
    EXPECT_EQ (inspectorOf (w).toneAssist().getButtonText(), "Open EQ");
    EXPECT_EQ (w.inputTrimCaption.getText(), "INPUT TRIM");
    EXPECT_EQ (w.outputCaption.getText(), "OUTPUT");
    EXPECT_EQ (w.tempoCaption.getText(), "TEMPO");
    EXPECT_EQ (w.factoryButtons[3].getButtonText(), "04  Ambient");
    EXPECT_EQ (inspectorOf (w).divisionSelector().getItemText (2), "Dotted 1/8");
    EXPECT_EQ (w.inputTrimSlider.getMinimum(), -24.0);
    EXPECT_EQ (w.outputSlider.getDoubleClickReturnValue(), -12.0);
    EXPECT_EQ (w.tempoSlider.getMaximum(), 240.0);

    // The header sliders edit the live rig through the edit sink: no new transition.
    const auto before = wired.liveId();
    w.outputSlider.setValue (-7.5, juce::sendNotificationSync);
    w.tempoSlider.setValue (133.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (w.engine.state().outputDb, -7.5f);
    EXPECT_FLOAT_EQ (w.engine.state().bpm, 133.0f);
    EXPECT_EQ (wired.liveId(), before);

    // The preset bar's tempo field reaches the rig through the tempo slider.
    w.presetBar->onTempoChanged (97);
    EXPECT_FLOAT_EQ (w.engine.state().bpm, 97.0f);
}

TEST (WorkspaceWiring, SelectingANodeOpensTheInspectorUnlessAPresetIsOnItsWay)
{
    Wired wired;
    auto& w = wired.workspace;
    WorkspaceWindow window (w);
    w.closeButton.onClick();
    ASSERT_FALSE (w.detailOpen);

    w.board->onNodeSelected (1);
    EXPECT_TRUE (w.detailOpen);
    EXPECT_EQ (w.selectedPort, -1);
    EXPECT_EQ (w.selectedType, 1);
    EXPECT_EQ (inspectorOf (w).knobCount(), 6);
    EXPECT_TRUE (inspectorOf (w).knob (0).isShowing());
    EXPECT_TRUE (w.closeButton.isShowing());

    // While a preset request is in flight the selection moves but the inspector waits for the transition.
    {
        PreparingRequest preparing (w);
        w.board->onNodeSelected (7);
        EXPECT_EQ (w.selectedType, 7);
        EXPECT_EQ (inspectorOf (w).knobCount(), 6);
    }

    window.click (w.closeButton);
    EXPECT_FALSE (w.detailOpen);
    EXPECT_FALSE (inspectorOf (w).knob (0).isVisible());
    EXPECT_FALSE (inspectorOf (w).power().isVisible());
}

} // namespace workspaceWiringTest
