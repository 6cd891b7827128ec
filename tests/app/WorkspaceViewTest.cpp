/*
 * Drives the main workspace component end to end and checks what it shows. Each test builds a
 * MainComponent after the GUI runtime, a temporary home and an edition scope, so the component is
 * destroyed before them. Tests feed it engine state, presets or synthetic mouse events, then read
 * its labels, bounds, board nodes and rendered images through the test-access helpers. voiceOf and
 * step build the single-effect voices and routing steps of routed rigs. The checks cover header
 * text and rig counts, exact layout at 1280 by 850 and after resizes, a snapshot per edition,
 * clicks reaching board nodes, lane scrolling for the edited node, and the drawn label of the
 * header button.
 */
#include <gtest/gtest.h>

#include "DrawnText.h"
#include "InspectorTestSupport.h"
#include "ui/OmbrelLookAndFeel.h"
#include "board/PresetBar.h"
#include "board/SignalBoard.h"
#include "model/ProductBranding.h"
#include "support/TempHome.h"

namespace workspaceViewTest
{
using ombrel::MainComponent;
using ombrel::RouteStep;
using ombrel::State;
using namespace korvane::test;

namespace
{
// Builds a voice holding only effect `type`. present is cleared first so no default slot survives,
// then that one slot is marked present and enabled and instanceEffect names it. `type` indexes the
// present and enabled arrays directly, so it must be a valid effect type.
State voiceOf (int type)
{
    State voice;
    voice.instanceEffect = type;
    voice.present.fill (false);
    voice.present[(size_t) type] = true;
    voice.enabled[(size_t) type] = true;
    return voice;
}

// A routing step with the given id that plays the given voice index; every other field keeps its
// RouteStep default.
RouteStep step (int voice, int id)
{
    RouteStep s;
    s.id = id;
    s.voice = voice;
    return s;
}
} // namespace

TEST (WorkspaceView, HeaderTitleAndRigCounts)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    MainComponent w (true, true);

    // Bank and slot are zero-based but shown one-based and lettered: bank 7, slot 1 is expected as
    // "08B" in the title.
    presetRoad (w).bank().select (7, 1);
    // An empty State plus refresh makes the header re-read everything, so the title below comes
    // from the selected bank and slot.
    w.getEngine().setState (State {});
    w.refresh (false);
    EXPECT_EQ (ombrel::SelfCheckAccess::presetTitleLabel (w).getText(), "08B  /  First Light");

    // Five voices: two amplifiers on captures, one capture pedal, a delay and a reverb.
    State routed;
    // Clearing present leaves the rig's effects only in its voices, which is what the counts below
    // measure.
    routed.present.fill (false);
    routed.instanceRouting = true;
    const auto capture = testFixture ("nam/lstm.nam").getFullPathName();
    auto captureAmp = voiceOf (4);
    // Mode 3 with a namPath makes the amplifier play a capture, the same pairing the wiring test
    // uses for "the amplifier capture".
    captureAmp.ampMode = 3;
    captureAmp.namPath = capture;
    auto capturePedal = voiceOf (33);
    capturePedal.namZododPath = capture;
    // Worked count: five voices give "5" FX; the two amplifier voices and the capture pedal each
    // load a capture, giving "3" NAM.
    routed.voices = { captureAmp, captureAmp, capturePedal, voiceOf (6), voiceOf (7) };
    for (int v = 0; v < 5; ++v)
        routed.routing.push_back (step (v, v + 1));
    // Checking validity first keeps a bad fixture from being mistaken for a rejected apply.
    ASSERT_TRUE (ombrel::Preset::valid (routed));
    w.applyPreset (routed, -1, -1);
    // The status label is streamed on failure because it carries the reason the preset was
    // refused.
    ASSERT_TRUE (w.getEngine().state().instanceRouting) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    EXPECT_EQ (ombrel::SelfCheckAccess::rigCountLabel (w).getText(), juce::String::fromUTF8 ("5 / 32 FX  \xc2\xb7  3 / 8 NAM"));
}

