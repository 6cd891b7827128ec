/*
 * Exercises ControllerPanel, the editor for foot switches, the expression pedal and MIDI feedback,
 * on screen over a real MidiRouter. PanelOnScreen wires the panel to device lists the tests
 * change, an injected clock and counting callbacks. It stops the panel's timer so that tests call
 * timerCallback themselves, and it feeds CCs through router.accept as a MIDI input thread would.
 * Edits stay pending in the panel until applyEdits, Apply or Done pushes them to the router and
 * the callbacks. The tests check defaults and layout, the first fault named on apply, learn, test
 * buttons, lamps, output refresh, destinations and snapshots.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "ControllerTestSupport.h"
#include "midi/ControllerPanel.h"
#include "midi/MidiInputIdentity.h"
#include "model/Preset.h"
#include "model/Product.h"

namespace controllerPanelTest
{
using korvane::test::OnScreen;
using korvane::test::takeEvents;
using korvane::test::runPostedMessages;
using korvane::test::typeOver;
using ombrel::ControllerPanel;
using ombrel::FootController;
using ombrel::MidiRouter;

namespace
{
// An output port that discards every message, so the feedback output can open without hardware.
class SilentPort final : public ombrel::MidiOutputPort
{
public:
    void sendNow (const juce::MidiMessage&) override {}
};

// Builds device info from a display name and an identifier.
juce::MidiDeviceInfo device (const char* name, const char* identifier) { return { name, identifier }; }

/** A controller panel on screen over a real router, with MIDI device lists the test sets, an output
    opener that opens only listed outputs, and counted callbacks. */
struct PanelOnScreen
{
    juce::ScopedJuceInitialiser_GUI gui;
    MidiRouter router;
    juce::Array<juce::MidiDeviceInfo> inputs { device ("Pedal board", "20-0") };
    juce::Array<juce::MidiDeviceInfo> outputs { device ("Pedal board", "out-1"), device ("Desk", "out-2") };
    std::unique_ptr<ControllerPanel> panel;
    std::unique_ptr<OnScreen> screen;
    // The clock, in milliseconds, that the panel reads through nowMs; tests move it to reach the
    // learn timeout.
    double now = 1000.0;

    // Call counts and the last arguments of the three callbacks, which show how often an apply
    // reported and what it reported.
    int footCalls = 0, midiCalls = 0, closes = 0;
    FootController::Config footApplied;
    juce::var midiApplied;

    PanelOnScreen()
    {
        // Opens a silent port only for identifiers in the current outputs list and returns nullptr
        // otherwise, so a device dropped from the list fails to open.
        router.openFeedbackOutput = [this] (const juce::String& id) -> std::unique_ptr<ombrel::MidiOutputPort>
        {
            for (const auto& d : outputs)
                if (d.identifier == id)
                    return std::make_unique<SilentPort>();
            return nullptr;
        };
        // The device lists are lambdas read at each call, so a test can change inputs or outputs
        // and then press Refresh.
        panel = std::make_unique<ControllerPanel> (router, ombrel::MidiDeviceLists { [this] { return inputs; },
                                                                                      [this] { return outputs; } });
        panel->nowMs = [this] { return now; };
        panel->stopTimer();  // the tests tick the panel themselves
        panel->onFootConfigApplied = [this] (const FootController::Config& c)
        {
            ++footCalls;
            footApplied = c;
        };
        panel->onMidiConfigApplied = [this] (const juce::var& v)
        {
            ++midiCalls;
            midiApplied = v;
        };
        panel->onClose = [this] { ++closes; };
        // The screen wraps the panel and is created last, once every callback is set.
        screen = std::make_unique<OnScreen> (*panel);
    }

    ~PanelOnScreen()
    {
        // Tears down the screen before the panel, both while the router and the GUI initialiser
        // still exist.
        screen.reset();
        panel.reset();
    }

    // Rows are numbered from 1 here, while the panel's rows vector and its index-taking methods
    // count from 0.
    ControllerPanel::Row& row (int n) { return *panel->rows[(size_t) n - 1]; }

    void choose (juce::ComboBox& box, int id)
    {
        // The synchronous notification runs the combo's handler now; runPostedMessages then drains
        // anything it posted to the message queue.
        box.setSelectedId (id, juce::sendNotificationSync);
        runPostedMessages();
    }

