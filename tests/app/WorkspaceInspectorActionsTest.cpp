/*
 * Tests what the effect inspector does when a player acts on it: how knob drags and typed values
 * group into undo steps, refused calibration modes, when body defaults apply, moving nodes along
 * the chain, the power switch, the panel's layout numbers, clearing a capture, which wah knob is
 * enabled, and how the frequency view follows the selection. Each test builds an `Editing`
 * fixture. The fixture applies a named rig as a live preset and selects one effect type on the
 * board, and the test then drives the inspector's controls. Results are read back from the engine
 * state, the preset road's history index and the status label.
 */
#include <gtest/gtest.h>

#include "InspectorTestSupport.h"
#include "app/EffectInspectorLayout.h"
#include "board/SignalBoard.h"
#include "model/ThemeColour.h"
#include "ui/GearPortrait.h"
#include "support/TempHome.h"

namespace workspaceInspectorActionsTest
{
using ombrel::MainComponent;
using ombrel::State;
using namespace korvane::test;

namespace
{
/** An isolated workspace, its preset live and booked, with a rig of its edition showing `type` in the inspector. */
struct Editing
{
    // Builds the rig, lets `tweak` adjust it, applies it as a preset and then selects `type`. The
    // steps run in that order so the inspector opens on the preset that is already live.
    explicit Editing (int type, const std::function<void (State&)>& tweak = {}, int editionNumber = 0)
        : edition (editionNumber)
    {
        // The rig belongs to the same edition number as the `EditionScope` member, so rig and
        // edition agree.
        auto rig = namedRig ("Editing", editionNumber);
        // A type outside 0..effectTypeCount-1 is not marked present, so the rig stays unchanged
        // for it.
        if (type >= 0 && type < ombrel::effectTypeCount)
            rig.present[(size_t) type] = true;
        if (tweak)
            tweak (rig);
        // The workspace is created here in the body, after `juceRuntime`, `home` and `edition`
        // exist. It is declared last, so it is destroyed first, while the GUI runtime is still
        // alive.
        workspace = std::make_unique<MainComponent> (true, true);
        workspace->applyPreset (rig, -1, -1);
        // Fails the test if the preset did not become live. On failure the status label's text is
        // printed to explain why.
        EXPECT_EQ (workspace->getEngine().state().name, "Editing") << ombrel::SelfCheckAccess::statusLabel (*workspace).getText();
        select (type);
    }

    // Also used by tests to switch the inspector to another type on the same workspace.
    void select (int type) { selectOnBoard (*workspace, type); }

    // Members are constructed in declaration order, so the JUCE GUI runtime exists before anything
    // else here and is torn down last.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition;
    std::unique_ptr<MainComponent> workspace;
};

// Absolute path of a capture file in the test fixtures' `nam` folder.
juce::String capture (const char* name)
{
    return testFixture ("nam/" + juce::String (name)).getFullPathName();
}
} // namespace

TEST (WorkspaceInspectorActions, AKnobDragIsOneUndoStepAndATypedValueAnother)
{
    // Type 1 is the compressor. Its knob 1 is RATIO.
    Editing editing (1);
    auto& w = *editing.workspace;
    WorkspaceWindow window (w);
    auto& ratio = inspectorOf (w).knob (1);
    ASSERT_EQ (inspectorOf (w).knobLabel (1).getText(), "RATIO");
    ASSERT_TRUE (ratio.isShowing());
    const auto start = w.getEngine().state().compRatio;
    // The baseline history index. Every later check counts undo steps relative to this value.
    const auto steps = presetRoad (w).history().getIndex();

    // A press and release without movement leaves no step and closes the drag.
    const auto centre = ratio.getLocalBounds().getCentre();
    // A click is a press and a release at the same point.
    window.click (ratio, centre);
    EXPECT_EQ (presetRoad (w).history().getIndex(), steps);
    EXPECT_FALSE (inspectorOf (w).dragging());
    EXPECT_FALSE (inspectorOf (w).dragStepOpen());

    // Pressing alone opens a drag, and `dragging()` reports it before any movement.
    window.press (ratio, centre);
    EXPECT_TRUE (inspectorOf (w).dragging());
    juce::Array<float> seen;
    // Twenty moves of 6 px each, up to 120 px above the centre. The check below needs at least 20
    // distinct ratios, so every single move must change the value.
    for (int i = 1; i <= 20; ++i)
    {
        window.drag (ratio, centre.translated (0, -6 * i));
        seen.addIfNotAlreadyThere (w.getEngine().state().compRatio);
    }
    // Releasing closes the drag. The 20 value changes must land as exactly one history step (steps
    // + 1).
    window.release (ratio, centre.translated (0, -120));
    EXPECT_GE (seen.size(), 20) << "the drag went through twenty values";
    const auto dragged = w.getEngine().state().compRatio;
    EXPECT_NE (dragged, start);
    EXPECT_EQ (presetRoad (w).history().getIndex(), steps + 1);
    EXPECT_FALSE (inspectorOf (w).dragging());

    // Cmd+Z undoes the whole drag at once and restores the ratio from before the press.
    window.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z'));
    EXPECT_FLOAT_EQ (w.getEngine().state().compRatio, start) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    // Cmd+Shift+Z redoes it, which brings back the final dragged value.
    window.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 'Z'));
    EXPECT_FLOAT_EQ (w.getEngine().state().compRatio, dragged) << ombrel::SelfCheckAccess::statusLabel (w).getText();

    // A value typed into the knob's box is a step of its own.
    ratio.setValue (6.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (w.getEngine().state().compRatio, 6.5f);
    // The redo left the index at steps + 1, so the typed value makes steps + 2.
    EXPECT_EQ (presetRoad (w).history().getIndex(), steps + 2);
    // Undo removes only the typed step and leaves the dragged value.
    window.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z'));
    EXPECT_FLOAT_EQ (w.getEngine().state().compRatio, dragged);
}

