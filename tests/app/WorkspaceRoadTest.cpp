/*
 * Tests the preset road, the path a preset takes from a request (applyPreset, a bank slot or an
 * undo) through preparation to landing in the engine. The Road fixture gives a workspace whose two
 * slots match in the stored and working banks, with slot A landed; the road's booked and requested
 * counters show whether a preset has landed and whether one is pending. The tests check that
 * refused or failed presets leave the rig, the selection and the counters untouched. They also
 * check that edits are refused before a landing and while a preset prepares, that undo lands in
 * the same slot, that landed presets publish their MIDI bindings, and that a restore landing just
 * before a keep ends an audition.
 */
#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "support/TempHome.h"
#include "tone3000/Tone3000Panel.h"

namespace workspaceRoadTest
{
using ombrel::MainComponent;
using ombrel::State;
using namespace korvane::test;

namespace
{
/** An isolated, device-free guitar workspace whose bank 0 holds "Slot A" and "Slot B" (stored and working), with
    slot A landed. */
struct Road
{
    Road()
    {
        // Both the stored bank and the road's working bank get the same two rigs, so a slot can
        // later be compared with its stored version.
        for (auto* bank : { ombrel::SelfCheckAccess::storedBank (workspace), &presetRoad (workspace).bank() })
        {
            EXPECT_TRUE (bank->set (0, 0, namedRig ("Slot A")).wasOk());
            EXPECT_TRUE (bank->set (0, 1, namedRig ("Slot B")).wasOk());
        }
        // Landing slot A leaves booked nonzero and nothing requested; every test starts from that
        // settled state.
        workspace.applyPreset (ombrel::SelfCheckAccess::storedBank (workspace)->get (0, 0), 0, 0);
        EXPECT_NE (presetRoad (workspace).booked(), 0u);
        EXPECT_EQ (presetRoad (workspace).requested(), 0u);
    }

    /** Edits the live rig through the edit sink: its output level becomes `db`. */
    void editOutput (float db)
    {
        // Starts from what is audible, so only the output level differs in the committed edit.
        auto edited = workspace.audibleState();
        edited.outputDb = db;
        workspace.commitEdit (edited, false);
    }

    // Members are built in declaration order before the constructor body runs, so JUCE, the
    // temporary home and the edition exist before the workspace, which is destroyed first.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { 0 };
    TempFolder folder;
    MainComponent workspace { true, true };
};
} // namespace

TEST (WorkspaceRoad, LeavingASlotDropsItsEditsOnlyOnceTheNewOneLands)
{
    Road road;
    auto& w = road.workspace;
    // The edit goes into the working copy of slot A.
    road.editOutput (-3.0f);
    EXPECT_EQ (presetRoad (w).bank().get (0, 0).outputDb, -3.0f);

    // B cannot be prepared: A stays selected, playing and edited.
    ASSERT_TRUE (ombrel::SelfCheckAccess::storedBank (w)->set (0, 1, unpreparableRig (road.folder / "missing.nam")).wasOk());
    w.selectBankSlot (0, 1);
    // The message names the cause after "Preset unchanged. ", which the length check below
    // requires.
    EXPECT_EQ (presetRoad (w).requested(), 0u) << "a failed preparation ends the transition";
    EXPECT_TRUE (ombrel::SelfCheckAccess::statusLabel (w).getText().startsWith ("Preset unchanged. ")) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    EXPECT_GT (ombrel::SelfCheckAccess::statusLabel (w).getText().length(), juce::String ("Preset unchanged. ").length());
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 0);
    // A's edit survives in both the working bank and the engine.
    EXPECT_EQ (presetRoad (w).bank().get (0, 0).outputDb, -3.0f);
    EXPECT_EQ (w.getEngine().state().outputDb, -3.0f);