    /** Shows the row, types its CC and hides it again, as a player lowering the switch count would. */
    void typeHiddenCc (int n, const juce::String& text)
    {
        // The current count is kept so that the row can be hidden again afterwards.
        const int count = panel->switchCount.getSelectedId();
        choose (panel->switchCount, n);
        typeOver (row (n).cc.editor, text);
        choose (panel->switchCount, count);
        EXPECT_FALSE (row (n).cc.isVisible());
    }

    void cc (int channel, int number, int value, std::uint32_t input = 0)
    {
        // Input 0 is the identity the panel's MIDI line shows as "Test input".
        router.accept (juce::MidiMessage::controllerEvent (channel, number, value), input);
    }
};
} // namespace

TEST (ControllerPanel, OpensOnTheAppliedConfiguration)
{
    PanelOnScreen s;
    auto& p = *s.panel;
    EXPECT_EQ (p.getWidth(), 980);
    EXPECT_EQ (p.getHeight(), 736);
    EXPECT_EQ (p.getCurrentPage(), 0);
    EXPECT_EQ (p.getStatusText(), "Press and release a Test button, or keep it pressed to try its hold action.");
    EXPECT_EQ (p.midiLineText(), "Waiting for MIDI input. Enable your controller in Settings.");

    EXPECT_EQ (p.switchCount.getText(), "4 switches");
    EXPECT_EQ (p.switchChannel.getText(), "Any channel");
    EXPECT_EQ (p.holdTime.getText(), "600");
    // Switches 1 to 3 load presets A to C and switch 4 taps the tempo; switches 5 to 8 all read
    // the fifth entry.
    const char* taps[] = { "Preset A", "Preset B", "Preset C", "Tap tempo", "None" };
    const char* holds[] = { "Bank down", "None", "Tuner", "Bank up", "None" };
    for (int n = 1; n <= 8; ++n)
    {
        // CC numbers default to 80..87, one for each row.
        EXPECT_EQ (s.row (n).cc.getText(), juce::String (79 + n));
        EXPECT_EQ (s.row (n).tap.getText(), juce::String (taps[juce::jmin (n, 5) - 1]));
        EXPECT_EQ (s.row (n).hold.getText(), juce::String (holds[juce::jmin (n, 5) - 1]));
        // Only the four active rows show their CC field.
        EXPECT_EQ (s.row (n).cc.isVisible(), n <= 4) << n;
        EXPECT_EQ (s.row (n).test.getName(), "Test switch " + juce::String (n));
        EXPECT_EQ (s.row (n).cc.editor.getTitle(), "Switch " + juce::String (n) + " CC number");
    }
    EXPECT_EQ (p.destination.getText(), "Volume pedal (in chain)");
    EXPECT_EQ (p.pedalCc.getText(), "11");
    EXPECT_EQ (p.outputChannel.getText(), "Channel 16");
    EXPECT_EQ (p.outputDevice.getSelectedId(), 0);
    EXPECT_TRUE (p.bankSelect.getToggleState());
    // The panel opens on exactly the router's applied configuration.
    EXPECT_EQ (p.midiEdits(), s.router.config());
    // rowBounds and testButtonBounds take zero-based indices: index 7 is row 8's test button, and
    // index 8 or -1 gives an empty rectangle.
    EXPECT_EQ (p.rowBounds (2), juce::Rectangle<int> (32, 314, 916, 40));
    EXPECT_EQ (p.testButtonBounds (7), juce::Rectangle<int> (854, 529, 90, 30));
    EXPECT_EQ (s.row (8).test.getBounds(), p.testButtonBounds (7));
    EXPECT_TRUE (p.rowBounds (8).isEmpty() && p.testButtonBounds (-1).isEmpty());
}

