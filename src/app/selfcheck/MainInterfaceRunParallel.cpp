/*
 * Defines installRig and laneCentre, which the other groups use, along with the groups that build
 * parallel rigs through the board and measure them. Each group drives the SignalBoard or the IO
 * editor through their public handlers. It then compares workspace.audibleState() and the board's
 * geometry with expected values. Groups pass state on: parallelToggleAndDrag leaves the parallel
 * rig that moveEarlierAndCrowdedPath starts from. splitOutputLayouts stores separatePopulatedRig
 * for the output and meter groups. Window sizes set here also carry over into the group that runs
 * next.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "selfcheck/SelfCheckAccess.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "board/IOEditor.h"
#include "board/SignalBoard.h"
#include "model/EffectNames.h"
#include "model/PresetCodec.h"
#include "ui/GearPortrait.h"
#include "ui/StudioLogo.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The routing and port groups of the main interface run: parallel rigs made through the board, their layouts at
// several widths, the port editor, drags between lanes and separate outputs.

namespace ombrel
{
using namespace mainRun;

namespace
{
/** A logo narrower than this many times its height comes out too small in its header slot. */
constexpr int widestLogoRatio = 5;
/** A branch holding one pedal needs no more room than this; wider, it pushes the merge off small windows. */
constexpr int compactBranch = 260;
/** Every node on the board is this wide; a wide window spreads the wires, never the pedals. */
constexpr int compactNode = 100;
/** The port editor needs this much height to show a column without scrolling it away from the board. */
constexpr int usableEditorHeight = 400;
// The exact board heights that portEditorChecks expects while the IO editor is shown: 280 px for a
// parallel rig, 184 px for a series rig.
constexpr int parallelBoardHeight = 280;
constexpr int seriesBoardHeight = 184;
/** A branch's wire runs on to its output when the lane ends no further than this left of the port. */
constexpr int wireReach = 20;
/** The narrowest slot that shows a whole node dropped into an empty lane. */
constexpr int completeSlot = 100;

// The three window widths at which layouts are compared.
const int layoutWidths[] { 1120, 1280, 1920 };

std::vector<juce::Component*> openModalComponents()
{
    // A copy of the modal components open at call time, so later ones can be told apart from those
    // already open.
    std::vector<juce::Component*> open;
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        open.push_back (modal.getModalComponent (i));
    return open;
}

bool sameOrderAndLanes (const State& a, const State& b)
{
    // Only the order and the lane of each type are compared; presence, levels and routes are
    // ignored.
    return a.order == b.order && a.lane == b.lane;
}
} // namespace

//==================================================================================================
void MainInterfaceRun::installRig (const State& rig)
{
    // Refreshing with true and then finishing the animations leaves the board's geometry at its
    // final place before a caller measures it.
    workspace.getEngine().setState (rig);
    SelfCheckAccess::selectedType (workspace) = amplifier;
    workspace.refresh (true);
    finishAnimations();
}

juce::Point<int> MainInterfaceRun::laneCentre (int lane) const
{
    // Integer halves: a lane at x = 200 with width 301 gives a centre x of 200 + 150 = 350.
    const auto& r = SelfCheckAccess::board (workspace)->laneBounds[(size_t) lane];
    return { r.getX() + r.getWidth() / 2, r.getY() + r.getHeight() / 2 };
}

//==================================================================================================
// Header logo, parallel toggle and library drag.

