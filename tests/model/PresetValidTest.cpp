/*
 * Tests Preset's validity rules on State: the float parameter table, the range check for every
 * float, and single changes to a default State. It also covers MIDI bindings on a flat rig and on
 * a routed graph, which effect type owns which parameter key, and how midiDestination finds the
 * voice behind a route step id. Most tests apply one change to a fresh default State through a
 * lambda and compare Preset::valid with the expected result. graphWithAmp builds the small routed
 * graph shared by the binding and destination tests.
 */
#include "model/EffectNames.h"
#include "model/Preset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace ombrel
{
namespace
{

// The table must have 214 rows, each with its own key and its own State member.
TEST (FloatParameters, TableHas214DistinctRows)
{
    const auto& table = Preset::floatParameters();
    ASSERT_EQ (table.size(), 214u);

    std::set<juce::String> keys;
    std::set<size_t> offsets;
    const State state;

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.key);
        EXPECT_TRUE (keys.insert (row.key).second);
        // A member's offset is its address minus that of the State. Two rows naming one member
        // share an offset, so the second insertion fails.
        EXPECT_TRUE (offsets.insert ((size_t) (reinterpret_cast<const char*> (&(state.*row.member))
                                               - reinterpret_cast<const char*> (&state))).second);
        EXPECT_LT (row.minimum, row.maximum);
        // Each row records a schema number from 2 to 21.
        EXPECT_GE (row.schema, 2);
        EXPECT_LE (row.schema, 21);

        // The default State must already lie inside every row's range.
        const float value = state.*row.member;
        EXPECT_GE (value, row.minimum);
        EXPECT_LE (value, row.maximum);
    }

    // Spot checks pin the order of the rows at both ends and at four positions.
    EXPECT_STREQ (table.front().key, "eq100");
    EXPECT_STREQ (table[22].key, "bpm");
    EXPECT_STREQ (table[46].key, "cabLevelDb");
    EXPECT_EQ (table[46].schema, 18);
    EXPECT_STREQ (table[141].key, "namAmpInputDb");
    EXPECT_STREQ (table.back().key, "acousticNotch2Gain");
    // Every call returns the same table object, not a copy.
    EXPECT_EQ (&Preset::floatParameters(), &table);
}

TEST (PresetValid, EveryFloatOnBothEndsOfItsRangeIsValid)
{
    // All floats at their minimum at once, then all at their maximum, must be valid together.
    for (bool atMaximum : { false, true })
    {
        State state;
        for (const auto& row : Preset::floatParameters())
            state.*row.member = atMaximum ? row.maximum : row.minimum;

        EXPECT_TRUE (Preset::valid (state)) << (atMaximum ? "maximum" : "minimum");
    }

    for (const auto& row : Preset::floatParameters())
    {
        SCOPED_TRACE (row.key);
        State state;
        state.outputsLinked = false;   // lets one output level move alone

        for (float value : { row.minimum, row.maximum })
        {
            state.*row.member = value;
            EXPECT_TRUE (Preset::valid (state)) << value;
        }

        // NaN, both infinities and the nearest floats just outside the range must each fail.
        // nextafter toward 1e30 gives the next float above maximum, and toward -1e30 the next
        // float below minimum.
        for (float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::nextafter (row.maximum, 1e30f),
                             std::nextafter (row.minimum, -1e30f) })
        {
            // Only this row's member differs from the default, so the refusal comes from it alone.
            state.*row.member = value;
            EXPECT_FALSE (Preset::valid (state)) << value;
        }
    }
}

// One named change to a default State, and whether the result must be valid.
struct Mutation
{
    const char* what;
    std::function<void (State&)> apply;
    bool valid;
};