TEST (ControllerPanel, ApplyNamesTheFirstFaultAndKeepsTheAppliedMapping)
{
    struct Case
    {
        const char* what;
        std::function<void (PanelOnScreen&)> edit;
        const char* fault;
    };
    // Each case makes one bad edit, and the expected text is the fault the panel names. A hidden
    // row on CC 64 gets only the general message, while the other switch faults name their rule;
    // the last two come from the router's own check.
    const Case cases[] = {
        { "hidden row on CC 64", [] (PanelOnScreen& s) { s.typeHiddenCc (6, "64"); },
          "This mapping could not be applied. Check the switch settings." },
        { "two active switches on CC 80", [] (PanelOnScreen& s) { typeOver (s.row (2).cc.editor, "80"); },
          "Each switch needs a different CC number." },
        { "CC 11 with no actions",
          [] (PanelOnScreen& s)
          {
              typeOver (s.row (3).cc.editor, "11");
              s.choose (s.row (3).tap, 1);
              s.choose (s.row (3).hold, 1);
          },
          "CC 11 and CC 64 are reserved. Choose another CC for this switch." },
        { "empty CC", [] (PanelOnScreen& s) { typeOver (s.row (1).cc.editor, ""); },
          "Each CC must be a whole number from 0 to 127." },
        { "CC 128", [] (PanelOnScreen& s) { typeOver (s.row (4).cc.editor, "128"); },
          "Each CC must be a whole number from 0 to 127." },
        { "hold 180 ms", [] (PanelOnScreen& s) { typeOver (s.panel->holdTime.editor, "180"); },
          "Hold time must be between 200 and 2000 ms." },
        { "channel with nothing selected",
          [] (PanelOnScreen& s)
          {
              // Channel 17, a count of 0 and action 9 match no combo item, so loading them leaves
              // those combos with nothing selected.
              auto c = s.panel->configForTest();
              c.channel = 17;
              s.panel->loadEdits (c);
          },
          "Choose Any or a MIDI channel from 1 to 16." },
        { "count with nothing selected",
          [] (PanelOnScreen& s)
          {
              auto c = s.panel->configForTest();
              c.activeSwitches = 0;
              s.panel->loadEdits (c);
          },
          "Choose between one and eight switches." },
        { "tap action with nothing selected",
          [] (PanelOnScreen& s)
          {
              auto c = s.panel->configForTest();
              c.switches[1].tap = static_cast<FootController::Action> (9);
              s.panel->loadEdits (c);
          },
          "Choose a tap action and a hold action for every switch." },
        { "the router's own fault: feedback without an output",
          [] (PanelOnScreen& s) { OnScreen::click (s.panel->feedbackEnabled); },
          "Choose a MIDI output before enabling feedback." },
        { "the router's own fault: a curve that is not a number",
          [] (PanelOnScreen& s) { typeOver (s.panel->pedalCurve, "1.5.2"); },
          "Check expression channel, CC, range and curve (0.1-4)." },
    };

    for (const auto& c : cases)
    {
        PanelOnScreen s;
        const auto before = s.router.config();
        // The feedback and curve controls live on other pages, so those cases open that page
        // first.
        if (juce::String (c.what).contains ("feedback"))
            OnScreen::click (s.panel->feedbackPage);
        if (juce::String (c.what).contains ("curve"))
            OnScreen::click (s.panel->expressionPage);
        c.edit (s);
        // Edits through the controls are pending; a loaded mapping (the only way to a combo without a
        // selection) is shown as it is.
        const bool loaded = s.panel->getStatusText().startsWith ("Press and release");
        EXPECT_EQ (loaded, juce::String (c.what).contains ("nothing selected")) << c.what;

        OnScreen::click (s.panel->applyButton);
        EXPECT_EQ (s.panel->getErrorText(), juce::String (c.fault)) << c.what;
        EXPECT_EQ (s.router.config(), before) << c.what;
        EXPECT_EQ (s.footCalls + s.midiCalls, 0) << c.what;

        // "Done" with the fault keeps the panel open and the edits in place.
        OnScreen::click (s.panel->doneButton);
        EXPECT_EQ (s.closes, 0) << c.what;
        EXPECT_EQ (s.panel->getErrorText(), juce::String (c.fault)) << c.what;
    }
}

TEST (ControllerPanel, AnActiveAndAHiddenSwitchMayShareACc)
{
    PanelOnScreen s;
    // Row 6 is hidden while four switches are active and takes switch 1's CC 80; only active
    // switches must differ, so apply succeeds and the count stays 4.
    s.typeHiddenCc (6, "80");
    EXPECT_TRUE (s.panel->applyEdits()) << s.panel->getErrorText();
    EXPECT_EQ (s.router.config().foot.switches[5].cc, 80);
    EXPECT_EQ (s.router.config().foot.activeSwitches, 4);
}

