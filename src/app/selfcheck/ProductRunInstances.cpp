// The product run's instance groups: a graph in which the Delay stands twice as two independent instances, edited
// on a stand-alone board and through the workspace's inspector, and the shared EQ dialog on an EQ instance of it.

#include "app/selfcheck/ProductRun.h"

#include "app/MainComponent.h"
#include "selfcheck/SelfCheckAccess.h"
#include "board/SignalBoard.h"
#include "model/EffectNames.h"
#include "model/InstanceGraph.h"
#include "model/Preset.h"
#include "model/SimpleRigView.h"
#include "panels/ToneAssistPanel.h"
#include "selfcheck/SelfCheckAccess.h"
#include "ui/GearPortrait.h"

#include <cmath>

namespace ombrel
{
namespace
{
// Effect types as integer indices into a rig's per-effect arrays such as present, enabled and
// lane.
constexpr int delay = static_cast<int> (EffectType::delay);
constexpr int reverb = static_cast<int> (EffectType::reverb);
// Lane numbers written into rig.lane before migration: the Delay goes in lane 1 and the Reverb in
// lane 3. lowerPath is also used as an index into the board's laneBounds.
constexpr int upperPath = 1, lowerPath = 2, afterMerge = 3;

// The two delays: voice 0 in the upper path, its copy voice 2 in the lower one behind a routing step of its own.
constexpr int firstDelay = 0, secondDelay = 2;
// The routing step id of the copied delay. It is pushed onto path B of the first step, and after a
// move the checks expect to find it at the front of path A.
constexpr int secondDelayStep = 90;
const juce::String firstDelayName ("Dotted eighth Left");
const juce::String secondDelayName ("Quarter Right");
// The two delays get different times, so an edit that reaches the wrong voice shows up as a
// mismatch against voice 0's 633.803.
constexpr float firstDelayMs = 633.803f;
constexpr float secondDelayMs = 845.07f;
// The value written through the inspector's first knob. The check expects it to land only in voice
// 2's delayTime.
constexpr float editedDelayMs = 900.0f;
// How far the knob's double value may sit from secondDelayMs and still count as reading it. For
// example, 845.0 passes and 846.0 fails.
constexpr double knobTolerance = 0.5;
constexpr float branchALevel = 0.892f;
constexpr float branchBLevel = 0.82f;

// The fixed size every node must report at each board width. The width loop checks node indices 0
// to 2, the graph's three voices.
constexpr int nodeWidth = 100, nodeHeight = 84;
constexpr int graphBoardHeight = 620;
// Each width is applied at height 620, to check that node size does not follow the board's width.
constexpr int graphBoardWidths[] { 1000, 1228, 1868 };
// The model the second delay is replaced with. Afterwards voice 2's delayMode must equal it.
constexpr int otherDelayModel = 1;

// The shared EQ: a Tone Assist EQ voice after the merge, band 1 committed at +2 dB and previewed at +4 dB.
constexpr int toneAssistEq = static_cast<int> (EffectType::toneAssistEq);
// The EQ voice's index: it is pushed after voices 0 to 2 of the delay graph, so it becomes voice
// 3.
constexpr int eqVoice = 3;
// The id of the EQ's routing step, appended after the first step. The Tone Assist panel is opened
// on this id.
constexpr int eqStep = 91;
// The panel previews 4 dB, but saving must still report the committed 2 dB until apply.
constexpr float committedBandOneDb = 2.0f;
constexpr float previewedBandOneDb = 4.0f;
// Ten frequencies, one per entry of eqGains. eqInstance writes them in band order.
constexpr float eqFrequencies[] { 31.25f, 62.5f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f };
constexpr float eqQ = 1.1f;
constexpr float eqLowCut = 20.0f, eqHighCut = 20000.0f;

// A rig's own ten-band Tone Assist EQ: the gains, frequencies and Q values of the ten bands in band order.
constexpr float State::* eqGains[] { &State::assist100,  &State::assist250,  &State::assist630,  &State::assist1600,
                                     &State::assist4000, &State::assist8000, &State::assistBand7, &State::assistBand8,
                                     &State::assistBand9, &State::assistBand10 };
// These arrays run parallel to eqGains: entry i of each array belongs to band i.
constexpr float State::* eqFrequencyFields[] { &State::assistFreq1, &State::assistFreq2, &State::assistFreq3,
                                               &State::assistFreq4, &State::assistFreq5, &State::assistFreq6,
                                               &State::assistFreq7, &State::assistFreq8, &State::assistFreq9,
                                               &State::assistFreq10 };
constexpr float State::* eqQFields[] { &State::assistQ1, &State::assistQ2, &State::assistQ3, &State::assistQ4,
                                       &State::assistQ5, &State::assistQ6, &State::assistQ7, &State::assistQ8,
                                       &State::assistQ9, &State::assistQ10 };

/** The first step of path A (`a`) or B of the graph's first routing step, or null. */
const RouteStep* firstInPath (const State& graph, bool a)
{
    // Returns null when there is no routing step or the chosen path is empty, so callers must test
    // the result before reading its id.
    if (graph.routing.empty())
        return nullptr;
    // front() is the first routing step, which after migration is the split holding the two paths.
    const auto& path = a ? graph.routing.front().a : graph.routing.front().b;
    return path.empty() ? nullptr : &path.front();
}

/** The voice's delay time, or NaN when the graph has no such voice (never equal to anything). */
float delayTimeOf (const State& graph, int voice)
{
    // NaN compares unequal even to another NaN, so a missing voice makes every equality check fail
    // instead of indexing past the vector.
    return voice < (int) graph.voices.size() ? graph.voices[(size_t) voice].delayTime : std::nanf ("");
}

// True only when both graphs have voice 0 and the two delay times are exactly equal. It is false
// if either graph lacks voice 0.
bool sameFirstDelayTime (const State& edited, const State& graph)
{
    return delayTimeOf (edited, firstDelay) == delayTimeOf (graph, firstDelay);
}

/** Band 1's gain of the voice's Tone Assist EQ, or NaN when the graph has no such voice. */
float bandOneOf (const State& graph, int voice)
{
    // assist100 is band 1's gain field, the first entry of eqGains.
    return voice < (int) graph.voices.size() ? graph.voices[(size_t) voice].assist100 : std::nanf ("");
}

/** The two rigs' own ten-band Tone Assist EQ curves are the same: gains, frequencies, Q values, cuts and level. */
bool sameRootEqCurve (const State& a, const State& b)
{
    // Each of the three member-pointer arrays is walked with eqGains' count of ten. Floats are
    // compared exactly, so any difference in any band fails.
    for (const auto* fields : { eqGains, eqFrequencyFields, eqQFields })
        for (size_t band = 0; band < std::size (eqGains); ++band)
            if (a.*fields[band] != b.*fields[band])
                return false;
    return a.assistLowCut == b.assistLowCut && a.assistHighCut == b.assistHighCut && a.assistLevel == b.assistLevel
        && a.assistLowCutEnabled == b.assistLowCutEnabled && a.assistHighCutEnabled == b.assistHighCutEnabled;
}

/** A Tone Assist EQ instance of `edition`: flat but for band 1, cuts open, at the bands' usual frequencies. */
State eqInstance (ProductFlavor edition)
{
    // Starts from a default State and overwrites only the fields below. Every other field keeps
    // State's default.
    State voice;
    voice.product = edition;
    voice.instanceEffect = toneAssistEq;
    // Only the Tone Assist EQ type is present, so the voice holds this single effect.
    voice.present.fill (false);
    voice.present[(size_t) toneAssistEq] = true;
    for (size_t band = 0; band < std::size (eqGains); ++band)
    {
        voice.*eqGains[band] = 0.0f;
        voice.*eqFrequencyFields[band] = eqFrequencies[band];
        voice.*eqQFields[band] = eqQ;
    }
    // The loop zeroes every gain first, so band 1 ends at 2 dB and the other nine at 0 dB.
    voice.assist100 = committedBandOneDb;
    voice.assistLevel = 0.0f;
    voice.assistLowCut = eqLowCut;
    voice.assistHighCut = eqHighCut;
    voice.assistLowCutEnabled = false;
    voice.assistHighCutEnabled = false;
    return voice;
}
} // namespace

const State& ProductRun::independentDelayGraph()
{
    // The graph is built once: when delayGraph.instanceRouting is set, the cached graph is
    // returned, and delayGraphText keeps matching it.
    if (delayGraph.instanceRouting)
        return delayGraph;

    // A copy of savedState reduced to the Delay and the Reverb, both enabled, in a parallel layout
    // without split outputs. The Delay sits in the upper lane and the Reverb after the merge.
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
    // If migration yields no voices, no copy is made. The later checks on voice 2 then fail rather
    // than index out of range.
    if (! graph.voices.empty())
    {
        auto& first = graph.voices[(size_t) firstDelay];
        first.name = firstDelayName;
        first.delayTime = firstDelayMs;
        // The copy takes every setting of voice 0, then gets its own name and time. It is appended
        // as voice 2, behind voice 1, the Reverb.
        auto second = first;
        second.name = secondDelayName;
        second.delayTime = secondDelayMs;
        graph.voices.push_back (std::move (second));
    }
    // The copy's step goes at the end of path B of the first step, the lower path. Without it,
    // voice 2 would be in the voice list but in no route.
    if (! graph.routing.empty())
    {
        RouteStep step;
        step.id = secondDelayStep;
        step.voice = secondDelay;
        graph.routing.front().b.push_back (step);
    }
    delayGraph = std::move (graph);
    // The text form is the reference that whole-graph checks compare against.
    delayGraphText = MainInterfaceRun::presetText (delayGraph);
    return delayGraph;
}

// Loads the rig, re-prepares the engine at the run's rate and block, and books the engine's live
// generation on the preset road. It then selects instanceId and refreshes the workspace. The
// generation is read after setState and prepare, so it belongs to this rig.
void ProductRun::playInstanceRig (const State& rig, int instanceId)
{
    auto& engine = workspace.getEngine();
    engine.setState (rig);
    engine.prepare (preparedRate, preparedBlock);
    SelfCheckAccess::presetRoad (workspace).book (engine.presetTransitionStatus().liveGeneration);
    SelfCheckAccess::selectedInstanceId (workspace) = instanceId;
    workspace.refresh (true);
}

//==================================================================================================
// Independent delay instances.

void ProductRun::independentInstances()
{
    const auto& graph = independentDelayGraph();
    const auto& graphText = delayGraphText;
    // Graphs are compared as preset text, so any changed value, id or route shows up as a
    // difference.
    const auto textOf = [] (const State& rig) { return MainInterfaceRun::presetText (rig); };

    check (Preset::valid (graph), "Independent delay fixture validates");
    // Projecting the graph to the simple view and restoring it must give back text identical to
    // delayGraphText.
    check (textOf (SimpleRigView::restore (graph, SimpleRigView::project (graph))) == graphText,
           "Unified view preserves every audio value, node ID and routing field");

    graphBoard = std::make_unique<SignalBoard>();
    auto& board = *graphBoard;
    // cancelAllAnimations(true) moves components to their final positions, so node and lane bounds
    // are read after layout has settled.
    const auto settle = [&board] { board.animator.cancelAllAnimations (true); };
    board.setState (graph, 0);
    // Focus mode is switched on only when it is off, and the board is then laid out and repainted.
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

    // graphEdits receives each state the board reports through onStateEdited. Every check below
    // reads the latest report.
    auto& edits = graphEdits;
    board.onStateEdited = [&edits] (const State& edited) { edits = edited; };

    // Moving voice 2 to position 0 of the upper lane should put step 90 first in path A, while
    // voice 0 keeps its time.
    board.placeEffect (secondDelay, upperPath, 0);
    const auto* moved = firstInPath (edits, true);
    check (Preset::valid (edits) && moved != nullptr && moved->id == secondDelayStep && sameFirstDelayTime (edits, graph),
           "Moving one delay retains both voices and stable IDs");

    // Each operation starts again from the built graph, so one edit does not carry into the next
    // check.
    board.setState (graph, 0);
    board.beginReplaceEffect (secondDelay);
    // Voice 2's own model, or 0 if it is absent. Replacing with the same model must succeed and
    // leave the reported state's text equal to the graph's.
    const int secondModel = (int) graph.voices.size() > secondDelay ? graph.voices[(size_t) secondDelay].delayMode : 0;
    const bool sameModel = board.replaceLibraryItem ({ delay, secondModel, {} }, secondDelay);
    check (sameModel && textOf (edits) == graphText, "Choosing the same delay model preserves all edits and routing");

    board.beginReplaceEffect (secondDelay);
    const bool otherModel = board.replaceLibraryItem ({ delay, otherDelayModel, {} }, secondDelay);
    check (otherModel, "Replace second delay through shared library");
    check ((int) edits.voices.size() > secondDelay && edits.voices[(size_t) secondDelay].delayMode == otherDelayModel
               && sameFirstDelayTime (edits, graph),
           "Replace changes only the targeted delay");

    board.setState (graph, 0);
    settle();
    // The drop point is the centre of the lower lane. The drag description names the delay type
    // with model 0.
    const auto lane = board.laneBounds[(size_t) lowerPath];
    const juce::DragAndDropTarget::SourceDetails card (
        juce::var ("ombrel-library:" + juce::String (delay) + ":0"), &board,
        { lane.getX() + lane.getWidth() / 2, lane.getY() + lane.getHeight() / 2 });
    board.itemDragEnter (card);
    // A previewDragged other than -1 means an insertion slot is shown, while both existing delays
    // stay present in flatView.
    check (board.previewDragged != -1 && board.flatView.present[(size_t) firstDelay]
               && board.flatView.present[(size_t) secondDelay],
           "Dragging another delay creates an insertion preview without stealing an existing node");

    board.itemDragExit (card);
    // Placing a delay from the library in the lower lane should give four voices: the two delays,
    // the Reverb and the new delay.
    board.placeLibraryItem ({ delay, 0, {} }, lowerPath, -1, false);
    check (Preset::valid (edits) && edits.voices.size() == 4, "Shared library adds another independent delay");

    board.setState (graph, 0);
    // After removing voice 2, two voices remain, and the step at the front of path A must keep the
    // original's id.
    board.removeEffect (secondDelay);
    const auto* kept = firstInPath (edits, true);
    const auto* original = firstInPath (graph, true);
    check (Preset::valid (edits) && edits.voices.size() == 2 && kept != nullptr && original != nullptr
               && kept->id == original->id,
           "Remove compacts voices without losing surviving node IDs");

    // The same graph in the workspace, the second delay in the inspector.
    playInstanceRig (graph, secondDelayStep);
    SelfCheckAccess::board (workspace)->selectNode (secondDelay);

    auto& knob = SelfCheckAccess::inspector (workspace).knob (0);
    check (SelfCheckAccess::selectedType (workspace) == delay && SelfCheckAccess::inspector (workspace).titleLabel().getText() == secondDelayName
               && std::abs (knob.getValue() - (double) secondDelayMs) <= knobTolerance,
           "Main rotary editor reads the selected delay instance");

    // Synchronous notification delivers the change before audibleState is read.
    knob.setValue (editedDelayMs, juce::sendNotificationSync);
    const auto afterKnob = workspace.audibleState();
    check (delayTimeOf (afterKnob, secondDelay) == editedDelayMs && sameFirstDelayTime (workspace.audibleState(), graph),
           "Main knob edits only selected delay; other branch is unchanged");

    // The power button is clicked through its handler when one is set. Voice 2's delay must then
    // be off while voice 0's stays on.
    if (SelfCheckAccess::inspector (workspace).power().onClick)
        SelfCheckAccess::inspector (workspace).power().onClick();
    const auto afterSwitch = workspace.audibleState();
    const auto delayOn = [&afterSwitch] (int voice) {
        return voice < (int) afterSwitch.voices.size() && afterSwitch.voices[(size_t) voice].enabled[(size_t) delay];
    };
    check ((int) afterSwitch.voices.size() > secondDelay && ! delayOn (secondDelay) && delayOn (firstDelay),
           "Main bypass button targets only selected delay");

    check (SelfCheckAccess::portrait (workspace) != nullptr && SelfCheckAccess::portrait (workspace)->isVisible()
               && knob.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag,
           "Graph presets use the same portrait and rotary controls as ordinary presets");
}

//==================================================================================================
// The shared EQ dialog on one instance.

void ProductRun::sharedEqDialog()
{
    auto& engine = workspace.getEngine();
    const auto& graph = independentDelayGraph();

    // A copy of the graph with the EQ voice appended as voice 3 and step 91 appended after the
    // first routing step.
    auto shared = graph;
    shared.voices.push_back (eqInstance (edition));
    RouteStep step;
    step.id = eqStep;
    step.voice = eqVoice;
    shared.routing.push_back (step);

    engine.setState (shared);
    engine.prepare (preparedRate, preparedBlock);
    {
        // The panel lives only in this block, so it is destroyed before the engine returns to
        // savedState.
        ToneAssistPanel panel (engine, false, eqStep);
        auto& editor = panel.editor;
        // Band 1 is set only if the editor has at least one band. previewAfter then pushes the 4
        // dB preview into the engine.
        if (editor.settings.bandCount >= 1)
            setBandGain (editor, 0, previewedBandOneDb);
        panel.previewAfter();

        // During the preview, voice 3's band 1 reads 4 dB, while the rig's own ten-band EQ must
        // still equal that of shared.
        check (bandOneOf (engine.state(), eqVoice) == previewedBandOneDb && sameRootEqCurve (engine.state(), shared),
               "Shared EQ dialog previews only the chosen voice, not root or input EQ");
        check (bandOneOf (panel.stateForSaving (engine.state()), eqVoice) == committedBandOneDb,
               "Saving during EQ preview preserves the committed instance curve");

        // Apply makes 4 dB the committed value, and voice 0's delay time must be untouched.
        panel.apply();
        const auto applied = engine.state();
        check (bandOneOf (applied, eqVoice) == previewedBandOneDb && sameFirstDelayTime (applied, graph),
               "Applying EQ preserves other instances");
    }

    // Returns to the saved rig with instance 0 selected, so later groups start from it.
    playInstanceRig (savedState, 0);
}

} // namespace ombrel
