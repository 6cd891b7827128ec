// The product run's wire groups: the wires of wrapped split, merge and output paths, the branches that leave a
// path outward and the stereo strands after the merge.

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
// In the stereo rigs, equalizer is the effect on path B.
constexpr int equalizer = static_cast<int> (EffectType::equalizer);

// Each wire layout is checked at these three widths at resting height. The width is also added to
// every message and snapshot name.
constexpr int testWidths[] { 1120, 1280, 1920 };

// x positions closer than this count as one axis. The same tolerance applies to the six-pixel rail
// spacing.
constexpr float wireTolerance = 0.01f;
/** A run shorter than this is a rounded corner's stub, not a rail. */
constexpr float shortestRun = 1.0f;

// The flattening tolerance, the nearest-point tolerance, the minimum gap between strands and the
// expected rail distance drive strandDistance and the rail check. strandSamples gives nine points
// per flattened segment, i from 0 to 8.
constexpr float strandFlattening = 0.05f;
constexpr float strandNearest = 0.6f;
constexpr float strandsApart = 3.0f;
constexpr float railSpacing = 6.0f;
constexpr int strandSamples = 8;
// The count in stereoStrands makes only the first count of these types present: 1 keeps type 4, 2
// keeps types 4 and 5, and 9 keeps all of them.
const int postMergeTypes[] { 4, 5, 7, 9, 10, 11, 12, 13, 14 };

