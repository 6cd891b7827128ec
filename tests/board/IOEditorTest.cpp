/*
 * Drives an IOEditor in a real EditorWindow, sending clicks, wheel turns and typed keys through
 * the window's peer, and records every callback with EditorCalls. Each test pushes a State with
 * setState(port, state) and then either reads the widgets' text, visibility and layout, or acts on
 * a control and checks the logged callbacks and the States the editor reported. Port 0 is the
 * input side and ports 1 and 2 are the outputs. Several tests check that the editor only reports
 * an edit or a request, and that its controls show the new value only once the test, acting as the
 * owner, pushes a State back.
 */
#include "IOEditorTestSupport.h"

#include <gtest/gtest.h>

// The port editor driven through its controls in a real window: ports and sides, the output trims, mutes and
// linking, the routing of parallel paths, input reset, devices and channels, scope, and the scroll positions.

namespace ioEditorTest
{
using namespace korvane::test;
using ombrel::State;

namespace
{
/** Outputs that differ in every value a Linked click copies. */
State unlinkedOutputs()
{
    // Out 1 sits at -3 dB unmuted and Out 2 at -9 dB muted, so which output a Linked click copied
    // shows in the trim and the mute together.
    State s;
    s.outputsLinked = false;
    s.output1Db = -3.0f;
    s.output1Muted = false;
    s.output2Db = -9.0f;
    s.output2Muted = true;
    return s;
}
} // namespace

// One editor is reused for every row, and the rows go output, input, output, input, so each side
// change is checked in both directions.
TEST (IOEditor, PortsOutsideTheRangeShowTheNearestSide)
{
    EditorWindow shown;
    auto& editor = *shown.editor;

    // Each row expects the requested port clamped into 0..2 (7 gives 2, -1 gives 0), an 82-pixel
    // header on the input side and 134 on the outputs.
    const struct { int requested, port, header; const char* title; bool noiseShown; } cases[] {
        { 7, 2, 134, "Output / Stereo", false },
        { -1, 0, 82, "Input", true },
        { 1, 1, 134, "Output / Stereo", false },
        { 0, 0, 82, "Input", true },
    };
    for (const auto& c : cases)
    {
        // A default State is enough here; only the side decides what shows.
        editor.setState (c.requested, State());
        EXPECT_EQ (editor.port, c.port) << c.requested;
        EXPECT_EQ (editor.headerHeight, c.header);
        EXPECT_EQ (editor.titleLabel.getText(), c.title);
        EXPECT_EQ (editor.noiseHeading.isShowing(), c.noiseShown);
        // The record button belongs to the input side, while the right trim and the second
        // analysis panel belong to the outputs.
        EXPECT_EQ (editor.recordButton.isShowing(), c.port == 0);
        EXPECT_EQ (editor.rightTrimSlider.isShowing(), c.port > 0);
        EXPECT_EQ (editor.secondaryAnalysis.isShowing(), c.port > 0);
        EXPECT_TRUE (editor.primaryAnalysis.isShowing());
        // The device row belongs to the left column on the input side and to the header on the outputs.
        EXPECT_EQ (editor.deviceBox.getParentComponent(),
                   c.port == 0 ? static_cast<juce::Component*> (&editor.leftContent) : &editor);
    }
}

TEST (IOEditor, ALinkedClickCopiesTheOutputSelectedOrTouchedLast)
{
    // Expected values come from unlinkedOutputs: copying Out 2 gives -9 dB muted, copying Out 1
    // gives -3 dB unmuted.
    const struct { const char* what; std::vector<int> ports; float trim; bool muted; } cases[] {
        { "Out 2 selected after Out 1", { 1, 2 }, -9.0f, true },
        { "Out 1 selected after Out 2", { 2, 1 }, -3.0f, false },
        { "only Out 1 selected", { 1 }, -3.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorWindow shown;
        auto& editor = *shown.editor;
        EditorCalls calls (editor);
        // Every port gets the same unlinked State; lastOutput keeps the last output port selected,
        // so { 1, 2 } leaves 2.
        for (int port : c.ports)
            editor.setState (port, unlinkedOutputs());
        EXPECT_EQ (editor.lastOutput, c.ports.back());
        // With outputsLinked false in the pushed State, Independent must start on and Linked off,
        // or the click below would test nothing.
        ASSERT_TRUE (editor.independentButton.getToggleState());
        ASSERT_FALSE (editor.linkedButton.getToggleState());

        shown.click (editor.linkedButton);
        // The click must report exactly one edit and no message or request.
        ASSERT_EQ (calls.text(), "state");
        const auto& s = calls.states.back();
        EXPECT_TRUE (s.outputsLinked);
        EXPECT_EQ (s.output1Db, c.trim);
        EXPECT_EQ (s.output2Db, c.trim);
        EXPECT_EQ (s.output1Muted, c.muted);
        EXPECT_EQ (s.output2Muted, c.muted);
        EXPECT_FALSE (editor.linkedButton.getToggleState()) << "the toggle waits for the owner's answer";

        // Once the owner has accepted it, a second Linked click changes nothing; Independent only unlinks.
        editor.setState (editor.port, s);
        shown.click (editor.linkedButton);
        shown.click (editor.independentButton);
        // Two States in all: the first Linked edit and the Independent one; the second Linked
        // click, on an already linked State, adds none.
        ASSERT_EQ (calls.states.size(), 2u) << calls.text();
        EXPECT_FALSE (calls.states.back().outputsLinked);
        // Unlinking keeps the copied trim on both outputs instead of restoring the earlier -3 and
        // -9 dB.
        EXPECT_EQ (calls.states.back().output1Db, c.trim);
        EXPECT_EQ (calls.states.back().output2Db, c.trim);
    }
}

TEST (IOEditor, TrimsMutesAndLevelsEditTheirFields)
{
    using Check = std::function<void (const State&, int lastOutput)>;
    // Each case gives the port, whether the outputs start linked, an action on the window and a
    // check of the last reported State and the editor's lastOutput.
    const struct { const char* what; int port; bool linked; std::function<void (EditorWindow&)> act; Check check; } cases[] {
        { "Right trim, linked", 1, true,
          [] (EditorWindow& w) { w.typeIntoSlider (w.editor->rightTrimSlider, "-5"); },
          [] (const State& s, int last) {
              // On port 1 the right trim edits Out 2; linked, the value is copied to Out 1 as
              // well, and touching it makes 2 the last output.
              EXPECT_EQ (s.output1Db, -5.0f);
              EXPECT_EQ (s.output2Db, -5.0f);
              EXPECT_EQ (last, 2);
          } },
        { "Right trim, independent", 1, false,
          [] (EditorWindow& w) { w.typeIntoSlider (w.editor->rightTrimSlider, "-5"); },
          [] (const State& s, int last) {
              // Independent, Out 1 keeps the -3 dB it started with.
              EXPECT_EQ (s.output1Db, -3.0f);
              EXPECT_EQ (s.output2Db, -5.0f);
              EXPECT_EQ (last, 2);
          } },
        { "Left trim, linked", 2, true,
          [] (EditorWindow& w) { w.typeIntoSlider (w.editor->trimSlider, "-4.5"); },
          [] (const State& s, int last) {
              // On port 2 the left trim is Out 1, so lastOutput becomes 1.
              EXPECT_EQ (s.output1Db, -4.5f);
              EXPECT_EQ (s.output2Db, -4.5f);
              EXPECT_EQ (last, 1);
          } },
        { "Left trim, independent, typed beyond the range", 2, false,
          [] (EditorWindow& w) { w.typeIntoSlider (w.editor->trimSlider, "30"); },
          [] (const State& s, int last) {
              // A typed 30 lands at 6 dB, the top of the trim range, and Out 2 keeps its -9 dB.
              EXPECT_EQ (s.output1Db, 6.0f);
              EXPECT_EQ (s.output2Db, -9.0f);
              EXPECT_EQ (last, 1);
          } },
        { "Left mute, linked", 2, true, [] (EditorWindow& w) { w.click (w.editor->muteLeftToggle); },
          [] (const State& s, int last) {
              // Out 1 starts unmuted and Out 2 muted; the linked click leaves both muted.
              EXPECT_TRUE (s.output1Muted);
              EXPECT_TRUE (s.output2Muted);
              EXPECT_EQ (last, 1);
          } },
        { "Right mute, independent", 1, false, [] (EditorWindow& w) { w.click (w.editor->muteRightToggle); },
          [] (const State& s, int last) {
              // Out 2 starts muted, so the independent right mute turns it off; Out 1 stays
              // unmuted.
              EXPECT_FALSE (s.output1Muted);
              EXPECT_FALSE (s.output2Muted);
              EXPECT_EQ (last, 2);
          } },
        { "preset level", 1, true, [] (EditorWindow& w) { w.typeIntoSlider (w.editor->presetLevelSlider, "-20.3"); },
          [] (const State& s, int) { EXPECT_FLOAT_EQ (s.outputDb, -20.3f); } },
        { "input trim", 0, true, [] (EditorWindow& w) { w.typeIntoSlider (w.editor->trimSlider, "3.5"); },
          [] (const State& s, int) {
              // On port 0 the left trim slider is the input trim: 7 dB becomes 3.5 dB.
              EXPECT_EQ (s.inputDb, 3.5f);
              EXPECT_EQ (s.output1Db, -3.0f) << "the input trim leaves the outputs alone";
          } },
        { "input trim double-clicked", 0, true,
          [] (EditorWindow& w) { w.doubleClick (w.editor->trimSlider, { 20, 16 }); },
          [] (const State& s, int) { EXPECT_EQ (s.inputDb, 0.0f); } },
    };

    // The double-click case expects the input trim to fall back from 7 dB to 0 dB.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorWindow shown;
        auto& editor = *shown.editor;
        auto rig = unlinkedOutputs();
        rig.outputsLinked = c.linked;
        rig.inputDb = 7.0f;
        // The rig starts at inputDb 7 so both the typed and the double-click input cases show a
        // change.
        editor.setState (c.port, rig);
        // EditorCalls is created after setState, so only the action's callbacks are recorded.
        EditorCalls calls (editor);

        c.act (shown);
        ASSERT_FALSE (calls.states.empty()) << "no edit reported";
        // Every logged line must be a State edit; several are allowed, and only the last State is
        // checked.
        for (const auto& line : calls.log)
            EXPECT_EQ (line, "state") << calls.text();
        c.check (calls.states.back(), editor.lastOutput);
    }
}

TEST (IOEditor, SeparateOutputsAreRefusedWhileAnEffectSitsAfterTheMerge)
{
    EditorWindow shown;
    auto& editor = *shown.editor;
    EditorCalls calls (editor);

    // An effect after the merge: only the message goes out and the box returns to "Stereo mix".
    editor.setState (1, parallelRig ({ 0 }, { 6 }, { 7 }, { 12 }, false));
    // The routing box must be visible for choose() to open it with a click.
    ASSERT_TRUE (editor.routingBox.isShowing());
    shown.choose (editor.routingBox, "Separate A / B");
    // A refused choice sends only the message: no State is reported.
    EXPECT_EQ (calls.text(), "message Move effects after the merge into A, B, or before the split first. Then choose "
                             "Separate A / B.");
    // The box shows "Stereo mix" again and the editor's own edited State keeps splitOutputs off.
    EXPECT_EQ (editor.routingBox.getText(), "Stereo mix");
    EXPECT_FALSE (editor.editedState.splitOutputs);

    // Allowed: both routes follow the split whatever the route boxes showed.
    calls.clear();
    // The route boxes are set to routeA 2 and routeB 0, so the expected 1 and 2 below cannot come
    // from what the boxes held.
    auto shared = parallelRig ({ 0 }, { 6 }, { 7 }, {}, false);
    shared.routeA = 2;
    shared.routeB = 0;
    // Pushing a State without the effect after the merge is what makes Separate A / B allowed
    // here.
    editor.setState (1, shared);
    shown.choose (editor.routingBox, "Separate A / B");
    ASSERT_EQ (calls.text(), "state");
    EXPECT_TRUE (calls.states.back().splitOutputs);
    EXPECT_EQ (calls.states.back().routeA, 1);
    EXPECT_EQ (calls.states.back().routeB, 2);

    // Back to a stereo mix: the routes stay as they were.
    const auto accepted = calls.states.back();
    calls.clear();
    // Pushing the accepted split State turns the route A box into its fixed label.
    editor.setState (1, accepted);
    ASSERT_TRUE (editor.routeAFixedLabel.isShowing());
    EXPECT_FALSE (editor.routeABox.isShowing());
    shown.choose (editor.routingBox, "Stereo mix");
    ASSERT_EQ (calls.text(), "state");
    EXPECT_FALSE (calls.states.back().splitOutputs);
    // Choosing "Stereo mix" keeps routeA 1 and routeB 2 from the split.
    EXPECT_EQ (calls.states.back().routeA, 1);
    EXPECT_EQ (calls.states.back().routeB, 2);
}

TEST (IOEditor, RouteBoxesAndPathLevelsOfAParallelRig)
{
    EditorWindow shown;
    auto& editor = *shown.editor;
    EditorCalls calls (editor);

    auto shared = parallelRig ({ 0 }, { 6 }, { 7 }, {}, false);
    shared.branchALevel = 0.5f;
    editor.setState (1, shared);
    // Whole percents print without decimals; below one percent one decimal is kept, so 0.005 reads
    // "0.5%".
    EXPECT_EQ (editor.levelASlider.getTextFromValue (0.75), "75%");
    EXPECT_EQ (editor.levelASlider.getTextFromValue (0.57), "57%");
    EXPECT_EQ (editor.levelASlider.getTextFromValue (0.005), "0.5%");

    // The lower rows sit below the visible part of the column: scroll there with the wheel first.
    for (int i = 0; i < 6 && ! editor.leftViewport.getViewArea().contains (editor.routeBBox.getBounds()); ++i)
        shown.wheel (editor.leftViewport, -1.0f);
    // At most six wheel steps are allowed, and the route B box must then be fully in view, or the
    // clicks below would land outside the visible area.
    ASSERT_TRUE (editor.leftViewport.getViewArea().contains (editor.routeBBox.getBounds()));

    shown.choose (editor.routeABox, "Out 2 / Right");
    shown.choose (editor.routeBBox, "Out 1 / Left");
    shown.typeIntoSlider (editor.levelASlider, "75");
    // "75" and "20%" both parse as percent, giving 0.75 and 0.2.
    shown.typeIntoSlider (editor.levelBSlider, "20%");
    // Each of the four edits reports one State of its own.
    ASSERT_EQ (calls.states.size(), 4u) << calls.text();
    EXPECT_EQ (calls.states[0].routeA, 2);
    EXPECT_EQ (calls.states[1].routeB, 1);
    EXPECT_FLOAT_EQ (calls.states[2].branchALevel, 0.75f);
    EXPECT_FLOAT_EQ (calls.states[3].branchBLevel, 0.2f);
    EXPECT_EQ (calls.states[3].routeA, 2) << "edits accumulate until the owner pushes a State";

    // While the outputs are separate the route boxes give way to fixed labels and are not read.
    calls.clear();
    // With separate outputs the fixed labels take the route boxes' place.
    editor.setState (1, parallelRig ({ 0 }, { 6 }, { 7 }, {}, true));
    EXPECT_TRUE (editor.routeBFixedLabel.isShowing());
    // With separate outputs, route B's fixed label reads "Out 2 / Right".
    EXPECT_EQ (editor.routeBFixedLabel.getText(), "Out 2 / Right");
    // Setting the hidden box from code, with a synchronous notice, must log no callback.
    editor.routeABox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (calls.log.isEmpty()) << calls.text();

    // A series rig and a routed graph rig show no routing section.
    for (auto rig : { State(), parallelRig ({ 0 }, { 6 }, { 7 }, {}, false) })
    {
        // Only the parallel rig gets instanceRouting; the default State is the series rig.
        if (rig.parallel)
            rig.instanceRouting = true;
        editor.setState (1, rig);
        EXPECT_FALSE (editor.routingBox.isVisible());
        EXPECT_FALSE (editor.sharedRoutingLabel.isVisible());
        // Without a routing section the left column is 686 pixels tall, or the viewport's height
        // when that is larger.
        EXPECT_EQ (editor.leftContent.getHeight(), juce::jmax (686, editor.leftViewport.getHeight()));
    }
}

TEST (IOEditor, ResetInputRestoresANeutralSourceAndKeepsTheOutputs)
{
    EditorWindow shown;
    auto& editor = *shown.editor;
    EditorCalls calls (editor);

    auto rig = unlinkedOutputs();
    rig.inputDb = 6.0f;
    rig.inputEq630 = 4.0f;
    rig.inputEqFreq3 = 700.0f;
    rig.inputEqQ5 = 3.0f;
    rig.inputEqLowCut = 120.0f;
    rig.inputEqLowCutEnabled = true;
    rig.inputEqHighCutEnabled = true;
    rig.inputEqHighCut = 9000.0f;
    rig.odGain = 0.33f;
    editor.setState (0, rig);
    // A non-flat input EQ adds this advice to the end of the summary.
    EXPECT_TRUE (editor.scopeSummaryLabel.getText().endsWith ("Input EQ is active before the pedals. Reset input restores a neutral source."));

    shown.click (editor.resetInputButton);
    // Reset input reports exactly one State edit.
    ASSERT_EQ (calls.text(), "state");
    const auto& s = calls.states.back();
    State neutral;
    // The neutral values: 0 dB trim and band gain, 630 Hz, Q 1.1, low cut at 20 Hz and high cut at
    // 20 kHz, both cuts off.
    EXPECT_EQ (s.inputDb, 0.0f);
    EXPECT_EQ (s.inputEq630, 0.0f);
    EXPECT_EQ (s.inputEqFreq3, 630.0f);
    EXPECT_EQ (s.inputEqQ5, 1.1f);
    EXPECT_EQ (s.inputEqLowCut, 20.0f);
    EXPECT_EQ (s.inputEqHighCut, 20000.0f);
    EXPECT_FALSE (s.inputEqLowCutEnabled);
    EXPECT_FALSE (s.inputEqHighCutEnabled);
    // The outputs and odGain keep the values they had before the reset.
    EXPECT_FALSE (s.outputsLinked);
    EXPECT_EQ (s.output1Db, -3.0f);
    EXPECT_EQ (s.output2Db, -9.0f);
    EXPECT_EQ (s.odGain, 0.33f);

    // Once the owner pushes the reset State, the summary reports a flat input EQ.
    editor.setState (0, s);
    EXPECT_EQ (editor.scopeSummaryLabel.getText(),
               "GLOBAL trim. Shared edits. Input EQ is flat. Use a dry interface channel; adjust hardware gain before "
               "digital trim.");
}

TEST (IOEditor, FillingTheControlsFiresNothing)
{
    EditorWindow shown;
    auto& editor = *shown.editor;
    EditorCalls calls (editor);

    ombrel::NoiseReductionSettings on { true, 9.0f };
    ombrel::NoiseReductionStatus ready;
    ready.profileReady = true;
    ready.listening = true;

    // Going 0, 1, 2 and back to 0 fills every side and returns to the input after two outputs.
    for (int port : { 0, 1, 2, 0 })
    {
        // Only port 2 gets split outputs, and the linking, trims, levels and scope differ per
        // port, so each fill changes the controls.
        auto rig = parallelRig ({ 0 }, { 6 }, { 7 }, {}, port == 2);
        rig.outputsLinked = port != 1;
        rig.output1Db = -2.0f - (float) port;
        rig.inputDb = 1.0f + (float) port;
        rig.branchALevel = 0.1f * (float) port;
        rig.inputGlobal = port == 0;
        editor.setState (port, rig);
        giveDevices (editor);
        // Between two full device lists comes one with an unknown input name, no outputs and
        // channel -1.
        editor.setDevices ({ "X" }, {}, "Gone", "", {}, -1, {});
        giveDevices (editor);
        editor.setNoiseReduction (on, ready);
        // Empty readings must also fill without a callback.
        editor.setPortReadings (port, {}, {});
    }
    // Settling first lets any posted change notice arrive before the log is checked.
    EditorWindow::settle();
    EXPECT_TRUE (calls.log.isEmpty()) << calls.text();
    // The editor's updating flag must be cleared once filling is over.
    EXPECT_FALSE (editor.updating);
}

TEST (IOEditor, DeviceAndChannelCaptions)
{
    EditorWindow shown;
    auto& editor = *shown.editor;
    const juce::StringArray inputs { "In A", "In B" }, outputs { "Out A" }, channels { "Input 1", "Input 2" };

    const struct
    {
        int port;
        juce::String input, output;
        int channel;
        juce::StringArray outputChannels;
        const char* deviceText;    // the selected device, or the text shown without a selection
        const char* channelText;
        const char* left;
        const char* right;
    } cases[] {
        { 0, "In B", "Out A", 1, { "Out L", "Out R" }, "In B", "Input 2", "Device channel: Out L", "Device channel: Out R" },
        { 0, "Gone", "Out A", 0, {}, "Choose input device", "Input 1", "Channel unavailable", "Channel unavailable" },
        { 0, "In A", "Out A", -1, { "Out L" }, "In A", "Enable a channel in Device settings", "Device channel: Out L",
          "Channel unavailable" },
        { 0, "In A", "Out A", 2, {}, "In A", "Enable a channel in Device settings", "Channel unavailable",
          "Channel unavailable" },
        { 1, "In A", "Out A", 0, { "Out L" }, "Out A", "Input 1", "Device channel: Out L", "Channel unavailable" },
        { 2, "In A", "", 0, { "Out L", "Out R", "Out 3" }, "Choose output device", "Input 1", "Device channel: Out L",
          "Device channel: Out R" },
    };

    for (const auto& c : cases)
    {
        // The trace names port, input device and channel so a failing row can be told apart.
        SCOPED_TRACE (juce::String (c.port) + " " + c.input + " " + juce::String (c.channel));
        editor.setState (c.port, State());
        editor.setDevices (inputs, outputs, c.input, c.output, channels, c.channel, c.outputChannels);
        // A selected id above 0 means an item is chosen; otherwise the box shows its placeholder
        // text.
        const auto shownText = [] (juce::ComboBox& box) {
            return box.getSelectedId() > 0 ? box.getText() : box.getTextWhenNothingSelected();
        };
        EXPECT_EQ (shownText (editor.deviceBox), c.deviceText);
        EXPECT_EQ (shownText (editor.channelBox), c.channelText);
        EXPECT_EQ (editor.leftChannelLabel.getText(), c.left);
        EXPECT_EQ (editor.rightChannelLabel.getText(), c.right);
        // On port 0 the device box lists the two inputs; on the output ports it lists the single
        // output.
        EXPECT_EQ (editor.deviceBox.getNumItems(), c.port == 0 ? 2 : 1);
    }

    // The channel caption names the running edition's instrument.
    const struct { int edition; const char* caption; } editions[] {
        { 0, "GUITAR CHANNEL" }, { 1, "BASS CHANNEL" }, { 2, "ACOUSTIC CHANNEL" }, { 9, "GUITAR CHANNEL" } };
    for (const auto& e : editions)
    {
        // Edition 9 has no caption of its own and reads like edition 0, "GUITAR CHANNEL".
        BoardEdition edition (e.edition);
        // The caption is read after setState, while the edition object is alive.
        editor.setState (0, State());
        EXPECT_EQ (editor.channelLabel.getText(), e.caption);
    }
}

TEST (IOEditor, DeviceChannelScopeAndButtonsOnlyRequest)
{
    EditorWindow shown;
    auto& editor = *shown.editor;
    State rig;
    rig.inputGlobal = true;
    rig.outputGlobal = false;
    rig.inputDb = 2.0f;
    editor.setState (0, rig);
    giveDevices (editor);
    // Calls are installed after filling, so only the requests below are logged.
    EditorCalls calls (editor);

    shown.choose (editor.deviceBox, "In A");
    shown.choose (editor.channelBox, "Input 1");
    shown.choose (editor.scopeBox, "This preset");
    shown.click (editor.deviceSettingsButton);
    shown.click (editor.inputSetupButton);
    shown.click (editor.recordButton);
    // "channel 0" is the index of "Input 1"; every request is logged and no State is reported.
    EXPECT_EQ (calls.text(), "device in In A | channel 0 | scope preset | device settings | input setup | record");
    // This owner refused every request: the boxes show what it pushed last.
    EXPECT_EQ (editor.deviceBox.getText(), "In B");
    EXPECT_EQ (editor.channelBox.getText(), "Input 2");
    EXPECT_EQ (editor.scopeBox.getText(), "Global");

    // An owner that accepts answers with the new devices, and the box keeps the choice.
    editor.onDeviceChosen = [&] (bool, const juce::String& name) {
        // Accepting answers with a device list in which the chosen name is the input, so the box
        // keeps "In A".
        editor.setDevices ({ "In A", "In B" }, { "Out A", "Out B" }, name, "Out A", { "Input 1", "Input 2" }, 1, {});
    };
    shown.choose (editor.deviceBox, "In A");
    EXPECT_EQ (editor.deviceBox.getText(), "In A");
    EXPECT_EQ (editor.currentInputDevice, "In A");
    // Reinstalling replaces the accepting callback with the logging one again.
    calls.install (editor);

    calls.clear();
    // On port 1 the device box lists the outputs, so "Out B" can be chosen.
    editor.setState (1, rig);
    shown.choose (editor.deviceBox, "Out B");
    shown.choose (editor.scopeBox, "Global");
    EXPECT_EQ (calls.text(), "device out Out B | scope global");
    // Requests leave the editor's edited State as pushed: inputDb is still 2 dB.
    EXPECT_EQ (editor.editedState.inputDb, 2.0f);
    EXPECT_TRUE (calls.states.empty()) << "requests never edit the rig";
}

TEST (IOEditor, ScopeBoxAndSummaryFollowTheSideAndItsFlag)
{
    EditorWindow shown;
    auto& editor = *shown.editor;

    const struct
    {
        int port;
        bool global, linked;
        const char* title;
        juce::uint32 outline;
        const char* summary;
    } cases[] {
        { 0, true, true, "Input trim scope", 0xff65a9ff,
          "GLOBAL trim. Shared edits. Input EQ is flat. Use a dry interface channel; adjust hardware gain before digital trim." },
        { 0, false, true, "Input trim scope", 0xffac86ff,
          "PRESET trim. Save to keep edits. Input EQ is flat. Use a dry interface channel; adjust hardware gain before digital trim." },
        { 1, true, true, "Output trim and mute scope", 0xff65a9ff,
          "GLOBAL trim/mute. Shared edits. Linked trim and mute; Left and Right meters remain independent." },
        { 2, false, false, "Output trim and mute scope", 0xffac86ff,
          "PRESET trim/mute. Save to keep edits. Independent Left and Right trim/mute. Device and preset level are shared." },
    };

    for (const auto& c : cases)
    {
        State rig;
        // Both scope flags are set alike, so either side reads the same scope.
        rig.inputGlobal = rig.outputGlobal = c.global;
        rig.outputsLinked = c.linked;
        editor.setState (c.port, rig);
        EXPECT_EQ (editor.scopeBox.getTitle(), c.title);
        // "Global" has id 1 and "This preset" id 2.
        EXPECT_EQ (editor.scopeBox.getSelectedId(), c.global ? 1 : 2);
        // Global draws a blue outline and This preset a purple one.
        EXPECT_EQ (editor.scopeBox.findColour (juce::ComboBox::outlineColourId), juce::Colour (c.outline));
        EXPECT_EQ (editor.scopeBox.getTooltip(), c.global ? "Edits affect all presets using Global. Devices always stay local."
                                                          : "Edits belong to this preset. Save the preset to keep them.");
        EXPECT_EQ (editor.scopeSummaryLabel.getText(), c.summary);
        if (c.port > 0)
        {
            // The left mute tooltip follows whether the outputs are linked.
            EXPECT_EQ (editor.muteLeftToggle.getTooltip(), c.linked ? "Linked: mute both delivered outputs." : "Mute only Left / Out 1.");
        }
    }
}

TEST (IOEditor, ANewSideScrollsToTheTopAndOut1ToOut2KeepsThePlace)
{
    // A 560-pixel window is too short for either column, so both can scroll.
    EditorWindow shown (1228, 560);
    auto& editor = *shown.editor;

    const auto scrollBoth = [&] {
        shown.wheel (editor.leftViewport, -1.0f);
        shown.wheel (editor.rightViewport, -1.0f);
        EXPECT_GT (editor.leftViewport.getViewPositionY(), 0);
        EXPECT_GT (editor.rightViewport.getViewPositionY(), 0);
    };

    editor.setState (0, State());
    // The left content is seven pixels narrower than its viewport, the width kept for the
    // scrollbar.
    EXPECT_EQ (editor.leftContent.getWidth(), editor.leftViewport.getWidth() - 7) << "room for the scrollbar";
    scrollBoth();

    // Moving from the input to an output side resets both columns to the top.
    editor.setState (1, State());
    EXPECT_EQ (editor.leftViewport.getViewPositionY(), 0);
    EXPECT_EQ (editor.rightViewport.getViewPositionY(), 0);

    scrollBoth();
    const auto left = editor.leftViewport.getViewPositionY(), right = editor.rightViewport.getViewPositionY();
    // Out 1 to Out 2 is the same side, so both scroll positions stay.
    editor.setState (2, State());
    EXPECT_EQ (editor.leftViewport.getViewPositionY(), left);
    EXPECT_EQ (editor.rightViewport.getViewPositionY(), right);
    // Pushing the same port again keeps the place too.
    editor.setState (2, State());
    EXPECT_EQ (editor.leftViewport.getViewPositionY(), left);

    // Back to the input side both columns return to the top.
    editor.setState (0, State());
    EXPECT_EQ (editor.leftViewport.getViewPositionY(), 0);
    EXPECT_EQ (editor.rightViewport.getViewPositionY(), 0);

    // A tall editor shows everything: the contents fill their viewports and take the whole width.
    editor.setSize (1228, 960);
    // At 960 pixels nothing scrolls: the content takes the full viewport width and the right
    // column fills its viewport's height.
    EXPECT_EQ (editor.leftContent.getWidth(), editor.leftViewport.getWidth());
    EXPECT_EQ (editor.rightContent.getHeight(), editor.rightViewport.getHeight());
}

} // namespace ioEditorTest