TEST (WorkspaceView, LayoutAt1280By850)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (0);
    MainComponent w (true, true);
    // Every bounds check below is exact for this default size, so this assert guards them all.
    ASSERT_EQ (w.getBounds(), juce::Rectangle<int> (0, 0, 1280, 850));
    ASSERT_TRUE (ombrel::SelfCheckAccess::detailOpen (w)) << "an isolated workspace starts with the inspector open";

    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getBounds(), juce::Rectangle<int> (240, 30, 400, 36));
    EXPECT_EQ (ombrel::WorkspaceTestAccess::deviceSummaryLabel (w).getBounds(), juce::Rectangle<int> (26, 821, 1110, 18));
    EXPECT_EQ (ombrel::SelfCheckAccess::presetBar (w)->getBounds(), juce::Rectangle<int> (26, 708, 1228, 104));
    EXPECT_EQ (ombrel::SelfCheckAccess::boardViewport (w).getBounds(), juce::Rectangle<int> (8, 140, 1264, 184));
    EXPECT_EQ (ombrel::SelfCheckAccess::headerLayout (w).inspectorBounds, juce::Rectangle<int> (26, 336, 1228, 360));
    EXPECT_TRUE (ombrel::SelfCheckAccess::closeButton (w).isVisible());
    EXPECT_FALSE (ombrel::SelfCheckAccess::board (w)->focusMode);

    // A selected port keeps the board at its fixed height, so the port nodes stay whole; the port editor below
    // scrolls as one column.
    w.selectPort (1);
    w.resized();
    EXPECT_EQ (ombrel::SelfCheckAccess::boardViewport (w).getHeight(), 184);
    EXPECT_TRUE (ombrel::SelfCheckAccess::ioViewport (w).isVisible());
    // Losing 50 px of window height leaves the board at 184, so its height does not follow the
    // window.
    w.setSize (1280, 800);
    EXPECT_EQ (ombrel::SelfCheckAccess::boardViewport (w).getHeight(), 184);

    // Without the detail area the board takes the focus layout over the whole middle.
    ombrel::SelfCheckAccess::board (w)->selectNode (4); // an effect, as a click on the board's node selects it
    closeDetailArea (w);
    ASSERT_EQ (ombrel::SelfCheckAccess::selectedPort (w), -1);
    w.setSize (880, 850);
    EXPECT_TRUE (ombrel::SelfCheckAccess::board (w)->focusMode);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getWidth(), 0);
    // Worked numbers: the board keeps 8 px margins, so 880 − 2 × 8 = 864 wide, and it takes the
    // window height less 294, here 556.
    EXPECT_EQ (ombrel::SelfCheckAccess::boardViewport (w).getBounds(), juce::Rectangle<int> (8, 140, 864, 850 - 294));
    EXPECT_FALSE (ombrel::SelfCheckAccess::closeButton (w).isVisible());
    EXPECT_FALSE (ombrel::SelfCheckAccess::ioViewport (w).isVisible());
}

TEST (WorkspaceView, SnapshotPerEditionShowsTheChain)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    // TempHome and EditionScope sit inside the loop so each edition starts from a fresh home and
    // its own branding.
    for (int edition : { 0, 1, 2 })
    {
        SCOPED_TRACE (edition);
        TempHome home;
        EditionScope scope (edition);
        MainComponent w (false, true);
        const auto presets = ombrel::Preset::modernFactoryPresets (static_cast<ombrel::ProductFlavor> (edition));
        ASSERT_FALSE (presets.empty());
        w.applyPreset (presets.front(), -1, -1);
        // The preset is only requested by applyPreset; landPending completes the transition so the
        // engine's name matches.
        landPending (w);
        ASSERT_EQ (w.getEngine().state().name, presets.front().name);

        // The edition's slug names each snapshot file, so the three images do not overwrite each
        // other.
        const auto slug = juce::String (std::string (ombrel::productBranding (edition).slug));
        const auto image = snapshotToPng (w, snapshotFolder().getChildFile ("workspace-" + slug + ".png"));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 1280);
        EXPECT_EQ (image.getHeight(), 850);
        EXPECT_TRUE (ombrel::SelfCheckAccess::board (w)->isVisible());
        // endsWith because the title carries a bank-and-slot prefix before the name, as in the
        // first test.
        EXPECT_TRUE (ombrel::SelfCheckAccess::presetTitleLabel (w).getText().endsWith (presets.front().name));
    }
}

TEST (WorkspaceView, IsolatedWorkspaceBoardShowsItsNodesAndSelectsOnAClick)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope scope (0);
    MainComponent w (true, true);
    w.setSize (1280, 850);
    juce::DocumentWindow window ("workspace", juce::Colours::black, 0);
    // Hosting the component in a real window gives it a peer, so the click below passes through
    // the same hit testing as a user's.
    window.setContentNonOwned (&w, true);
    korvane::test::showAndAwaitFocusIn (window);
    pumpMessagesUntil ([&] { return window.isShowing(); }, 2000);

    // A small rig, handed to the engine as the workspace's own roads do.
    State rig;
    rig.present.fill (false);
    for (int type : { 0, 4, 5, 7 })
        rig.present[(size_t) type] = rig.enabled[(size_t) type] = true;
    ASSERT_TRUE (ombrel::Preset::valid (rig));
    w.getEngine().setState (rig);
    w.refresh (true);

    auto& board = *ombrel::SelfCheckAccess::board (w);
    std::vector<int> present;
    // Only types that are present in the board's view and actually showing are click targets.
    for (int t = 0; t < ombrel::effectTypeCount; ++t)
        if (board.flatView.present[(size_t) t] && board.nodes[(size_t) t]->isShowing())
            present.push_back (t);
    ASSERT_GE (present.size(), 2u) << "the isolated workspace starts on a factory rig";

    // Waiting for the animator means node positions are final before the snapshot and the click.
    pumpMessagesUntil ([&] { return ! board.animator.isAnimating(); }, 2000);
    ASSERT_TRUE (snapshotToPng (w, snapshotFolder().getChildFile ("workspace-isolated-board.png")).isValid());

    // A click on a node that is not selected goes through the window, the board's lane and the node.
    const int target = present.front() == board.selectedNode ? present[1] : present.front();
    auto& node = *board.nodes[(size_t) target];
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // Converts the node's centre to the peer's coordinates, where handleMouseEvent expects its
    // position.
    const auto at = peer->globalToLocal (node.localPointToGlobal (juce::Point<int> (node.getWidth() / 2, node.getHeight() / 2)).toFloat());
    const auto time = juce::Time::currentTimeMillis() + 5000;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, time);
    // A release 10 ms after the press at the same point makes a plain click.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), 0.0f, 0.0f, time + 10);
    // Selection can arrive through the message loop, so the test waits up to a second before
    // checking it.
    pumpMessagesUntil ([&] { return board.selectedNode == target; }, 1000);

    EXPECT_EQ (board.selectedNode, target);
    EXPECT_TRUE (node.isSelected);
    window.clearContentComponent();
}