TEST (ControllerPanel, ASuccessfulApplyReportsTheAppliedValuesOnce)
{
    PanelOnScreen s;
    // The switch count id equals the count, a tap action's id is the action plus one, and switch
    // channel id 3 is channel 2, as the applied values below show.
    s.choose (s.panel->switchCount, 5);
    typeOver (s.row (5).cc.editor, "90");
    s.choose (s.row (5).tap, FootController::Tuner + 1);
    // One press of plus raises the hold time from 600 to 620 ms.
    OnScreen::click (s.panel->holdTime.plus);
    s.choose (s.panel->switchChannel, 3);
    OnScreen::click (s.panel->expressionPage);
    s.choose (s.panel->destination, 1);  // master volume

    OnScreen::click (s.panel->applyButton);
    EXPECT_EQ (s.panel->getErrorText(), "");
    // The status ends "Feedback off" because feedback was never enabled.
    EXPECT_EQ (s.panel->getStatusText(), "Mapping applied. Feedback off");

    const auto applied = s.router.config();
    EXPECT_EQ (applied.foot.activeSwitches, 5);
    EXPECT_EQ (applied.foot.switches[4], (FootController::Mapping { 90, FootController::Tuner, FootController::None }));
    EXPECT_EQ (applied.foot.holdMs, 620);
    EXPECT_EQ (applied.foot.channel, 2);
    EXPECT_EQ (applied.expression.target, "volume");

    EXPECT_EQ (s.footCalls, 1);
    EXPECT_EQ (s.midiCalls, 1);
    EXPECT_EQ (s.footApplied, applied.foot);
    MidiRouter::Config decoded;
    // The var passed to onMidiConfigApplied decodes back to the applied configuration.
    ASSERT_TRUE (MidiRouter::decodeConfig (s.midiApplied, decoded).wasOk());
    EXPECT_EQ (decoded, applied);

    // "Done" applies again and then closes.
    OnScreen::click (s.panel->doneButton);
    // Done applies again, taking the foot callback count from 1 to 2, and then closes.
    EXPECT_EQ (s.closes, 1);
    EXPECT_EQ (s.footCalls, 2);
}

TEST (ControllerPanel, UnsetCallbacksAreSkipped)
{
    PanelOnScreen s;
    s.panel->onFootConfigApplied = nullptr;
    s.panel->onMidiConfigApplied = nullptr;
    s.panel->onClose = nullptr;
    // With every callback unset, apply and Done still complete and set the status.
    EXPECT_TRUE (s.panel->applyEdits());
    OnScreen::click (s.panel->doneButton);
    EXPECT_EQ (s.panel->getStatusText(), "Mapping applied. Feedback off");
}

TEST (ControllerPanel, LearnFillsTheFieldAndChannelWithoutApplying)
{
    PanelOnScreen s;
    const auto before = s.router.config();
    OnScreen::click (s.row (1).learn);
    // Row 1 arms learn index 0, and its button turns into Cancel.
    EXPECT_EQ (s.panel->getLearnTarget(), 0);
    EXPECT_EQ (s.row (1).learn.getButtonText(), "Cancel");
    EXPECT_EQ (s.panel->getStatusText(), "Move the expression pedal or press the switch to learn its CC.");

    // The MIDI thread's side: the next CC ends the learn.
    s.cc (3, 85, 127);
    // The tick reads the router's learn result: the CC fills row 1 and its channel sets the switch
    // channel combo.
    s.panel->timerCallback();
    EXPECT_EQ (s.panel->getStatusText(), "Learned CC 85 on channel 3. Apply mapping to use it.");
    EXPECT_EQ (s.panel->getErrorText(), "");
    EXPECT_EQ (s.row (1).cc.getText(), "85");
    EXPECT_EQ (s.panel->switchChannel.getText(), "Channel 3");
    EXPECT_EQ (s.row (1).learn.getButtonText(), "Learn");
    EXPECT_EQ (s.panel->getLearnTarget(), -1);
    // Learn only edits the panel; the router keeps its configuration until applyEdits.
    EXPECT_EQ (s.router.config(), before);
    EXPECT_EQ (s.footCalls, 0);

    EXPECT_TRUE (s.panel->applyEdits());
    EXPECT_EQ (s.router.config().foot.switches[0].cc, 85);
    EXPECT_EQ (s.router.config().foot.channel, 3);

    // The pedal learns into its own field and channel.
    OnScreen::click (s.panel->expressionPage);
    OnScreen::click (s.panel->pedalLearn);
    // Pedal learn writes the CC and channel into the pedal's own fields, leaving the switch
    // channel alone.
    s.cc (7, 4, 30);
    s.panel->timerCallback();
    EXPECT_EQ (s.panel->pedalCc.getText(), "4");
    EXPECT_EQ (s.panel->pedalChannel.getText(), "Channel 7");
    EXPECT_EQ (s.panel->getStatusText(), "Learned CC 4 on channel 7. Apply mapping to use it.");
}

