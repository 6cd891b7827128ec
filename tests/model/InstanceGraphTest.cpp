/*
 * Tests the instance graph, which stores a preset as a list of route steps that either play one
 * voice (a nested `State`) or split into two paths. `InstanceGraph::valid` and `Preset::valid`
 * must agree on the structural rules, built up by mutating a three-voice serial graph. `encode`
 * and `decode` turn a step list into and from a `juce::var` array; decode is strict about JSON
 * types and bounds both the number of steps and the depth. `migrate` turns a flat rig of present
 * types and lanes into an equivalent graph and leaves an existing graph unchanged.
 */
#include "model/InstanceGraph.h"
#include "model/Preset.h"

#include <gtest/gtest.h>

#include <functional>

namespace ombrel
{
namespace
{

// A step that plays voice `voice` and has no paths.
RouteStep voiceStep (int id, int voice)
{
    RouteStep step;
    step.id = id;
    step.voice = voice;
    return step;
}

// A step with two child paths and its voice left at the default, so it reads as a split.
RouteStep splitStep (int id, std::vector<RouteStep> a = {}, std::vector<RouteStep> b = {})
{
    RouteStep step;
    step.id = id;
    step.a = std::move (a);
    step.b = std::move (b);
    return step;
}

/** A graph of `count` gate voices played one after another, step ids 1..count. */
State serialGraph (int count)
{
    State graph;
    // Without this flag the state is read as a flat rig rather than a graph.
    graph.instanceRouting = true;

    for (int i = 0; i < count; ++i)
    {
        State voice;
        voice.instanceEffect = 0;
        graph.voices.push_back (voice);
        // Step ids run 1..count and step i plays voice i, so every voice is used exactly once,
        // which the rules require.
        graph.routing.push_back (voiceStep (i + 1, i));
    }

    return graph;
}

struct GraphCase
{
    // Names the case in failure output.
    const char* what;
    std::function<void (State&)> apply;
    bool valid;
};

TEST (InstanceGraphValid, Rules)
{
    // Taken together the rules are: ids from 1 to 10^9 and unique across the whole tree; every
    // voice used exactly once, with indices from -1 to the last voice; voice steps carry no paths
    // and are never terminal; a split inside a path has no route, is not terminal and has no split
    // below it; a terminal split comes last and routes to 1 and 2; routes stay at or below 2;
    // levels lie from 0 to 1 and are not NaN; there are at most eight splits; and each voice is a
    // valid preset of the graph's edition with an effect from 0 to 35 and no voices of its own.
    const std::vector<GraphCase> cases {
        { "three serial voices", [] (State&) {}, true },
        { "id 0", [] (State& g) { g.routing[0].id = 0; }, false },
        { "id 10^9", [] (State& g) { g.routing[0].id = 1000000000; }, true },
        { "id 10^9 + 1", [] (State& g) { g.routing[0].id = 1000000001; }, false },
        { "repeated id", [] (State& g) { g.routing[1].id = 1; }, false },
        { "repeated id inside a path", [] (State& g) { g.routing.pop_back(); g.routing.push_back (splitStep (9, { voiceStep (1, 2) })); }, false },
        { "voice used twice", [] (State& g) { g.routing[2].voice = 0; }, false },
        { "voice never used", [] (State& g) { g.routing.pop_back(); }, false },
        { "voice index past the end", [] (State& g) { g.routing[2].voice = 3; }, false },
        { "voice below -1", [] (State& g) { g.routing[2].voice = -2; }, false },
        { "voice step with a path", [] (State& g) { g.routing[0].a.push_back (voiceStep (9, 2)); g.routing.pop_back(); }, false },
        { "terminal voice step", [] (State& g) { g.routing[0].terminal = true; }, false },
        { "split in a path", [] (State& g) { g.routing.push_back (splitStep (9, { splitStep (10) })); }, true },
        { "split in a path with a route", [] (State& g) { auto inner = splitStep (10); inner.routeA = 1; g.routing.push_back (splitStep (9, { inner })); }, false },
        { "terminal split in a path", [] (State& g) { auto inner = splitStep (10); inner.terminal = true; g.routing.push_back (splitStep (9, {}, { inner })); }, false },
        { "split at depth 2", [] (State& g) { g.routing.push_back (splitStep (9, { splitStep (10, { splitStep (11) }) })); }, false },
        { "terminal split last, routes 1/2", [] (State& g) { auto s = splitStep (9); s.terminal = true; s.routeA = 1; s.routeB = 2; g.routing.push_back (s); }, true },
        { "terminal split not last", [] (State& g) { auto s = splitStep (9); s.terminal = true; s.routeA = 1; s.routeB = 2; g.routing.insert (g.routing.begin(), s); }, false },
        { "terminal split routes 0/2", [] (State& g) { auto s = splitStep (9); s.terminal = true; s.routeB = 2; g.routing.push_back (s); }, false },
        { "split route 3", [] (State& g) { auto s = splitStep (9); s.routeA = 3; g.routing.push_back (s); }, false },
        { "split level above 1", [] (State& g) { auto s = splitStep (9); s.levelB = 1.01f; g.routing.push_back (s); }, false },
        { "split level NaN", [] (State& g) { auto s = splitStep (9); s.levelA = std::nanf (""); g.routing.push_back (s); }, false },
        { "eight splits", [] (State& g) { for (int i = 0; i < 8; ++i) g.routing.push_back (splitStep (10 + i)); }, true },
        { "nine splits", [] (State& g) { for (int i = 0; i < 9; ++i) g.routing.push_back (splitStep (10 + i)); }, false },
        { "voice with its own voices", [] (State& g) { g.voices[0].voices.push_back ({}); }, false },
        { "voice of another edition", [] (State& g) { g.voices[0].product = ProductFlavor::bass; }, false },
        { "voice with no effect", [] (State& g) { g.voices[0].instanceEffect = -1; }, false },
        { "voice with effect 36", [] (State& g) { g.voices[0].instanceEffect = 36; }, false },
        { "invalid voice", [] (State& g) { g.voices[0].name = " "; }, false },
    };

    for (const auto& c : cases)
    {
        // Each case starts from a fresh graph so mutations never pile up.
        State graph = serialGraph (3);
        c.apply (graph);
        EXPECT_EQ (InstanceGraph::valid (graph), c.valid) << c.what;
        EXPECT_EQ (Preset::valid (graph), c.valid) << c.what;
    }
}

TEST (InstanceGraphValid, VoiceAndStepLimits)
{
    // At most 32 voices.
    EXPECT_TRUE (InstanceGraph::valid (serialGraph (32)));
    EXPECT_FALSE (InstanceGraph::valid (serialGraph (33)));

    // The longest chain the other limits allow: 32 voices and 8 splits.
    State graph = serialGraph (32);
    for (int i = 0; i < 8; ++i)
        graph.routing.push_back (splitStep (100 + i));
    // 32 voice steps plus 8 splits is 40 top-level steps, which is exactly the number `decode`
    // accepts.
    EXPECT_TRUE (InstanceGraph::valid (graph));
}

TEST (InstanceGraphValid, AtMostEightNamVoices)
{
    // A NAM voice here is either effect 33 or effect 4 with `ampMode` 3; eight pass and nine fail,
    // whichever kind they are.
    for (int namVoices : { 8, 9 })
    {
        for (bool pedals : { false, true })
        {
            State graph = serialGraph (namVoices);
            for (auto& voice : graph.voices)
            {
                // `ampMode` 3 is also set on the effect-33 voices, which shows that their count
                // does not depend on the amp flag.
                voice.instanceEffect = pedals ? 33 : 4;
                voice.ampMode = 3;
            }
            EXPECT_EQ (InstanceGraph::valid (graph), namVoices == 8) << namVoices << (pedals ? " pedals" : " amps");
        }
    }

    // Amplifiers running a built-in model do not count.
    State graph = serialGraph (9);
    for (auto& voice : graph.voices)
        voice.instanceEffect = 4;
    EXPECT_TRUE (InstanceGraph::valid (graph));
}

// Uses the framework's own JSON parser, standing for whatever produced the var, independent of the
// codec under test.
juce::var parse (const char* json)
{
    return juce::JSON::parse (juce::String (json));
}

TEST (InstanceGraphCodec, EncodeThenDecodeGivesTheSameChain)
{
    // Covers a voice step, a split holding a nested split, and non-default levels, routes and a
    // terminal flag.
    std::vector<RouteStep> chain { voiceStep (1, 0), splitStep (2, { voiceStep (3, 1), splitStep (4, { voiceStep (5, 2) }) },
                                                      { voiceStep (6, 3) }) };
    // 0.25 and 1.0 are exact in binary, so equality holds after the text round trip.
    chain[1].levelA = 0.25f;
    chain[1].levelB = 1.0f;
    chain[1].routeA = 1;
    chain[1].routeB = 2;
    chain[1].terminal = true;

    const auto encoded = InstanceGraph::encode (chain);
    ASSERT_TRUE (encoded.isArray());

    // Keys in their fixed order.
    auto* first = encoded[0].getDynamicObject();
    ASSERT_NE (first, nullptr);
    juce::StringArray names;
    for (const auto& property : first->getProperties())
        names.add (property.name.toString());
    EXPECT_EQ (names.joinIntoString (","), "id,voice,a,b,levelA,levelB,routeA,routeB,terminal");

    // Through text as well, as a preset file would carry it.
    for (const auto& value : { encoded, parse (juce::JSON::toString (encoded).toRawUTF8()) })
    {
        std::vector<RouteStep> decoded;
        ASSERT_TRUE (InstanceGraph::decode (value, decoded, 0));
        EXPECT_EQ (decoded, chain);
    }

    // An empty chain encodes as an empty array.
    EXPECT_EQ (InstanceGraph::encode ({}).size(), 0);
}

TEST (InstanceGraphCodec, DecodeIsStrict)
{
    // Whole-number levels are accepted and widened to float, as `levelA` 1 shows; the faults below
    // are each a single change to this one step.
    const juce::String good = R"({"id":1,"voice":0,"a":[],"b":[],"levelA":1,"levelB":0.5,"routeA":0,"routeB":0,"terminal":false})";

    std::vector<RouteStep> decoded;
    ASSERT_TRUE (InstanceGraph::decode (parse (("[" + good + "]").toRawUTF8()), decoded, 0));
    ASSERT_EQ (decoded.size(), 1u);
    EXPECT_EQ (decoded[0].levelA, 1.0f);

    struct Case
    {
        const char* what;
        juce::String from, to;
    };

    // Integer fields must be JSON integers that fit 32 bits, booleans must be booleans, levels
    // must be numbers that are not 64-bit integers, paths must be arrays, and every key must be
    // present.
    const std::vector<Case> faults {
        { "id as a fraction", "\"id\":1", "\"id\":1.0" },
        { "id as text", "\"id\":1", "\"id\":\"1\"" },
        { "id beyond 32 bits", "\"id\":1", "\"id\":4294967297" },
        { "voice absent", "\"voice\":0,", "" },
        { "terminal as a number", "\"terminal\":false", "\"terminal\":0" },
        { "level as text", "\"levelB\":0.5", "\"levelB\":\"0.5\"" },
        { "level as a 64-bit integer", "\"levelB\":0.5", "\"levelB\":4294967297" },
        { "path as an object", "\"a\":[]", "\"a\":{}" },
        { "path absent", "\"b\":[],", "" },
        { "route as bool", "\"routeA\":0", "\"routeA\":false" },
    };

    for (const auto& c : faults)
    {
        auto text = "[" + good.replace (c.from, c.to) + "]";
        // Checks that the replacement really changed the text, so no case passes by accident.
        ASSERT_NE (text, "[" + good + "]") << c.what;
        std::vector<RouteStep> chain;
        EXPECT_FALSE (InstanceGraph::decode (parse (text.toRawUTF8()), chain, 0)) << c.what;
    }

    std::vector<RouteStep> chain;
    EXPECT_FALSE (InstanceGraph::decode (parse ("{}"), chain, 0));
    EXPECT_FALSE (InstanceGraph::decode (parse ("[1]"), chain, 0));
    // A top-level object, a bare number in the list and a void var are all refused.
    EXPECT_FALSE (InstanceGraph::decode (juce::var(), chain, 0));
    EXPECT_TRUE (InstanceGraph::decode (parse ("[]"), chain, 0));
    EXPECT_TRUE (chain.empty());
    // The last argument is the depth the list is read at; depth 3 is refused even for an empty
    // list, which is what stops `depthThree` below.
    EXPECT_FALSE (InstanceGraph::decode (parse ("[]"), chain, 3));

    // -2147483648 is a 32-bit int even though the parser hands it over as a 64-bit value.
    const auto smallest = juce::String (R"([{"id":-2147483648,"voice":-1,"a":[],"b":[],"levelA":0,"levelB":0,"routeA":0,"routeB":0,"terminal":true}])");
    EXPECT_TRUE (InstanceGraph::decode (parse (smallest.toRawUTF8()), chain, 0));
    ASSERT_EQ (chain.size(), 1u);
    EXPECT_EQ (chain[0].id, std::numeric_limits<int>::min());
}

TEST (InstanceGraphCodec, DecodeRefusesTooManyStepsAndTooDeepPaths)
{
    std::vector<RouteStep> forty, fortyOne;
    // The first 40 steps go to `forty` and the 41st to `fortyOne`, which then gets the 40
    // prepended, giving 40 and 41 steps with ids 1..41.
    for (int i = 0; i < 41; ++i)
        (i < 40 ? forty : fortyOne).push_back (voiceStep (i + 1, i));
    fortyOne.insert (fortyOne.begin(), forty.begin(), forty.end());

    std::vector<RouteStep> decoded;
    EXPECT_TRUE (InstanceGraph::decode (InstanceGraph::encode (forty), decoded, 0));
    decoded.clear();
    EXPECT_FALSE (InstanceGraph::decode (InstanceGraph::encode (fortyOne), decoded, 0));

    // Decode accepts a split two deep even though `valid` refuses a split inside a path's split,
    // so decoding alone does not enforce the graph rules.
    const std::vector<RouteStep> depthTwo { splitStep (1, { splitStep (2, { voiceStep (3, 0) }) }) };
    const std::vector<RouteStep> depthThree { splitStep (1, { splitStep (2, { splitStep (3, { voiceStep (4, 0) }) }) }) };

    decoded.clear();
    EXPECT_TRUE (InstanceGraph::decode (InstanceGraph::encode (depthTwo), decoded, 0));
    decoded.clear();
    EXPECT_FALSE (InstanceGraph::decode (InstanceGraph::encode (depthThree), decoded, 0));
}

// Builds a flat rig: `present` is cleared first so only the listed types are on, each with its
// lane.
State flatRig (std::vector<std::pair<int, int>> typesAndLanes)
{
    State state;
    state.present.fill (false);
    for (auto [type, lane] : typesAndLanes)
    {
        state.present[(size_t) type] = true;
        state.lane[(size_t) type] = lane;
    }
    return state;
}

TEST (InstanceGraphMigrate, SerialRig)
{
    // With every lane at 0, migration gives a plain serial chain in type order.
    State rig = flatRig ({ { 0, 0 }, { 1, 0 }, { 4, 0 }, { 5, 0 } });
    rig.ampMode = 5;
    rig.cabMode = 2;
    // Each path is copied only to the voice that uses it: `namPath` to the amp, `irPath` to the
    // cabinet, and `namZododPath` to none, since type 33 is absent.
    rig.namPath = "/captures/amp.nam";
    rig.irPath = "/irs/cab.wav";
    rig.namZododPath = "/captures/pedal.nam";
    MidiBinding onGain, onBlend, onInput;
    onGain.target = "ampGain";
    onGain.cc = 1;
    onBlend.target = "bassBlend";
    onBlend.cc = 2;
    onInput.target = "inputDb";
    onInput.cc = 3;
    onInput.minimum = -24;
    onInput.maximum = 24;
    rig.midiBindings = { onGain, onBlend, onInput };
    ASSERT_TRUE (Preset::valid (rig));

    const State graph = InstanceGraph::migrate (rig);

    EXPECT_TRUE (graph.instanceRouting);
    ASSERT_EQ (graph.routing.size(), 4u);
    ASSERT_EQ (graph.voices.size(), 4u);
    const int types[] { 0, 1, 4, 5 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (graph.routing[(size_t) i], voiceStep (i + 1, i));
        const auto& voice = graph.voices[(size_t) i];
        EXPECT_EQ (voice.instanceEffect, types[i]);
        EXPECT_TRUE (voice.midiBindings.empty());
        // Each voice has only its own type present.
        for (int type = 0; type < effectTypeCount; ++type)
            EXPECT_EQ (voice.present[(size_t) type], type == types[i]);
    }

    EXPECT_EQ (graph.voices[0].name, "Gate");
    EXPECT_EQ (graph.voices[1].name, "Compressor");
    // Voice names come from the models: `ampMode` 5 and `cabMode` 2 name these two.
    EXPECT_EQ (graph.voices[2].name, "Chime Class A");
    EXPECT_EQ (graph.voices[3].name, "External WAV IR");

    EXPECT_EQ (graph.voices[0].namPath, "");
    EXPECT_EQ (graph.voices[0].irPath, "");
    EXPECT_EQ (graph.voices[2].namPath, "/captures/amp.nam");
    EXPECT_EQ (graph.voices[2].irPath, "");
    EXPECT_EQ (graph.voices[2].namZododPath, "");
    EXPECT_EQ (graph.voices[3].irPath, "/irs/cab.wav");
    EXPECT_EQ (graph.voices[3].namPath, "");

    ASSERT_EQ (graph.midiBindings.size(), 3u);
    // Bindings on amp targets move to instance 3, the id of the step that plays the amp voice,
    // while the input binding stays at 0.
    EXPECT_EQ (graph.midiBindings[0].instanceId, 3);
    EXPECT_EQ (graph.midiBindings[1].instanceId, 3);
    EXPECT_EQ (graph.midiBindings[2].instanceId, 0);

    EXPECT_EQ (graph.name, rig.name);
    EXPECT_TRUE (Preset::valid (graph));
    // Migrating a graph gives it back unchanged.
    EXPECT_EQ (InstanceGraph::migrate (graph), graph);
}

TEST (InstanceGraphMigrate, ParallelRig)
{
    // Lane 0 plays before the split, lanes 1 and 2 become branches A and B, and lane 3 plays after
    // it; step ids are given in order of appearance, so the split is 2, its branches 3 and 4, and
    // the last step 5.
    State rig = flatRig ({ { 0, 0 }, { 6, 1 }, { 7, 2 }, { 4, 3 } });
    rig.parallel = true;
    rig.branchALevel = 0.3f;
    rig.branchBLevel = 0.9f;
    rig.routeA = 2;
    rig.routeB = 1;
    ASSERT_TRUE (Preset::valid (rig));

    const State graph = InstanceGraph::migrate (rig);

    RouteStep split = splitStep (2, { voiceStep (3, 1) }, { voiceStep (4, 2) });
    split.levelA = 0.3f;
    split.levelB = 0.9f;
    split.routeA = 2;
    split.routeB = 1;
    const std::vector<RouteStep> expected { voiceStep (1, 0), split, voiceStep (5, 3) };
    EXPECT_EQ (graph.routing, expected);

    ASSERT_EQ (graph.voices.size(), 4u);
    EXPECT_EQ (graph.voices[0].instanceEffect, 0);
    EXPECT_EQ (graph.voices[1].instanceEffect, 6);
    EXPECT_EQ (graph.voices[2].instanceEffect, 7);
    EXPECT_EQ (graph.voices[3].instanceEffect, 4);
    EXPECT_EQ (graph.voices[1].name, "Echo Digital");
    EXPECT_EQ (graph.voices[2].name, "Bloom Hall");
    // The rig-wide parallel flag is not copied into the voices.
    for (const auto& voice : graph.voices)
        EXPECT_FALSE (voice.parallel);
    EXPECT_TRUE (Preset::valid (graph));
}

TEST (InstanceGraphMigrate, SplitOutputsBecomeATerminalSplit)
{
    State rig = flatRig ({ { 0, 0 }, { 6, 1 }, { 7, 2 } });
    rig.parallel = rig.splitOutputs = true;
    rig.routeA = 1;
    rig.routeB = 2;
    ASSERT_TRUE (Preset::valid (rig));

    const State graph = InstanceGraph::migrate (rig);
    // With no lane-3 effect, the chain is the gate plus the split, and the split becomes terminal
    // because the outputs were split.
    ASSERT_EQ (graph.routing.size(), 2u);
    EXPECT_TRUE (graph.routing.back().terminal);
    EXPECT_TRUE (Preset::valid (graph));
}

TEST (InstanceGraphMigrate, VoiceNamesFollowTheEditionAndTheModel)
{
    struct Case
    {
        int type;
        std::function<void (State&)> apply;
        const char* name;
    };

    // The edition and the mode fields pick the name. `synthWave` 0.5 already gives Square and 0.49
    // gives Saw. An out-of-range `ampMode` or a NaN wave falls back to the generic type name.
    const std::vector<Case> cases {
        { 4, [] (State& s) { s.product = ProductFlavor::bass; s.ampMode = 2; }, "Tide Parallel Drive" },
        { 5, [] (State& s) { s.product = ProductFlavor::acoustic; s.cabMode = 3; }, "Clear Body" },
        { 5, [] (State& s) { s.product = ProductFlavor::bass; s.cabMode = 2; }, "External Bass IR" },
        { 28, [] (State& s) { s.synthWave = 0.5f; }, "Neon Square" },
        { 28, [] (State& s) { s.synthWave = 0.49f; }, "Neon Saw" },
        { 28, [] (State& s) { s.synthWave = 10.5f; }, "Console Bass" },
        { 33, [] (State&) {}, "NAM Zodod" },
        { 32, [] (State& s) { s.powerAmpMode = 2; }, "British Push-Pull" },
        { 35, [] (State& s) { s.acousticSimMode = 3; }, "Acoustic Parlor Pick" },
        { 12, [] (State&) {}, "Tremolo" },
        { 4, [] (State& s) { s.ampMode = 42; }, "Amplifier" },
        { 28, [] (State& s) { s.synthWave = std::nanf (""); }, "Guitar Synth" },
    };

    for (const auto& c : cases)
    {
        State rig = flatRig ({ { c.type, 0 } });
        c.apply (rig);
        const State graph = InstanceGraph::migrate (rig);
        ASSERT_EQ (graph.voices.size(), 1u);
        EXPECT_EQ (graph.voices[0].name, c.name) << c.type;
    }
}

} // namespace
} // namespace ombrel
