/*
 * Tests the two-way mapping between an instance-routing graph and a flat slot view. project turns
 * a graph into a flat State with present, lane, order and enabled arrays. restore folds an edited
 * view back onto the original graph, supports says whether the graph fits the flat shape, and node
 * finds the route step that plays a voice. The helpers build flat rigs and pass them through
 * InstanceGraph::migrate to get graphs with known voice and step ids. The tests check that an
 * unedited round trip gives back the graph, that view edits land on the right steps and bindings,
 * and that graphs with extra splits or broken routing come back untouched.
 */
#include "model/InstanceGraph.h"
#include "model/SimpleRigView.h"

#include <gtest/gtest.h>

namespace ombrel
{
namespace
{

MidiBinding bindingTo (const char* target, int instanceId)
{
    // cc is 20 plus instanceId, which is 20 for every call in this file, so these bindings are
    // told apart only by target.
    MidiBinding binding;
    binding.target = target;
    binding.cc = 20 + instanceId;
    binding.instanceId = instanceId;
    return binding;
}

/** A flat rig whose present types, in chain order, are `types`. */
State flatRig (std::initializer_list<int> types)
{
    State state;
    // The default State already has types 0..7 present and lanes set for 6 and 7, so both are
    // cleared before the listed types are placed.
    state.present.fill (false);
    state.lane.fill (0);
    int position = 0;
    for (int type : types)
    {
        state.present[(size_t) type] = true;
        // Swaps the type into slot `position` from wherever it sits now. With the default identity
        // order, {0, 6, 7, 4} gives 0,6,7,4,3,5,1,2 in the first eight entries.
        std::swap (state.order[(size_t) position],
                   state.order[(size_t) (std::find (state.order.begin(), state.order.end(), type) - state.order.begin())]);
        ++position;
    }
    return state;
}

/** Gate, compressor, amplifier, cabinet in series: voices 0..3, step ids 1..4, with bindings on each. */
State serialGraph()
{
    auto flat = flatRig ({ 0, 1, 4, 5 });
    // One binding per block; ClearingASlotDropsItsVoice relies on compRatio leaving together with
    // the compressor's voice.
    flat.midiBindings = { bindingTo ("gateThreshold", 0), bindingTo ("compRatio", 0), bindingTo ("ampGain", 0),
                          bindingTo ("bpm", 0) };
    return InstanceGraph::migrate (flat);
}

/** Gate before the split, delay on path A, reverb on path B, amplifier after it: step 2 is the split. */
State parallelGraph (bool terminal = false)
{
    auto flat = flatRig ({ 0, 6, 7, 4 });
    flat.parallel = true;
    // Lane 1 is path A, lane 2 is path B and lane 3 follows the split. With terminal set, the
    // amplifier moves to lane 0 and split outputs are turned on with routes 1 and 2.
    flat.lane[6] = 1;
    flat.lane[7] = 2;
    flat.lane[4] = terminal ? 0 : 3;
    flat.splitOutputs = terminal;
    flat.routeA = terminal ? 1 : 0;
    flat.routeB = terminal ? 2 : 0;
    // The two levels differ, so the projection test can tell which branch level went where.
    flat.branchALevel = 0.3f;
    flat.branchBLevel = 0.8f;
    flat.midiBindings = { bindingTo ("delayMix", 0), bindingTo ("reverbMix", 0) };
    return InstanceGraph::migrate (flat);
}

TEST (SimpleRigView, FlatStatesPassThrough)
{
    State flat;
    flat.name = "Flat";
    State view;
    view.name = "Edited";

    // A flat state is supported as is: project returns it unchanged, and restore returns the view
    // and ignores the base.
    EXPECT_TRUE (SimpleRigView::supports (flat));
    EXPECT_EQ (SimpleRigView::project (flat), flat);
    EXPECT_EQ (SimpleRigView::restore (flat, view), view);
}

TEST (SimpleRigView, ProjectionLaysOutTheVoices)
{
    const auto graph = parallelGraph();
    ASSERT_TRUE (InstanceGraph::valid (graph));
    ASSERT_TRUE (SimpleRigView::supports (graph));

    const auto view = SimpleRigView::project (graph);
    EXPECT_FALSE (view.instanceRouting);
    EXPECT_TRUE (view.voices.empty());
    EXPECT_TRUE (view.routing.empty());
    EXPECT_TRUE (view.parallel);
    EXPECT_FLOAT_EQ (view.branchALevel, 0.3f);
    EXPECT_FLOAT_EQ (view.branchBLevel, 0.8f);

    // The view is indexed by voice, not by block type. The four voices (types 0, 6, 7, 4) fill
    // slots 0..3 with lanes 0..3 and the identity order, and slots 4..35 stay empty.
    const std::array<int, 4> lanes { 0, 1, 2, 3 };
    for (int k = 0; k < 36; ++k)
    {
        EXPECT_EQ (view.present[(size_t) k], k < 4) << k;
        EXPECT_EQ (view.lane[(size_t) k], k < 4 ? lanes[(size_t) k] : 0) << k;
        EXPECT_EQ (view.order[(size_t) k], k) << k;
    }
}

TEST (SimpleRigView, UneditedProjectionRestoresTheGraph)
{
    auto withSwitchOff = serialGraph();
    // Turns off voice 1's own switch for its type, so the round trip must also keep per-voice
    // switches.
    withSwitchOff.voices[1].enabled[1] = false;

    for (const auto& graph : { serialGraph(), parallelGraph (false), parallelGraph (true), withSwitchOff })
    {
        ASSERT_TRUE (SimpleRigView::supports (graph));
        EXPECT_EQ (SimpleRigView::restore (graph, SimpleRigView::project (graph)), graph);
    }
}

TEST (SimpleRigView, ClearingASlotDropsItsVoice)
{
    const auto graph = serialGraph();   // the compressor is voice 1, played by step 2
    // node returns a pointer to the step that plays the voice; the compressor's step has id 2.
    ASSERT_EQ (SimpleRigView::node (graph, 1)->id, 2);

    auto view = SimpleRigView::project (graph);
    view.present[1] = false;
    const auto result = SimpleRigView::restore (graph, view);

    // The voices are compacted to 0, 4, 5 while the remaining steps keep ids 1, 3, 4. Their voice
    // indices are renumbered: step 3 now plays voice 1.
    ASSERT_EQ (result.voices.size(), 3u);
    EXPECT_EQ (result.voices[0].instanceEffect, 0);
    EXPECT_EQ (result.voices[1].instanceEffect, 4);
    EXPECT_EQ (result.voices[2].instanceEffect, 5);

    ASSERT_EQ (result.routing.size(), 3u);
    EXPECT_EQ (result.routing[0].id, 1);
    EXPECT_EQ (result.routing[1].id, 3);
    EXPECT_EQ (result.routing[1].voice, 1);
    EXPECT_EQ (result.routing[2].id, 4);
    EXPECT_EQ (result.routing[2].voice, 2);

    std::vector<juce::String> targets;
    for (const auto& b : result.midiBindings)
        targets.push_back (b.target);
    EXPECT_EQ (targets, (std::vector<juce::String> { "gateThreshold", "ampGain", "bpm" }));
    EXPECT_TRUE (InstanceGraph::valid (result));
}

TEST (SimpleRigView, ViewEditsOfOrderSwitchAndSplit)
{
    const auto graph = serialGraph();

    auto view = SimpleRigView::project (graph);
    // Slot 2 is voice 2, the amplifier of type 4, so the switch is written into that voice's
    // enabled[4].
    view.enabled[2] = false;
    std::swap (view.order[0], view.order[3]);   // cabinet first, gate last
    auto result = SimpleRigView::restore (graph, view);
    EXPECT_FALSE (result.voices[2].enabled[4]);
    EXPECT_TRUE (result.voices[0].enabled[0]);
    ASSERT_EQ (result.routing.size(), 4u);
    EXPECT_EQ (result.routing.front().id, 4);
    // The steps move with their ids: the cabinet's step 4 is now first and the gate's step 1 is
    // last.
    EXPECT_EQ (result.routing.back().id, 1);

    view = SimpleRigView::project (graph);
    view.parallel = true;
    // Slots 0 and 1 stay on lane 0 before the split. Slot 2 goes to path A and slot 3 after the
    // split, which leaves path B empty.
    view.lane[2] = 1;
    view.lane[3] = 3;
    result = SimpleRigView::restore (graph, view);

    ASSERT_EQ (result.routing.size(), 4u);   // gate, compressor, split, cabinet
    const auto& split = result.routing[2];
    EXPECT_EQ (split.voice, -1);
    // The new split plays no voice (-1) and takes id 5, one past the highest existing step id.
    EXPECT_EQ (split.id, 5);
    ASSERT_EQ (split.a.size(), 1u);
    EXPECT_EQ (split.a[0].id, 3);
    EXPECT_TRUE (split.b.empty());
    EXPECT_EQ (result.routing[3].id, 4);
    EXPECT_TRUE (InstanceGraph::valid (result));

    // Switching the split off again keeps every voice step and its id.
    auto back = SimpleRigView::project (result);
    back.parallel = false;
    const auto serial = SimpleRigView::restore (result, back);
    ASSERT_EQ (serial.routing.size(), 4u);
    EXPECT_EQ (serial.routing[2].id, 3);
}

// A second default RouteStep, a split with voice -1, is added at the top level with id 9. The
// graph stays valid but no longer fits the view.
TEST (SimpleRigView, TwoTopLevelSplitsAreNotSupported)
{
    auto graph = parallelGraph();
    RouteStep second;
    second.id = 9;
    graph.routing.push_back (second);
    ASSERT_TRUE (InstanceGraph::valid (graph));

    EXPECT_FALSE (SimpleRigView::supports (graph));

    auto view = SimpleRigView::project (graph);
    view.present[0] = false;
    // For an unsupported graph, restore ignores the view's edits and returns the base.
    EXPECT_EQ (SimpleRigView::restore (graph, view), graph);

    auto nested = parallelGraph();
    nested.routing[1].a.push_back (second);
    EXPECT_FALSE (SimpleRigView::supports (nested));
}

TEST (SimpleRigView, UnplacedLastVoiceIsPlaced)
{
    auto graph = parallelGraph();
    State extra;
    extra.instanceEffect = 9;
    // The voice has no step, so the graph is unsupported and slot 4 projects as absent.
    graph.voices.push_back (extra);   // voice 4, played by no step yet
    ASSERT_FALSE (SimpleRigView::supports (graph));
    EXPECT_EQ (SimpleRigView::node (graph, 4), nullptr);

    auto view = SimpleRigView::project (graph);
    EXPECT_FALSE (view.present[4]);
    view.present[4] = true;
    view.lane[4] = 1;   // onto path A, after the delay

    const auto result = SimpleRigView::restore (graph, view);
    ASSERT_TRUE (SimpleRigView::supports (result));
    const auto* placed = SimpleRigView::node (result, 4);
    ASSERT_NE (placed, nullptr);
    // The placed step gets id 6, one past the five existing steps, and goes at the end of path A.
    EXPECT_EQ (placed->id, 6);
    ASSERT_EQ (result.routing[1].a.size(), 2u);
    // Pointer equality shows that node points into the result's own routing.
    EXPECT_EQ (&result.routing[1].a[1], placed);

    // Without the slot placed in the view, the base stays as it is.
    EXPECT_EQ (SimpleRigView::restore (graph, SimpleRigView::project (graph)), graph);
}

TEST (SimpleRigView, BrokenGraphsNeverIndexPastTheSlots)
{
    // 40 voices with block types outside 0..35: more voices than slots, and no own switch to mirror.
    State graph;
    graph.instanceRouting = true;
    for (int i = 0; i < 40; ++i)
    {
        State voice;
        // Even voices get types 40 and above, odd ones get -1, so no voice maps onto a valid slot
        // of its own.
        voice.instanceEffect = i % 2 == 0 ? 40 + i : -1;
        graph.voices.push_back (voice);
        RouteStep step;
        step.id = i + 1;
        step.voice = i;
        graph.routing.push_back (step);
    }
    graph.routing.push_back (graph.routing[0]);   // a voice played twice

    EXPECT_FALSE (SimpleRigView::supports (graph));
    const auto view = SimpleRigView::project (graph);
    for (int k = 0; k < 36; ++k)
    {
        // Every slot shows present, and the switches mirror the graph's top-level enabled array.
        EXPECT_TRUE (view.present[(size_t) k]);
        EXPECT_EQ (view.enabled[(size_t) k], graph.enabled[(size_t) k]);
    }
    EXPECT_EQ (SimpleRigView::restore (graph, view), graph);

}

TEST (SimpleRigView, NodeSearchesDepthFirst)
{
    const auto graph = parallelGraph();
    // node looks through top-level steps and both paths of the split, and returns nullptr for a
    // voice that no step plays.
    EXPECT_EQ (SimpleRigView::node (graph, 0), &graph.routing[0]);
    EXPECT_EQ (SimpleRigView::node (graph, 1), &graph.routing[1].a[0]);
    EXPECT_EQ (SimpleRigView::node (graph, 2), &graph.routing[1].b[0]);
    EXPECT_EQ (SimpleRigView::node (graph, 3), &graph.routing[2]);
    EXPECT_EQ (SimpleRigView::node (graph, 4), nullptr);
}

} // namespace
} // namespace ombrel