TEST (ControllerPanel, ASecondLearnCancelsTheArmedOne)
{
    PanelOnScreen s;
    s.choose (s.panel->switchCount, 6);
    OnScreen::click (s.row (5).learn);
    ASSERT_EQ (s.panel->getLearnTarget(), 4);
    // Clicking Learn on another row while row 5 is armed cancels it instead of arming row 2, and
    // it clears the router's learnRequest.
    OnScreen::click (s.row (2).learn);
    EXPECT_EQ (s.panel->getStatusText(), "MIDI Learn cancelled.");
    EXPECT_EQ (s.panel->getLearnTarget(), -1);
    EXPECT_EQ (s.router.learnRequest.load(), 0u);
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ (s.row (n).learn.getButtonText(), "Learn");

    // A CC now is no learn result.
    s.cc (1, 99, 100);
    s.panel->timerCallback();
    // Row 2 keeps its default CC 81.
    EXPECT_EQ (s.row (2).cc.getText(), "81");
}

TEST (ControllerPanel, APageChangeCancelsLearnButKeepsTheStatus)
{
    PanelOnScreen s;
    OnScreen::click (s.row (3).learn);
    const auto status = s.panel->getStatusText();
    // Page 2 is the feedback page; leaving the switches page cancels learn but keeps the learn
    // prompt as the status, and it hides the switch rows.
    OnScreen::click (s.panel->feedbackPage);
    EXPECT_EQ (s.panel->getCurrentPage(), 2);
    EXPECT_EQ (s.router.learnRequest.load(), 0u);
    EXPECT_EQ (s.panel->getLearnTarget(), -1);
    EXPECT_EQ (s.row (3).learn.getButtonText(), "Learn");
    EXPECT_EQ (s.panel->getStatusText(), status);
    EXPECT_FALSE (s.row (3).cc.isVisible());
    EXPECT_TRUE (s.panel->outputDevice.isVisible());
}

TEST (ControllerPanel, ALearnWithoutACcTimesOut)
{
    PanelOnScreen s;
    s.now = 5000.0;
    OnScreen::click (s.row (2).learn);
    s.now = 5000.0 + 15000.0;
    // Exactly 15 s after arming, learn is still armed; it ends on the first tick past that.
    s.panel->timerCallback();
    EXPECT_EQ (s.panel->getLearnTarget(), 1) << "15 s have not yet passed";

    s.now += 1.0;
    s.panel->timerCallback();
    EXPECT_EQ (s.panel->getStatusText(), "No CC received. Enable the controller MIDI input, then try Learn again.");
    EXPECT_EQ (s.panel->getLearnTarget(), -1);
    EXPECT_EQ (s.router.learnRequest.load(), 0u);
    EXPECT_EQ (s.row (2).learn.getButtonText(), "Learn");
}

TEST (ControllerPanel, TestButtonsFollowTheAppliedSwitchCount)
{
    PanelOnScreen s;
    auto& p = *s.panel;
    // Six rows are shown but only four are applied, so only those four test buttons are enabled.
    s.choose (p.switchCount, 6);
    for (int n = 1; n <= 8; ++n)
    {
        EXPECT_EQ (s.row (n).test.isVisible(), n <= 6) << n;
        EXPECT_EQ (s.row (n).test.isEnabled(), n <= 4) << n;
    }
    // pressForTest takes a zero-based index and refuses a disabled row (index 4 is row 5), a
    // switch already held and an index out of range.
    EXPECT_FALSE (p.pressForTest (4, 100.0));
    OnScreen::click (s.row (5).test);
    EXPECT_TRUE (takeEvents (s.router.footSwitches).empty()) << "a disabled test button presses nothing";

    EXPECT_TRUE (p.pressForTest (3, 100.0));
    EXPECT_TRUE (p.isTestHeld (3));
    EXPECT_FALSE (p.pressForTest (3, 110.0)) << "already held";
    EXPECT_TRUE (p.releaseForTest (3, 200.0));
    EXPECT_FALSE (p.releaseForTest (3, 210.0)) << "not held";
    EXPECT_FALSE (p.releaseForTest (8, 210.0));
    EXPECT_FALSE (p.pressForTest (-1, 100.0));
    // takeEvents lists each press as its zero-based index and each release as minus the index plus
    // one: pressing and releasing index 3 gives 3, -4.
    EXPECT_EQ (takeEvents (s.router.footSwitches), (std::vector<int> { 3, -4 }));

    // After applying, rows 5 and 6 test too.
    ASSERT_TRUE (p.applyEdits());
    EXPECT_TRUE (s.row (6).test.isEnabled());
    EXPECT_TRUE (p.pressForTest (5, 300.0));
    // releaseAllTests lets index 5 go, which is recorded as -6.
    p.releaseAllTests();

    // Not on the other pages, and a page change lets a held switch go.
    ASSERT_TRUE (p.pressForTest (0, 400.0));
    // Leaving the switches page releases the held index 0, recorded as -1, and the other pages
    // refuse presses.
    OnScreen::click (p.expressionPage);
    EXPECT_FALSE (p.isTestHeld (0));
    EXPECT_FALSE (p.pressForTest (0, 500.0));
    OnScreen::click (p.feedbackPage);
    EXPECT_FALSE (p.pressForTest (0, 500.0));
    EXPECT_EQ (takeEvents (s.router.footSwitches), (std::vector<int> { 5, -6, 0, -1 }));
}

