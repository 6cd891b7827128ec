/*
 * Drives the MIDI-learn dialog of a windowed self-check workspace from start to finish. Each test
 * builds a rig with a delay block and optional bindings, opens the assignment tool, and feeds
 * controller messages through the engine's MIDI router. It then reads back the panel's fields, the
 * preset's bindings and the router's armed flag. The Learn fixture owns the JUCE GUI initialiser,
 * a temporary home, the workspace and its window, and supplies the MIDI input list the workspace
 * enumerates, so listed and unlisted devices can be compared. Controls reach the panel only
 * through move, which hands a CC to the router and then runs one panel tick by hand, so each
 * detection is synchronous.
 */
#include <gtest/gtest.h>

#include <memory>

#include "InspectorTestSupport.h"
#include "board/SignalBoard.h"
#include "midi/MidiInputIdentity.h"
#include "midi/MidiLearnPanel.h"
#include "support/PopupMenus.h"
#include "support/TempHome.h"

namespace workspaceMidiLearnTest
{
using ombrel::MainComponent;
using ombrel::MidiBinding;
using ombrel::MidiLearnPanel;
using ombrel::State;
using namespace korvane::test;

namespace
{
// Index of the delay block in the rig's per-type arrays; the same number also picks the delay's
// node on the signal board.
constexpr int delay = 6;

// Starts from the shared named rig and switches the delay block in, so delayMix and delayTone have
// a live block to target.
State delayRig (const juce::String& name)
{
    auto rig = namedRig (name);
    rig.present[(size_t) delay] = true;
    rig.enabled[(size_t) delay] = true;
    return rig;
}

// Most fields differ from a fresh detection: the first test reads channel 2, pickup off, invert on
// and encoder mode 2 back as "Relative: binary offset", and the mapping list shows the channel as
// "Ch 2".
MidiBinding bindingOf (const juce::String& target, int cc, float minimum, float maximum)
{
    MidiBinding b;
    b.target = target;
    b.deviceName = "Pedal board";
    b.cc = cc;
    b.channel = 2;
    b.minimum = minimum;
    b.maximum = maximum;
    b.pickup = false;
    b.inverted = true;
    b.encoderMode = 2;
    return b;
}

// Name first, identifier second, in the order MidiDeviceInfo is aggregate-initialised.
juce::MidiDeviceInfo input (const juce::String& name, const juce::String& id) { return { name, id }; }

/** A self-check workspace in a window with `rig` live, whose MIDI inputs come from `inputs`. */
struct Learn
{
    // The input hook is installed before the workspace is built, so the workspace's first
    // enumeration already sees it; the lambda returns `inputs` by value on each call, so inputs a
    // test adds later show up in the next enumeration.
    explicit Learn (const State& rig)
    {
        MainComponent::midiInputsForTesting() = [this] { return inputs; };
        workspace = std::make_unique<MainComponent> (true, true);
        window = std::make_unique<WorkspaceWindow> (*workspace);
        workspace->applyPreset (rig, -1, -1);
    }

    // The window refers to the workspace and goes first; the hook captures this fixture and is
    // cleared last, once nothing is left that could call it.
    ~Learn()
    {
        window.reset();
        workspace.reset();
        MainComponent::midiInputsForTesting() = {};
    }

    MainComponent& w() { return *workspace; }

    // Null while the assignment tool is closed or holds other content, so tests can poll it with
    // pumpMessagesUntil until a dialog appears.
    MidiLearnPanel* panel()
    {
        auto* dialog = toolWindow (w(), Tool::midiAssignment);
        return dialog != nullptr ? dynamic_cast<MidiLearnPanel*> (dialog->getContentComponent()) : nullptr;
    }

    /** A control moved on the hardware: the CC reaches the router as the MIDI input thread hands it over, and the
        panel's next tick picks it up. */
    void move (int channel, int cc, std::uint32_t device = 0)
    {
        // MidiMessage channels are 1-based; the value stays 90 in every call, so tests vary only
        // the channel, the CC and the device identity.
        w().getEngine().midiRouter.accept (juce::MidiMessage::controllerEvent (channel, cc, 90), device);
        // Calling the tick directly makes the detection visible to the very next assertion instead
        // of waiting for the panel's timer.
        panel()->timerCallback();
    }