// Nine effects overflow the lane at 1280 x 850. Whichever node the inspector edits, at either end of the lane,
// its lane scrolls sideways until the node is whole.
TEST (WorkspaceView, TheEditedEffectIsWholeInItsLane)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope scope (0);
    MainComponent w (true, true);
    w.setSize (1280, 850);
    WorkspaceWindow window (w);
    auto rig = namedRig ("Long Lane");
    // Adding type 8 to the named rig brings the lane to the nine effects asserted below.
    rig.present[8] = rig.enabled[8] = true;
    w.applyPreset (rig, -1, -1);
    // requested() of zero shows the preset landed with no request left pending.
    ASSERT_EQ (presetRoad (w).requested(), 0u) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    settle();

    auto& board = *ombrel::SelfCheckAccess::board (w);
    std::vector<int> lane;
    // order may hold values outside the effect range, so only present effect types count as lane
    // members.
    for (auto type : board.flatView.order)
        if (type >= 0 && type < ombrel::effectTypeCount && board.flatView.present[(size_t) type])
            lane.push_back (type);
    ASSERT_EQ (lane.size(), 9u);
    const auto settled = [&] { return pumpMessagesUntil ([&] { return ! board.animator.isAnimating(); }, 5000); };
    // A node counts as whole when its bounds lie entirely inside the first lane viewport's visible
    // area.
    const auto wholeInLane = [&] (int slot) {
        return board.laneViewports[0]->getViewArea().contains (board.nodes[(size_t) slot]->getBounds());
    };

    // Visiting the far end, the near end and the far end again makes the lane scroll both ways.
    for (const int slot : { lane.back(), lane.front(), lane.back() })
    {
        SCOPED_TRACE (slot);
        auto& node = *board.nodes[(size_t) slot];
        ASSERT_TRUE (settled());
        // If the node is off view it is scrolled to first so the click can reach it; the check
        // after the click is about the edit, not the first scroll.
        if (! wholeInLane (slot))
            board.laneViewports[0]->setViewPosition (node.getX(), 0); // the player scrolls to it first
        ASSERT_TRUE (node.isShowing());
        window.click (node, { node.getWidth() / 2, node.getHeight() / 3 });
        settle();
        ASSERT_TRUE (settled());
        EXPECT_EQ (w.selectedNodeSlot(), slot);
        EXPECT_TRUE (node.isEditing) << "the inspector edits it";
        EXPECT_TRUE (wholeInLane (slot)) << "node " << node.getBounds().toString() << " view "
                                         << board.laneViewports[0]->getViewArea().toString();
    }
    snapshotToPng (w, snapshotFolder().getChildFile ("workspace-long-lane-edited.png"));
}

// "Explore" beside the TONE3000 logo takes the width its font needs on this system: its own seven letters are
// drawn, not "Expl" and an ellipsis.
TEST (WorkspaceView, TheExploreButtonDrawsItsWholeWord)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope scope (0);
    MainComponent w (true, true);
    auto& button = ombrel::SelfCheckAccess::headerToneButton (w);
    ASSERT_EQ (button.getButtonText(), "Explore TONE3000");
    juce::Array<int> drawn;
    // Collects the glyph numbers the button actually paints, in order.
    for (const auto& glyph : drawn_text::glyphsDrawnBy (button))
        drawn.add (glyph.number);
    // The button's text is longer than "Explore", but only those seven glyphs may be painted; a
    // clipped word or an ellipsis would give a different glyph sequence.
    EXPECT_EQ (drawn, drawn_text::glyphNumbersOf ("Explore", ombrel::interfaceFont (11.5f, true)));
}

} // namespace workspaceViewTest