void MainInterfaceRun::parallelToggleAndDrag()
{
    auto& board = *SelfCheckAccess::board (workspace);

    // What the header draws: the logo cut out of the embedded studio picture.
    const auto logo = studioLogoArtwork();
    // The logo must have an alpha channel, be more than five times wider than it is tall and have
    // transparent top-left and bottom-right corners.
    check (logo.isValid() && logo.hasAlphaChannel() && logo.getWidth() > widestLogoRatio * logo.getHeight()
               && logo.getPixelAt (0, 0).getAlpha() == 0
               && logo.getPixelAt (logo.getWidth() - 1, logo.getHeight() - 1).getAlpha() == 0,
           "Header PNG logo loads");

    // Starts from the first factory button's rig, then turns parallel routing on through the
    // board.
    SelfCheckAccess::factoryButtons (workspace)[0].onClick();
    board.setParallel (true);
    check (workspace.audibleState().parallel, "Parallel routing toggle");

    board.selectNode (amplifier);
    // The amplifier is removed while it is selected, and the audible state must already lack it.
    board.removeEffect (amplifier);
    check (! workspace.audibleState().present[(size_t) amplifier],
           "Removing selected amplifier publishes graph before selection");

    board.showLibrary (true);
    check (board.libraryOpen, "Effect library opens");
    takeSnapshot ("11-library");

    // The drag aims at the centre of Path A. Enter and move come before the drop so the preview
    // snapshot is taken while the drag is still over the board.
    const auto drag = boardDrag (board, amplifier, laneCentre (pathA));
    check (board.isInterestedInDragSource (drag), "Effect library drag accepted");
    board.itemDragEnter (drag);
    board.itemDragMove (drag);
    takeSnapshot ("12-drag-destination-preview");
    board.itemDropped (drag);

    auto audible = workspace.audibleState();
    check (audible.present[(size_t) amplifier] && audible.lane[(size_t) amplifier] == pathA,
           "Drag target adds amplifier to branch A");
    check (! board.libraryOpen, "Successful drop returns to editor");

    // Branch A goes to Out 1 at level 0.6 and branch B to Out 2 at 0.4; the level is compared
    // within 0.01.
    board.setBranchRoute (0, 1);
    board.setBranchRoute (1, 2);
    board.setBranchLevel (0, 0.6f);
    board.setBranchLevel (1, 0.4f);
    audible = workspace.audibleState();
    check (audible.routeA == 1 && audible.routeB == 2 && std::abs (audible.branchALevel - 0.6f) < 0.01f,
           "Independent A and B output routing and level");

    State decoded;
    // The encode and decode round trip must keep presence, lanes and the parallel flag.
    const auto read = Preset::decode (Preset::encode (audible), decoded);
    check (read.wasOk() && decoded.present == audible.present && decoded.lane == audible.lane && decoded.parallel,
           "Graph preset round trip");
}

//==================================================================================================
// Move-earlier arrow and minimum-size parallel checks.

void MainInterfaceRun::moveEarlierAndCrowdedPath()
{
    auto& board = *SelfCheckAccess::board (workspace);

    // Starts from the rig left by the group before. The order becomes 0, 1, 2… and then positions
    // 4 to 8 get delay, reverb, cabinet, equalizer, amplifier.
    auto fixture = workspace.audibleState();
    for (int p = 0; p < effectTypeCount; ++p)
        fixture.order[(size_t) p] = p;
    const int moved[] { delay, reverb, cabinet, equalizer, amplifier };
    std::copy (std::begin (moved), std::end (moved), fixture.order.begin() + 4);
    workspace.getEngine().setState (fixture);
    workspace.refresh (true);
    board.selectNode (amplifier);

    // With the amplifier selected, moving it earlier gives delay, amplifier, reverb, cabinet,
    // equalizer at positions 4 to 8. It jumps ahead of reverb, the nearest earlier effect present
    // in Path A, while cabinet and equalizer each move one place later.
    SelfCheckAccess::inspector (workspace).previousEffect().onClick();

    const auto after = workspace.audibleState();
    std::vector<int> pathAOrder;
    for (const auto type : after.order)
        if (after.present[(size_t) type] && after.lane[(size_t) type] == pathA)
            pathAOrder.push_back (type);
    auto expectedOrder = fixture.order;
    const int movedBack[] { delay, amplifier, reverb, cabinet, equalizer };
    std::copy (std::begin (movedBack), std::end (movedBack), expectedOrder.begin() + 4);
    check (pathAOrder == std::vector<int> { delay, amplifier, reverb } && after.order == expectedOrder
               && after.lane == fixture.lane && after.present == fixture.present,
           "Earlier arrow skips absent effects and other lanes");

    takeSnapshot ("13-parallel-routing");
    workspace.setSize (1120, 800);
    takeSnapshot ("14-parallel-minimum");

    // Each knob must keep at least smallestKnob in both its width and its height minus the text
    // row.
    for (int c = 0; c < SelfCheckAccess::inspector (workspace).knobCount() && c < EffectInspector::maximumKnobs; ++c)
    {
        const auto& slider = SelfCheckAccess::inspector (workspace).knob (c);
        check (std::min (slider.getWidth(), slider.getHeight() - knobTextHeight) >= smallestKnob,
               "Parallel minimum knob size: " + slider.getName());
    }

    board.showLibrary (true);
    takeSnapshot ("15-library-minimum");
    board.showLibrary (false);

    // The board refuses types beyond its limit with a "Rig limit" box of its own. A box left open would block the
    // groups after this one, so those that this step opened are closed again.
    const auto modalBefore = openModalComponents();
    // Every type is offered to Path A at index -1. The board opens its own box for types beyond
    // its limit.
    for (int type = 0; type < effectTypeCount; ++type)
        board.placeEffect (type, pathA, -1);
    takeSnapshot ("16-all-effects-in-one-branch");
    // Only the boxes that were not open before this step are closed, so any box the run already
    // had stays as it was.
    for (auto* opened : openModalComponents())
        if (std::find (modalBefore.begin(), modalBefore.end(), opened) == modalBefore.end())
            opened->exitModalState (0);

    check (board.hasReadableNodeSizes(), "All effects in one branch retain usable 80 x 75 minimum nodes");
    const auto crowded = workspace.audibleState();
    // all_of covers the whole lane array, so every entry, including those of absent types, must
    // name Path A.
    check (crowded.parallel && std::all_of (crowded.lane.begin(), crowded.lane.end(), [] (int l) { return l == pathA; }),
           "All effects can occupy one scrollable branch");
}