    // Declared first so JUCE is initialised before the other members and, as members are destroyed
    // in reverse order, shut down after them.
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition { 0 };
    juce::Array<juce::MidiDeviceInfo> inputs;
    std::unique_ptr<MainComponent> workspace;
    std::unique_ptr<WorkspaceWindow> window;
};

/** Replaces an editor's text by typing it, key by key, into its window. */
void typeInto (juce::TextEditor& editor, const juce::String& text)
{
    // The key presses below go through the editor's peer, so the editor must be on screen; the
    // click also gives it focus so the presses land in it.
    clickThroughPeer (editor);
    editor.selectAll();
    auto* peer = editor.getPeer();
    // Deleting the selection empties the editor, so the typed text replaces the old value rather
    // than adding to it; an empty `text` leaves it blank.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::deleteKey));
    for (auto c : text)
        peer->handleKeyPress (juce::KeyPress ((int) c, {}, c));
}
} // namespace

// Opening on a parameter that already has a binding copies the binding's range, encoder mode and
// toggles into the panel and arms parameter learn in the router.
TEST (WorkspaceMidiLearn, AnExistingBindingFillsTheDialogAndReservedControlsCannotBeSaved)
{
    auto rig = delayRig ("Bound");
    rig.midiBindings.push_back (bindingOf ("delayMix", 21, 0.25f, 0.75f));
    Learn l (rig);
    auto& w = l.w();

    w.showMidiAssignment ("delayMix", 0);
    auto* p = l.panel();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (toolWindow (w, Tool::midiAssignment)->getName(), "quillbeck korvane / Assign MIDI");
    EXPECT_EQ (p->title.getText(), "Assign MIDI / Delay Mix");
    EXPECT_EQ (p->minimumEditor.getText(), "0.25");
    EXPECT_EQ (p->maximumEditor.getText(), "0.75");
    EXPECT_EQ (p->encoderFormat.getText(), "Relative: binary offset");
    // The binding uses a relative encoder mode, so pickup is both off and disabled.
    EXPECT_FALSE (p->pickupToggle.isEnabled()) << "pickup only for absolute controls";
    EXPECT_FALSE (p->pickupToggle.getToggleState());
    EXPECT_TRUE (p->invertToggle.getToggleState());
    EXPECT_TRUE (p->removeButton.isEnabled());
    EXPECT_TRUE (p->saveButton.isEnabled());
    EXPECT_EQ (p->status.getText(), "Listening... move the control you want to assign.");
    // The end of the test checks that closing the dialog disarms it again.
    EXPECT_TRUE (w.getEngine().midiRouter.parameterLearnArmed.load());

    struct Case
    {
        bool bankSelect;
        int cc;
    };
    // CC 64 with bank select off and CC 0 with bank select on both produce the reserved message;
    // saving is refused while remove stays available for the existing binding.
    for (const auto& c : { Case { false, 64 }, Case { true, 0 } })
    {
        SCOPED_TRACE (c.cc);
        auto config = w.getEngine().midiRouter.config();
        config.bankSelect = c.bankSelect;
        // configure replaces the whole config, so the copy taken from config() keeps every other
        // router setting as it was.
        ASSERT_TRUE (w.getEngine().midiRouter.configure (config).wasOk());
        // Learn again restarts listening, so each case detects its own CC instead of keeping the
        // previous case's.
        clickThroughPeer (p->learnAgainButton);
        l.move (1, c.cc);
        EXPECT_EQ (p->status.getText(),
                   "This CC is reserved for bank select or the drive switch. Choose another CC.");
        EXPECT_FALSE (p->saveButton.isEnabled());
        EXPECT_TRUE (p->removeButton.isEnabled());
    }

    // Removing takes the binding out of the preset.
    clickThroughPeer (p->removeButton);
    EXPECT_TRUE (w.audibleState().midiBindings.empty());
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Mapping removed. Save preset to keep this change.");
    // The dialog is still open right after the click and is gone only once pending messages have
    // been handled.
    settle();
    EXPECT_EQ (toolWindow (w, Tool::midiAssignment), nullptr);
    EXPECT_FALSE (w.getEngine().midiRouter.parameterLearnArmed.load()) << "a closed dialog lets CCs through again";
}

TEST (WorkspaceMidiLearn, TheRangeMustBeNumericAndFitThePresetAndTheSamePreset)
{
    auto rig = delayRig ("Ranges");
    // The preset's only binding is delayTone on channel 2 CC 30, while the dialog is for delayMix,
    // so nothing is prefilled and save starts disabled.
    rig.midiBindings.push_back (bindingOf ("delayTone", 30, 0.0f, 1.0f));
    Learn l (rig);
    auto& w = l.w();
    w.showMidiAssignment ("delayMix", 0);
    auto* p = l.panel();
    ASSERT_NE (p, nullptr);
    EXPECT_FALSE (p->saveButton.isEnabled()) << "nothing to save before a control is detected";

    struct Case
    {
        const char* minimum;
        const char* expected;
    };
    // "12x" and the empty text fail as numbers; "-1" parses but is out of range and gets the
    // combined range-or-conflict message.
    const Case refused[] { { "12x", "Enter numeric minimum and maximum values." },
                           { "", "Enter numeric minimum and maximum values." },
                           { "-1", "Check the range. This control may already be assigned to another parameter "
                                   "in this preset." } };
    // The detection on channel 1 CC 20 is what enables save, so each refused case below fails on
    // its minimum alone.
    l.move (1, 20);
    ASSERT_TRUE (p->saveButton.isEnabled());
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.minimum);
        typeInto (p->minimumEditor, c.minimum);
        clickThroughPeer (p->saveButton);
        EXPECT_EQ (p->status.getText(), c.expected);
        EXPECT_EQ (w.audibleState().midiBindings.size(), 1u) << "a failed save leaves the preset as it was";
        EXPECT_NE (toolWindow (w, Tool::midiAssignment), nullptr);
    }

    // The control the preset already uses for another parameter, on the same input and channel.
    typeInto (p->minimumEditor, " 0.5 ");
    clickThroughPeer (p->learnAgainButton);
    // Channel 2 CC 30 is the control bindingOf gave delayTone, so the range is now valid and only
    // the conflict refuses the save.
    l.move (2, 30);
    clickThroughPeer (p->saveButton);
    EXPECT_EQ (p->status.getText(),
               "Check the range. This control may already be assigned to another parameter in this preset.");

    // Another preset loaded while the dialog was open.
    clickThroughPeer (p->learnAgainButton);
    l.move (1, 20);
    // The panel still holds a detection made for "Ranges"; loading "Other" underneath it makes the
    // save stale, and "Other" carries no bindings.
    w.applyPreset (delayRig ("Other"), -1, -1);
    clickThroughPeer (p->saveButton);
    EXPECT_EQ (p->status.getText(), "Preset changed. Close and assign again.");
    EXPECT_TRUE (w.audibleState().midiBindings.empty());
}

