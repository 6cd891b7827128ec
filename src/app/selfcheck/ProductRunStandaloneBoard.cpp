// The product run's stand-alone board groups: the merge shortcut on a split-output rig, flat and as a graph, and
// the fixed node sizes and compact lanes of a board the run builds for itself and never shows.

#include "app/selfcheck/ProductRun.h"

#include "app/MainComponent.h"
#include "board/BoardControls.h"
#include "board/SignalBoard.h"
#include "model/EffectCatalog.h"
#include "model/EffectNames.h"
#include "model/InstanceGraph.h"
#include "model/Preset.h"
#include "model/SimpleRigView.h"

#include <array>
#include <cstdlib>

namespace ombrel
{
namespace
{
constexpr int gate = static_cast<int> (EffectType::gate);
constexpr int delay = static_cast<int> (EffectType::delay);
constexpr int reverb = static_cast<int> (EffectType::reverb);
constexpr int equalizer = static_cast<int> (EffectType::equalizer);
constexpr int postLane = 3;
constexpr int laneCount = 4;
constexpr int mergedEffectCount = 4;
constexpr float branchALevel = 0.73f;
constexpr float branchBLevel = 0.89f;
const juce::String afterTheMerge ("ADD AFTER THE MERGE");

// Large enough to lay out the three-lane split rig without the node positions themselves being
// under test.
constexpr int mergeBoardWidth = 1120, mergeBoardHeight = 680;

// Expected size of every effect node, whatever the board's width, height or focus mode.
constexpr int nodeWidth = 100, nodeHeight = 84;
// Board heights: a short strip for plain layout, a tall one for focus (perform) layout, and one
// for the compact parallel lanes.
constexpr int plainHeight = 164, performHeight = 650, compactHeight = 280;
constexpr int narrowBoard = 1000, wideBoard = 1600, widestBoard = 2000;
// The check is strict, so the rig's vertical centre may sit at most 2 pixels from the board's
// centre.
constexpr int centringTolerance = 3;
// The pedal whose node must still be visible in lane 0 after that lane is scrolled to its end on a
// narrow board.
constexpr int lastPreSplit = static_cast<int> (EffectType::cabinet);
// Matches the nine types 0 to 8 that the compact rig turns on.
constexpr int compactTypes = 9;

/** The smallest rectangle holding every non-empty one. */
juce::Rectangle<int> unionOf (std::initializer_list<juce::Rectangle<int>> rectangles)
{
    // A default rectangle is empty, so the ternary starts from the first non-empty input instead
    // of joining it. If every input is empty, the result stays empty.
    juce::Rectangle<int> all;
    for (const auto& r : rectangles)
        if (! r.isEmpty())
            all = all.isEmpty() ? r : all.getUnion (r);
    return all;
}

/** Only `types` present. */
State withTypes (State rig, std::initializer_list<int> types)
{
    // Only the present flags are reset. Lanes, routes and levels of the rig passed in carry over,
    // so callers set those after this call.
    rig.present.fill (false);
    for (const int type : types)
        rig.present[(size_t) type] = true;
    return rig;
}
} // namespace

//==================================================================================================
// The merge shortcut.

void ProductRun::mergeShortcut()
{
    // Three pedals on three lanes: gate on lane 0, delay on lane 1, equalizer on lane 2. routeA
    // and routeB point at the delay and equalizer lanes.
    auto split = withTypes (savedState, { gate, delay, equalizer });
    split.parallel = true;
    split.splitOutputs = true;
    split.lane.fill (0);
    split.lane[(size_t) delay] = 1;
    split.lane[(size_t) equalizer] = 2;
    split.routeA = 1;
    split.routeB = 2;
    // The two branch levels differ from each other, so comparing preset text catches a shortcut
    // that resets or swaps them.
    split.branchALevel = branchALevel;
    split.branchBLevel = branchBLevel;

    // The same scenario runs twice, once on the flat State and once after InstanceGraph::migrate,
    // with prefix labelling the second group of checks.
    for (const bool graph : { false, true })
    {
        const juce::String prefix (graph ? "Instance: " : "Legacy: ");
        State rig = graph ? InstanceGraph::migrate (split) : split;
        // The rig the shortcut should leave behind. In graph form only the steps with voice -1
        // lose their terminal flag; in flat form only splitOutputs turns off. Every other field
        // must survive unchanged.
        auto expected = rig;
        if (graph)
        {
            for (auto& step : expected.routing)
                if (step.voice == -1)
                    step.terminal = false;
        }
        else
        {
            expected.splitOutputs = false;
        }

        SignalBoard board;
        board.setSize (mergeBoardWidth, mergeBoardHeight);
        board.setState (rig, 0);
        // Board edits are copied back into rig, so text() always serialises what the board last
        // reported. rig is declared before board and so outlives the captured reference.
        board.onStateEdited = [&rig] (const State& edited) { rig = edited; };
        const auto text = [&rig] { return MainInterfaceRun::presetText (rig); };

        board.continueInSeries();
        check (text() == MainInterfaceRun::presetText (expected),
               "Merge shortcut preserves both branches, parameters, levels and node identities");
        check (board.libraryOpen && board.libraryDestinationText() == afterTheMerge,
               "Merge shortcut opens the FX picker at the shared serial lane");

        // Adding the reverb should place it on the lane after the merge, not flatten the rig.
        board.addLibraryItem ({ reverb, 0, {} });
        const auto view = SimpleRigView::project (rig);
        // Counts the present pedals and how many of them sit on postLane. For gate, delay,
        // equalizer and the new reverb this gives 4 present and exactly 1 after the merge.
        int presentTypes = 0, afterMerge = 0;
        for (int type = 0; type < effectTypeCount; ++type)
            if (view.present[(size_t) type])
            {
                ++presentTypes;
                afterMerge += view.lane[(size_t) type] == postLane ? 1 : 0;
            }
        check (Preset::valid (rig) && view.parallel && ! view.splitOutputs && afterMerge == 1
                   && presentTypes == mergedEffectCount,
               prefix + "Chosen reverb is inserted after the merge without flattening the parallel rig");

        // Preset text right after the first insertion. The repeated shortcut and the cancelled
        // picker must both leave it unchanged.
        const auto merged = text();
        board.continueInSeries();
        check (board.libraryOpen && board.libraryDestinationText() == afterTheMerge && text() == merged,
               "Already merged shortcut opens the next serial slot without changing audio settings");

        board.showLibrary (false);
        check (text() == merged, "Cancelling the picker adds no effect and retains the selected output routing");
    }
}

//==================================================================================================
// Fixed node sizes and compact lanes.

void ProductRun::fixedNodesAndCompactLanes()
{
    SignalBoard board;
    // Passing true moves every animating component straight to its final bounds, so the bounds
    // read afterwards are the settled layout.
    const auto settle = [&board] { board.animator.cancelAllAnimations (true); };
    // Re-lays out and repaints only when the mode actually changes, so a repeated call costs
    // nothing.
    const auto setLayout = [&board] (bool focus) {
        if (board.focusMode != focus)
        {
            board.focusMode = focus;
            board.layoutBoard (false);
            board.repaint();
        }
    };

    // A three-pedal serial rig built once and reused for every width and focus combination.
    const auto shortSerial = [this] {
        auto rig = withTypes (savedState, { 0, 1, 2 });
        rig.parallel = false;
        return rig;
    }();
    // All nine types run in parallel. Delay, reverb and equalizer each get a lane of their own (1,
    // 2 and 3), and the other six share lane 0, the only lane that can overflow.
    auto compact = withTypes (savedState, { 0, 1, 2, 3, 4, 5, 6, 7, 8 });
    compact.parallel = true;
    compact.splitOutputs = false;
    compact.lane.fill (0);
    compact.lane[(size_t) delay] = 1;
    compact.lane[(size_t) reverb] = 2;
    compact.lane[(size_t) equalizer] = 3;

    // Four passes: narrow or wide, each in plain and in focus layout. Focus mode also switches to
    // the tall height.
    for (const int width : { narrowBoard, wideBoard })
        for (const bool focus : { false, true })
        {
            board.setSize (width, focus ? performHeight : plainHeight);
            setLayout (focus);
            board.setState (shortSerial, -1);
            settle();
            for (int node = 0; node < 3; ++node)
            {
                const auto bounds = board.nodeBounds (node);
                check (bounds.getWidth() == nodeWidth && bounds.getHeight() == nodeHeight,
                       "Node size stays fixed across focus and window widths");
            }
            if (focus)
            {
                // Joins the guitar node with the three ports and nodes and compares their centre
                // with the board's. For example, a union with y 280 and height 90 has its centre
                // at 325, which equals 650 / 2, so the difference is 0.
                const auto all = unionOf ({ board.guitarNodeBounds(), board.portBounds (0), board.nodeBounds (0),
                                            board.portBounds (1), board.nodeBounds (1), board.portBounds (2),
                                            board.nodeBounds (2) });
                check (std::abs ((all.getY() + all.getHeight() / 2) - board.getHeight() / 2) < centringTolerance,
                       "Complete short focus rig is vertically centred");
            }
        }

    // True only when the whole add button lies inside that lane's viewport, not merely part of it.
    const auto addInside = [&board] (int lane) { return board.laneViewportBounds (lane).contains (board.addButtonBounds (lane)); };
    const auto scrollLaneToEnd = [&board] {
        auto& viewport = *board.laneViewports[0];
        // Asks for an x offset equal to the content width, the far right of lane 0's content.
        // Without a viewed component the offset is 0.
        const int end = viewport.getViewedComponent() != nullptr ? viewport.getViewedComponent()->getWidth() : 0;
        viewport.setViewPosition (end, 0);
        board.repaint();
    };

    setLayout (false);
    board.setSize (widestBoard, compactHeight);
    board.setState (compact, -1);
    settle();
    for (int lane = 0; lane < laneCount; ++lane)
        check (addInside (lane), "Wide compact parallel rig shows the complete add button in every lane");
    scrollLaneToEnd();
    // At the widest size the shared chain and its add button fit, so the request to scroll leaves
    // the position at 0.
    check (board.laneScrollPosition (0) == 0, "Wide compact lane does not scroll when pedals and add button fit");

    // Narrowing the board makes lane 0 overflow. Scrolling to the end must then move the view and
    // bring the last pedal and the add button into sight.
    board.setSize (narrowBoard, compactHeight);
    scrollLaneToEnd();
    check (board.laneScrollPosition (0) >= 1 && board.laneViewportBounds (0).contains (board.nodeBounds (lastPreSplit))
               && addInside (0),
           "Narrow compact lane retains horizontal scrolling and exposes its final pedal and add button");
    for (int lane = 1; lane < laneCount; ++lane)
        check (addInside (lane),
               "Single-pedal compact lanes keep their complete add button even beside an overflowing shared chain");

    // Records every node's bounds at the tall height and compares only x and width at the compact
    // height. The y position may change with the height.
    setLayout (false);
    board.setSize (widestBoard, performHeight);
    settle();
    std::array<juce::Rectangle<int>, effectTypeCount> tall;
    for (int type = 0; type < effectTypeCount; ++type)
        tall[(size_t) type] = board.nodeBounds (type);
    board.setSize (widestBoard, compactHeight);
    settle();
    for (int type = 0; type < compactTypes; ++type)
    {
        const auto bounds = board.nodeBounds (type);
        check (bounds.getX() == tall[(size_t) type].getX() && bounds.getWidth() == tall[(size_t) type].getWidth(),
               "Compact routing columns and pedal sizes do not depend on board height");
    }
    for (int lane = 0; lane < laneCount; ++lane)
        check (addInside (lane), "Wide compact routing fits its complete add buttons without unnecessary lane scrolling");

    // Starts from the compact rig but keeps only the first three types, in series, and shows it in
    // focus mode on the narrow, tall board for a child-containment capture.
    auto centred = withTypes (compact, { 0, 1, 2 });
    centred.parallel = false;
    board.setState (centred, -1);
    setLayout (true);
    board.setSize (narrowBoard, performHeight);
    checkChildInside (board, "30-fixed-centred-routing");
}

} // namespace ombrel