    // Edits are accepted again, and B lands once it can be prepared.
    road.editOutput (-4.0f);
    EXPECT_EQ (w.getEngine().state().outputDb, -4.0f);
    ASSERT_TRUE (ombrel::SelfCheckAccess::storedBank (w)->set (0, 1, namedRig ("Slot B")).wasOk());
    // With B preparable again, the selection lands before the call returns, without pumping
    // messages.
    w.selectBankSlot (0, 1);
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 1);
    EXPECT_EQ (w.getEngine().state().name, "Slot B");
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Slot B ready.");
    // Leaving A drops its edit only now that B has landed: its working copy equals the stored one
    // again.
    EXPECT_EQ (presetRoad (w).bank().get (0, 0).outputDb, ombrel::SelfCheckAccess::storedBank (w)->get (0, 0).outputDb) << "A returned to its stored version";
    EXPECT_TRUE (presetRoad (w).history().getSteps().empty()) << "a slot change clears the history";
}

TEST (WorkspaceRoad, RefusalsLeaveTheRigAndTheRoadAsTheyWere)
{
    Road road;
    auto& w = road.workspace;
    const auto booked = presetRoad (w).booked();
    const auto requests = presetRoad (w).requestCount();

    State nested = namedRig ("Two Splits");
    // instanceRouting with two top-level routing entries is the nested layout the workspace
    // refuses.
    nested.instanceRouting = true;
    nested.routing.resize (2);
    nested.routing[0].id = 1;
    nested.routing[1].id = 2;

    struct Case
    {
        const char* name;
        State preset;
        juce::String message;
    };

    for (const auto& c : { Case { "two top-level splits", nested,
                                  "This preset uses deferred nested routing. The current preset has been kept unchanged." },
                           Case { "a bass preset in the guitar edition", namedRig ("Bass Rig", 1),
                                  "This preset belongs to a different instrument." } })
    {
        SCOPED_TRACE (c.name);
        w.applyPreset (c.preset, -1, -1);
        EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), c.message);
        // A zero expiry keeps the message until it is replaced, as errors are shown.
        EXPECT_EQ (ombrel::WorkspaceTestAccess::messageExpiry (w), 0.0) << "shown as an error";
        // A refusal makes no request and books nothing, and slot A keeps playing.
        EXPECT_EQ (presetRoad (w).requestCount(), requests);
        EXPECT_EQ (presetRoad (w).booked(), booked);
        EXPECT_EQ (w.getEngine().state().name, "Slot A");
    }

    // Selecting the selected slot with nothing pending does nothing.
    w.selectBankSlot (0, 0);
    EXPECT_EQ (presetRoad (w).requestCount(), requests);
}

TEST (WorkspaceRoad, ANameReachesTheEngineCutTo80Characters)
{
    Road road;
    // 100 characters go in; the engine gets the first 80.
    road.workspace.applyPreset (namedRig (juce::String::repeatedString ("n", 100)), -1, -1);
    EXPECT_EQ (road.workspace.getEngine().state().name, juce::String::repeatedString ("n", 80));
    EXPECT_EQ (presetRoad (road.workspace).bank().selectedSlot, 0) << "a preset not from a slot lands in the selected one";
}

TEST (WorkspaceRoad, EditsAreRefusedBeforeALandingAndWhileAPresetPrepares)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    // Built without the Road fixture, so nothing has landed in this workspace yet.
    MainComponent w (true, true);

    auto edited = w.getEngine().state();
    edited.outputDb = -5.0f;
    w.commitEdit (edited, false);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Load a working preset before editing the rig.");
    EXPECT_NE (w.getEngine().state().outputDb, -5.0f);

    w.applyPreset (namedRig ("Landed"), -1, -1);
    ASSERT_NE (presetRoad (w).booked(), 0u) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    edited = w.getEngine().state();
    edited.outputDb = -5.0f;
    // While this object lives a preset preparation stays in flight, so edits and history moves are
    // refused, each with its own message.
    PreparingRequest preparing (w);
    w.commitEdit (edited, false);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Preset is preparing. Try the edit again when it is ready.");
    EXPECT_NE (w.getEngine().state().outputDb, -5.0f);
    w.navigateHistory (false);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Wait for the current preset to finish preparing.");
}