TEST (WorkspaceMidiLearn, ADetectedControlIsSavedOncePerParameterAndListedWithItsInput)
{
    struct Case
    {
        bool listed;
        juce::String name;
    };
    // Runs once with the board listed as an input and once without, where the status and the saved
    // binding fall back to "MIDI controller".
    for (const auto& c : { Case { true, "Pedal board" }, Case { false, "MIDI controller" } })
    {
        SCOPED_TRACE (c.name);
        auto rig = delayRig ("Detect");
        rig.midiBindings.push_back (bindingOf ("delayMix", 21, 0.0f, 1.0f));
        Learn l (rig);
        auto& w = l.w();
        const auto board = input ("Pedal board", "24-0");
        if (c.listed)
            l.inputs.add (board);

        w.showMidiAssignment ("delayMix", 0);
        auto* p = l.panel();
        ASSERT_NE (p, nullptr);
        // The identity sent with the CC is derived from the same device info, so the workspace can
        // match it against the listed inputs.
        l.move (1, 20, ombrel::MidiInputIdentity::of (board));
        EXPECT_EQ (p->status.getText(), c.name + " / Channel 1 / CC 20\nDetected. Save mapping or Learn again.");
        if (c.listed)
            snapshotToPng (*toolWindow (w, Tool::midiAssignment), snapshotFolder().getChildFile ("workspace-midi-learn-detected.png"));

        typeInto (p->minimumEditor, " 0.5 ");
        clickThroughPeer (p->saveButton);
        EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "MIDI assigned. Save preset to keep this mapping.");
        const auto bindings = w.audibleState().midiBindings;
        // delayMix was bound to CC 21; saving CC 20 for the same parameter leaves one binding, not
        // two.
        ASSERT_EQ (bindings.size(), 1u) << "the new binding replaces the parameter's old one";
        EXPECT_EQ (bindings[0].cc, 20);
        EXPECT_EQ (bindings[0].minimum, 0.5f);
        EXPECT_EQ (bindings[0].deviceName, c.name);
        EXPECT_EQ (w.getEngine().midiRouter.bindings, bindings) << "the router plays the new binding";
        settle();
        EXPECT_EQ (toolWindow (w, Tool::midiAssignment), nullptr);

        w.showMappingList();
        ASSERT_TRUE (waitForMenu (true));
        const auto items = openMenuItems();
        // One header item plus one row per binding.
        ASSERT_EQ (items.size(), 2u);
        EXPECT_EQ (items[0].text, "MIDI ASSIGNMENTS / CURRENT PRESET");
        EXPECT_EQ (items[1].text, "delayMix / " + c.name + " / Ch 1 CC 20");
        juce::PopupMenu::dismissAllActiveMenus();
        waitForMenu (false);
    }
}

