// The product run's Perform groups: the stacked board with the inspector closed, short and wrapped rigs, the rig
// limit, the wires of wrapped split, merge and output paths, the stereo strands after the merge and the routing
// viewport's fit and overflow.

#include "app/ProductRun.h"

#include "app/MainComponent.h"
#include "board/RigLimits.h"
#include "board/SignalBoard.h"
#include "model/EffectNames.h"
#include "ui/GearPortrait.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace ombrel
{
namespace
{
// Effect types as ints, used to index a State's per-type arrays.
constexpr int gate = static_cast<int> (EffectType::gate);
constexpr int amplifier = static_cast<int> (EffectType::amplifier);
constexpr int delay = static_cast<int> (EffectType::delay);
constexpr int reverb = static_cast<int> (EffectType::reverb);
constexpr int equalizer = static_cast<int> (EffectType::equalizer);
constexpr int toneAssistEq = static_cast<int> (EffectType::toneAssistEq);

// Lane numbers: 0 before the split, 1 and 2 the two paths, 3 after the merge.
constexpr int preLane = 0, pathA = 1, pathB = 2, postLane = 3;
// Output ports 1 and 2 serve both as routeA/routeB values and as portBounds indices; port 0 is the
// input.
constexpr int outOne = 1, outTwo = 2;
constexpr int inputPort = 0;

constexpr int wideWidth = 1920;
constexpr int testWidths[] { 1120, 1280, 1920 };

// The signal board's fixed node size.
constexpr int nodeWidth = 100;
constexpr int nodeHeight = 84;

// A rig with types 0 to 31 present; adding one more must fail.
constexpr int capacityTypes = 32;
// The cabMode value set before the NAM count is checked; with it the count must be zero.
constexpr int impulseResponseCabinet = 2;
// Two x positions within this many pixels count as one axis.
constexpr float wireTolerance = 0.01f;
/** A run shorter than this is a rounded corner's stub, not a rail. */
constexpr float shortestRun = 1.0f;

// The flattening tolerance for walking the left strand, the precision for finding the nearest
// point on the right one, and the smallest gap allowed between them.
constexpr float strandFlattening = 0.05f;
constexpr float strandNearest = 0.6f;
constexpr float strandsApart = 3.0f;
// The gap two wrapped strands' vertical rails must keep.
constexpr float railSpacing = 6.0f;
// Each flattened segment is sampled at 9 points, at proportions 0, 1/8, ... 1.
constexpr int strandSamples = 8;
// The types placed after the merge in stereoStrands; the first `count` of these nine are present.
const int postMergeTypes[] { 4, 5, 7, 9, 10, 11, 12, 13, 14 };

// The routing board width whose content height sets the window heights: fittingExtra is added to
// fit without scrolling, overflowingExtra to overflow.
constexpr int fitBoardWidth = 1068;
constexpr int fittingExtra = 295;
constexpr int overflowingExtra = 214;
constexpr int viewportInset = 8;
constexpr int boardInset = 18;
constexpr int scrollBarGap = 18;
constexpr int padLow = 11;
constexpr int padHigh = 13;
// The last of types 0 to 7, which routingViewportFit places before the split.
constexpr int lastPreSplitNode = 7;

// A rectangle with zero or negative width or height counts as empty.
bool isEmpty (juce::Rectangle<int> r)
{
    return r.getWidth() < 1 || r.getHeight() < 1;
}

// Only horizontal containment is tested; a node may extend above or below the lane.
bool horizontallyInside (juce::Rectangle<int> inner, juce::Rectangle<int> outer)
{
    return inner.getX() >= outer.getX() && inner.getRight() <= outer.getRight();
}

/** The x of the path's first vertical line longer than a corner's stub; none when it has no such line. */
std::optional<float> firstVerticalRun (const juce::Path& path)
{
    // `current` holds the end of the previous element, so each line can be compared with its
    // start.
    juce::Point<float> current;
    for (juce::Path::Iterator element (path); element.next();)
    {
        using Type = juce::Path::Iterator::PathElementType;
        // Only subpath starts, quadratic corners and lines move `current`; other element types
        // leave it unchanged.
        if (element.elementType == Type::startNewSubPath)
            current = { element.x1, element.y1 };
        else if (element.elementType == Type::quadraticTo)
            current = { element.x2, element.y2 };
        else if (element.elementType == Type::lineTo)
        {
            // A line counts as vertical when x moves less than 0.01 and y more than 1, e.g. (40,
            // 10) to (40.005, 60).
            if (std::abs (element.x1 - current.x) < wireTolerance && std::abs (element.y1 - current.y) > shortestRun)
                return element.x1;
            current = { element.x1, element.y1 };
        }
    }
    return std::nullopt;
}

/** Both paths have a first vertical run, the first one at x 0 or more, and the two lie on one axis. */
bool shareVerticalAxis (const juce::Path& first, const juce::Path& second)
{
    const auto a = firstVerticalRun (first);
    const auto b = firstVerticalRun (second);
    // The first run must also lie at x 0 or more.
    return a.has_value() && *a >= 0.0f && b.has_value() && std::abs (*a - *b) < wireTolerance;
}

/** The closest the right strand comes to the left one, sampled along the flattened left strand. */
float strandDistance (const juce::Path& left, const juce::Path& right)
{
    // Starts high so the first sample replaces it; if the left path yields no segment, 1000 is
    // returned.
    float closest = 1000.0f;
    for (juce::PathFlatteningIterator segment (left, {}, strandFlattening); segment.next();)
    {
        const juce::Line<float> line (segment.x1, segment.y1, segment.x2, segment.y2);
        for (int i = 0; i <= strandSamples; ++i)
        {
            const auto point = line.getPointAlongLineProportionally ((float) i / (float) strandSamples);
            juce::Point<float> nearest;
            // Finds the point on the right strand nearest the sample, within the given precision.
            right.getNearestPoint (point, nearest, {}, strandNearest);
            closest = std::min (closest, point.getDistanceFrom (nearest));
        }
    }
    return closest;
}

/** The saved rig split in two: `present` types only, each in the lane `laneOf` gives it, merging again. */
State parallelRigOf (State rig, int firstAbsent, const std::function<int (int)>& laneOf)
{
    // Takes rig by value. Types below firstAbsent become present, e.g. 16 makes types 0 to 15
    // present. Every type gets a lane, including absent ones.
    rig.parallel = true;
    rig.splitOutputs = false;
    for (int type = 0; type < effectTypeCount; ++type)
    {
        rig.present[(size_t) type] = type < firstAbsent;
        rig.lane[(size_t) type] = laneOf (type);
    }
    return rig;
}

// Splits the two paths to outputs 1 and 2 instead of merging them.
void routeToSeparateOutputs (State& rig)
{
    rig.splitOutputs = true;
    rig.routeA = outOne;
    rig.routeB = outTwo;
}
} // namespace

//==================================================================================================
// Perform layouts and capacity.

void ProductRun::performLayouts()
{
    auto& engine = workspace.engine;
    auto& board = *workspace.board;

    // The saved state goes in first, then a parallel variant routed to separate outputs at full
    // branch level.
    engine.setState (savedState);
    auto parallelRig = savedState;
    parallelRig.parallel = true;
    routeToSeparateOutputs (parallelRig);
    parallelRig.branchALevel = parallelRig.branchBLevel = 1.0f;
    // Every type goes before the split except the Delay on path A and the Reverb on path B, both
    // made present and enabled.
    parallelRig.lane.fill (preLane);
    parallelRig.lane[(size_t) delay] = pathA;
    parallelRig.lane[(size_t) reverb] = pathB;
    for (const int type : { delay, reverb })
        parallelRig.present[(size_t) type] = parallelRig.enabled[(size_t) type] = true;
    engine.setState (parallelRig);
    // No port is selected and the Amplifier is, so the snapshots show its inspector.
    workspace.selectedPort = -1;
    workspace.selectedType = amplifier;
    resizeWorkspace (minimumWidth, minimumHeight);
    captureSnapshot ("05-parallel-minimum");
    resizeWorkspace (wideWidth, restingHeight);
    captureSnapshot ("06-parallel-wide");

    engine.setState (savedState);
    workspace.selectedPort = inputPort;
    resizeWorkspace (restingWidth, restingHeight);
    captureSnapshot ("07-input-inspector");
    workspace.selectedPort = -1;
    workspace.selectedType = amplifier;
    workspace.refresh (true);

    // The close handler is tested before the call, and its absence fails the check.
    const bool closable = static_cast<bool> (workspace.closeButton.onClick);
    if (closable)
        workspace.closeButton.onClick();
    // The stacked board must be taller than the fixed height for its series or parallel layout.
    check (closable && ! workspace.detailOpen && workspace.portrait != nullptr && ! workspace.portrait->isVisible()
               && board.getHeight() > (board.flatView.parallel ? parallelBoardHeight : seriesBoardHeight),
           "Perform starts with an expanded stack and no effect detail");
    captureSnapshot ("10-perform-stack");

    // A serial rig of types 0 to 2 only; nodes 0 and 2 must share a row.
    auto shortSerial = savedState;
    shortSerial.parallel = shortSerial.splitOutputs = false;
    shortSerial.present.fill (false);
    for (const int type : { 0, 1, 2 })
        shortSerial.present[(size_t) type] = true;
    installRig (shortSerial);
    check (board.nodeBounds (0).getY() == board.nodeBounds (2).getY(), "Short Perform serial rig stays on one row");
    captureSnapshot ("18-perform-short-serial");

    auto shortParallel = shortSerial;
    shortParallel.parallel = true;
    // Types 0 to 3 each take the lane equal to their number: one before the split, one per path,
    // one after the merge.
    for (const int type : { 0, 1, 2, 3 })
    {
        shortParallel.present[(size_t) type] = true;
        shortParallel.lane[(size_t) type] = type;
    }
    installRig (shortParallel);
    {
        const auto lane = [&board] (int l) { return board.laneViewportBounds (l); };
        // Lanes must run left to right, pre-chain then path A then post-chain, with path A above
        // path B in the same column.
        check (lane (preLane).getRight() <= lane (pathA).getX() && lane (pathA).getRight() <= lane (postLane).getX(),
               "Short parallel rig preserves left-to-right split and merge");
        check (lane (pathA).getX() == lane (pathB).getX() && lane (pathA).getBottom() <= lane (pathB).getY(),
               "Parallel branches share a column without overlapping");
        check (lane (pathA).getHeight() == nodeHeight && lane (pathB).getHeight() == nodeHeight,
               "Short parallel branches do not wrap");
    }
    captureSnapshot ("19-perform-short-parallel");

    auto shortSplit = shortParallel;
    routeToSeparateOutputs (shortSplit);
    // Type 3 is removed, so nothing follows the merge and the outputs are split.
    shortSplit.present[3] = false;
    installRig (shortSplit);
    {
        const auto status = engine.presetTransitionStatus();
        // The workspace syncs to the engine's destination state before the lane bounds are read.
        workspace.syncPresetDestination (status);
        check (status.state.splitOutputs && isEmpty (board.laneViewports[(size_t) postLane]->getBounds()),
               "Short direct-output fixture exposes no merge lane");
    }
    captureSnapshot ("20-perform-short-split-outputs");

    // The saved rig is restored before the capacity checks, which work on copies.
    engine.setState (savedState);
    workspace.refresh (true);

    auto capacity = savedState;
    for (int type = 0; type < effectTypeCount; ++type)
        capacity.present[(size_t) type] = type < capacityTypes;
    {
        auto out = savedState;
        // buildPlacementState starts from `out` equal to the saved state; a failed add must leave
        // its text unchanged.
        const auto added = SignalBoard::buildPlacementState (capacity, { toneAssistEq, -1, {} }, preLane, -1, false, out, -1);
        check (added.failed(), "The 33rd effect is rejected transactionally");
        check (MainInterfaceRun::presetText (out) == MainInterfaceRun::presetText (savedState),
               "Rejected add leaves destination state untouched");
        // The gate is already present, so canAdd allows it even at capacity.
        check (rigLimits::canAdd (capacity, gate), "Existing effect can still move at capacity");
        auto withImpulseResponse = capacity;
        withImpulseResponse.cabMode = impulseResponseCabinet;
        check (rigLimits::namModelCount (withImpulseResponse) == 0, "NAM count excludes cabinet IR");
    }

    auto wrapped = savedState;
    // Every type present in one serial chain, at minimum size, so the chain wraps onto rows.
    wrapped.present.fill (true);
    wrapped.parallel = wrapped.splitOutputs = false;
    engine.setState (wrapped);
    resizeWorkspace (minimumWidth, minimumHeight);
    board.animator.cancelAllAnimations (true);
    for (int type = 0; type < effectTypeCount; ++type)
        check (horizontallyInside (board.nodeBounds (type), board.laneViewportBounds (preLane)),
               "Perform wrapped node fits horizontally: " + juce::String (type));
    // The first node must sit above the last one.
    check (board.nodeBounds (0).getY() < board.nodeBounds (effectTypeCount - 1).getY(), "Long serial chain wraps onto following rows");
    captureSnapshot ("14-perform-wrapped-serial");

    wrapped.parallel = true;
    // Lanes cycle by type, 0 to 3: before the split, path A, path B, after the merge.
    for (int type = 0; type < effectTypeCount; ++type)
        wrapped.lane[(size_t) type] = type % 4;
    installRig (wrapped);
    for (int type = 0; type < effectTypeCount; ++type)
        check (horizontallyInside (board.nodeBounds (type), board.laneViewportBounds (wrapped.lane[(size_t) type])),
               "Perform parallel wrapped node fits horizontally: " + juce::String (type));
    check (centreLine (board.splitMenuBounds()) == centreLine (board.portBounds (inputPort)),
           "Wrapped split menu stays on the input axis");

    const auto preChainReturn = board.splitReturnWire();
    // The pre-chain return wire must end at the split junction.
    check (preChainReturn.getCurrentPosition() == board.splitJunction(),
           "Wrapped pre-chain returns to the clickable split junction");
    checkOrthogonalPath (preChainReturn, "Pre-chain return has no diagonal cable runs");
    for (const int branch : { 0, 1 })
    {
        checkOrthogonalPath (board.splitWire (branch), "Split branch has rounded orthogonal runs");
        checkOrthogonalPath (board.mergeWire (branch), "Merge branch has rounded orthogonal runs");
    }
    captureSnapshot ("15-perform-wrapped-parallel");
}

//==================================================================================================
// Wrapped output reach and input junctions.

void ProductRun::wrappedOutputReach()
{
    auto& engine = workspace.engine;
    auto& board = *workspace.board;
    auto& viewport = workspace.boardViewport;

    // Scrolls until output 2's bottom edge meets the view's bottom edge; max clamps short boards
    // to 0.
    viewport.setViewPosition (0, std::max (0, board.portBounds (outTwo).getBottom() - viewport.getHeight()));
    captureSnapshot ("17-perform-wrapped-output");
    // The port as the board reports it, against the view area of the viewport's content: the board stands at the
    // content's top, so the two share their vertical axis.
    check (viewport.getViewArea().contains (board.portBounds (outTwo)), "Output remains reachable by vertical scrolling");
    viewport.setViewPosition (0, 0);

    // Eleven effects before the split, two on each path and one after the merge.
    const auto junction = parallelRigOf (savedState, 16, [] (int type) {
        // Types 0 to 10 go before the split, 11 and 12 on path A, 13 and 14 on path B, 15 after
        // the merge; the rest are absent.
        return type <= 10 ? preLane : type <= 12 ? pathA : type <= 14 ? pathB : type == 15 ? postLane : preLane;
    });
    const auto splitOnInputAxis = [&board] {
        return centreLine (board.splitMenuBounds()) == centreLine (board.portBounds (inputPort));
    };

    for (const int width : testWidths)
    {
        const auto w = juce::String (width);
        // Each width starts again from the same rig.
        engine.setState (junction);
        resizeWorkspace (width, restingHeight);
        check (splitOnInputAxis(), "Long input split stays aligned at " + w);
        for (int type = 0; type <= 15; ++type)
        {
            const auto node = board.nodeBounds (type);
            check (node.getWidth() == nodeWidth && node.getHeight() == nodeHeight, "Routing trial keeps fixed node dimensions at " + w);
        }
        captureSnapshot ("31-wrapped-input-junction-" + w);
    }

    auto direct = junction;
    routeToSeparateOutputs (direct);
    // Type 15, the only post-merge effect, is removed so the outputs can be split.
    direct.present[15] = false;
    engine.setState (direct);
    resizeWorkspace (restingWidth, restingHeight);
    const auto status = engine.presetTransitionStatus();
    workspace.syncPresetDestination (status);
    const auto merge = board.laneBounds[(size_t) postLane];
    // The merge lane must have no area.
    check (status.state.splitOutputs && (merge.getWidth() <= 0 || merge.getHeight() <= 0),
           "Wrapped direct-output fixture exposes no merge lane");
    check (splitOnInputAxis(), "Wrapped direct outputs retain the input-axis split junction");
    captureSnapshot ("32-wrapped-input-split-outputs");
}

//==================================================================================================
// Outward branch wiring.

void ProductRun::outwardBranches()
{
    auto& engine = workspace.engine;
    auto& board = *workspace.board;
    auto& viewport = workspace.boardViewport;

    const auto outward = outwardBranchRig();
    std::vector<int> upper, lower;
    // Present types are collected in the rig's order, upper and lower by their lane, so front and
    // back are each branch's first and last node.
    for (const int type : outward.order)
        if (outward.present[(size_t) type])
        {
            if (outward.lane[(size_t) type] == pathA)
                upper.push_back (type);
            else if (outward.lane[(size_t) type] == pathB)
                lower.push_back (type);
        }

    for (const int width : testWidths)
    {
        const auto w = juce::String (width);
        engine.setState (outward);
        resizeWorkspace (width, restingHeight);

        // The y of a branch's first or last node; 0 for an empty branch.
        const auto top = [&board] (const std::vector<int>& types, bool last) {
            return types.empty() ? 0 : board.nodeBounds (last ? types.back() : types.front()).getY();
        };
        check (! upper.empty() && top (upper, true) < top (upper, false), "Upper parallel branch wraps upward at " + w);
        check (! lower.empty() && top (lower, true) > top (lower, false), "Lower parallel branch wraps downward at " + w);
        // The input's centre must be the mean of the two first nodes' centres, taken with integer
        // division.
        check (! upper.empty() && ! lower.empty()
                   && centreLine (board.portBounds (inputPort))
                          == (centreLine (board.nodeBounds (upper.front())) + centreLine (board.nodeBounds (lower.front()))) / 2,
               "Branch entries remain symmetric around the input axis");
        check (board.laneViewportBounds (pathA).getBottom() < board.laneViewportBounds (pathB).getY(),
               "Outward branch lanes do not overlap");
        check (shareVerticalAxis (board.mergeWire (0), board.mergeWire (1)), "Both branch merges share an unobstructed X axis");

        for (const int branch : { 0, 1 })
        {
            checkOrthogonalPath (board.splitWire (branch), "Outward split uses only rounded right-angle runs");
            checkOrthogonalPath (board.mergeWire (branch), "Outward merge uses only rounded right-angle runs");
            checkOrthogonalPath (board.outputWire (branch + 1), "Output fork uses only rounded right-angle runs");
        }
        check (shareVerticalAxis (board.outputWire (outOne), board.outputWire (outTwo)), "Output forks share one X axis");

        // Scrolls so the input port sits near the middle of the view, clamped at 0.
        viewport.setViewPosition (0, std::max (0, centreLine (board.portBounds (inputPort)) - viewport.getHeight() / 2));
        captureSnapshot ("33-outward-branches-" + w);

        // The Delay sits on the upper path; selecting it as a click does opens its detail. Without the workspace's
        // handler the detail never opens and the detail checks cannot hold.
        const bool opened = static_cast<bool> (board.onNodeSelected);
        if (opened)
            board.onNodeSelected (delay);
        // Without the handler each detail check fails by name instead of checking wires drawn
        // without a detail.
        const auto detailCheck = [&] (const juce::Path& wire, const juce::String& text) {
            if (opened)
                checkOrthogonalPath (wire, text);
            else
                check (false, text);
        };
        detailCheck (board.splitWire (0), "Detail split keeps the same right-angle style");
        detailCheck (board.mergeWire (0), "Detail merge keeps the same right-angle style");
        detailCheck (board.outputWire (outOne), "Detail output fork keeps the same right-angle style");
        captureSnapshot ("34-outward-branches-detail-" + w);
        // Each width ends with the detail closed, so the next starts from the stack.
        closeDetail();
    }
}

//==================================================================================================
// Stereo strands after the merge.

void ProductRun::stereoStrands()
{
    auto& engine = workspace.engine;
    auto& board = *workspace.board;
    // Syncs the workspace to the engine's destination state before reading its preset text.
    const auto audibleText = [this] {
        const auto status = workspace.engine.presetTransitionStatus();
        workspace.syncPresetDestination (status);
        return MainInterfaceRun::presetText (status.state);
    };

    for (const int count : { 1, 2, 9 })
    {
        // firstAbsent 0 clears every type; then gate goes before the split, delay on path A and
        // equalizer on path B.
        auto rig = parallelRigOf (savedState, 0, [] (int) { return preLane; });
        for (const int type : { gate, delay, equalizer })
            rig.present[(size_t) type] = true;
        rig.lane[(size_t) delay] = pathA;
        rig.lane[(size_t) equalizer] = pathB;
        // All nine types go after the merge, but only the first `count` are present: 1, 2 or all
        // 9.
        for (size_t i = 0; i < std::size (postMergeTypes); ++i)
        {
            rig.lane[(size_t) postMergeTypes[i]] = postLane;
            rig.present[(size_t) postMergeTypes[i]] = (int) i < count;
        }

        for (const int width : testWidths)
        {
            engine.setState (rig);
            resizeWorkspace (width, restingHeight);
            const auto before = audibleText();

            const auto left = board.laneWire (postLane, false);
            const auto right = board.laneWire (postLane, true);
            checkOrthogonalPath (left, "Left stereo strand keeps orthogonal rounded runs");
            checkOrthogonalPath (right, "Right stereo strand keeps orthogonal rounded runs");
            check (! left.isEmpty() && ! right.isEmpty() && strandDistance (left, right) > strandsApart,
                   "Stereo wires stay visibly separate through every turn and vertical run");
            // The rail spacing is checked only with all nine post-merge effects present.
            if (count == 9)
            {
                const auto a = firstVerticalRun (left);
                const auto b = firstVerticalRun (right);
                // The two rails must lie 6 apart, within 0.01.
                check (a.has_value() && *a >= 0.0f && b.has_value() && std::abs (std::abs (*a - *b) - railSpacing) < wireTolerance,
                       "Wrapped stereo strands use distinct vertical rails spaced six pixels apart");
            }
            check (audibleText() == before, "Stereo wire layout preserves audio state");
            captureSnapshot ("37-stereo-post-" + juce::String (count) + "-" + juce::String (width));
        }
    }
}

//==================================================================================================
// Routing viewport fit and overflow.

void ProductRun::routingViewportFit()
{
    auto& board = *workspace.board;
    auto& viewport = workspace.boardViewport;
    auto& scrollBar = viewport.getVerticalScrollBar();
    // Sizes the workspace directly and finishes animations so bounds are final.
    const auto settleAt = [this, &board] (int height) {
        workspace.setSize (minimumWidth, height);
        board.animator.cancelAllAnimations (true);
    };

    closeDetail();
    // Eight effects before the split, one on each path and one after the merge.
    workspace.engine.setState (parallelRigOf (savedState, 11, [] (int type) {
        // Types 0 to 7 go before the split, 8 on path A, 9 on path B, 10 after the merge.
        return type <= 7 ? preLane : type == 8 ? pathA : type == 9 ? pathB : type == 10 ? postLane : preLane;
    }));
    resizeWorkspace (minimumWidth, restingHeight);
    board.animator.cancelAllAnimations (true);
    // The content height needed at the fitting width, from which both window heights are derived.
    const int fitHeight = board.focusContentHeight (fitBoardWidth);

    settleAt (fitHeight + fittingExtra);
    check (viewport.getX() == viewportInset && viewport.getWidth() == workspace.getWidth() - 2 * viewportInset
               && board.getX() == boardInset,
           "Routing viewport keeps a small outer inset and separate content padding");
    check (! scrollBar.isVisible(), "Wrapped routing has no scrollbar when its complete bounds fit");
    // A fitting canvas must refuse a 100 px scroll.
    viewport.setViewPosition (0, 100);
    check (viewport.getViewPositionY() == 0, "A fitting routing canvas cannot scroll through empty space");
    captureSnapshot ("35-wrapped-fit-no-scroll");

    settleAt (fitHeight + overflowingExtra);
    check (scrollBar.isVisible(), "Actual routing overflow enables vertical scrolling");
    {
        // Both rectangles go into workspace coordinates so the bar and the port can be compared.
        const auto bar = workspace.getLocalArea (&viewport, scrollBar.getBounds());
        const auto port = workspace.getLocalArea (&board, board.portBounds (outTwo));
        check (bar.getRight() == workspace.getWidth() - viewportInset && bar.getX() >= port.getRight() + scrollBarGap,
               "Scrollbar keeps an outer inset and an 18 px gap from routing content");
    }
    {
        juce::Rectangle<int> drawn;
        // `drawn` becomes the union of every non-empty rectangle, starting from the first one.
        const auto include = [&drawn] (juce::Rectangle<int> r) {
            if (! isEmpty (r))
                drawn = drawn.isEmpty() ? r : drawn.getUnion (r);
        };
        include (board.guitarNodeBounds());
        for (int type = 0; type <= 10; ++type)
            include (board.nodeBounds (type));
        for (const int port : { inputPort, outOne, outTwo })
            include (board.portBounds (port));
        // The gap below the lowest drawn item must be 11 to 13 px, and the top gap at least 11.
        const int tail = board.getHeight() - drawn.getBottom();
        check (drawn.getY() >= padLow && tail >= padLow && tail <= padHigh,
               "Overflow canvas has symmetric vertical padding without an empty tail");
    }
    if (auto* content = viewport.getViewedComponent())
    {
        // Asks for a position past the end, which the viewport limits to its last valid scroll
        // position.
        viewport.setViewPosition (0, content->getHeight());
        check (viewport.getViewArea().contains (content->getLocalArea (&board, board.nodeBounds (lastPreSplitNode))),
               "The last wrapped pre-chain row remains reachable by scrolling");
    }
    else
    {
        check (false, "The last wrapped pre-chain row remains reachable by scrolling");
    }
    captureSnapshot ("36-wrapped-real-overflow");

    // Growing back to the fitting height must hide the bar and reset the offset to 0.
    settleAt (fitHeight + fittingExtra);
    check (! scrollBar.isVisible() && viewport.getViewPositionY() == 0,
           "Growing the window removes scrolling and clears the old offset");
}

State ProductRun::outwardBranchRig() const
{
    // One effect before the split, ten on each path, one after the merge.
    return parallelRigOf (savedState, 22, [] (int type) {
        // Type 0 goes before the split, 1 to 10 on path A, 11 to 20 on path B, 21 after the merge.
        return type == 0 ? preLane : type <= 10 ? pathA : type <= 20 ? pathB : type == 21 ? postLane : preLane;
    });
}

void ProductRun::installRig (const State& rig)
{
    // Sets the rig, refreshes the workspace and finishes the board's animations so node bounds are
    // final.
    workspace.engine.setState (rig);
    workspace.refresh (true);
    workspace.board->animator.cancelAllAnimations (true);
}

void ProductRun::closeDetail()
{
    // The workspace always installs the close action; a run without it leaves the detail open for the checks after.
    if (workspace.closeButton.onClick)
        workspace.closeButton.onClick();
}

} // namespace ombrel