//==================================================================================================
// Parallel layout fixtures.

void MainInterfaceRun::parallelLayouts()
{
    const auto& base = SelfCheckAccess::factoryPresets (workspace).front();
    const auto& lanes = SelfCheckAccess::board (workspace)->laneBounds;

    // At each width a long shared input must keep one-pedal branches within 260 px, and the
    // before-split lane, Path A and the after-merge lane must follow left to right without
    // touching.
    for (const int w : layoutWidths)
    {
        workspace.setSize (w, 850);
        installRig (longInputRig (base));
        const juce::String width (w);
        checkLaneLayout (beforeSplit, "Long shared input " + width);
        check (lanes[pathA].getWidth() <= compactBranch && lanes[pathB].getWidth() <= compactBranch,
               "Single-pedal branches stay compact at " + width);
        check (lanes[beforeSplit].getRight() < lanes[pathA].getX() && lanes[pathA].getRight() < lanes[afterMerge].getX(),
               "Split and merge retain separate space at " + width);
        takeSnapshot ("27-parallel-long-input-" + width);
    }

    // The long shared output is checked only at the two smaller widths, 800 px high.
    for (const int w : { 1120, 1280 })
    {
        workspace.setSize (w, 800);
        installRig (legacyPostRig (base));
        checkLaneLayout (afterMerge, "Long shared output " + juce::String (w));
        takeSnapshot ("28-parallel-long-output-" + juce::String (w));
    }

    workspace.setSize (1280, 850);
    installRig (sparseRig (base));
    // Even at 1280 px the sparse rig's Path A stays within 260 px, so branch width follows
    // content.
    check (lanes[pathA].getWidth() <= compactBranch, "Sparse rig uses content width instead of available window width");
    takeSnapshot ("29-parallel-sparse");

    installRig (emptyPathBRig (base));
    // The add button of the empty Path B must have a visible area and lie inside that lane.
    const auto add = SelfCheckAccess::board (workspace)->addButtonBounds (pathB);
    check (isVisibleArea (add) && liesInside (add, lanes[pathB]), "Empty Path B retains a visible inline add target");
    takeSnapshot ("30-parallel-empty-branch");

    // The minimum window is left in place for the group that runs next.
    workspace.setSize (1120, 800);
}

//==================================================================================================
// Port selection and the port editor.

