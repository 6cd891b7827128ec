// The product run's Perform groups: the stacked board with the inspector closed, short and wrapped rigs, the rig
// limit and the routing viewport's fit and overflow.

#include "app/selfcheck/ProductRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/ProductRunPerformSupport.h"
#include "board/RigLimits.h"
#include "board/SignalBoard.h"
#include "model/EffectNames.h"
#include "ui/GearPortrait.h"
#include "selfcheck/SelfCheckAccess.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace ombrel
{
using namespace performRun;

namespace
{
// These indices address the per-type arrays of State (present, enabled, lane) directly, so each
// cast must match the position of its type in EffectType.
constexpr int amplifier = static_cast<int> (EffectType::amplifier);
constexpr int reverb = static_cast<int> (EffectType::reverb);
constexpr int toneAssistEq = static_cast<int> (EffectType::toneAssistEq);

// The wide parallel snapshot is taken at this width and resting height, after the same rig has
// been captured at minimum size.
constexpr int wideWidth = 1920;

// The capacity rig marks types 0 to 31 present and all others absent, and the placement check
// after it expects one more add to be rejected.
constexpr int capacityTypes = 32;
// This is the cabMode value the capacity check sets; with it, namModelCount must still report
// zero.
constexpr int impulseResponseCabinet = 2;

// fitHeight is measured at this board width, and both window heights are derived from it. For
// example, a fitHeight of 600 gives a 895 px window, which must fit, and a 814 px window, which
// must overflow.
constexpr int fitBoardWidth = 1068;
constexpr int fittingExtra = 295;
constexpr int overflowingExtra = 214;
// The viewport stands 8 px in from each side, so its width must be the workspace width minus 16.
// Inside it, the board stands 18 px from the left.
constexpr int viewportInset = 8;
constexpr int boardInset = 18;
constexpr int scrollBarGap = 18;
// The drawn content must start at least 11 px from the board's top, and the empty tail below it
// must be 11 to 13 px.
constexpr int padLow = 11;
constexpr int padHigh = 13;
// In the overflow rig, types 0 to 7 sit before the split, so type 7 is the last node of the
// wrapped pre-chain.
constexpr int lastPreSplitNode = 7;

// Only the x extent is compared, so a node on a lower wrapped row still passes. Shared edges count
// as inside.
bool horizontallyInside (juce::Rectangle<int> inner, juce::Rectangle<int> outer)
{
    return inner.getX() >= outer.getX() && inner.getRight() <= outer.getRight();
}
} // namespace

//==================================================================================================
// Perform layouts and capacity.

void ProductRun::performLayouts()
{
    auto& engine = workspace.getEngine();
    // The board is dereferenced without a null test, so the workspace must already have built its
    // board.
    auto& board = *SelfCheckAccess::board (workspace);

    engine.setState (savedState);
    auto parallelRig = savedState;
    // This rig is parallel with separate outputs and has every type in the pre lane. Only delay is
    // moved to path A and reverb to path B, both are made present and enabled, and both branch
    // levels are set to unity.
    parallelRig.parallel = true;
    routeToSeparateOutputs (parallelRig);
    parallelRig.branchALevel = parallelRig.branchBLevel = 1.0f;
    parallelRig.lane.fill (preLane);
    parallelRig.lane[(size_t) delay] = pathA;
    parallelRig.lane[(size_t) reverb] = pathB;
    for (const int type : { delay, reverb })
        parallelRig.present[(size_t) type] = parallelRig.enabled[(size_t) type] = true;
    engine.setState (parallelRig);
    // These snapshots are taken with port -1 and the amplifier type as the workspace's selection.
    SelfCheckAccess::selectedPort (workspace) = -1;
    SelfCheckAccess::selectedType (workspace) = amplifier;
    resizeWorkspace (minimumWidth, minimumHeight);
    captureSnapshot ("05-parallel-minimum");
    resizeWorkspace (wideWidth, restingHeight);
    captureSnapshot ("06-parallel-wide");

    // The input-port inspector is captured on the saved rig at resting size. The selection is then
    // set back and the workspace refreshed, so the stack check starts from the amplifier
    // selection.
    engine.setState (savedState);
    SelfCheckAccess::selectedPort (workspace) = inputPort;
    resizeWorkspace (restingWidth, restingHeight);
    captureSnapshot ("07-input-inspector");
    SelfCheckAccess::selectedPort (workspace) = -1;
    SelfCheckAccess::selectedType (workspace) = amplifier;
    workspace.refresh (true);

    // onClick is tested before it is called, because calling an empty std::function throws.
    // Without a handler, the check fails instead of aborting the run.
    const bool closable = static_cast<bool> (SelfCheckAccess::closeButton (workspace).onClick);
    if (closable)
        SelfCheckAccess::closeButton (workspace).onClick();
    // The expanded stack must be taller than the fixed board height for its mode.
    // flatView.parallel chooses which height is compared.
    check (closable && ! SelfCheckAccess::detailOpen (workspace) && SelfCheckAccess::portrait (workspace) != nullptr && ! SelfCheckAccess::portrait (workspace)->isVisible()
               && board.getHeight() > (board.flatView.parallel ? parallelBoardHeight : seriesBoardHeight),
           "Perform starts with an expanded stack and no effect detail");
    captureSnapshot ("10-perform-stack");

    // Only types 0 to 2 are present, in one serial chain with one output. The same Y for the first
    // and last node means no wrap.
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
    // With lane = type, type 0 goes to the pre lane, type 1 to path A, type 2 to path B and the
    // new type 3 to the post lane.
    for (const int type : { 0, 1, 2, 3 })
    {
        shortParallel.present[(size_t) type] = true;
        shortParallel.lane[(size_t) type] = type;
    }
    installRig (shortParallel);
    {
        const auto lane = [&board] (int l) { return board.laneViewportBounds (l); };
        // The lanes must run pre, then A, then post from left to right. A and B share one column
        // with A above B, and each is one node high.
        check (lane (preLane).getRight() <= lane (pathA).getX() && lane (pathA).getRight() <= lane (postLane).getX(),
               "Short parallel rig preserves left-to-right split and merge");
        check (lane (pathA).getX() == lane (pathB).getX() && lane (pathA).getBottom() <= lane (pathB).getY(),
               "Parallel branches share a column without overlapping");
        check (lane (pathA).getHeight() == nodeHeight && lane (pathB).getHeight() == nodeHeight,
               "Short parallel branches do not wrap");
    }
    captureSnapshot ("19-perform-short-parallel");

    // Removing type 3, the only post-merge effect, and splitting the outputs leaves nothing to
    // merge, so the post lane's viewport must have no area.
    auto shortSplit = shortParallel;
    routeToSeparateOutputs (shortSplit);
    shortSplit.present[3] = false;
    installRig (shortSplit);
    {
        // The destination is synced from the engine's transition status before splitOutputs is
        // read from that same status.
        const auto status = engine.presetTransitionStatus();
        workspace.syncPresetDestination (status);
        check (status.state.splitOutputs && isEmpty (board.laneViewports[(size_t) postLane]->getBounds()),
               "Short direct-output fixture exposes no merge lane");
    }
    captureSnapshot ("20-perform-short-split-outputs");

    engine.setState (savedState);
    workspace.refresh (true);

    auto capacity = savedState;
    for (int type = 0; type < effectTypeCount; ++type)
        capacity.present[(size_t) type] = type < capacityTypes;
    {
        // out starts as a copy of the saved rig. Comparing its preset text after the rejected
        // placement shows that the failure wrote nothing into it.
        auto out = savedState;
        const auto added = SignalBoard::buildPlacementState (capacity, { toneAssistEq, -1, {} }, preLane, -1, false, out, -1);
        check (added.failed(), "The 33rd effect is rejected transactionally");
        check (MainInterfaceRun::presetText (out) == MainInterfaceRun::presetText (savedState),
               "Rejected add leaves destination state untouched");
        // The check expects gate to be among the present types, so moving it needs no new slot.
        check (rigLimits::canAdd (capacity, gate), "Existing effect can still move at capacity");
        auto withImpulseResponse = capacity;
        withImpulseResponse.cabMode = impulseResponseCabinet;
        check (rigLimits::namModelCount (withImpulseResponse) == 0, "NAM count excludes cabinet IR");
    }

    // Every type is present in one serial chain at minimum size. Animations are finished into
    // their final positions before any bounds are read.
    auto wrapped = savedState;
    wrapped.present.fill (true);
    wrapped.parallel = wrapped.splitOutputs = false;
    engine.setState (wrapped);
    resizeWorkspace (minimumWidth, minimumHeight);
    board.animator.cancelAllAnimations (true);
    for (int type = 0; type < effectTypeCount; ++type)
        check (horizontallyInside (board.nodeBounds (type), board.laneViewportBounds (preLane)),
               "Perform wrapped node fits horizontally: " + juce::String (type));
    // The first node must sit above the last one, so the chain has wrapped onto a later row.
    check (board.nodeBounds (0).getY() < board.nodeBounds (effectTypeCount - 1).getY(), "Long serial chain wraps onto following rows");
    captureSnapshot ("14-perform-wrapped-serial");

    // type % 4 deals the types over the four lanes in turn: type 5 goes to path A and type 7 to
    // the post lane.
    wrapped.parallel = true;
    for (int type = 0; type < effectTypeCount; ++type)
        wrapped.lane[(size_t) type] = type % 4;
    installRig (wrapped);
    for (int type = 0; type < effectTypeCount; ++type)
        check (horizontallyInside (board.nodeBounds (type), board.laneViewportBounds (wrapped.lane[(size_t) type])),
               "Perform parallel wrapped node fits horizontally: " + juce::String (type));
    check (centreLine (board.splitMenuBounds()) == centreLine (board.portBounds (inputPort)),
           "Wrapped split menu stays on the input axis");

    // The return wire's current position is its end point, so the pre-chain must end exactly on
    // the split junction.
    const auto preChainReturn = board.splitReturnWire();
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
// Routing viewport fit and overflow.

void ProductRun::routingViewportFit()
{
    auto& board = *SelfCheckAccess::board (workspace);
    auto& viewport = SelfCheckAccess::boardViewport (workspace);
    auto& scrollBar = viewport.getVerticalScrollBar();
    // settleAt keeps the minimum width, changes only the height, and finishes animations so the
    // checks read settled bounds.
    const auto settleAt = [this, &board] (int height) {
        workspace.setSize (minimumWidth, height);
        board.animator.cancelAllAnimations (true);
    };

    // The detail is closed first, so the fit and overflow measurements use the board without an
    // open detail.
    closeDetail();
    // Eight effects before the split, one on each path and one after the merge.
    workspace.getEngine().setState (parallelRigOf (savedState, 11, [] (int type) {
        // Types from 11 up are absent; the final preLane only gives them a lane.
        return type <= 7 ? preLane : type == 8 ? pathA : type == 9 ? pathB : type == 10 ? postLane : preLane;
    }));
    resizeWorkspace (minimumWidth, restingHeight);
    board.animator.cancelAllAnimations (true);
    // fitHeight is the board's content height at the fixed board width. The fitting and
    // overflowing window heights below are offsets from it.
    const int fitHeight = board.focusContentHeight (fitBoardWidth);

    settleAt (fitHeight + fittingExtra);
    check (viewport.getX() == viewportInset && viewport.getWidth() == workspace.getWidth() - 2 * viewportInset
               && board.getX() == boardInset,
           "Routing viewport keeps a small outer inset and separate content padding");
    check (! scrollBar.isVisible(), "Wrapped routing has no scrollbar when its complete bounds fit");
    // Asking for offset 100 on content that fits must read back as 0, because the viewport clamps
    // the position.
    viewport.setViewPosition (0, 100);
    check (viewport.getViewPositionY() == 0, "A fitting routing canvas cannot scroll through empty space");
    captureSnapshot ("35-wrapped-fit-no-scroll");

    settleAt (fitHeight + overflowingExtra);
    check (scrollBar.isVisible(), "Actual routing overflow enables vertical scrolling");
    {
        // The scrollbar and the outTwo port are first converted to workspace coordinates, so their
        // edges can be compared with the workspace width.
        const auto bar = workspace.getLocalArea (&viewport, scrollBar.getBounds());
        const auto port = workspace.getLocalArea (&board, board.portBounds (outTwo));
        check (bar.getRight() == workspace.getWidth() - viewportInset && bar.getX() >= port.getRight() + scrollBarGap,
               "Scrollbar keeps an outer inset and an 18 px gap from routing content");
    }
    {
        // drawn starts empty, so the first non-empty rectangle becomes it and each later one
        // widens the union. Empty bounds from absent items are skipped.
        juce::Rectangle<int> drawn;
        const auto include = [&drawn] (juce::Rectangle<int> r) {
            if (! isEmpty (r))
                drawn = drawn.isEmpty() ? r : drawn.getUnion (r);
        };
        include (board.guitarNodeBounds());
        for (int type = 0; type <= 10; ++type)
            include (board.nodeBounds (type));
        for (const int port : { inputPort, outOne, outTwo })
            include (board.portBounds (port));
        // The tail is the board's height below the lowest drawn item. For example, a board 700
        // high whose content ends at 688 has a tail of 12, which passes.
        const int tail = board.getHeight() - drawn.getBottom();
        check (drawn.getY() >= padLow && tail >= padLow && tail <= padHigh,
               "Overflow canvas has symmetric vertical padding without an empty tail");
    }
    // Asking for the content's full height scrolls as far as the viewport allows. Node 7, mapped
    // into content coordinates, must then lie in the view area.
    if (auto* content = viewport.getViewedComponent())
    {
        viewport.setViewPosition (0, content->getHeight());
        check (viewport.getViewArea().contains (content->getLocalArea (&board, board.nodeBounds (lastPreSplitNode))),
               "The last wrapped pre-chain row remains reachable by scrolling");
    }
    else
    {
        // With no viewed content, the same message is recorded as a failure, so the check is never
        // silently skipped.
        check (false, "The last wrapped pre-chain row remains reachable by scrolling");
    }
    captureSnapshot ("36-wrapped-real-overflow");

    // Going back to the fitting height must hide the scrollbar and reset the offset left by the
    // overflow scroll.
    settleAt (fitHeight + fittingExtra);
    check (! scrollBar.isVisible() && viewport.getViewPositionY() == 0,
           "Growing the window removes scrolling and clears the old offset");
}


// Each rig is installed, refreshed and settled with its animations finished, so bounds read right
// after this are final.
void ProductRun::installRig (const State& rig)
{
    workspace.getEngine().setState (rig);
    workspace.refresh (true);
    SelfCheckAccess::board (workspace)->animator.cancelAllAnimations (true);
}

// Called before the viewport trials and after each outward-branch detail snapshot.
void ProductRun::closeDetail()
{
    // The workspace always installs the close action; a run without it leaves the detail open for the checks after.
    if (SelfCheckAccess::closeButton (workspace).onClick)
        SelfCheckAccess::closeButton (workspace).onClick();
}

} // namespace ombrel