TEST (WorkspaceRoad, CtrlZUndoesAndShiftCtrlZRedoes)
{
    Road road;
    auto& w = road.workspace;
    road.editOutput (-2.0f);
    road.editOutput (-3.0f);
    // Index 2: two edit steps after the landing.
    ASSERT_EQ (presetRoad (w).history().getIndex(), 2u);

    const juce::KeyPress undo ('z', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress redo ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);

    EXPECT_TRUE (w.keyPressed (undo));
    EXPECT_EQ (w.getEngine().state().outputDb, -2.0f);
    EXPECT_EQ (presetRoad (w).history().getIndex(), 1u);
    EXPECT_TRUE (w.keyPressed (undo));
    EXPECT_EQ (presetRoad (w).history().getIndex(), 0u);
    EXPECT_TRUE (w.keyPressed (redo));
    EXPECT_EQ (w.getEngine().state().outputDb, -2.0f);
    EXPECT_EQ (presetRoad (w).history().getIndex(), 1u);
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 0) << "undo stays in the slot";

    // From index 1 the first undo reaches 0, and the second finds nothing.
    EXPECT_TRUE (w.keyPressed (undo));
    EXPECT_TRUE (w.keyPressed (undo));
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Nothing to undo.");
    // A positive expiry means the message times out, unlike the errors above.
    EXPECT_GT (ombrel::WorkspaceTestAccess::messageExpiry (w), 0.0) << "a normal message";

    // A plain z is left for other handlers, while Ctrl+S is taken.
    EXPECT_FALSE (w.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::noModifiers, 0)));
    EXPECT_TRUE (w.keyPressed (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0)));
}

TEST (WorkspaceRoad, EscapeInTheNameFieldKeepsTheInspectorOpen)
{
    Road road;
    auto& w = road.workspace;
    w.setVisible (true);
    // Placed on the desktop so the name field can take keyboard focus.
    w.addToDesktop (0);
    ASSERT_TRUE (ombrel::SelfCheckAccess::detailOpen (w));

    auto& nameField = ombrel::WorkspaceTestAccess::presetNameEditor (w);
    nameField.setVisible (true);
    nameField.setBounds (300, 100, 200, 24);
    nameField.grabKeyboardFocus();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return nameField.hasKeyboardFocus (false); }, 10000));
    // With the name field focused, Escape is not consumed and the inspector stays open; once focus
    // is gone, Escape closes it.
    EXPECT_FALSE (w.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (ombrel::SelfCheckAccess::detailOpen (w));

    w.unfocusAllComponents();
    EXPECT_TRUE (w.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (ombrel::SelfCheckAccess::detailOpen (w));
}

TEST (WorkspaceRoad, WithoutADeviceTheMidiPollCompletesPresetChanges)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    MainComponent w (false, true);

    w.applyPreset (namedRig ("Polled"), -1, -1);
    EXPECT_NE (presetRoad (w).requested(), 0u) << "a normal workspace returns at once";
    // Pumping messages lets the MIDI poll finish preparing and landing the preset, for up to five
    // seconds.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return presetRoad (w).requested() == 0; }, 5000));
    EXPECT_EQ (w.getEngine().state().name, "Polled");
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Polled ready.");
    EXPECT_TRUE (ombrel::SelfCheckAccess::presetTitleLabel (w).getText().endsWith ("Polled"));
}