void MainInterfaceRun::portEditorChecks()
{
    auto& board = *SelfCheckAccess::board (workspace);
    auto& editor = *SelfCheckAccess::ioEditor (workspace);
    auto& viewport = SelfCheckAccess::boardViewport (workspace);

    for (int i = 0; i < 3; ++i)
    {
        // At port 1 the outputs are unlinked. In linked mode the -5 dB set at port 2 would also
        // move Out 1, and the final check expects -4 and -5 dB.
        board.onPortSelected (i);
        if (i == 1)
            editor.independentButton.onClick();

        check (SelfCheckAccess::selectedPort (workspace) == i && editor.port == i && editor.isVisible(),
               "Port selects its input/output inspector " + juce::String (i));
        check (! SelfCheckAccess::portrait (workspace)->isVisible() && ! SelfCheckAccess::inspector (workspace).power().isVisible(), "Port hides effect editor controls");
        check (liesInside (board.portBounds (i), board.getLocalBounds()), "Port stays inside board");
        // The editor must keep at least 400 px of height while the board stays at its fixed height
        // for the routing mode.
        check (editor.getHeight() >= usableEditorHeight
                   && board.getHeight() == (board.flatView.parallel ? parallelBoardHeight : seriesBoardHeight),
               "Minimum I/O inspector keeps usable height without shrinking routing canvas");

        auto* content = viewport.getViewedComponent();
        // The scroll bar must show exactly when the content is taller than the viewport. The
        // selected port is mapped into the content's coordinates and must lie inside the visible
        // area.
        const bool overflows = content != nullptr && viewport.getHeight() < content->getHeight();
        const auto port = content != nullptr ? content->getLocalArea (&board, board.portBounds (i)) : juce::Rectangle<int>();
        check (viewport.getVerticalScrollBar().isVisible() == overflows && liesInside (port, viewport.getViewArea()),
               "I/O board scrolls only for real overflow and reveals the newly selected port");

        const auto chosen = viewport.getViewPosition();
        // The view is moved 8 px down with x at 0. A refresh without layout must keep that
        // position, and the chosen position is then restored.
        viewport.setViewPosition (0, chosen.y + 8);
        const auto scrolled = viewport.getViewPosition();
        workspace.refresh (false);
        check (viewport.getViewPosition() == scrolled, "I/O refresh preserves the user's routing scroll position");
        viewport.setViewPosition (chosen);

        for (auto* child : editor.getChildren())
            if (child->isVisible())
                check (liesInside (child->getBounds(), editor.getLocalBounds()), "I/O inspector child within minimum window");

        // Port 2 uses the right slider and the other ports the left one. The values -3 - i give
        // input -3 dB, Out 1 -4 dB and Out 2 -5 dB.
        const bool rightSide = editor.port == 2;
        (rightSide ? editor.rightTrimSlider : editor.trimSlider).setValue (-3.0 - i, juce::sendNotificationSync);
        auto audible = workspace.audibleState();
        const float trims[] { audible.inputDb, audible.output1Db, audible.output2Db };
        check (trims[i] == -3.0f - (float) i, "Selected port trim changes its own channel");

        // Only the outputs have a mute. It is switched back off so later steps see unmuted
        // outputs.
        if (i > 0)
        {
            auto& mute = rightSide ? editor.muteRightToggle : editor.muteLeftToggle;
            mute.setToggleState (true, juce::sendNotificationSync);
            audible = workspace.audibleState();
            check (i == 1 ? audible.output1Muted : audible.output2Muted, "Output mute reaches engine");
            mute.setToggleState (false, juce::sendNotificationSync);
        }

        takeSnapshot ("31-port-" + juce::String (i));
    }

    const auto trimmed = workspace.audibleState();
    check (trimmed.inputDb == -3.0f && trimmed.output1Db == -4.0f && trimmed.output2Db == -5.0f,
           "All three trims remain independent");

    auto fixture = trimmed;
    fixture.inputDb = 9.0f;
    fixture.inputEq250 = -8.0f;
    fixture.inputEqLowCutEnabled = true;
    fixture.inputEqHighCutEnabled = true;
    // The engine and the editor both get the changed input, so the reset acts on what the editor
    // shows.
    workspace.getEngine().setState (fixture);
    board.onPortSelected (0);
    editor.setState (0, fixture);
    editor.resetInputButton.onClick();

    const auto reset = workspace.audibleState();
    // The reset must zero the input trim, the 250 Hz band and both cuts, and leave the master, the
    // enabled flags and both output trims as they were.
    check (reset.inputDb == 0.0f && reset.inputEq250 == 0.0f && ! reset.inputEqLowCutEnabled && ! reset.inputEqHighCutEnabled
               && reset.outputDb == trimmed.outputDb && reset.enabled == trimmed.enabled
               && reset.output1Db == trimmed.output1Db && reset.output2Db == trimmed.output2Db,
           "Reset input removes trim/EQ/cuts without changing pedals or output levels");
    takeSnapshot ("31-input-neutral-reset");
    // The state from before the input changes is put back, so the effect selection below starts
    // from it.
    workspace.getEngine().setState (trimmed);

    board.selectNode (amplifier);
    check (! editor.isVisible() && SelfCheckAccess::portrait (workspace)->isVisible(), "Effect selection restores effect editor");
}