TEST (PresetValid, MutationsOfTheDefault)
{
    // Names must not be blank and may have at most 120 characters, counted as characters, since
    // 120 repeats of a two-byte sequence pass. A reference must be one JSON object of at most
    // 16384 characters: the wrapper {"n":"..."} adds 8 to the repeat, so 16376 + 8 = 16384 passes
    // and 16380 + 8 = 16388 fails.
    const std::vector<Mutation> cases {
        { "cabLowCut equals cabHighCut", [] (State& s) { s.cabLowCut = s.cabHighCut = 400; }, false },
        { "name of spaces", [] (State& s) { s.name = "   "; }, false },
        { "empty name", [] (State& s) { s.name = {}; }, false },
        { "name of 120", [] (State& s) { s.name = juce::String::repeatedString ("x", 120); }, true },
        { "name of 121", [] (State& s) { s.name = juce::String::repeatedString ("x", 121); }, false },
        { "name of 120 non-ASCII characters", [] (State& s) { s.name = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 120); }, true },
        { "reference {}", [] (State& s) { s.guitarReferenceJson = "{}"; }, true },
        { "reference object", [] (State& s) { s.guitarReferenceJson = R"({"name":"x","bands":[1,2],"inputRmsDb":-20})"; }, true },
        { "reference []", [] (State& s) { s.guitarReferenceJson = "[]"; }, false },
        { "reference x", [] (State& s) { s.guitarReferenceJson = "x"; }, false },
        { "reference with trailing text", [] (State& s) { s.guitarReferenceJson = "{} x"; }, false },
        { "reference with a trailing comma", [] (State& s) { s.guitarReferenceJson = "{\"a\":1,}"; }, false },
        { "reference of white space", [] (State& s) { s.guitarReferenceJson = "  "; }, false },
        { "reference whose name the framework's writer gave a bell as \\a", [] (State& s) { s.guitarReferenceJson = R"({"name":"Bell\atone"})"; }, true },
        { "reference of 16384 characters", [] (State& s) { s.guitarReferenceJson = "{\"n\":\"" + juce::String::repeatedString ("a", 16376) + "\"}"; }, true },
        { "reference too long", [] (State& s) { s.guitarReferenceJson = "{\"n\":\"" + juce::String::repeatedString ("a", 16380) + "\"}"; }, false },
        { "bass ampMode 4", [] (State& s) { s.product = ProductFlavor::bass; s.ampMode = 4; }, false },
        { "acoustic cabMode 4", [] (State& s) { s.product = ProductFlavor::acoustic; s.cabMode = 4; }, false },
        { "bass ampMode 3", [] (State& s) { s.product = ProductFlavor::bass; s.ampMode = 3; }, true },
        { "guitar ampMode 8", [] (State& s) { s.ampMode = 8; }, true },
        { "guitar ampMode 9", [] (State& s) { s.ampMode = 9; }, false },
        { "product 3", [] (State& s) { s.product = static_cast<ProductFlavor> (3); }, false },
        { "parallel split routes 1/2", [] (State& s) { s.parallel = s.splitOutputs = true; s.routeA = 1; s.routeB = 2; }, true },
        { "parallel split routes 0/2", [] (State& s) { s.parallel = s.splitOutputs = true; s.routeB = 2; }, false },
        { "parallel split routes 1/1", [] (State& s) { s.parallel = s.splitOutputs = true; s.routeA = 1; s.routeB = 1; }, false },
        { "present type in lane 3", [] (State& s) { s.parallel = s.splitOutputs = true; s.routeA = 1; s.routeB = 2; s.lane[4] = 3; }, false },
        { "absent type in lane 3", [] (State& s) { s.parallel = s.splitOutputs = true; s.routeA = 1; s.routeB = 2; s.lane[20] = 3; }, true },
        { "split outputs without parallel", [] (State& s) { s.splitOutputs = true; s.routeA = 2; s.routeB = 0; }, true },
        { "route 3", [] (State& s) { s.routeB = 3; }, false },
        { "lane 4 on an absent type", [] (State& s) { s.lane[30] = 4; }, false },
        { "order not a permutation", [] (State& s) { s.order[1] = 0; }, false },
        { "order entry 36", [] (State& s) { s.order[35] = 36; }, false },
        { "linked outputs differ", [] (State& s) { s.output1Db = -1; }, false },
        { "linked mutes differ", [] (State& s) { s.output2Muted = true; }, false },
        { "unlinked outputs differ", [] (State& s) { s.outputsLinked = false; s.output1Db = -1; s.output2Muted = true; }, true },
        { "fractional bpm", [] (State& s) { s.bpm = 120.5f; }, true },
        { "all 36 types present", [] (State& s) { s.present.fill (true); }, true },
        { "enabled but absent", [] (State& s) { s.enabled.fill (true); s.present.fill (false); }, true },
        { "genre of 81", [] (State& s) { s.genre = juce::String::repeatedString ("g", 81); }, false },
        { "path of 4097", [] (State& s) { s.irPath = juce::String::repeatedString ("p", 4097); }, false },
        { "16 tags", [] (State& s) { for (int i = 0; i < 16; ++i) s.tags.add ("t" + juce::String (i)); }, true },
        { "17 tags", [] (State& s) { for (int i = 0; i < 17; ++i) s.tags.add ("t" + juce::String (i)); }, false },
        { "blank tag", [] (State& s) { s.tags.add (" "); }, false },
        { "tag of 41", [] (State& s) { s.tags.add (juce::String::repeatedString ("t", 41)); }, false },
        { "negative delayMode", [] (State& s) { s.delayMode = -1; }, false },
        { "eqMode 3", [] (State& s) { s.eqMode = 3; }, false },
        { "namCalibrated 3", [] (State& s) { s.namCalibrated = 3; }, false },
        { "instanceEffect of a flat rig is free", [] (State& s) { s.instanceEffect = 99; }, true },
        { "flat rig with routing", [] (State& s) { s.routing.push_back ({}); }, false },
    };

    // Each case starts from a fresh default, so the pairs read as limits. ampMode may be at most 8
    // for guitar and 3 for bass. A preset holds at most 16 tags of up to 40 characters, a genre of
    // up to 80 characters and paths of up to 4096, and order must be a permutation. A parallel
    // split accepts routes 1/2 but not 0/2 or 1/1.
    for (const auto& c : cases)
    {
        State state;
        c.apply (state);
        EXPECT_EQ (Preset::valid (state), c.valid) << c.what;
    }
}