/** The x of the path's first vertical line longer than a corner's stub; none when it has no such line. */
std::optional<float> firstVerticalRun (const juce::Path& path)
{
    // current follows the pen from the origin. Only start, quadratic and line elements move it;
    // other element types leave it as it was.
    juce::Point<float> current;
    for (juce::Path::Iterator element (path); element.next();)
    {
        using Type = juce::Path::Iterator::PathElementType;
        if (element.elementType == Type::startNewSubPath)
            current = { element.x1, element.y1 };
        else if (element.elementType == Type::quadraticTo)
            current = { element.x2, element.y2 };
        else if (element.elementType == Type::lineTo)
        {
            // A line counts when its x stays within tolerance and its y moves more than one pixel.
            // So (40,10) to (40,10.5) is skipped as a stub, while (40,10) to (40,30) returns 40.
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
    // Only the first run must have an x of 0 or more. For example, runs at 120.004 and 120.0 share
    // an axis.
    const auto a = firstVerticalRun (first);
    const auto b = firstVerticalRun (second);
    return a.has_value() && *a >= 0.0f && b.has_value() && std::abs (*a - *b) < wireTolerance;
}

/** The closest the right strand comes to the left one, sampled along the flattened left strand. */
float strandDistance (const juce::Path& left, const juce::Path& right)
{
    // closest starts at 1000, so any sample lowers it. A left path that flattens to nothing
    // returns 1000, which is why the caller also tests both paths for emptiness.
    float closest = 1000.0f;
    for (juce::PathFlatteningIterator segment (left, {}, strandFlattening); segment.next();)
    {
        // Each flattened segment of the left strand is sampled at nine even points, and each point
        // is measured to its nearest point on the right strand.
        const juce::Line<float> line (segment.x1, segment.y1, segment.x2, segment.y2);
        for (int i = 0; i <= strandSamples; ++i)
        {
            const auto point = line.getPointAlongLineProportionally ((float) i / (float) strandSamples);
            juce::Point<float> nearest;
            right.getNearestPoint (point, nearest, {}, strandNearest);
            closest = std::min (closest, point.getDistanceFrom (nearest));
        }
    }
    return closest;
}
} // namespace

//==================================================================================================
// Wrapped output reach and input junctions.

void ProductRun::wrappedOutputReach()
{
    auto& engine = workspace.getEngine();
    auto& board = *SelfCheckAccess::board (workspace);
    auto& viewport = SelfCheckAccess::boardViewport (workspace);

    // This scrolls so the outTwo port's bottom meets the viewport's bottom, clamped at 0. A port
    // bottom of 900 in a 600 px viewport gives offset 300.
    viewport.setViewPosition (0, std::max (0, board.portBounds (outTwo).getBottom() - viewport.getHeight()));
    captureSnapshot ("17-perform-wrapped-output");
    // The port as the board reports it, against the view area of the viewport's content: the board stands at the
    // content's top, so the two share their vertical axis.
    check (viewport.getViewArea().contains (board.portBounds (outTwo)), "Output remains reachable by vertical scrolling");
    // The offset is reset so the junction trials start from the top of the board.
    viewport.setViewPosition (0, 0);

    // Eleven effects before the split, two on each path and one after the merge.
    const auto junction = parallelRigOf (savedState, 16, [] (int type) {
        // Types from 16 up are absent; the final preLane only gives them a lane.
        return type <= 10 ? preLane : type <= 12 ? pathA : type <= 14 ? pathB : type == 15 ? postLane : preLane;
    });
    const auto splitOnInputAxis = [&board] {
        return centreLine (board.splitMenuBounds()) == centreLine (board.portBounds (inputPort));
    };

    for (const int width : testWidths)
    {
        const auto w = juce::String (width);
        // The rig is set again at each width, before the resize, so every width starts from the
        // same state.
        engine.setState (junction);
        resizeWorkspace (width, restingHeight);
        check (splitOnInputAxis(), "Long input split stays aligned at " + w);
        for (int type = 0; type <= 15; ++type)
        {
            const auto node = board.nodeBounds (type);
            // All sixteen present nodes must keep the fixed size at every width.
            check (node.getWidth() == nodeWidth && node.getHeight() == nodeHeight, "Routing trial keeps fixed node dimensions at " + w);
        }
        captureSnapshot ("31-wrapped-input-junction-" + w);
    }

    // Removing type 15, the only post-merge effect, and routing to separate outputs must leave the
    // post lane's bounds without area.
    auto direct = junction;
    routeToSeparateOutputs (direct);
    direct.present[15] = false;
    engine.setState (direct);
    resizeWorkspace (restingWidth, restingHeight);
    const auto status = engine.presetTransitionStatus();
    workspace.syncPresetDestination (status);
    const auto merge = board.laneBounds[(size_t) postLane];
    check (status.state.splitOutputs && (merge.getWidth() <= 0 || merge.getHeight() <= 0),
           "Wrapped direct-output fixture exposes no merge lane");
    check (splitOnInputAxis(), "Wrapped direct outputs retain the input-axis split junction");
    captureSnapshot ("32-wrapped-input-split-outputs");
}

//==================================================================================================
// Outward branch wiring.

void ProductRun::outwardBranches()
{
    auto& engine = workspace.getEngine();
    auto& board = *SelfCheckAccess::board (workspace);
    auto& viewport = SelfCheckAccess::boardViewport (workspace);

    // Present nodes are taken in the rig's order: path A nodes go to upper and path B nodes to
    // lower, each list keeping that order.
    const auto outward = outwardBranchRig();
    std::vector<int> upper, lower;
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

        // top gives 0 for an empty list, and each check also requires its list to be non-empty.
        const auto top = [&board] (const std::vector<int>& types, bool last) {
            return types.empty() ? 0 : board.nodeBounds (last ? types.back() : types.front()).getY();
        };
        // The last upper node must stand higher than the first, and the last lower node lower than
        // the first.
        check (! upper.empty() && top (upper, true) < top (upper, false), "Upper parallel branch wraps upward at " + w);
        check (! lower.empty() && top (lower, true) > top (lower, false), "Lower parallel branch wraps downward at " + w);
        // The input port's centre line must equal the average of the centre lines of the first
        // upper node and the first lower node.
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
            // branch + 1 gives ports 1 and 2, the outOne and outTwo forks.
            checkOrthogonalPath (board.outputWire (branch + 1), "Output fork uses only rounded right-angle runs");
        }
        check (shareVerticalAxis (board.outputWire (outOne), board.outputWire (outTwo)), "Output forks share one X axis");

        // This scrolls so the input axis sits mid-viewport, clamped at 0.
        viewport.setViewPosition (0, std::max (0, centreLine (board.portBounds (inputPort)) - viewport.getHeight() / 2));
        captureSnapshot ("33-outward-branches-" + w);

        // The Delay sits on the upper path; selecting it as a click does opens its detail. Without the workspace's
        // handler the detail never opens and the detail checks cannot hold.
        const bool opened = static_cast<bool> (board.onNodeSelected);
        if (opened)
            board.onNodeSelected (delay);
        // When no detail opened, each detail check records a failure under its own text, so no
        // check is skipped.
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
        // The detail is closed before the next width, so each width starts with it closed.
        closeDetail();
    }
}