TEST (WorkspaceInspectorActions, CalibrationModeNeedsItsMetadata)
{
    // Type 4 is the amplifier. Mode 3 with the A2 capture gives a capture that has input-level
    // metadata only, so "Input + output" cannot be used.
    Editing editing (4, [] (State& s) {
        s.ampMode = 3;
        s.namPath = capture ("A2.nam");
    });
    auto& w = *editing.workspace;
    ASSERT_EQ (inspectorOf (w).modeCaption().getText(), "LEVELS");

    // Selector ids are one above the stored value: id 2 ("Input calibrated") stores
    // `namCalibrated` 1.
    inspectorOf (w).modeSelector().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (w.getEngine().state().namCalibrated, 1);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Input calibrated selected.");
    // Knob 7 is REFERENCE, which is enabled only outside Raw.
    EXPECT_TRUE (inspectorOf (w).knob (7).isEnabled()) << "the reference counts once calibrated";

    const auto steps = presetRoad (w).history().getIndex();
    // Id 3 needs output metadata that A2 lacks. The request is refused: the state keeps 1, the
    // selector snaps back, an error-coloured message appears, and no history step is added.
    inspectorOf (w).modeSelector().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (w.getEngine().state().namCalibrated, 1);
    EXPECT_EQ (inspectorOf (w).modeSelector().getSelectedId(), 2) << "the selector returns to the mode in force";
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "This capture lacks the metadata for that calibration mode. Use Raw.");
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).findColour (juce::Label::textColourId), ombrel::productColour (MainComponent::errorColour));
    EXPECT_EQ (presetRoad (w).history().getIndex(), steps);
}