// Builds a binding and, for a known target, copies the row's range into it, so it is in range
// unless a case changes that. An unknown target keeps the binding's default range.
MidiBinding binding (const char* target, int cc, int channel = 1, std::uint32_t device = 0, int instanceId = 0)
{
    MidiBinding b;
    b.target = target;
    b.cc = cc;
    b.channel = channel;
    b.device = device;
    b.instanceId = instanceId;

    if (auto* row = Preset::findFloatParameter (target))
    {
        b.minimum = row->minimum;
        b.maximum = row->maximum;
    }

    return b;
}

/** A graph holding one amplifier voice (step 5) and one NAM pedal voice (step 7) behind a split (step 6). */
State graphWithAmp()
{
    State graph;
    graph.instanceRouting = true;
    graph.voices.resize (2);
    // Effect type 4 owns the amp parameters and 33 the namZodod ones, as the ownership test below
    // checks.
    graph.voices[0].instanceEffect = 4;
    graph.voices[1].instanceEffect = 33;

    RouteStep amp;
    amp.id = 5;
    amp.voice = 0;
    RouteStep split;
    split.id = 6;
    RouteStep pedal;
    pedal.id = 7;
    pedal.voice = 1;
    // The pedal sits inside the split's b branch, so finding step 7 means searching into branches.
    split.b.push_back (pedal);
    // The top level holds the amp step and the split; the split has no voice.
    graph.routing = { amp, split };
    return graph;
}