//==================================================================================================
// Stereo strands after the merge.

void ProductRun::stereoStrands()
{
    auto& engine = workspace.getEngine();
    auto& board = *SelfCheckAccess::board (workspace);
    // The destination is synced before the text is read, so the before and after comparison uses
    // the same view of the audible preset.
    const auto audibleText = [this] {
        const auto status = workspace.getEngine().presetTransitionStatus();
        workspace.syncPresetDestination (status);
        return MainInterfaceRun::presetText (status.state);
    };

    for (const int count : { 1, 2, 9 })
    {
        // firstAbsent 0 leaves every type absent and in the pre lane. Gate, delay and equalizer
        // are then made present, with delay on path A and equalizer on path B.
        auto rig = parallelRigOf (savedState, 0, [] (int) { return preLane; });
        for (const int type : { gate, delay, equalizer })
            rig.present[(size_t) type] = true;
        rig.lane[(size_t) delay] = pathA;
        rig.lane[(size_t) equalizer] = pathB;
        for (size_t i = 0; i < std::size (postMergeTypes); ++i)
        {
            rig.lane[(size_t) postMergeTypes[i]] = postLane;
            // Every listed type goes to the post lane, but only the first count of them are
            // present.
            rig.present[(size_t) postMergeTypes[i]] = (int) i < count;
        }

        for (const int width : testWidths)
        {
            engine.setState (rig);
            resizeWorkspace (width, restingHeight);
            const auto before = audibleText();

            // false and true select the left and right post-lane strands, which are then measured
            // against each other.
            const auto left = board.laneWire (postLane, false);
            const auto right = board.laneWire (postLane, true);
            checkOrthogonalPath (left, "Left stereo strand keeps orthogonal rounded runs");
            checkOrthogonalPath (right, "Right stereo strand keeps orthogonal rounded runs");
            check (! left.isEmpty() && ! right.isEmpty() && strandDistance (left, right) > strandsApart,
                   "Stereo wires stay visibly separate through every turn and vertical run");
            // With all nine post-merge effects, the first vertical runs of the two strands must
            // lie 6 px apart, within 0.01.
            if (count == 9)
            {
                const auto a = firstVerticalRun (left);
                const auto b = firstVerticalRun (right);
                check (a.has_value() && *a >= 0.0f && b.has_value() && std::abs (std::abs (*a - *b) - railSpacing) < wireTolerance,
                       "Wrapped stereo strands use distinct vertical rails spaced six pixels apart");
            }
            // Building and measuring the wires must leave the audible preset text unchanged.
            check (audibleText() == before, "Stereo wire layout preserves audio state");
            captureSnapshot ("37-stereo-post-" + juce::String (count) + "-" + juce::String (width));
        }
    }
}

State ProductRun::outwardBranchRig() const
{
    // One effect before the split, ten on each path, one after the merge.
    return parallelRigOf (savedState, 22, [] (int type) {
        // Twenty-two types are present; the final preLane only places the absent types from 22 up.
        return type == 0 ? preLane : type <= 10 ? pathA : type <= 20 ? pathB : type == 21 ? postLane : preLane;
    });
}

} // namespace ombrel