TEST (WorkspaceInspectorActions, BodyDefaultsOnlyWhenTheBodyChanges)
{
    // Type 35 is the acoustic simulator, here in edition 2. Its selector lists Dreadnought, Jumbo,
    // Parlor and Parlor Pick.
    Editing editing (35, {}, 2);
    auto& w = *editing.workspace;
    ASSERT_EQ (inspectorOf (w).modeCaption().getText(), "BODY");

    // Id 3 stores `acousticSimMode` 2 (Parlor). Because the body changes, the six Parlor defaults
    // are written.
    inspectorOf (w).modeSelector().setSelectedId (3, juce::sendNotificationSync);
    auto rig = w.getEngine().state();
    EXPECT_EQ (rig.acousticSimMode, 2);
    EXPECT_FLOAT_EQ (rig.acousticSimBody, 0.40f);
    EXPECT_FLOAT_EQ (rig.acousticSimTop, 0.60f);
    EXPECT_FLOAT_EQ (rig.acousticSimAir, 0.35f);
    EXPECT_FLOAT_EQ (rig.acousticSimAttack, 0.60f);
    EXPECT_FLOAT_EQ (rig.acousticSimMix, 1.0f);
    EXPECT_FLOAT_EQ (rig.acousticSimLevel, -3.0f);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Parlor selected.");

    // Knob 0 is BODY. The player moves it away from the Parlor default of 0.40.
    inspectorOf (w).knob (0).setValue (0.9, juce::sendNotificationSync);
    // Moves the selector back to id 1 without a notification, so the state still holds Parlor.
    // Selecting Parlor again is therefore not a change of body.
    inspectorOf (w).modeSelector().setSelectedId (1, juce::dontSendNotification);
    inspectorOf (w).modeSelector().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (w.getEngine().state().acousticSimBody, 0.9f) << "choosing Parlor again keeps the player's Body";

    // For this type the division selector sets the pickup amount, and id 2 stores 1.0.
    inspectorOf (w).divisionSelector().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (w.getEngine().state().acousticSimPickup, 1.0f);
}

TEST (WorkspaceInspectorActions, MovesInsideTheLaneAndAlongTheChain)
{
    // Type 7 is the reverb, which sits last among the present nodes of this rig.
    Editing editing (7);
    auto& w = *editing.workspace;
    // Joins the types of the present nodes, in chain order, with commas, so moves can be compared
    // as text.
    const auto chain = [&w] {
        juce::StringArray present;
        const auto rig = w.getEngine().state();
        for (auto type : rig.order)
            if (rig.present[(size_t) type])
                present.add (juce::String (type));
        return present.joinIntoString (",");
    };
    const auto before = chain();
    ASSERT_TRUE (before.endsWith (",7")) << before;

    // "Next" on the last node leaves the chain as it was.
    inspectorOf (w).nextEffect().triggerClick();
    settle();
    EXPECT_EQ (chain(), before) << "the last node has nowhere to go";

    // "Previous" swaps the reverb with the node before it, which here is type 6 (delay).
    inspectorOf (w).previousEffect().triggerClick();
    settle();
    EXPECT_TRUE (chain().endsWith (",7,6")) << chain();

    const auto first = w.getEngine().state().order[0];
    // Moves whatever sits first in `order` to index 35. The moved type stays selected, and the
    // status shows the position counted from one (35 becomes 36).
    w.moveEffect (0, 35);
    EXPECT_EQ (w.getEngine().state().order[35], first);
    EXPECT_EQ (ombrel::SelfCheckAccess::selectedType (w), first);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(),
               MainComponent::effectTypeTitle (first) + " moved to position 36.");

    const auto order = w.getEngine().state().order;
    // Moving to the same index and moving from a negative index both leave `order` exactly as it
    // was.
    w.moveEffect (3, 3);
    w.moveEffect (-1, 2);
    EXPECT_EQ (w.getEngine().state().order, order);
}

TEST (WorkspaceInspectorActions, PowerSwitchBypassesOrAddsTheEffect)
{
    // Type 9 is the chorus.
    Editing editing (9);
    auto& w = *editing.workspace;
    // Gives `driveSwitch` a non-negative value. The bypass must then set it to -1.
    w.getEngine().midiRouter.driveSwitch.store (1);

    // On a present, enabled node the power button bypasses it: `enabled[9]` turns false and the
    // button reads BYPASSED.
    inspectorOf (w).power().triggerClick();
    settle();
    EXPECT_FALSE (w.getEngine().state().enabled[9]);
    EXPECT_EQ (inspectorOf (w).power().getButtonText(), "BYPASSED");
    EXPECT_EQ (w.getEngine().midiRouter.driveSwitch.load(), -1);

    // An absent type is added at the end of the first lane, through the board.
    editing.select (12);
    ASSERT_EQ (inspectorOf (w).power().getButtonText(), "ADD TO RIG");
    inspectorOf (w).power().triggerClick();
    settle();
    EXPECT_TRUE (w.getEngine().state().present[12]) << ombrel::SelfCheckAccess::statusLabel (w).getText();
}