TEST (ControllerPanel, ABusyControllerRefusesTheTestPress)
{
    PanelOnScreen s;
    auto& foot = s.router.footSwitches;
    // Presses switch 1 at one instant until the foot controller refuses a press, so it is busy
    // when the panel tries.
    while (foot.press (1, 10.0))
    {
    }
    EXPECT_FALSE (s.panel->pressForTest (0, 20.0));
    EXPECT_FALSE (s.panel->isTestHeld (0));
    // A refused press starts no timer on the test button and shows the busy error.
    EXPECT_FALSE (s.row (1).test.isTimerRunning());
    EXPECT_EQ (s.panel->getErrorText(), "The controller is busy. Release the switch, then try again.");
}

TEST (ControllerPanel, ClosingWithAHeldTestButtonReleasesTheSwitch)
{
    PanelOnScreen s;
    ASSERT_TRUE (s.panel->pressForTest (1, 100.0));
    // Destroying the screen and then the panel while index 1 is held releases it, recorded as -2.
    s.screen.reset();
    s.panel.reset();
    EXPECT_EQ (takeEvents (s.router.footSwitches), (std::vector<int> { 1, -2 }));
}

TEST (ControllerPanel, LampsShowTheTapTempoSwitchOnTheBeatAndTheActiveSlot)
{
    PanelOnScreen s;
    // Slot 1 lights row 2, as slots count from 0 across the preset rows; the beat lamp sits on row
    // 4, the default tap-tempo switch.
    s.panel->setActiveSlot (1);
    s.panel->setBeat (true);
    for (int n = 1; n <= 8; ++n)
    {
        EXPECT_EQ (s.row (n).test.slotLit, n == 2) << n;
        EXPECT_EQ (s.row (n).test.beatLit, n == 4) << n;
    }
    s.panel->setActiveSlot (7);  // clamped to Preset C
    EXPECT_TRUE (s.row (3).test.slotLit);
    s.panel->setBeat (false);
    EXPECT_FALSE (s.row (4).test.beatLit);
}

TEST (ControllerPanel, FeedbackOutputSurvivesRefreshAndAnEmptyChoice)
{
    PanelOnScreen s;
    auto& p = *s.panel;
    OnScreen::click (p.feedbackPage);
    EXPECT_FALSE (p.outputChannel.isEnabled()) << "until feedback is enabled";
    OnScreen::click (p.feedbackEnabled);
    EXPECT_TRUE (p.outputChannel.isEnabled());
    // Id 2 is the second output, "Desk" with identifier out-2, which the opener finds, so the
    // status reports a connection.
    s.choose (p.outputDevice, 2);
    ASSERT_TRUE (p.applyEdits()) << p.getErrorText();
    EXPECT_EQ (s.router.config().feedback.deviceId, "out-2");
    EXPECT_EQ (p.getStatusText(), "Mapping applied. Standard CC feedback connected");

    // The same device listed again under another place and identifier stays chosen.
    s.outputs = { device ("Synth", "out-7"), device ("Desk", "out-9") };
    // Refresh lists "Desk" under out-9; the panel keeps the device chosen and updates the edited
    // identifier.
    OnScreen::click (p.refreshButton);
    EXPECT_EQ (p.outputDevice.getText(), "Desk");
    EXPECT_EQ (p.midiEdits().feedback.deviceId, "out-9");

    // Gone from the list: nothing is chosen, and applying keeps the earlier identifier.
    s.outputs = { device ("Synth", "out-7") };
    OnScreen::click (p.refreshButton);
    EXPECT_EQ (p.outputDevice.getSelectedId(), 0);
    // With nothing chosen, apply keeps out-2, which the opener no longer finds, so the status
    // reports the output unavailable.
    ASSERT_TRUE (p.applyEdits()) << p.getErrorText();
    EXPECT_EQ (s.router.config().feedback.deviceId, "out-2");
    EXPECT_EQ (p.getStatusText(), "Mapping applied. MIDI output unavailable; reconnect and apply again");
}