TEST (WorkspaceRoad, ALandedPresetTakesThePedalPositionAndPublishesItsBindings)
{
    Road road;
    auto& w = road.workspace;
    auto& router = w.getEngine().midiRouter;
    ombrel::MidiBinding gain;
    gain.target = "ampGain";
    gain.cc = 20;
    gain.channel = 1;
    auto bound = namedRig ("Slot B");
    bound.midiBindings = { gain };
    ASSERT_TRUE (ombrel::SelfCheckAccess::storedBank (w)->set (0, 1, bound).wasOk());

    // The expression pedal (CC 11, driving the Volume position) stands at 64 when B is chosen.
    w.getEngine().handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 11, 64));
    const auto before = router.bindingGeneration;
    w.selectBankSlot (0, 1);
    ASSERT_EQ (w.getEngine().state().name, "Slot B");
    // Controller value 64 of 127 becomes the position, about 0.504.
    EXPECT_FLOAT_EQ (w.getEngine().state().volumePosition, 64.0f / 127.0f);
    EXPECT_EQ (router.bindings, bound.midiBindings);
    // A new generation and a filled first binding slot show that the bindings were published.
    EXPECT_NE (router.bindingGeneration, before);
    EXPECT_NE (router.bindingSlots[0].key.load(), 0u);

    // A landing in the same slot (an undo, requested as a preset) publishes again, forced, so pickup
    // starts over; back on A, no bindings.
    road.editOutput (-6.0f);
    const auto landedB = router.bindingGeneration;
    // The undo is requested as a preset in slot B, and its landing bumps the generation again even
    // though the bindings are the same.
    EXPECT_TRUE (w.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
    ASSERT_EQ (presetRoad (w).bank().selectedSlot, 1);
    EXPECT_NE (router.bindingGeneration, landedB);
    EXPECT_EQ (router.bindings, bound.midiBindings);
    w.selectBankSlot (0, 0);
    // Slot A has no bindings, so its landing clears the list and the first slot's key.
    EXPECT_TRUE (router.bindings.empty());
    EXPECT_EQ (router.bindingSlots[0].key.load(), 0u);
}

TEST (WorkspaceRoad, ARestoreThatLandsJustBeforeAKeepEndsTheAuditionWithoutAnEdit)
{
    Road r;
    auto& w = r.workspace;
    auto& road = presetRoad (w);
    // Opens the tone browser, whose keep handler the test calls later.
    ombrel::SelfCheckAccess::headerToneButton (w).onClick();
    auto* browser = toolContent<ombrel::Tone3000Panel> (w, Tool::toneBrowser);
    ASSERT_NE (browser, nullptr);
    ASSERT_TRUE (browser->onKeep != nullptr);

    // An audition of a louder rig lands; the road keeps the rig before it.
    const auto before = w.audibleState();
    auto auditioned = before;
    auditioned.outputDb = before.outputDb + 6.0f;
    // beginAudition keeps the rig before the first audition, so a restore can bring it back.
    EXPECT_TRUE (road.beginAudition (before)) << "the first audition keeps the rig before it";
    ASSERT_TRUE (road.request (auditioned, -1, -1, std::nullopt).wasOk());
    ASSERT_TRUE (road.awaitAudition());
    landPending (w);
    ASSERT_EQ (w.audibleState().outputDb, auditioned.outputDb);
    ASSERT_TRUE (road.rigBeforeAudition().has_value());
    // History length after the audition, used to show the keep adds no step.
    const auto steps = road.history().getSteps().size();

    // Its restore is held in preparation, then goes live on the device without the workspace reading it yet.
    w.getEngine().holdPresetPreparationForTesting (true);
    ASSERT_TRUE (road.request (*road.rigBeforeAudition(), -1, -1, std::nullopt).wasOk());
    ASSERT_TRUE (road.awaitRestore());
    w.getEngine().holdPresetPreparationForTesting (false);
    // Makes the restore audible on the device without the workspace reading the rig, so its
    // landing is not yet booked.
    playUntilLive (w);
    ASSERT_TRUE (road.restoreUnderway());
    ASSERT_TRUE (road.rigBeforeAudition().has_value()) << "the landing is booked at the next read of the rig";

    // Keep: its own read of the rig books the restore first, which ends the audition; nothing is left to keep.
    browser->onKeep();
    EXPECT_FALSE (road.rigBeforeAudition().has_value());
    // No restore request remains once the audition has ended.
    EXPECT_EQ (road.restoreRequest(), 0u);
    EXPECT_EQ (road.history().getSteps().size(), steps) << "an audition brought back is no edit";
    EXPECT_EQ (w.audibleState().outputDb, before.outputDb);
    EXPECT_EQ (w.bankState().outputDb, before.outputDb);
}

} // namespace workspaceRoadTest
