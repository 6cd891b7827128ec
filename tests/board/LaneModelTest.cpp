/*
 * Exercises the board's lane and rig-building helpers against small hand-made rigs: flat rigs from
 * rigOf and parallelRig, and graph rigs converted through InstanceGraph::migrate. Each test builds
 * a State, runs one helper (configureParallelState, placeEffectState, selectedModel, or
 * SignalBoard's buildPlacementState and buildReplacementState), then reads the result back through
 * chainSlots, laneOf or a SimpleRigView projection. Table rows carry a name that is streamed into
 * every expectation, so a failing row names itself. The builder tests also pre-mark the output
 * State, because a failed build must leave it untouched.
 */
#include "BoardTestSupport.h"
#include "board/LaneModel.h"
#include "board/RigLimits.h"

#include "model/InstanceGraph.h"
#include "model/Preset.h"
#include "model/SimpleRigView.h"

#include <gtest/gtest.h>

namespace laneModelTest
{
using korvane::test::chainSlots;
using korvane::test::fullRig;
using korvane::test::parallelRig;
using korvane::test::rigOf;
using ombrel::LibraryItemKey;
using ombrel::SignalBoard;
using ombrel::State;

namespace
{
using ombrel::EffectType;
using ombrel::typeNumber;

// The effect types these tests drive.
constexpr int gate = typeNumber (EffectType::gate);
constexpr int compressor = typeNumber (EffectType::compressor);
constexpr int overdrive = typeNumber (EffectType::overdrive);
constexpr int distortion = typeNumber (EffectType::distortion);
constexpr int amplifier = typeNumber (EffectType::amplifier);
constexpr int cabinet = typeNumber (EffectType::cabinet);
constexpr int delay = typeNumber (EffectType::delay);
constexpr int reverb = typeNumber (EffectType::reverb);
constexpr int equalizer = typeNumber (EffectType::equalizer);
constexpr int chorus = typeNumber (EffectType::chorus);
constexpr int tremolo = typeNumber (EffectType::tremolo);
constexpr int fuzz = typeNumber (EffectType::fuzz);
constexpr int namPedal = typeNumber (EffectType::namZodod);

// Returns the slots assigned to one lane, in chain order. The split tests below show lane 0 is the
// series part before a split, and lanes 1 and 2 are the two parallel paths.
std::vector<int> laneOf (const State& state, int lane)
{
    return korvane::test::laneSlots (state, lane);
}

/** The present slots in chain order. */

/** A graph rig with one voice per type, in chain order. */
State graphOf (std::initializer_list<int> types)
{
    // The rig is built flat first, so voice indices follow the list order. graphOf ({ gate,
    // amplifier, delay }) gives voices 0, 1 and 2, which the graph tests address by index.
    return ombrel::InstanceGraph::migrate (rigOf (types));
}

/** A graph rig of a gate and eight NAM amplifier voices, the most NAM voices a rig may run. */
State namGraph()
{
    // ampMode 3 makes the amplifier the model-file item that the builder table names namAmp ({
    // amplifier, 3 }).
    auto source = rigOf ({ gate, amplifier });
    source.ampMode = 3;
    auto graph = ombrel::InstanceGraph::migrate (source);

    // Seven copies of voice 1 are added to the original, giving eight amplifier voices. Each copy
    // gets its own route step with a fresh id (10 to 16) that points at the index of the voice
    // just appended.
    for (int k = 0; k < 7; ++k)
    {
        graph.voices.push_back (graph.voices[1]);
        ombrel::RouteStep step;
        step.id = 10 + k;
        step.voice = (int) graph.voices.size() - 1;
        graph.routing.push_back (step);
    }

    return graph;
}

/** A graph rig of two voices each behind its own top-level split: a shape the board cannot edit. */
State twoSplitGraph()
{
    // graphOf gives four series steps. The first two are nested in split 10's a branch, and the
    // third and fourth become split 11's a and b branches, so two splits stand at the top level.
    auto graph = graphOf ({ gate, delay, reverb, chorus });
    ombrel::RouteStep first, second;
    first.id = 10;
    first.a = { graph.routing[0], graph.routing[1] };
    second.id = 11;
    second.a = { graph.routing[2] };
    second.b = { graph.routing[3] };
    graph.routing = { first, second };
    return graph;
}
} // namespace

// Each row gives a flat rig, the selected slot (-1 for none), and the expected contents of lanes 0
// and 1.
TEST (LaneModel, SplitFallsAfterTheLastAmpOrCabinetElseBeforeTheSelection)
{
    const struct
    {
        const char* name;
        State rig;
        int selected;
        std::vector<int> lane0, lane1;
    } cases[] {
        { "amp and cab, delay selected", rigOf ({ gate, compressor, amplifier, cabinet, delay, reverb }), delay,
          { gate, compressor, amplifier, cabinet }, { delay, reverb } },
        { "cabinet last", rigOf ({ gate, amplifier, delay, cabinet }), delay, { gate, amplifier }, { delay, cabinet } },
        { "no amp, nothing selected", rigOf ({ gate, delay, reverb }), -1, {}, { gate, delay, reverb } },
        { "no amp, absent selection", rigOf ({ gate, delay, reverb }), chorus, {}, { gate, delay, reverb } },
        { "no amp, first selected", rigOf ({ gate, delay, reverb }), gate, {}, { gate, delay, reverb } },
        { "amp first of two", rigOf ({ amplifier, reverb }), amplifier, { amplifier }, { reverb } },
    };

    for (const auto& c : cases)
    {
        auto state = c.rig;
        // Both levels start at 0.2, so the later checks for 1.0 prove that the split resets them
        // instead of keeping the old values.
        state.branchALevel = state.branchBLevel = 0.2f;
        // In "amp first of two" the split falls right after the amplifier. In "cabinet last"
        // nothing follows the cabinet, so the split falls before the selected delay instead. With
        // no amp or cab and no usable selection (none, absent, or already first), everything goes
        // to lane 1 and lane 0 stays empty.
        ombrel::configureParallelState (state, c.selected);

        EXPECT_EQ (laneOf (state, 0), c.lane0) << c.name;
        EXPECT_EQ (laneOf (state, 1), c.lane1) << c.name;
        EXPECT_TRUE (laneOf (state, 2).empty()) << c.name;
        EXPECT_TRUE (state.parallel && state.splitOutputs) << c.name;
        EXPECT_EQ (state.routeA, 1) << c.name;
        EXPECT_EQ (state.routeB, 2) << c.name;
        EXPECT_EQ (state.branchALevel, 1.0f) << c.name;
        EXPECT_EQ (state.branchBLevel, 1.0f) << c.name;
        EXPECT_EQ (chainSlots (state), chainSlots (c.rig)) << c.name << ": the chain order stays";
        EXPECT_TRUE (ombrel::Preset::valid (state)) << c.name;
    }
}

TEST (LaneModel, PlacingMovesAddsAndRebalancesASilentPath)
{
    // Builds a gate | delay split with merged outputs (the last argument false, against true for
    // separate outputs). Each row sets the branch levels to model a silent or half-level path.
    const auto merged = [] (float levelA, float levelB) {
        auto rig = parallelRig ({ gate }, { delay }, {}, {}, false);
        rig.branchALevel = levelA;
        rig.branchBLevel = levelB;
        return rig;
    };

    // Worked levels: placing into a silent lane 2 at (1, 0) evens both paths to 0.5. A half-level
    // path (1, 0.5) is left alone. Moving delay, path A's only node, onto silent path B gives (0,
    // 1). In a series rig a move keeps the slot's lane (reverb stays on 2). In a parallel rig,
    // moving a slot in front of itself still changes its lane. Lane 7 is clamped to 3.
    const struct
    {
        const char* name;
        State rig;
        int slot, lane, before;
        std::vector<int> chain;
        int expectedLane;
        float levelA, levelB;
    } cases[] {
        { "empty silent lane 2 of a merged rig", merged (1.0f, 0.0f), reverb, 2, -1, { gate, delay, reverb }, 2, 0.5f, 0.5f },
        { "empty lane 2 at half level", merged (1.0f, 0.5f), reverb, 2, -1, { gate, delay, reverb }, 2, 1.0f, 0.5f },
        { "only node of path A to a silent path B", merged (1.0f, 0.0f), delay, 2, -1, { gate, delay }, 2, 0.0f, 1.0f },
        { "in front of an absent slot", rigOf ({ gate, delay, reverb }), chorus, 0, reverb, { gate, delay, chorus, reverb }, 0, 0.5f, 0.5f },
        { "series move keeps the lane", [] { auto r = rigOf ({ gate, delay, reverb }); r.lane[reverb] = 2; return r; }(),
          reverb, 0, gate, { reverb, gate, delay }, 2, 0.5f, 0.5f },
        { "series move in front of itself", rigOf ({ gate, delay, reverb }), delay, 0, delay, { gate, delay, reverb }, 0, 0.5f, 0.5f },
        { "parallel move in front of itself changes the lane", parallelRig ({ gate }, { delay }, { reverb }, {}, true),
          delay, 2, delay, { gate, delay, reverb }, 2, 0.5f, 0.5f },
        { "lane above 3 is clamped", parallelRig ({ gate }, { delay }, { reverb }, {}, false), chorus, 7, -1,
          { gate, delay, reverb, chorus }, 3, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        auto state = c.rig;
        // The slot is switched off first, so the enabled check can tell a new slot (placement
        // switches it on) from a moved one (left off).
        state.enabled[(size_t) c.slot] = false;
        const bool wasPresent = c.rig.present[(size_t) c.slot];
        // before is the slot to insert in front of, or -1 to append.
        ombrel::placeEffectState (state, c.slot, c.lane, c.before);

        EXPECT_EQ (chainSlots (state), c.chain) << c.name;
        EXPECT_EQ (state.lane[(size_t) c.slot], c.expectedLane) << c.name;
        EXPECT_EQ (state.enabled[(size_t) c.slot], ! wasPresent) << c.name << ": only a new slot is switched on";
        EXPECT_FLOAT_EQ (state.branchALevel, c.levelA) << c.name;
        EXPECT_FLOAT_EQ (state.branchBLevel, c.levelB) << c.name;
    }
}

// Each pair is a type number and the model it must report from that type's mode field. Types with
// no model field, and type 36, which the builder table treats as unknown, report -1.
TEST (LaneModel, SelectedModelReadsTheTypesModelField)
{
    State state;
    state.distMode = 2;
    state.ampMode = 3;
    state.cabMode = 2;
    state.delayMode = 1;
    state.reverbMode = 4;
    state.eqMode = 1;
    state.wahMode = 2;
    state.synthWave = 6.6f;
    state.powerAmpMode = 1;
    state.acousticSimMode = 5;

    const std::pair<int, int> cases[] { { 3, 2 }, { 4, 3 }, { 5, 2 }, { 6, 1 }, { 7, 4 }, { 8, 1 }, { 14, 2 },
                                        { 28, 7 }, { 32, 1 }, { 33, 0 }, { 35, 5 }, { 0, -1 }, { 15, -1 },
                                        { 36, -1 }, { -1, -1 } };

    for (const auto& [type, model] : cases)
        EXPECT_EQ (ombrel::selectedModel (state, type), model) << "type " << type;
}

TEST (LaneModel, BuildersAnswerWithTheirMessage)
{
    const juce::String full = ombrel::rigLimits::fullRigMessage;
    const auto series = rigOf ({ gate, amplifier, cabinet, delay });
    const auto separate = parallelRig ({ gate }, { delay }, { reverb }, {}, true);
    // Copying order[0] into order[1] repeats one slot, so the order is no longer a permutation.
    auto brokenOrder = series;
    brokenOrder.order[1] = brokenOrder.order[0];
    auto withFuzz = rigOf ({ gate, overdrive, fuzz });
    auto graph = graphOf ({ gate, amplifier, delay });
    auto separateGraph = ombrel::InstanceGraph::migrate (separate);
    auto fullGraph = ombrel::InstanceGraph::migrate (fullRig());

    // Model -1 with an empty path picks the type's plain catalog item. Amplifier model 3 is a
    // model-file item and needs a path, which the series rig lacks.
    const LibraryItemKey chorusKey { chorus, -1, {} };
    const LibraryItemKey namAmp { amplifier, 3, {} };

    struct Case
    {
        const char* name;
        bool placement;
        State rig;
        LibraryItemKey key;
        int lane, before, target;
        bool makeParallel;
        juce::String message;
    };

    // Rows with placement false go to buildReplacementState. There, target is a slot on flat rigs
    // and a voice index on graph rigs; lane, before and makeParallel only feed placement. On the
    // graph rig, target 3 names no voice, since only voices 0 to 2 exist.
    const Case cases[] {
        // The flat road.
        { "unknown type", true, series, { 36, -1, {} }, 0, -1, 0, false, "Unknown effect type." },
        { "not in the catalog", true, series, { chorus, 5, {} }, 0, -1, 0, false, "Choose an effect from the library." },
        { "lane below 0", true, series, chorusKey, -1, -1, 0, false, "That destination is not available in this signal chain." },
        { "lane 3 of separate outputs", true, separate, chorusKey, 3, -1, 0, false, "That destination is not available in this signal chain." },
        { "lane 3 while splitting", true, series, chorusKey, 3, -1, 0, true, "That destination is not available in this signal chain." },
        { "order not a permutation", true, brokenOrder, chorusKey, 0, -1, 0, false, "The signal-chain order is invalid." },
        { "model file missing", true, series, namAmp, 0, -1, 0, false, "Choose a compatible model file before adding this effect." },
        { "33rd effect", true, fullRig(), { 34, -1, {} }, 0, -1, 0, false, full },
        { "replace unknown type", false, series, { -2, -1, {} }, 0, -1, gate, false, "Unknown effect type." },
        { "replace an absent target", false, series, chorusKey, 0, -1, chorus, false, "The effect to replace is no longer in this rig." },
        { "replace with an unknown item", false, series, { chorus, 9, {} }, 0, -1, gate, false, "Choose a replacement effect from the library." },
        { "replace with a type present elsewhere", false, withFuzz, { fuzz, -1, {} }, 0, -1, overdrive, false,
          "That effect is already in the rig. Choose another effect; this rig supports one instance of each type." },
        { "replace without a model file", false, series, namAmp, 0, -1, amplifier, false, "Choose a compatible model file before replacing this effect." },
        { "replace in a broken order", false, [&] { auto r = series; r.order[0] = delay; return r; }(), chorusKey, 0, -1,
          gate, false, "The signal-chain order is invalid." },
        // The graph road.
        { "graph: unknown type", true, graph, { 40, -1, {} }, 0, -1, 0, false, "Unknown effect type." },
        { "graph: two top-level splits", true, twoSplitGraph(), chorusKey, 0, -1, 0, false, full },
        { "graph: 32 voices", true, fullGraph, chorusKey, 0, -1, 0, false, full },
        { "graph: lane 4", true, graph, chorusKey, 4, -1, 0, false, "Invalid destination." },
        { "graph: not in the catalog", true, graph, { chorus, 2, {} }, 0, -1, 0, false, "Choose an effect from the library." },
        { "graph: lane 3 of separate outputs", true, separateGraph, chorusKey, 3, -1, 0, false, "Outputs are separate; no shared lane." },
        { "graph: a ninth NAM voice", true, namGraph(), namAmp, 0, -1, 0, false, "The addition exceeds rig limits or needs a model file." },
        { "graph: replace unknown type", false, graph, { 36, -1, {} }, 0, -1, 0, false, "Unknown effect type." },
        { "graph: replace in two splits", false, twoSplitGraph(), chorusKey, 0, -1, 0, false, "That pedal is not available in this rig." },
        { "graph: replace no voice", false, graph, chorusKey, 0, -1, 3, false, "That pedal is not available in this rig." },
        { "graph: replace with an unknown item", false, graph, { chorus, 4, {} }, 0, -1, 0, false, "Choose an effect from the library." },
        { "graph: replace with a ninth NAM voice", false, namGraph(), namAmp, 0, -1, 0, false,
          "The replacement exceeds rig limits or needs a model file." },
    };

    for (const auto& c : cases)
    {
        // out is pre-named, so the last check proves that a failed build never writes to it.
        State out;
        out.name = "untouched";
        // The trailing -1 means no selection. The graph split test passes 2 there to select voice
        // 2.
        const auto result = c.placement ? SignalBoard::buildPlacementState (c.rig, c.key, c.lane, c.before, c.makeParallel, out, -1)
                                        : SignalBoard::buildReplacementState (c.rig, c.key, c.target, out);

        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_EQ (result.getErrorMessage(), c.message) << c.name;
        EXPECT_EQ (out.name, "untouched") << c.name;
    }
}

TEST (LaneModel, FlatPlacementAppliesTheModelAndSplitsWhenAsked)
{
    auto rig = rigOf ({ gate, amplifier, cabinet, delay });
    State out;

    // A new reverb model in front of the delay, with that model's defaults.
    ASSERT_TRUE (SignalBoard::buildPlacementState (rig, { reverb, 2, {} }, 0, delay, false, out, -1).wasOk());
    EXPECT_EQ (chainSlots (out), (std::vector<int> { gate, amplifier, cabinet, reverb, delay }));
    EXPECT_EQ (out.reverbMode, 2);
    EXPECT_TRUE (out.enabled[reverb]);

    // Asked to split, the rig splits after the cabinet and the chorus goes to path B.
    ASSERT_TRUE (SignalBoard::buildPlacementState (rig, { chorus, -1, {} }, 2, -1, true, out, -1).wasOk());
    EXPECT_EQ (laneOf (out, 0), (std::vector<int> { gate, amplifier, cabinet }));
    EXPECT_EQ (laneOf (out, 1), std::vector<int> { delay });
    EXPECT_EQ (laneOf (out, 2), std::vector<int> { chorus });

    // A model-file item takes the path the caller put in.
    rig.namPath = "/tmp/capture.nam";
    // The amplifier is marked absent, so placing it is an addition, not a move.
    rig.present[amplifier] = false;
    ASSERT_TRUE (SignalBoard::buildPlacementState (rig, { amplifier, 3, {} }, 0, cabinet, false, out, -1).wasOk());
    EXPECT_EQ (out.ampMode, 3);
    // out still held the split from the previous call. The plain series chain expected here shows
    // that each build starts from rig, not from out.
    EXPECT_EQ (chainSlots (out), (std::vector<int> { gate, amplifier, cabinet, delay }));
}

TEST (LaneModel, FlatReplacementTakesTheReplacedPositionAndLane)
{
    auto rig = parallelRig ({ gate }, { overdrive, delay }, { reverb }, {}, true);
    // fuzz is switched off beforehand, so the enabled check shows that the replacement switches
    // the new effect on.
    rig.enabled[fuzz] = false;
    State out;

    // Replacing the overdrive on lane 1 puts fuzz at its chain position and on its lane, and
    // removes the overdrive.
    ASSERT_TRUE (SignalBoard::buildReplacementState (rig, { fuzz, -1, {} }, overdrive, out).wasOk());
    EXPECT_EQ (chainSlots (out), (std::vector<int> { gate, fuzz, delay, reverb }));
    EXPECT_EQ (out.lane[fuzz], 1);
    EXPECT_TRUE (out.enabled[fuzz]);
    EXPECT_FALSE (out.present[overdrive]);

    // Another model of the same type keeps everything but the model.
    ASSERT_TRUE (SignalBoard::buildReplacementState (rig, { delay, 2, {} }, delay, out).wasOk());
    EXPECT_EQ (chainSlots (out), chainSlots (rig));
    EXPECT_EQ (out.delayMode, 2);

    // A full rig can still swap one of its effects.
    auto full = fullRig();
    // The placement table shows that adding type 34 to fullRig() fails with the full-rig message.
    // Swapping it in for the chorus succeeds because the effect count does not grow.
    ASSERT_TRUE (SignalBoard::buildReplacementState (full, { 34, -1, {} }, chorus, out).wasOk());
    EXPECT_TRUE (out.present[34]);
}

TEST (LaneModel, GraphPlacementAppendsANamedVoice)
{
    const auto graph = graphOf ({ gate, amplifier, delay });
    State out;

    // On a graph rig, before names a voice index. The reverb is appended as voice 3 but routed in
    // front of voice 2.
    ASSERT_TRUE (SignalBoard::buildPlacementState (graph, { reverb, 1, {} }, 0, 2, false, out, -1).wasOk());
    ASSERT_EQ (out.voices.size(), 4u);
    EXPECT_EQ (out.voices[3].instanceEffect, reverb);
    EXPECT_EQ (out.voices[3].reverbMode, 1);
    // The new voice takes its display name from the guitar-flavor catalog entry for the placed
    // item.
    EXPECT_EQ (out.voices[3].name, ombrel::libraryItemInfo ({ reverb, 1, {} }, ombrel::ProductFlavor::guitar)->name);
    EXPECT_TRUE (ombrel::Preset::valid (out));

    const auto view = ombrel::SimpleRigView::project (out);
    EXPECT_EQ (chainSlots (view), (std::vector<int> { 0, 1, 3, 2 })) << "the new voice stands in front of voice 2";

    // Splitting while placing: no voice sits in slot 4 or 5, so the split falls before the selected voice 2.
    ASSERT_TRUE (SignalBoard::buildPlacementState (graph, { chorus, -1, {} }, 2, -1, true, out, 2).wasOk());
    const auto split = ombrel::SimpleRigView::project (out);
    EXPECT_TRUE (split.parallel);
    // The projection numbers slots by voice index: voices 0 and 1 come before the split, delay
    // voice 2 is on path A, and the new chorus voice 3 is on path B.
    EXPECT_EQ (laneOf (split, 0), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (laneOf (split, 1), std::vector<int> { 2 });
    EXPECT_EQ (laneOf (split, 2), std::vector<int> { 3 });
}

TEST (LaneModel, GraphReplacementDropsOnlyTheReplacedVoicesBindings)
{
    auto graph = graphOf ({ gate, overdrive, delay });
    // Bindings refer to a voice by its route-step id, not by its index in voices.
    const int overdriveStep = ombrel::SimpleRigView::node (graph, 1)->id;
    const int delayStep = ombrel::SimpleRigView::node (graph, 2)->id;

    // Each binding takes its minimum and maximum from the parameter's own row, so Preset::valid
    // accepts it. The keys come from floatParameters, so the lookup finds them.
    const auto binding = [] (const char* target, int instanceId, int cc) {
        ombrel::MidiBinding b;
        b.target = target;
        b.instanceId = instanceId;
        b.cc = cc;
        b.minimum = ombrel::Preset::findFloatParameter (target)->minimum;
        b.maximum = ombrel::Preset::findFloatParameter (target)->maximum;
        return b;
    };

    // One control of the overdrive voice and one of the delay voice.
    juce::String driveKey, delayKey;

    // Takes the first float parameter each effect owns, so the test needs no parameter names.
    for (const auto& row : ombrel::Preset::floatParameters())
    {
        if (driveKey.isEmpty() && ombrel::effectOwnsParameter (overdrive, row.key))
            driveKey = row.key;
        if (delayKey.isEmpty() && ombrel::effectOwnsParameter (delay, row.key))
            delayKey = row.key;
    }

    ASSERT_TRUE (driveKey.isNotEmpty() && delayKey.isNotEmpty());
    graph.midiBindings = { binding (driveKey.toRawUTF8(), overdriveStep, 1), binding (delayKey.toRawUTF8(), delayStep, 2) };
    ASSERT_TRUE (ombrel::Preset::valid (graph));

    State out;
    // Target 1 is the overdrive's voice index. A different type drops the bindings tied to that
    // voice's step id and keeps the delay's binding (cc 2).
    ASSERT_TRUE (SignalBoard::buildReplacementState (graph, { fuzz, -1, {} }, 1, out).wasOk());
    ASSERT_EQ (out.midiBindings.size(), 1u);
    EXPECT_EQ (out.midiBindings[0].cc, 2) << "the delay voice keeps its binding";
    EXPECT_EQ (out.voices[1].instanceEffect, fuzz);
    EXPECT_TRUE (out.voices[1].enabled[fuzz]);
    EXPECT_EQ (out.voices[1].name, ombrel::libraryItemInfo ({ fuzz, -1, {} }, ombrel::ProductFlavor::guitar)->name);

    // The same type and model keeps the voice as it is, name included, with its bindings.
    graph.voices[1].name = "My drive";
    // graph still carries both bindings, because the earlier replacement only wrote to out.
    ASSERT_TRUE (SignalBoard::buildReplacementState (graph, { overdrive, -1, {} }, 1, out).wasOk());
    EXPECT_EQ (out.voices[1].name, "My drive");
    EXPECT_EQ (out.midiBindings.size(), 2u);
}

} // namespace laneModelTest