TEST (ControllerPanel, DestinationWritesTheParameterLimitsOnlyWhenChosen)
{
    PanelOnScreen s;
    auto& p = *s.panel;
    OnScreen::click (p.expressionPage);
    const auto* gain = ombrel::Preset::findFloatParameter ("namZododInputDb");
    ASSERT_NE (gain, nullptr);
    // Destination id 1 is the volume entry and float parameter i has id i + 2; 0 means the key was
    // not found.
    const int id = [&]
    {
        const auto& table = ombrel::Preset::floatParameters();
        for (size_t i = 0; i < table.size(); ++i)
            if (juce::String (table[i].key) == "namZododInputDb")
                return (int) i + 2;
        return 0;
    }();
    s.choose (p.destination, id);
    // The item text is the key split into capitalised words.
    EXPECT_EQ (p.destination.getText(), "Nam Zodod Input Db");
    // Choosing a destination copies that parameter's limits into the minimum and maximum fields.
    EXPECT_EQ (p.pedalMinimum.getText().getFloatValue(), gain->minimum);
    EXPECT_EQ (p.pedalMaximum.getText().getFloatValue(), gain->maximum);
    ASSERT_TRUE (p.applyEdits()) << p.getErrorText();
    EXPECT_EQ (s.router.config().expression.target, "namZododInputDb");

    // Loading a configuration shows its own range.
    auto c = s.router.config();
    c.expression.minimum = -6.0f;
    // A loaded configuration shows its stored minimum, -6, rather than the parameter's limit.
    p.loadMidiEdits (c);
    EXPECT_EQ (p.pedalMinimum.getText().getFloatValue(), -6.0f);

    // The volume entry sets the range back to 0..1.
    s.choose (p.destination, 1);
    EXPECT_EQ (p.pedalMinimum.getText().getFloatValue(), 0.0f);
    EXPECT_EQ (p.pedalMaximum.getText().getFloatValue(), 1.0f);

    // Typed limits: the whole text must be a number.
    typeOver (p.pedalMaximum, "0.5");
    EXPECT_EQ (p.midiEdits().expression.maximum, 0.5f);
    // "-" is not a whole number, so the edit reads NaN, not 0.
    typeOver (p.pedalMaximum, "-");
    EXPECT_TRUE (std::isnan (p.midiEdits().expression.maximum));
}

TEST (ControllerPanel, DestinationListFollowsTheEdition)
{
    struct Case
    {
        int edition;
        bool bassListed, acousticListed;
    };
    for (const auto& c : { Case { ombrel::guitar, false, false }, Case { ombrel::bass, true, false },
                           Case { ombrel::acoustic, false, true } })
    {
        // ScopedEdition sets the product edition while this case's panel is built.
        korvane::test::ScopedEdition edition (c.edition);
        PanelOnScreen s;
        bool bassSeen = false, acousticSeen = false, volumePositionTwice = false;
        int volumePositionItems = 0;
        // Scans the destination items for "Bass " and "Acoustic " prefixes and counts items titled
        // "Volume Position".
        for (int i = 0; i < s.panel->destination.getNumItems(); ++i)
        {
            const auto text = s.panel->destination.getItemText (i);
            bassSeen = bassSeen || text.startsWith ("Bass ");
            acousticSeen = acousticSeen || text.startsWith ("Acoustic ");
            volumePositionItems += text == "Volume Position" ? 1 : 0;
        }
        // volumePositionTwice is true when any item carries that title; the expectation is that
        // none does.
        volumePositionTwice = volumePositionItems > 0;
        EXPECT_EQ (bassSeen, c.bassListed) << c.edition;
        EXPECT_EQ (acousticSeen, c.acousticListed) << c.edition;
        EXPECT_FALSE (volumePositionTwice) << "the volume pedal is listed once, under Volume control";
        // beginExpressionAssignment accepts bassBlend only in the bass edition, in step with the
        // listed items.
        EXPECT_EQ (s.panel->beginExpressionAssignment ("bassBlend"), c.edition == ombrel::bass) << c.edition;
    }
}