TEST (WorkspaceInspectorActions, InspectorLayoutNumbers)
{
    // The rectangles of one panel, by hand: inner 1188 x 320 from (46, 356); side 310 wide.
    const ombrel::EffectInspectorLayout layout ({ 26, 336, 1228, 360 }, 330, false, false, false);
    EXPECT_EQ (layout.side, juce::Rectangle<int> (46, 402, 310, 274));
    EXPECT_EQ (layout.title, juce::Rectangle<int> (381, 356, 809, 34));
    EXPECT_EQ (layout.close, juce::Rectangle<int> (1202, 357, 32, 32));
    EXPECT_EQ (layout.controls, juce::Rectangle<int> (381, 402, 853, 230));
    EXPECT_EQ (layout.help, juce::Rectangle<int> (381, 644, 32, 32));
    EXPECT_TRUE (layout.modeRow.isEmpty());
    // A 10 x 10 area with every optional row asked for must still give non-negative control sizes.
    const ombrel::EffectInspectorLayout tiny ({ 0, 0, 10, 10 }, 250, true, true, true);
    EXPECT_GE (tiny.controls.getHeight(), 0);
    EXPECT_GE (tiny.controls.getWidth(), 0);

    Editing editing (1);
    auto& w = *editing.workspace;
    // At the default workspace size the inspector bounds match the rectangle computed by hand
    // above.
    ASSERT_EQ (w.getBounds(), juce::Rectangle<int> (0, 0, 1280, 850));
    EXPECT_EQ (ombrel::SelfCheckAccess::boardViewport (w).getHeight(), 184);
    EXPECT_EQ (ombrel::SelfCheckAccess::headerLayout (w).inspectorBounds, juce::Rectangle<int> (26, 336, 1228, 360));

    // Eight knobs in an area at least 240 high sit in two rows of four columns.
    auto rig = w.getEngine().state();
    // Type 4 with mode 3 and the lstm capture shows eight knobs, INPUT TRIM through REFERENCE.
    rig.present[4] = true;
    rig.ampMode = 3;
    rig.namPath = capture ("lstm.nam");
    w.getEngine().setState (rig);
    // The taller window gives the control area at least 240 px of height, which is enough for two
    // rows.
    w.setSize (1280, 1100);
    editing.select (4);
    ASSERT_EQ (inspectorOf (w).knobCount(), 8);
    ASSERT_GE (ombrel::SelfCheckAccess::headerLayout (w).controlArea.getHeight(), 240);
    // Where a knob sits in the workspace.
    const auto knob = [&w] (int k) {
        auto& slider = inspectorOf (w).knob (k);
        return w.getLocalArea (&slider, slider.getLocalBounds());
    };
    EXPECT_EQ (knob (0).getY(), knob (3).getY());
    EXPECT_EQ (knob (4).getY(), knob (7).getY());
    EXPECT_GT (knob (4).getY(), knob (3).getY());
    EXPECT_EQ (knob (4).getX(), knob (0).getX());
    // Column pitch is a quarter of the control area's width. With four columns, knob 4 starts the
    // second row under knob 0.
    EXPECT_EQ (knob (1).getX() - knob (0).getX(), ombrel::SelfCheckAccess::headerLayout (w).controlArea.getWidth() / 4);

    // Six faders in a 600 x 260 area (the panel 908 x 390 of a 960 x 880 window): 100 x 210 each, one row.
    rig = w.getEngine().state();
    // Graphic EQ (type 8, eqMode 0) shows six band faders.
    rig.eqMode = 0;
    w.getEngine().setState (rig);
    // At 960 x 880 the inspector is 908 wide (960 - 2 x 26). Its control area is 600 x 260, so six
    // faders of 100 px fill one row.
    w.setSize (960, 880);
    editing.select (8);
    ASSERT_EQ (ombrel::SelfCheckAccess::headerLayout (w).inspectorBounds, juce::Rectangle<int> (26, 336, 908, 390));
    ASSERT_EQ (ombrel::SelfCheckAccess::headerLayout (w).controlArea.getWidth(), 600);
    ASSERT_EQ (ombrel::SelfCheckAccess::headerLayout (w).controlArea.getHeight(), 260);
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ (knob (k).getWidth(), 100);
        EXPECT_EQ (knob (k).getHeight(), 210);
        // The faders sit edge to edge from the control area's left, at x + 0, 100, ... 500.
        EXPECT_EQ (knob (k).getX(), ombrel::SelfCheckAccess::headerLayout (w).controlArea.getX() + 100 * k);
        EXPECT_EQ (inspectorOf (w).knob (k).getSliderStyle(), juce::Slider::LinearVertical);
    }
}

