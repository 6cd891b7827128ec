// The product run's instance groups: a graph in which the Delay stands twice as two independent instances, edited
// on a stand-alone board and through the workspace's inspector.

#include "app/ProductRun.h"

#include "app/MainComponent.h"
#include "board/SignalBoard.h"
#include "model/EffectNames.h"
#include "model/InstanceGraph.h"
#include "model/Preset.h"
#include "model/SimpleRigView.h"
#include "ui/GearPortrait.h"

#include <cmath>

namespace ombrel
{
namespace
{
constexpr double preparedRate = 48000.0;
constexpr int preparedBlock = 128;

// Effect types as ints, used to index a State's per-type arrays (present, enabled, lane) and each
// voice's enabled array.
constexpr int delay = static_cast<int> (EffectType::delay);
constexpr int reverb = static_cast<int> (EffectType::reverb);
// Lane numbers written into rig.lane and passed to the board's placeEffect and placeLibraryItem:
// the Delay sits on the upper path, the Reverb after the merge, and library drops aim at the lower
// path.
constexpr int upperPath = 1, lowerPath = 2, afterMerge = 3;

// The two delays: voice 0 in the upper path, its copy voice 2 in the lower one behind a routing step of its own.
constexpr int firstDelay = 0, secondDelay = 2;
// The id given to the second delay's routing step; checks look for it after a move and hand it to
// the workspace as the selected instance.
constexpr int secondDelayStep = 90;
// The names stored on the two voices; checks compare them with the board's node titles and the
// inspector's title label.
const juce::String firstDelayName ("Dotted eighth Left");
const juce::String secondDelayName ("Quarter Right");
// The two delays get different times so a check can tell which voice the inspector shows;
// editedDelayMs differs from both so a knob edit is visible.
constexpr float firstDelayMs = 633.803f;
constexpr float secondDelayMs = 845.07f;
constexpr float editedDelayMs = 900.0f;
// The knob's value need only come within this of the stored time, e.g. any value from 844.57 to
// 845.57 matches 845.07.
constexpr double knobTolerance = 0.5;
constexpr float branchALevel = 0.892f;
constexpr float branchBLevel = 0.82f;

constexpr int nodeWidth = 100, nodeHeight = 84;
constexpr int graphBoardHeight = 620;
// Board widths at which every node must keep the fixed 100 by 84 size.
constexpr int graphBoardWidths[] { 1000, 1228, 1868 };
// The delay model the second replace installs; the check then expects exactly this delayMode on
// the second voice.
constexpr int otherDelayModel = 1;

/** The first step of path A (`a`) or B of the graph's first routing step, or null. */
const RouteStep* firstInPath (const State& graph, bool a)
{
    if (graph.routing.empty())
        return nullptr;
    // Path A or path B of the first routing step, chosen by `a`.
    const auto& path = a ? graph.routing.front().a : graph.routing.front().b;
    // The pointer points into graph's own vector, so it is only valid while that graph is
    // unchanged.
    return path.empty() ? nullptr : &path.front();
}

/** The voice's delay time, or NaN when the graph has no such voice (never equal to anything). */
float delayTimeOf (const State& graph, int voice)
{
    // NaN compares unequal even to itself, so any comparison fails when either graph lacks the
    // voice, instead of passing on a default value.
    return voice < (int) graph.voices.size() ? graph.voices[(size_t) voice].delayTime : std::nanf ("");
}

// True only when both graphs have voice 0 and its delay time is unchanged; used to show that an
// edit aimed at the second delay left the first alone.
bool sameFirstDelayTime (const State& edited, const State& graph)
{
    return delayTimeOf (edited, firstDelay) == delayTimeOf (graph, firstDelay);
}
} // namespace

// Builds the fixture once: a cached graph whose instanceRouting is set is returned as it is, and
// delayGraphText is filled in the same pass so the two stay matched.
const State& ProductRun::independentDelayGraph()
{
    if (delayGraph.instanceRouting)
        return delayGraph;

    // Starts from savedState and keeps only the Delay and Reverb, both present and enabled, in a
    // parallel rig with one merged output.
    auto rig = savedState;
    rig.present.fill (false);
    rig.present[(size_t) delay] = true;
    rig.present[(size_t) reverb] = true;
    rig.enabled[(size_t) delay] = true;
    rig.enabled[(size_t) reverb] = true;
    rig.parallel = true;
    rig.splitOutputs = false;
    rig.lane[(size_t) delay] = upperPath;
    rig.lane[(size_t) reverb] = afterMerge;
    rig.routeA = 1;
    rig.routeB = 2;
    rig.branchALevel = branchALevel;
    rig.branchBLevel = branchBLevel;

    // Migrated, voice 0 is the Delay, voice 1 the Reverb and the first step is the split.
    auto graph = InstanceGraph::migrate (rig);
    // Voice 0 is copied into a second delay. The copy is pushed after the Reverb, so it lands at
    // index 2 (secondDelay) only when migrate yields exactly two voices.
    if (! graph.voices.empty())
    {
        auto& first = graph.voices[(size_t) firstDelay];
        first.name = firstDelayName;
        first.delayTime = firstDelayMs;
        // The copy is taken before push_back because `first` refers into voices, and push_back may
        // reallocate and leave that reference dangling.
        auto second = first;
        second.name = secondDelayName;
        second.delayTime = secondDelayMs;
        graph.voices.push_back (std::move (second));
    }
    if (! graph.routing.empty())
    {
        // A new step for voice 2 is appended to path B of the split step, so the copy plays in the
        // lower path.
        RouteStep step;
        step.id = secondDelayStep;
        step.voice = secondDelay;
        graph.routing.front().b.push_back (step);
    }
    delayGraph = std::move (graph);
    // The text of the finished graph, against which later checks detect any change.
    delayGraphText = MainInterfaceRun::presetText (delayGraph);
    return delayGraph;
}

void ProductRun::playInstanceRig (const State& rig, int instanceId)
{
    auto& engine = workspace.engine;
    engine.setState (rig);
    engine.prepare (preparedRate, preparedBlock);
    // Records the live generation the engine reports after the new state and prepare.
    workspace.bookedTransition = engine.presetTransitionStatus().liveGeneration;
    workspace.selectedInstanceId = instanceId;
    workspace.refresh (true);
}

//==================================================================================================
// Independent delay instances.

void ProductRun::independentInstances()
{
    // This call must come before delayGraphText is read, because the first call is what fills that
    // text.
    const auto& graph = independentDelayGraph();
    const auto& graphText = delayGraphText;
    const auto textOf = [] (const State& rig) { return MainInterfaceRun::presetText (rig); };

    check (Preset::valid (graph), "Independent delay fixture validates");
    // A round trip through SimpleRigView's project and restore must reproduce the exact preset
    // text.
    check (textOf (SimpleRigView::restore (graph, SimpleRigView::project (graph))) == graphText,
           "Unified view preserves every audio value, node ID and routing field");

    // Kept in a member so the board outlives this method; liveSetAndPanelAudit releases it.
    graphBoard = std::make_unique<SignalBoard>();
    auto& board = *graphBoard;
    // Cancelling with true moves components to their final positions, so bounds read afterwards
    // are settled.
    const auto settle = [&board] { board.animator.cancelAllAnimations (true); };
    board.setState (graph, 0);
    // Focus mode is forced on and the board laid out again if setState left it off.
    if (! board.focusMode)
    {
        board.focusMode = true;
        board.layoutBoard (false);
        board.repaint();
    }

    for (const int width : graphBoardWidths)
    {
        board.setSize (width, graphBoardHeight);
        settle();
        // Nodes 0 to 2 are the first delay, the Reverb and the second delay.
        for (int node = 0; node < 3; ++node)
        {
            const auto bounds = board.nodeBounds (node);
            check (bounds.getWidth() == nodeWidth && bounds.getHeight() == nodeHeight,
                   "Repeated effects use the same fixed SignalNode component");
        }
    }

    board.setEditingEffect (secondDelay);
    check (board.nodeIsEditing (secondDelay) && ! board.nodeIsEditing (firstDelay), "Only selected delay has EDIT focus");
    check (board.nodeTitle (firstDelay) == firstDelayName && board.nodeTitle (secondDelay) == secondDelayName,
           "Independent delays retain their names");
    checkChildInside (board, "25-unified-instance-routing");

    auto& edits = graphEdits;
    // Every later check on `edits` reads the last state the board reported through this callback;
    // a call that reports nothing leaves the previous state there.
    board.onStateEdited = [&edits] (const State& edited) { edits = edited; };

    // Moving the second delay to the front of the upper path must leave its step, with id 90,
    // first in path A.
    board.placeEffect (secondDelay, upperPath, 0);
    const auto* moved = firstInPath (edits, true);
    check (Preset::valid (edits) && moved != nullptr && moved->id == secondDelayStep && sameFirstDelayTime (edits, graph),
           "Moving one delay retains both voices and stable IDs");

    // Each scenario starts from the fixture again so edits from the one before do not carry over.
    board.setState (graph, 0);
    board.beginReplaceEffect (secondDelay);
    // The second voice's current delayMode, so the replace below picks the same model; 0 when that
    // voice is missing.
    const int secondModel = (int) graph.voices.size() > secondDelay ? graph.voices[(size_t) secondDelay].delayMode : 0;
    const bool sameModel = board.replaceLibraryItem ({ delay, secondModel, {} }, secondDelay);
    check (sameModel && textOf (edits) == graphText, "Choosing the same delay model preserves all edits and routing");

    // This replace runs on the board as the first one left it, without a reset.
    board.beginReplaceEffect (secondDelay);
    const bool otherModel = board.replaceLibraryItem ({ delay, otherDelayModel, {} }, secondDelay);
    check (otherModel, "Replace second delay through shared library");
    check ((int) edits.voices.size() > secondDelay && edits.voices[(size_t) secondDelay].delayMode == otherDelayModel
               && sameFirstDelayTime (edits, graph),
           "Replace changes only the targeted delay");

    board.setState (graph, 0);
    settle();
    const auto lane = board.laneBounds[(size_t) lowerPath];
    // A library card for a Delay, dropped at the centre of the lower path's lane.
    const juce::DragAndDropTarget::SourceDetails card (
        juce::var ("ombrel-library:" + juce::String (delay) + ":0"), &board,
        { lane.getX() + lane.getWidth() / 2, lane.getY() + lane.getHeight() / 2 });
    board.itemDragEnter (card);
    // previewDragged other than -1 means a preview exists, while both existing delays must stay
    // present in the flat view.
    check (board.previewDragged != -1 && board.flatView.present[(size_t) firstDelay]
               && board.flatView.present[(size_t) secondDelay],
           "Dragging another delay creates an insertion preview without stealing an existing node");

    // The drag is exited first to clear the preview, then the same item is placed directly.
    board.itemDragExit (card);
    board.placeLibraryItem ({ delay, 0, {} }, lowerPath, -1, false);
    // Four voices: the two delays, the Reverb and the newly placed Delay.
    check (Preset::valid (edits) && edits.voices.size() == 4, "Shared library adds another independent delay");

    board.setState (graph, 0);
    // Removing the second delay must leave two voices, and the upper path's first step must keep
    // its id.
    board.removeEffect (secondDelay);
    const auto* kept = firstInPath (edits, true);
    const auto* original = firstInPath (graph, true);
    check (Preset::valid (edits) && edits.voices.size() == 2 && kept != nullptr && original != nullptr
               && kept->id == original->id,
           "Remove compacts voices without losing surviving node IDs");

    // The same graph in the workspace, the second delay in the inspector.
    playInstanceRig (graph, secondDelayStep);
    workspace.board->selectNode (secondDelay);

    // The check below expects the first parameter slider to show the selected voice's delay time.
    auto& knob = workspace.parameters[0].slider;
    check (workspace.selectedType == delay && workspace.inspectorTitleLabel.getText() == secondDelayName
               && std::abs (knob.getValue() - (double) secondDelayMs) <= knobTolerance,
           "Main rotary editor reads the selected delay instance");

    // A synchronous notification lets the workspace's listeners apply the edit before audibleState
    // is read.
    knob.setValue (editedDelayMs, juce::sendNotificationSync);
    const auto afterKnob = workspace.audibleState();
    check (delayTimeOf (afterKnob, secondDelay) == editedDelayMs && sameFirstDelayTime (workspace.audibleState(), graph),
           "Main knob edits only selected delay; other branch is unchanged");

    // Without a click handler nothing is switched and the check below fails, because the second
    // delay stays enabled.
    if (workspace.powerSwitch.onClick)
        workspace.powerSwitch.onClick();
    const auto afterSwitch = workspace.audibleState();
    const auto delayOn = [&afterSwitch] (int voice) {
        return voice < (int) afterSwitch.voices.size() && afterSwitch.voices[(size_t) voice].enabled[(size_t) delay];
    };
    check ((int) afterSwitch.voices.size() > secondDelay && ! delayOn (secondDelay) && delayOn (firstDelay),
           "Main bypass button targets only selected delay");

    check (workspace.portrait != nullptr && workspace.portrait->isVisible()
               && knob.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag,
           "Graph presets use the same portrait and rotary controls as ordinary presets");
}

} // namespace ombrel