//==================================================================================================
// Scrolled shared chain and cross-lane drags.

void MainInterfaceRun::scrolledChainDrags()
{
    auto& board = *SelfCheckAccess::board (workspace);
    const auto& base = SelfCheckAccess::factoryPresets (workspace).front();
    const auto dense = denseSharedInputRig (base);

    // The dense rig's shared input is scrolled to its end and must report a scroll position of at
    // least 1.
    installRig (dense);
    board.scrollLaneToEnd (beforeSplit);
    check (board.laneScrollPosition (beforeSplit) >= 1, "Dense shared chain can scroll horizontally");
    const auto shared = board.laneViewportBounds (beforeSplit);
    check (liesInside (board.nodeBounds (static_cast<int> (EffectType::acousticSimulator)), shared)
               && liesInside (board.addButtonBounds (beforeSplit), shared),
           "Scrolled shared chain exposes its final pedal and add target");
    checkLaneLayout (beforeSplit, "Scrolled shared input");

    // For every lane index from beforeSplit to afterMerge, each node in that lane must be
    // vertically centred on its lane's row.
    for (int lane = beforeSplit; lane <= afterMerge; ++lane)
        for (const auto type : dense.order)
            if (dense.lane[(size_t) type] == lane)
                check (centreY (board.nodeBounds (type)) == board.laneRowCentreY (lane),
                       "Cable height aligns with pedal " + juce::String (type));
    takeSnapshot ("32-parallel-shared-scrolled");

    // The graph and the scroll position are recorded before the drag, to check that a preview and
    // a cancel change neither.
    const auto before = workspace.audibleState();
    const auto scroll = board.laneScrollPosition (beforeSplit);
    const auto toPathB = boardDrag (board, equalizer, laneCentre (pathB));
    board.itemDragEnter (toPathB);
    check (sameOrderAndLanes (workspace.audibleState(), before), "Scrolled cross-lane preview does not alter the audio graph");

    // After the drag leaves, previewDragged must be negative, so no preview remains.
    board.itemDragExit (toPathB);
    finishAnimations();
    check (workspace.audibleState().lane == before.lane && board.previewDragged < 0,
           "Canceled scrolled drag preserves every lane");
    check (board.laneScrollPosition (beforeSplit) == scroll, "Canceled scrolled drag restores the same visible pedals");

    // The same drag is entered again and dropped, moving the equalizer into Path B.
    board.itemDragEnter (toPathB);
    board.itemDropped (toPathB);
    finishAnimations();
    auto audible = workspace.audibleState();
    check (audible.present[(size_t) equalizer] && audible.lane[(size_t) equalizer] == pathB,
           "A pedal from the scrolled shared chain can move to Path B");

    // A drag over an empty shared lane opens a slot that a whole node fits in, inside what the lane shows.
    const auto previewIntoEmptyLane = [this, &board] (int node, int lane) {
        // The drag is returned with the result, so the caller can drop it or cancel it afterwards.
        const auto drag = boardDrag (board, node, laneCentre (lane));
        board.itemDragEnter (drag);
        finishAnimations();
        const auto slot = board.previewSlotBounds;
        return std::make_pair (drag, liesInside (slot, board.laneViewportBounds (lane)) && slot.getWidth() >= completeSlot);
    };

    // Reverb is dragged from the shared input into the empty shared output and then dropped there.
    const auto [toOutput, outputSlot] = previewIntoEmptyLane (reverb, afterMerge);
    check (outputSlot, "Empty shared output exposes the complete insertion preview");

    board.itemDropped (toOutput);
    finishAnimations();
    audible = workspace.audibleState();
    check (audible.present[(size_t) reverb] && audible.lane[(size_t) reverb] == afterMerge,
           "A pedal can move from the shared input to the shared output");
    takeSnapshot ("33-parallel-cross-lane-drop");

    // Every type is placed in Path A, which leaves the shared input empty for the next preview.
    installRig (parallelFixture (base, everyType(), pathA, {}));
    const auto [toInput, inputSlot] = previewIntoEmptyLane (amplifier, beforeSplit);
    check (inputSlot, "Empty shared input exposes the complete insertion preview");
    takeSnapshot ("34-parallel-empty-input-preview");

    // Cancelling must leave every lane entry on Path A and no preview behind.
    board.itemDragExit (toInput);
    finishAnimations();
    audible = workspace.audibleState();
    check (std::all_of (audible.lane.begin(), audible.lane.end(), [] (int l) { return l == pathA; }) && board.previewDragged < 0,
           "Canceling an empty-input preview restores the original graph");
}