TEST (WorkspaceInspectorActions, ClearingTheCaptureReturnsTheAmplifierToItsFirstModel)
{
    // Starts from the capture amplifier: mode 3 with the lstm capture loaded.
    Editing editing (4, [] (State& s) {
        s.ampMode = 3;
        s.namPath = capture ("lstm.nam");
    });
    auto& w = *editing.workspace;
    // The preset generation before the click. A changed generation shows the edit went through a
    // preset transition.
    const auto before = w.getEngine().presetTransitionStatus().liveGeneration;

    inspectorOf (w).clearModel().triggerClick();
    settle();
    const auto rig = w.getEngine().state();
    EXPECT_TRUE (rig.namPath.isEmpty()) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    // Without a capture the amplifier falls back to mode 0.
    EXPECT_EQ (rig.ampMode, 0);
    EXPECT_NE (w.getEngine().presetTransitionStatus().liveGeneration, before) << "a model change takes the preset road";
}

TEST (WorkspaceInspectorActions, WahModeDecidesWhichKnobCounts)
{
    // Each pass builds a fresh fixture, so mode 0 and mode 1 are checked independently.
    for (int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        // Type 14 is the wah. Knob 0 is POSITION and knob 1 is SENSITIVITY.
        Editing editing (14, [mode] (State& s) { s.wahMode = mode; });
        auto& w = *editing.workspace;
        auto& inspector = inspectorOf (w);
        // Only the knob the mode uses is enabled: POSITION in mode 0, SENSITIVITY in mode 1.
        EXPECT_EQ (inspector.knob (0).isEnabled(), mode == 0);
        EXPECT_EQ (inspector.knob (1).isEnabled(), mode == 1);
        // A component keeps its alpha in eight bits.
        EXPECT_NEAR (inspector.knobLabel (0).getAlpha(), mode == 0 ? 1.0f : 0.45f, 1.0f / 255.0f);
        EXPECT_NEAR (inspector.knobLabel (1).getAlpha(), mode == 1 ? 1.0f : 0.45f, 1.0f / 255.0f);
        // A disabled SENSITIVITY knob's tooltip explains which mode it belongs to.
        EXPECT_EQ (inspector.knob (1).getTooltip(), mode == 1 ? "Sensitivity of the picking envelope."
                                                              : "Sensitivity applies only to Auto Wah.");
    }
}

TEST (WorkspaceInspectorActions, TheFrequencyViewFollowsTheSelectedNode)
{
    Editing editing (1);
    auto& w = *editing.workspace;
    // Calls the button's handler directly. It opens the spectrum on the selected node (type 1) and
    // issues a non-zero request.
    ombrel::SelfCheckAccess::frequencyButton (w).onClick();
    EXPECT_EQ (ombrel::SelfCheckAccess::spectrumNode (w), 1);
    EXPECT_NE (ombrel::SelfCheckAccess::spectrumRequest (w), 0u);
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyView (w)->title, "Compressor");
    // The frequency view takes exactly the place of the portrait.
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyView (w)->getBounds(), ombrel::SelfCheckAccess::portrait (w)->getBounds());
    const auto first = ombrel::SelfCheckAccess::spectrumRequest (w);

    // Changing the selection re-targets the open view: a new node, a new request id and a new
    // title.
    editing.select (7);
    EXPECT_EQ (ombrel::SelfCheckAccess::spectrumNode (w), 7);
    EXPECT_NE (ombrel::SelfCheckAccess::spectrumRequest (w), first);
    EXPECT_EQ (ombrel::SelfCheckAccess::frequencyView (w)->title, "Reverb");

    // Closing clears both: request 0 and node -1.
    ombrel::SelfCheckAccess::closeButton (w).onClick();
    EXPECT_EQ (ombrel::SelfCheckAccess::spectrumRequest (w), 0u);
    EXPECT_EQ (ombrel::SelfCheckAccess::spectrumNode (w), -1);
}

} // namespace workspaceInspectorActionsTest