TEST (ControllerPanel, ExpressionAssignmentPointsThePedalAndLearns)
{
    PanelOnScreen s;
    auto& p = *s.panel;
    EXPECT_FALSE (p.beginExpressionAssignment ("noSuchKey"));
    // The assignment opens page 1, arms pedal learn, selects the destination, enables the pedal
    // and sets the range to the parameter's limits, all as pending edits.
    ASSERT_TRUE (p.beginExpressionAssignment ("delayMix"));
    EXPECT_EQ (p.getCurrentPage(), 1);
    EXPECT_EQ (p.getLearnTarget(), ControllerPanel::pedalLearnIndex);
    EXPECT_EQ (p.pedalLearn.getButtonText(), "Cancel");
    EXPECT_EQ (p.destination.getText(), "Delay Mix");
    EXPECT_TRUE (p.pedalEnabled.getToggleState());
    const auto edits = p.midiEdits();
    EXPECT_EQ (edits.expression.target, "delayMix");
    EXPECT_EQ (edits.expression.minimum, ombrel::Preset::findFloatParameter ("delayMix")->minimum);
    EXPECT_EQ (edits.expression.maximum, ombrel::Preset::findFloatParameter ("delayMix")->maximum);
    EXPECT_NE (s.router.config().expression.target, "delayMix") << "nothing applied yet";
}

TEST (ControllerPanel, MidiLineAndPedalReadingFollowTheLastCc)
{
    PanelOnScreen s;
    auto& p = *s.panel;
    // The identity the router reports for the first listed input device.
    const auto pedalBoard = ombrel::MidiInputIdentity::of (s.inputs.getReference (0));
    s.cc (2, 7, 64, pedalBoard);
    // A known input shows its name, input 0 shows "Test input" and an unknown identity shows "MIDI
    // device".
    EXPECT_EQ (p.midiLineText(), "Pedal board  /  Channel 2  /  CC 7  /  Value 64");
    s.cc (5, 20, 1, 0);
    EXPECT_EQ (p.midiLineText(), "Test input  /  Channel 5  /  CC 20  /  Value 1");
    s.cc (5, 20, 2, 12345);
    EXPECT_EQ (p.midiLineText(), "MIDI device  /  Channel 5  /  CC 20  /  Value 2");

    // The pedal (CC 11, any channel) reads 0-127.
    s.cc (9, 11, 127, pedalBoard);
    // The pedal reading is taken on the timer tick.
    p.timerCallback();
    EXPECT_EQ (p.getPedalReading(), 127);
    OnScreen::click (p.expressionPage);
    // Changing the pedal's CC to 12 drops the reading taken for CC 11.
    typeOver (p.pedalCc.editor, "12");
    p.timerCallback();
    EXPECT_EQ (p.getPedalReading(), -1) << "a reading belongs to the CC it was taken for";
    s.choose (p.pedalChannel, 3);  // channel 2
    // Channel 1 is not the pedal's channel, so this CC leaves no reading.
    s.cc (1, 12, 50);
    p.timerCallback();
    EXPECT_EQ (p.getPedalReading(), -1) << "another channel";
    s.cc (2, 12, 50);
    p.timerCallback();
    EXPECT_EQ (p.getPedalReading(), 50);
}

TEST (ControllerPanel, Snapshots)
{
    PanelOnScreen s;
    auto& p = *s.panel;
    const auto pedalBoard = ombrel::MidiInputIdentity::of (s.inputs.getReference (0));
    // The first snapshot holds a pedal reading, slot and beat lamps, six rows and a held test
    // switch.
    s.cc (1, 11, 90, pedalBoard);
    p.timerCallback();
    p.setActiveSlot (0);
    p.setBeat (true);
    s.choose (p.switchCount, 6);
    ASSERT_TRUE (p.pressForTest (2, 100.0));
    EXPECT_TRUE (korvane::test::snapshot (p, "controller-panel-switches").isValid());
    p.releaseAllTests();

    OnScreen::click (p.expressionPage);
    p.timerCallback();
    EXPECT_TRUE (korvane::test::snapshot (p, "controller-panel-expression").isValid());

    OnScreen::click (p.feedbackPage);
    OnScreen::click (p.feedbackEnabled);
    s.choose (p.outputDevice, 2);
    EXPECT_TRUE (korvane::test::snapshot (p, "controller-panel-feedback").isValid());

    OnScreen::click (p.applyButton);
    OnScreen::click (p.switchesPage);
    // CC 80 repeats switch 1's CC, so the second apply leaves the panel showing the fault.
    typeOver (s.row (2).cc.editor, "80");
    OnScreen::click (p.applyButton);
    EXPECT_TRUE (korvane::test::snapshot (p, "controller-panel-fault").isValid());
}

} // namespace controllerPanelTest