TEST (PresetValid, MidiBindings)
{
    // Keys of all rows in table order, used to bind 64 or 65 distinct targets.
    const juce::StringArray keys = [] {
        juce::StringArray k;
        for (const auto& row : Preset::floatParameters())
            k.add (row.key);
        return k;
    }();

    struct Case
    {
        const char* what;
        std::function<void (State&)> apply;
        bool valid;
    };

    // At most 64 bindings are allowed, and each target once. One CC on one channel may appear
    // twice only with two different non-zero devices. cc 128 and channels 0 and 17 are refused,
    // and so is a device name longer than 256. The range may shrink to a single value but must
    // stay inside the row's. An instance id must be 0 on a flat rig.
    const std::vector<Case> cases {
        { "64 bindings", [&] (State& s) { for (int i = 0; i < 64; ++i) s.midiBindings.push_back (binding (keys[i].toRawUTF8(), i)); }, true },
        { "65 bindings", [&] (State& s) { for (int i = 0; i < 65; ++i) s.midiBindings.push_back (binding (keys[i].toRawUTF8(), i)); }, false },
        { "CC 7 devices 11/12", [] (State& s) { s.midiBindings = { binding ("ampGain", 7, 1, 11), binding ("ampBass", 7, 1, 12) }; }, true },
        { "CC 7 devices 11/11", [] (State& s) { s.midiBindings = { binding ("ampGain", 7, 1, 11), binding ("ampBass", 7, 1, 11) }; }, false },
        { "CC 7 devices 0/12", [] (State& s) { s.midiBindings = { binding ("ampGain", 7, 1, 0), binding ("ampBass", 7, 1, 12) }; }, false },
        { "CC 7 on two channels", [] (State& s) { s.midiBindings = { binding ("ampGain", 7, 1), binding ("ampBass", 7, 2) }; }, true },
        { "same target twice", [] (State& s) { s.midiBindings = { binding ("ampGain", 7), binding ("ampGain", 8) }; }, false },
        { "unknown target", [] (State& s) { s.midiBindings = { binding ("ampVolume", 7) }; }, false },
        { "cc 128", [] (State& s) { s.midiBindings = { binding ("ampGain", 128) }; }, false },
        { "channel 0", [] (State& s) { s.midiBindings = { binding ("ampGain", 7, 0) }; }, false },
        { "channel 17", [] (State& s) { s.midiBindings = { binding ("ampGain", 7, 17) }; }, false },
        { "encoder mode 4", [] (State& s) { auto b = binding ("ampGain", 7); b.encoderMode = 4; s.midiBindings = { b }; }, false },
        { "device name of 257", [] (State& s) { auto b = binding ("ampGain", 7); b.deviceName = juce::String::repeatedString ("d", 257); s.midiBindings = { b }; }, false },
        { "minimum equals maximum", [] (State& s) { auto b = binding ("bpm", 7); b.minimum = b.maximum = 120; s.midiBindings = { b }; }, true },
        { "minimum above maximum", [] (State& s) { auto b = binding ("ampGain", 7); b.minimum = 0.6f; b.maximum = 0.5f; s.midiBindings = { b }; }, false },
        { "maximum above the row", [] (State& s) { auto b = binding ("ampGain", 7); b.maximum = 1.5f; s.midiBindings = { b }; }, false },
        { "minimum below the row", [] (State& s) { auto b = binding ("ampGain", 7); b.minimum = -0.1f; s.midiBindings = { b }; }, false },
        { "infinite maximum", [] (State& s) { auto b = binding ("ampGain", 7); b.maximum = std::numeric_limits<float>::infinity(); s.midiBindings = { b }; }, false },
        { "namAmpInputDb on the rig", [] (State& s) { s.midiBindings = { binding ("namAmpInputDb", 7) }; }, true },
        { "instance id on a flat rig", [] (State& s) { s.midiBindings = { binding ("ampGain", 7, 1, 0, 5) }; }, false },
        { "negative instance id", [] (State& s) { s.midiBindings = { binding ("ampGain", 7, 1, 0, -5) }; }, false },
    };

    for (const auto& c : cases)
    {
        State state;
        c.apply (state);
        EXPECT_EQ (Preset::valid (state), c.valid) << c.what;
    }
}