TEST (WorkspaceMidiLearn, TheListOpensTheChosenBindingAndAKnobOpensItsParameter)
{
    auto rig = delayRig ("Listed");
    rig.midiBindings.push_back (bindingOf ("delayMix", 21, 0.0f, 1.0f));
    rig.midiBindings.push_back (bindingOf ("delayTone", 22, 0.0f, 1.0f));
    Learn l (rig);
    auto& w = l.w();

    w.showMappingList();
    ASSERT_TRUE (waitForMenu (true));
    // One header and one row for each of the two bindings.
    ASSERT_EQ (openMenuItems().size(), 3u);
    snapshotToPng (*openMenuWindow(), snapshotFolder().getChildFile ("workspace-midi-assignment-list.png"));
    ASSERT_TRUE (chooseMenuItem ("delayTone / Pedal board / Ch 2 CC 22"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return l.panel() != nullptr; }, 3000));
    EXPECT_EQ (l.panel()->binding.target, "delayTone");
    EXPECT_EQ (l.panel()->binding.instanceId, 0);
    EXPECT_EQ (l.panel()->binding.cc, 22);
    closeTool (w, Tool::midiAssignment);

    // A knob of the delay's inspector: Shift+F10 and the menu's only item.
    l.window->click (*ombrel::SelfCheckAccess::board (w), ombrel::SelfCheckAccess::board (w)->nodeBounds (delay).getCentre());
    ASSERT_TRUE (ombrel::SelfCheckAccess::detailOpen (w));
    ombrel::AssignableSlider* blend = nullptr;
    for (int k = 0; k < ombrel::EffectInspector::maximumKnobs; ++k)
        if (inspectorOf (w).knobMember (k) == &State::delayMix)
            blend = &inspectorOf (w).knob (k);
    ASSERT_NE (blend, nullptr);
    ASSERT_TRUE (blend->keyPressed (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
    ASSERT_TRUE (waitForMenu (true));
    ASSERT_TRUE (chooseMenuItem ("Assign MIDI controller..."));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return l.panel() != nullptr; }, 3000));
    EXPECT_EQ (l.panel()->binding.target, "delayMix");

    // The expression button of the rig editor assigns the Volume position.
    inspectorOf (w).assignExpression().triggerClick();
    // The wait checks the target as well, because the earlier delayMix panel may still be open
    // when the click returns.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return l.panel() != nullptr && l.panel()->binding.target == "volumePosition"; },
                                    3000));
    EXPECT_EQ (l.panel()->title.getText(), "Assign MIDI / Volume Position");

    // A learn dialog closes the controller settings: only one learn listens at a time.
    w.showControllerSettings();
    w.showMidiAssignment ("delayTone", 0);
    EXPECT_EQ (toolWindow<ombrel::ControllerDialog> (w, Tool::controller), nullptr);
}

TEST (WorkspaceMidiLearn, NothingOpensWhilePresetChangesOrAnAuditionRuns)
{
    // While an audition holds the preset, showMidiAssignment refuses and explains why on the
    // status line; forgetAudition ends the audition before the fixture tears down.
    Learn l (delayRig ("Busy"));
    auto& w = l.w();
    presetRoad (w).beginAudition (w.audibleState());
    w.showMidiAssignment ("delayMix", 0);
    EXPECT_EQ (toolWindow (w, Tool::midiAssignment), nullptr);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Finish the preset change or audition first.");
    presetRoad (w).forgetAudition();
}

} // namespace workspaceMidiLearnTest