//==================================================================================================
// A new parallel rig's separate outputs.

void MainInterfaceRun::splitOutputLayouts()
{
    auto& board = *SelfCheckAccess::board (workspace);

    // From the first factory rig, a parallel path is added and reverb is placed in Path B. The
    // result becomes separatePopulatedRig, which later groups reinstall.
    SelfCheckAccess::factoryButtons (workspace)[0].onClick();
    board.addParallelPath();
    board.placeEffect (reverb, pathB, -1);
    separatePopulatedRig = workspace.audibleState();
    check (separatePopulatedRig.splitOutputs && separatePopulatedRig.routeA == 1 && separatePopulatedRig.routeB == 2,
           "New parallel rigs default to isolated A/Out1 and B/Out2");

    const auto& lanes = board.laneBounds;
    for (const int w : layoutWidths)
    {
        workspace.setSize (w, 850);
        installRig (separatePopulatedRig);
        const juce::String width (w);
        const auto out1 = board.portBounds (1);
        const auto out2 = board.portBounds (2);
        // At each width both outputs must sit on the right edge, each one on its own branch's row.
        check (out1.getRight() == board.getWidth() && out2.getRight() == board.getWidth(),
               "Separate outputs follow right viewport edge at " + width);
        check (centreY (out1) == board.laneRowCentreY (pathA) && centreY (out2) == board.laneRowCentreY (pathB),
               "Each output is aligned with its own branch at " + width);
        // With separate outputs, neither the after-merge lane nor its add button may have a
        // visible area.
        check (! isVisibleArea (lanes[afterMerge]) && ! isVisibleArea (board.addButtonBounds (afterMerge)),
               "Separated output rig exposes no shared POST or merge target");
        check (board.nodeBounds (delay).getWidth() <= compactNode && board.nodeBounds (reverb).getWidth() <= compactNode,
               "Wide direct-output branches keep compact pedals");
        // Path A's lane must end no more than 20 px left of Out 1.
        check (lanes[pathA].getRight() >= out1.getX() - wireReach, "Branch wire reaches the output connector across viewport width");
        takeSnapshot ("38-split-outputs-" + width);
    }

    const auto separate = workspace.audibleState();
    // A shared effect after the merge and crossed routes (A to Out 2, B to Out 1) are both
    // offered. Presence, lanes and routes must stay as they were.
    board.placeEffect (equalizer, afterMerge, -1);
    board.setBranchRoute (0, 2);
    board.setBranchRoute (1, 1);
    const auto refused = workspace.audibleState();
    check (refused.present == separate.present && refused.lane == separate.lane && refused.routeA == 1 && refused.routeB == 2,
           "Separate outputs reject POST insertion and cross-routed destinations");

    workspace.setSize (1920, 850);
    // A sparse split rig at 1920 px must still take Out 1 to the right edge.
    installRig (withAmpDelayAndReverbOnly (separatePopulatedRig));
    check (board.portBounds (1).getRight() == board.getWidth(), "Sparse split rig still fills wide viewport with its wires");
    takeSnapshot ("39-split-sparse-wide");

    // A sparse serial rig must keep right-anchored outputs and an amplifier no wider than 100 px.
    installRig (serialSparseRig (SelfCheckAccess::factoryPresets (workspace).front()));
    check (board.portBounds (1).getRight() == board.getWidth() && board.nodeBounds (amplifier).getWidth() <= compactNode,
           "Sparse serial rig keeps small pedals and right-anchored outputs");
    takeSnapshot ("40-serial-sparse-wide");
}

} // namespace ombrel