TEST (PresetValid, BindingsToVoices)
{
    struct Case
    {
        const char* what;
        std::vector<MidiBinding> bindings;
        bool valid;
    };

    // An id names a route step, and a voice step's bindings must target keys its effect type owns.
    // A split, an unknown id or a key no type owns is refused. One target may be bound once on the
    // rig and once on a voice, but not twice on one voice.
    const std::vector<Case> cases {
        { "amp voice owns ampGain", { binding ("ampGain", 7, 1, 0, 5) }, true },
        { "amp voice owns bassBlend", { binding ("bassBlend", 7, 1, 0, 5) }, true },
        { "amp voice does not own delayMix", { binding ("delayMix", 7, 1, 0, 5) }, false },
        { "pedal voice owns namZododMix", { binding ("namZododMix", 7, 1, 0, 7) }, true },
        { "namAmpInputDb belongs to no voice", { binding ("namAmpInputDb", 7, 1, 0, 5) }, false },
        { "an id naming the split", { binding ("ampGain", 7, 1, 0, 6) }, false },
        { "an id naming no step", { binding ("ampGain", 7, 1, 0, 8) }, false },
        { "same target, different instances", { binding ("ampGain", 7, 1, 0, 5), binding ("ampGain", 8) }, true },
        { "same target, same instance", { binding ("ampGain", 7, 1, 0, 5), binding ("ampGain", 8, 1, 0, 5) }, false },
    };

    for (const auto& c : cases)
    {
        State state = graphWithAmp();
        // The bare graph must be valid, so each refusal comes from the bindings alone.
        ASSERT_TRUE (Preset::valid (state));
        state.midiBindings = c.bindings;
        EXPECT_EQ (Preset::valid (state), c.valid) << c.what;
    }
}

TEST (EffectOwnsParameter, PrefixesAndTheBassControls)
{
    struct Case
    {
        int type;
        const char* key;
        bool owns;
    };

    // Ownership is by key and case-sensitive: OdGain is not odGain. Type 4 owns the bass controls
    // as well as ampGain, and types -1 and 36 own none of the keys tried.
    for (const auto& c : std::vector<Case> { { 4, "bassBlend", true }, { 4, "bassCrossover", true }, { 4, "ampGain", true },
                                             { 8, "inputEq100", false }, { 8, "eqMidQ", true }, { 36, "eq100", false },
                                             { -1, "gateRelease", false }, { 33, "namZododMix", true },
                                             { 33, "namAmpInputDb", false }, { 35, "acousticSimBody", true },
                                             { 35, "acousticHpf", false }, { 26, "octaveDown", true },
                                             { 2, "odGain", true }, { 2, "OdGain", false } })
        EXPECT_EQ (effectOwnsParameter (c.type, c.key), c.owns) << c.type << " " << c.key;

    // Every row belongs to at most one type.
    for (const auto& row : Preset::floatParameters())
    {
        int owners = 0;
        // Counts how many types claim the key; keys that no type owns, such as namAmpInputDb, give
        // 0 and pass.
        for (int type = 0; type < effectTypeCount; ++type)
            owners += effectOwnsParameter (type, row.key) ? 1 : 0;
        EXPECT_LE (owners, 1) << row.key;
    }
}

TEST (MidiDestination, ResolvesVoicesDepthFirst)
{
    State graph = graphWithAmp();

    // Id 0 stands for the rig itself.
    EXPECT_EQ (midiDestination (graph, 0), &graph);
    EXPECT_EQ (midiDestination (graph, 5), &graph.voices[0]);
    // Step 7 is found inside the split's branch.
    EXPECT_EQ (midiDestination (graph, 7), &graph.voices[1]);
    EXPECT_EQ (midiDestination (graph, 6), nullptr);   // a split
    EXPECT_EQ (midiDestination (graph, 9), nullptr);

    // Indexes outside the voices, negative ones included, resolve to nothing.
    graph.routing[0].voice = 2;
    EXPECT_EQ (midiDestination (graph, 5), nullptr);
    graph.routing[0].voice = -7;
    EXPECT_EQ (midiDestination (graph, 5), nullptr);
    // The same out-of-range index also makes the preset invalid.
    EXPECT_FALSE (Preset::valid (graph));
}

} // namespace
} // namespace ombrel
