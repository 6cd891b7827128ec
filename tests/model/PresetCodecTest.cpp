/*
 * Exercises the preset codec's encode, decode and decodeForProduct on in-memory JSON documents,
 * plus productFromId. Older files are rebuilt rather than stored: documentForSchema encodes a
 * State, keeps only the keys requiredAt accepts for a schema (from the keySchemas table or the
 * float parameter rows), and cuts the per-block arrays to blocksOfSchema's count. The helpers
 * with, without and put make altered copies so each case changes one key of a shared document at a
 * time. Table-driven tests then check whether decoding succeeds, that failures carry the expected
 * message, and that a failed decode leaves the target State as it was.
 */
#include "model/InstanceGraph.h"
#include "model/PresetCodec.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace ombrel
{
namespace
{
// Compared verbatim with decode's error message, so it must match the codec's wording exactly.
const juce::String notAPreset ("This file is not a valid preset; choose another preset file.");
const juce::String otherEdition ("This preset belongs to a different Quillbeck instrument mode.");

// Length of the order, enabled, present and lane arrays a given schema writes. For example, schema
// 9 gives 32, and anything above 20 gives 36, the length the current encoder writes.
int blocksOfSchema (int schema)
{
    if (schema <= 3)  return 8;
    if (schema <= 7)  return 9;
    if (schema == 8)  return 18;
    if (schema == 9)  return 32;
    if (schema == 10) return 34;
    if (schema <= 20) return 35;
    return 36;
}

/** The first schema whose documents must carry each key other than the floats. */
const std::map<juce::String, int>& keySchemas()
{
    // A function-local static, built once on first use and returned by reference, so the repeated
    // lookups in requiredAt do not rebuild it; any key absent here is treated as a float
    // parameter.
    static const std::map<juce::String, int> table {
        { "schemaVersion", 2 }, { "name", 2 }, { "order", 2 }, { "enabled", 2 },
        { "ampMode", 2 }, { "cabMode", 2 }, { "delayMode", 2 }, { "delayDivision", 2 }, { "reverbMode", 2 },
        { "delaySync", 2 }, { "namPath", 2 }, { "irPath", 2 },
        { "present", 3 }, { "lane", 3 }, { "parallel", 3 }, { "routeA", 3 }, { "routeB", 3 },
        { "eqMode", 4 }, { "output1Muted", 5 }, { "output2Muted", 5 }, { "splitOutputs", 6 }, { "outputsLinked", 7 },
        { "genre", 8 }, { "tags", 8 }, { "wahMode", 8 }, { "volumeCurve", 8 },
        { "distMode", 10 }, { "powerAmpMode", 10 }, { "namZododPath", 10 },
        { "inputEqLowCutEnabled", 12 }, { "inputEqHighCutEnabled", 12 }, { "assistLowCutEnabled", 12 }, { "assistHighCutEnabled", 12 },
        { "product", 13 }, { "midiBindings", 14 },
        { "instanceRouting", 16 }, { "instanceEffect", 16 }, { "voices", 16 }, { "routing", 16 },
        { "guitarGlobal", 17 }, { "inputGlobal", 17 }, { "outputGlobal", 17 }, { "guitarReferenceJson", 17 },
        { "namCalibrated", 19 }, { "namZododCalibrated", 19 }, { "synthHarmonicsActive", 20 }, { "acousticSimMode", 21 },
    };
    return table;
}

// Non-float keys come from keySchemas; all others must be float parameter rows, required from
// their row's schema on. Three cases are left out: output levels up to schema 4, eq-prefixed
// floats up to 3, and branch-prefixed floats at 2. Example: "eqMode" maps to 4, so requiredAt
// ("eqMode", 3) is false.
bool requiredAt (const juce::String& key, int schema)
{
    if (auto it = keySchemas().find (key); it != keySchemas().end())
        return it->second <= schema;

    auto* row = Preset::findFloatParameter (key);
    // An encoded key found in neither table fails the test here, so a new non-float key needs a
    // row in keySchemas.
    EXPECT_NE (row, nullptr) << key;

    if (row == nullptr || row->schema > schema)
        return false;
    if (schema <= 4 && (key == "output1Db" || key == "output2Db"))
        return false;
    if (schema <= 3 && key.startsWith ("eq"))
        return false;
    // Branch floats are dropped only at schema 2; from schema 3 they are required once their row's
    // schema is reached.
    return ! (schema == 2 && key.startsWith ("branch"));
}

/** The document a program of the given schema would have written for the State: the encoding
    with only the keys that schema requires, and the block arrays cut to its block count. */
juce::var documentForSchema (const State& state, int schema)
{
    auto full = Preset::encode (state);
    // The raw object is wrapped in a var at once, so the returned var owns it.
    auto* document = new juce::DynamicObject();
    juce::var result (document);
    const int n = blocksOfSchema (schema);

    for (auto& property : full.getDynamicObject()->getProperties())
    {
        const auto key = property.name.toString();

        if (! requiredAt (key, schema))
            continue;

        auto value = property.value;

        // Only these four per-block arrays are cut, keeping their first n entries; a schema 2
        // document keeps 8 of the 36.
        if (key == "order" || key == "enabled" || key == "present" || key == "lane")
        {
            juce::Array<juce::var> cut;
            for (int i = 0; i < n; ++i)
                cut.add (value[i]);
            value = cut;
        }

        document->setProperty (property.name, value);
    }

    // The copied value was the encoder's current schema, so it is overwritten last to make the
    // document claim the older one.
    document->setProperty ("schemaVersion", schema);
    return result;
}

/** Sets a property in place. (setProperty keeps the old value when the new one merely compares
    equal, as 1 does to true, which would hide the change under test.) */
void put (juce::DynamicObject& object, const char* key, juce::var value)
{
    // Assigning through the slot replaces the value even when old and new compare equal, and the
    // key keeps its position.
    if (auto* slot = object.getProperties().getVarPointer (key))
        *slot = std::move (value);
    else
        object.setProperty (key, std::move (value));
}

// put acts on a clone, so the caller's document, often shared by many cases, is not changed
// through the copy.
juce::var with (juce::var document, const char* key, juce::var value)
{
    auto copy = document.getDynamicObject()->clone();
    put (*copy, key, value);
    return juce::var (copy.get());
}

// Used to show that decode refuses a document missing one required key.
juce::var without (juce::var document, const char* key)
{
    auto copy = document.getDynamicObject()->clone();
    copy->removeProperty (key);
    return juce::var (copy.get());
}

/** A graph rig: the default chain as voices, with a binding on a voice and one on the rig. */
State graphWithBindings()
{
    State flat;
    flat.name = "Graph";
    MidiBinding amp;
    amp.target = "ampGain";
    amp.deviceName = "Pedal";
    // The largest unsigned 32-bit device id, which later tests expect to survive encoding as an
    // integer.
    amp.device = 4294967295u;
    amp.cc = 11;
    amp.channel = 2;
    amp.minimum = 0.25f;
    amp.maximum = 0.75f;
    amp.pickup = true;
    amp.encoderMode = 2;
    flat.midiBindings.push_back (amp);

    // The binding pushed before this goes through migrate; trim is added to the migrated graph
    // itself.
    auto graph = InstanceGraph::migrate (flat);
    MidiBinding trim;
    trim.target = "inputDb";
    trim.cc = 12;
    trim.minimum = -6.0f;
    trim.maximum = 6.0f;
    trim.inverted = true;
    graph.midiBindings.push_back (trim);
    return graph;
}

TEST (PresetCodec, EncodeThenDecodeGivesAnEqualState)
{
    State tweaked;
    // Non-ASCII text and embedded quotes check that the name survives the JSON escaping.
    tweaked.name = juce::String::fromUTF8 ("Caf\xc3\xa9 \"Lead\"");
    tweaked.genre = "Rock";
    tweaked.tags = { "live", "solo" };
    tweaked.product = ProductFlavor::bass;
    tweaked.guitarReferenceJson = "{\"a\": [1, 2]}";
    // A value with a long binary fraction, so equality after decoding shows the float is kept
    // without drift.
    tweaked.compRatio = 0.1f + 4.0f;
    tweaked.synthHarmonicsActive = true;
    tweaked.namPath = "/models/amp.nam";
    // A whole bpm, because bpm is written as a rounded integer and a fractional value would not
    // come back equal.
    tweaked.bpm = 133.0f;

    // Default, hand-tweaked and graph states, each required to pass valid before the round trip.
    for (const auto& state : { State(), tweaked, graphWithBindings() })
    {
        ASSERT_TRUE (Preset::valid (state));
        State decoded;
        // The target starts with a name none of the sources has, so equality shows decode
        // overwrote it.
        decoded.name = "placeholder";
        auto result = Preset::decode (Preset::encode (state), decoded);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE (decoded == state) << state.name;
    }

    // Through text as well, as files carry it.
    auto graph = graphWithBindings();
    // Going through JSON text lets the parser choose int or double from the written numbers, as a
    // file reader would, which the in-memory pass does not exercise.
    juce::var reparsed = juce::JSON::parse (juce::JSON::toString (Preset::encode (graph), true));
    State decoded;
    ASSERT_TRUE (Preset::decode (reparsed, decoded).wasOk());
    EXPECT_TRUE (decoded == graph);
}

TEST (PresetCodec, KeysComeOutInTheirFixedOrder)
{
    // Expected order: fixed leading keys, then every float parameter in floatParameters() order,
    // then mode and path keys. The whole vector is compared, so any reordering fails.
    std::vector<juce::String> expected {
        "schemaVersion", "instanceRouting", "instanceEffect", "routing", "voices", "midiBindings",
        "guitarGlobal", "inputGlobal", "outputGlobal", "guitarReferenceJson", "outputsLinked", "output1Muted",
        "output2Muted", "inputEqLowCutEnabled", "inputEqHighCutEnabled", "assistLowCutEnabled",
        "assistHighCutEnabled", "synthHarmonicsActive", "product", "name", "genre", "tags", "parallel",
        "splitOutputs", "present", "lane", "routeA", "routeB", "order", "enabled",
    };
    for (const auto& row : Preset::floatParameters())
        expected.push_back (row.key);
    for (auto* key : { "ampMode", "distMode", "namCalibrated", "namZododCalibrated", "powerAmpMode", "acousticSimMode",
                       "namZododPath", "cabMode", "delayMode", "delayDivision", "delaySync", "reverbMode", "eqMode",
                       "wahMode", "volumeCurve", "namPath", "irPath" })
        expected.push_back (key);

    auto graph = graphWithBindings();
    auto document = Preset::encode (graph);
    const auto& properties = document.getDynamicObject()->getProperties();
    std::vector<juce::String> keys;
    for (auto& property : properties)
        keys.push_back (property.name.toString());

    EXPECT_EQ (keys, expected);
    // The current schema is 21, and the default product is written as the lowercase id "guitar".
    EXPECT_EQ (static_cast<int> (document["schemaVersion"]), 21);
    EXPECT_EQ (document["product"].toString(), "guitar");
    EXPECT_TRUE (document["order"].isArray());
    EXPECT_EQ (document["order"].size(), 36);
    // Floats are written as doubles, and the nested voices carry their own integer schema.
    EXPECT_TRUE (document["gateThreshold"].isDouble());
    EXPECT_TRUE (document["voices"][0]["schemaVersion"].isInt());

    auto binding = document["midiBindings"][0];
    std::vector<juce::String> bindingKeys;
    for (auto& property : binding.getDynamicObject()->getProperties())
        bindingKeys.push_back (property.name.toString());
    EXPECT_EQ (bindingKeys, (std::vector<juce::String> { "target", "deviceName", "device", "cc", "channel", "minimum",
                                                         "maximum", "pickup", "inverted", "encoderMode", "instanceId" }));
    // The device id stays an integer beyond the int range instead of turning into a double.
    EXPECT_EQ (static_cast<juce::int64> (binding["device"]), 4294967295);
    EXPECT_TRUE (binding["minimum"].isDouble());
}

TEST (PresetCodec, BpmIsWrittenAsARoundedInt)
{
    // On encode, halves go to the even neighbour: 120.5 gives 120 and 121.5 gives 122; other
    // values round to the nearest integer.
    const std::pair<float, int> cases[] = { { 120.5f, 120 }, { 121.5f, 122 }, { 120.4f, 120 }, { 120.6f, 121 }, { 72.0f, 72 } };

    for (auto [bpm, written] : cases)
    {
        State state;
        state.bpm = bpm;
        auto bpmValue = Preset::encode (state)["bpm"];
        EXPECT_TRUE (bpmValue.isInt()) << bpm;
        EXPECT_EQ (static_cast<int> (bpmValue), written) << bpm;
    }

    State decoded;
    // On decode, a fractional bpm is accepted and halves go upward: 120.5 gives 121 and 119.5
    // gives 120, unlike the rule on encode.
    ASSERT_TRUE (Preset::decode (with (Preset::encode (State()), "bpm", 120.5), decoded).wasOk());
    EXPECT_EQ (decoded.bpm, 121.0f);
    ASSERT_TRUE (Preset::decode (with (Preset::encode (State()), "bpm", 119.5), decoded).wasOk());
    EXPECT_EQ (decoded.bpm, 120.0f);
}

TEST (PresetCodec, EverySchemaFrom2To21DecodesAndNeedsEachOfItsKeys)
{
    State reference;
    reference.name = "Old";

    // For each schema, the minimal document decodes; dropping any one of its keys, or swapping
    // that key's value between text and number, makes decode fail.
    for (int schema = 2; schema <= 21; ++schema)
    {
        SCOPED_TRACE (schema);
        auto document = documentForSchema (reference, schema);
        State decoded;
        auto result = Preset::decode (document, decoded);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (decoded.name, "Old");

        for (auto& property : document.getDynamicObject()->getProperties())
        {
            State untouched;
            EXPECT_TRUE (Preset::decode (without (document, property.name.toString().toRawUTF8()), untouched).failed())
                << "without " << property.name.toString();

            // A value of another kind is refused as well.
            auto wrongKind = property.value.isString() ? juce::var (1) : juce::var ("x");
            EXPECT_TRUE (Preset::decode (with (document, property.name.toString().toRawUTF8(), wrongKind), untouched).failed())
                << "wrong kind for " << property.name.toString();
            // Each failed decode must leave the target equal to a default State.
            EXPECT_TRUE (untouched == State());
        }
    }
}

// One row of the migration table: a document built at schema, altered by change, expected to
// decode or not; when it decodes, check inspects the result.
struct SchemaCase
{
    const char* what;
    int schema;
    std::function<juce::var (juce::var)> change;
    bool decodes;
    // Left empty for cases that only need the decode to succeed; the loop then skips it.
    std::function<void (const State&)> check = {};
};

TEST (PresetCodec, SchemaVersionsAndMigrations)
{
    // set builds a change that overwrites one key; keep leaves the document as written, so the
    // bare migration from that schema is what gets tested.
    auto set = [] (const char* key, juce::var value) { return [=] (juce::var d) { return with (d, key, value); }; };
    auto keep = [] (juce::var d) { return d; };

    const std::vector<SchemaCase> cases {
        { "schema 21 as a double", 21, set ("schemaVersion", 21.0), false },
        { "schema 21 as text", 21, set ("schemaVersion", "21"), false },
        { "schema 1", 2, set ("schemaVersion", 1), false },
        { "schema 22", 21, set ("schemaVersion", 22), false },
        { "name missing", 21, [] (juce::var d) { return without (d, "name"); }, false },
        { "name of spaces", 21, set ("name", "   "), false },
        { "schema 2 with 8 blocks", 2, keep, true, [] (const State& s)
          {
              // A schema 2 document has 8 blocks, so only the first 8 of the 36 come out present,
              // and every position keeps its identity order.
              for (int t = 0; t < 36; ++t)
              {
                  EXPECT_EQ (s.present[(size_t) t], t < 8) << t;
                  EXPECT_EQ (s.order[(size_t) t], t) << t;
              }
              EXPECT_FALSE (s.parallel);
              EXPECT_EQ (s.lane[6], 1);
              // Branch levels are absent at schema 2 and decode to 0.5 each; outputs come out
              // linked.
              EXPECT_EQ (s.branchALevel, 0.5f);
              EXPECT_EQ (s.branchBLevel, 0.5f);
              EXPECT_TRUE (s.outputsLinked);
          } },
        { "schema 2 ignores branch levels", 2, set ("branchALevel", 0.9), true,
          [] (const State& s) { EXPECT_EQ (s.branchALevel, 0.5f); } },
        { "schema 3 with 9 blocks", 3, [] (juce::var d) { auto o = d["order"].clone(); o.append (8); return with (d, "order", o); }, false },
        { "schema 9 amp model 4", 9, set ("ampMode", 4), false },
        { "schema 9 cabinet model 3", 9, set ("cabMode", 3), false },
        { "schema 10 amp model 4", 10, set ("ampMode", 4), true, [] (const State& s) { EXPECT_EQ (s.ampMode, 4); } },
        { "schema 10 cabinet model 3", 10, set ("cabMode", 3), true },
        { "schema 18 distortion model 2", 18, set ("distMode", 2), false },
        { "schema 19 distortion model 2", 19, set ("distMode", 2), true, [] (const State& s) { EXPECT_EQ (s.distMode, 2); } },
        { "schema 11 Tone Assist bands", 11, keep, true, [] (const State& s)
          {
              // Schema 11 files get these six fixed band frequencies. Schema 12 files carry their
              // own, which is why the next case sees the encoded default of 31.25.
              EXPECT_EQ (s.assistFreq1, 100.0f);
              EXPECT_EQ (s.assistFreq2, 250.0f);
              EXPECT_EQ (s.assistFreq3, 630.0f);
              EXPECT_EQ (s.assistFreq4, 1600.0f);
              EXPECT_EQ (s.assistFreq5, 4000.0f);
              EXPECT_EQ (s.assistFreq6, 8000.0f);
          } },
        { "schema 12 Tone Assist bands", 12, keep, true, [] (const State& s) { EXPECT_EQ (s.assistFreq1, 31.25f); } },
        { "schema 12 without assistFreq1", 12, [] (juce::var d) { return without (d, "assistFreq1"); }, false },
        { "schema 12 product Ombrel", 12, set ("product", "Ombrel"), true,
          [] (const State& s) { EXPECT_EQ (s.product, ProductFlavor::guitar); } },
        { "schema 12 product guitar", 12, set ("product", "guitar"), true },
        { "schema 12 product bass", 12, set ("product", "bass"), false },
        { "schema 12 product as a number", 12, set ("product", 0), false },
        { "schema 13 product Ombrel", 13, set ("product", "Ombrel"), false },
        { "schema 13 product acoustic", 13, set ("product", "acoustic"), true,
          [] (const State& s) { EXPECT_EQ (s.product, ProductFlavor::acoustic); } },
        { "schema 6 outputs differ", 6, set ("output2Db", -3.0), true, [] (const State& s) { EXPECT_FALSE (s.outputsLinked); } },
        { "schema 6 one output muted", 6, set ("output1Muted", true), true, [] (const State& s) { EXPECT_FALSE (s.outputsLinked); } },
        { "schema 6 outputs equal", 6, keep, true, [] (const State& s) { EXPECT_TRUE (s.outputsLinked); } },
        { "schema 4 ignores output levels", 4, set ("output2Db", -3.0), true,
          [] (const State& s) { EXPECT_EQ (s.output2Db, 0.0f); EXPECT_TRUE (s.outputsLinked); } },
        { "schema 7 linked outputs that differ", 7, set ("output2Db", -3.0), false },
        { "schema 19 synth harmonics ignored", 19, set ("synthHarmonicsActive", true), true,
          [] (const State& s) { EXPECT_FALSE (s.synthHarmonicsActive); } },
        { "float out of range", 21, set ("gateRelease", 1001), false },
        { "float as int64", 21, set ("delayTime", juce::int64 { 4294967296 }), false },
        { "float beyond float range", 21, set ("delayTime", 1e300), false },
        { "integer float key", 21, set ("delayTime", 500), true, [] (const State& s) { EXPECT_EQ (s.delayTime, 500.0f); } },
        { "tag that is not text", 21, set ("tags", juce::Array<juce::var> { "a", 1 }), false },
        { "order not a permutation", 21, [] (juce::var d) { auto o = d["order"].clone(); o[1] = 0; return with (d, "order", o); }, false },
        { "present entry as 1", 21, [] (juce::var d) { auto p = d["present"].clone(); p[0] = 1; return with (d, "present", p); }, false },
        { "unknown key", 21, set ("futureKey", "x"), true },
        { "not an object", 21, [] (juce::var) { return juce::var (juce::Array<juce::var>()); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        State reference;
        reference.name = "Case";
        State decoded;
        decoded.name = "untouched";
        // Each document is built from a fresh reference, so cases cannot leak into one another.
        auto result = Preset::decode (c.change (documentForSchema (reference, c.schema)), decoded);

        // Every rejection must use the generic message and leave the target's name as set before
        // the call.
        if (! c.decodes)
        {
            EXPECT_EQ (result.getErrorMessage(), notAPreset);
            EXPECT_EQ (decoded.name, "untouched");
            continue;
        }

        ASSERT_TRUE (result.wasOk());
        EXPECT_EQ (decoded.name, "Case");
        if (c.check)
            c.check (decoded);
    }
}

TEST (PresetCodec, Bindings)
{
    State withBinding;
    MidiBinding binding;
    binding.target = "delayMix";
    binding.cc = 7;
    withBinding.midiBindings.push_back (binding);
    const auto document = Preset::encode (withBinding);

    // Clones the single encoded binding and replaces one key, or removes it when value is
    // undefined; the result becomes the document's only binding.
    auto bindingWith = [&] (const char* key, juce::var value)
    {
        auto changed = document["midiBindings"][0].getDynamicObject()->clone();
        if (value.isUndefined())
            changed->removeProperty (key);
        else
            put (*changed, key, value);
        return with (document, "midiBindings", juce::Array<juce::var> { juce::var (changed.get()) });
    };

    // The device must be a non-negative integer below 2^32, and minimum may be an integer but not
    // one past the int range. instanceId and encoderMode are optional, pickup must be a real
    // boolean, and the target must name a known parameter.
    const struct { const char* what; juce::var document; bool decodes; } cases[] = {
        { "device -1", bindingWith ("device", -1), false },
        { "device 2^32", bindingWith ("device", juce::int64 { 4294967296 }), false },
        { "device 2^32 - 1", bindingWith ("device", juce::int64 { 4294967295 }), true },
        { "device as a double", bindingWith ("device", 5.0), false },
        { "minimum as an int", bindingWith ("minimum", 0), true },
        { "minimum as int64", bindingWith ("minimum", juce::int64 { 4294967296 }), false },
        { "no instanceId", bindingWith ("instanceId", juce::var::undefined()), true },
        { "no encoderMode", bindingWith ("encoderMode", juce::var::undefined()), true },
        { "encoderMode as a double", bindingWith ("encoderMode", 1.0), false },
        { "no cc", bindingWith ("cc", juce::var::undefined()), false },
        { "unknown target", bindingWith ("target", "nothing"), false },
        { "voice id on a flat rig", bindingWith ("instanceId", 3), false },
        { "pickup as 1", bindingWith ("pickup", 1), false },
        { "not an object", with (document, "midiBindings", juce::Array<juce::var> { 1 }), false },
    };

    for (const auto& c : cases)
    {
        State decoded;
        EXPECT_EQ (Preset::decode (c.document, decoded).wasOk(), c.decodes) << c.what;
    }

    State decoded;
    // The top device value decodes back into the unsigned field unchanged.
    ASSERT_TRUE (Preset::decode (bindingWith ("device", juce::int64 { 4294967295 }), decoded).wasOk());
    EXPECT_EQ (decoded.midiBindings.at (0).device, 4294967295u);

    juce::Array<juce::var> many;
    // 65 distinct bindings, each on a float row with that row's own range: decode refuses them,
    // yet accepts 64. This needs floatParameters() to have at least 65 rows.
    for (int i = 0; i < 65; ++i)
    {
        auto b = document["midiBindings"][0].getDynamicObject()->clone();
        put (*b, "cc", i);
        const auto& row = Preset::floatParameters()[(size_t) i];
        put (*b, "target", row.key);
        put (*b, "minimum", static_cast<double> (row.minimum));
        put (*b, "maximum", static_cast<double> (row.maximum));
        many.add (juce::var (b.get()));
    }
    EXPECT_TRUE (Preset::decode (with (document, "midiBindings", many), decoded).failed());
    many.removeLast();
    EXPECT_TRUE (Preset::decode (with (document, "midiBindings", many), decoded).wasOk());
    EXPECT_EQ (decoded.midiBindings.size(), 64u);
}

TEST (PresetCodec, GraphVoicesAreFlat)
{
    const auto graph = Preset::encode (graphWithBindings());

    // Clones the voices array and its first voice, applies change to the clone, and swaps it in,
    // leaving graph as encoded.
    auto voiceChanged = [&] (std::function<void (juce::DynamicObject&)> change)
    {
        auto voices = graph["voices"].clone();
        auto voice = voices[0].getDynamicObject()->clone();
        change (*voice);
        voices[0] = juce::var (voice.get());
        return with (graph, "voices", voices);
    };

    // A voice must be a flat current-schema document with its own routing and no voices of its
    // own. Routing steps must name an existing voice, and a binding may not use instanceId 1,
    // which the case names a split.
    const struct { const char* what; juce::var document; } refused[] = {
        { "voice of schema 15 without voices", voiceChanged ([] (auto& v) { put (v, "schemaVersion", 15); v.removeProperty ("voices"); }) },
        { "voice without routing", voiceChanged ([] (auto& v) { v.removeProperty ("routing"); }) },
        { "voice that is a graph", voiceChanged ([] (auto& v) { put (v, "instanceRouting", true); }) },
        { "voice with voices", voiceChanged ([] (auto& v) { put (v, "voices", juce::Array<juce::var> { juce::var() }); }) },
        { "routing missing", without (graph, "routing") },
        { "routing step of a missing voice", [&]
          {
              auto routing = graph["routing"].clone();
              auto step = routing[0].getDynamicObject()->clone();
              put (*step, "voice", 40);
              routing[0] = juce::var (step.get());
              return with (graph, "routing", routing);
          }() },
        { "binding addressing a split", [&]
          {
              auto bindings = graph["midiBindings"].clone();
              auto b = bindings[0].getDynamicObject()->clone();
              put (*b, "instanceId", 1);
              bindings[0] = juce::var (b.get());
              return with (graph, "midiBindings", bindings);
          }() },
    };

    for (const auto& c : refused)
    {
        State decoded;
        EXPECT_EQ (Preset::decode (c.document, decoded).getErrorMessage(), notAPreset) << c.what;
    }
}

TEST (PresetCodec, DecodeForProductChecksTheEdition)
{
    State bassState;
    bassState.product = ProductFlavor::bass;
    const auto guitar = Preset::encode (State());
    const auto bass = Preset::encode (bassState);

    // Flavors are cast from ints, so -1 is also tested; a guitar document matches only 0 and a
    // bass one only 1.
    const struct { juce::var document; int flavor; const char* error; } cases[] = {
        { guitar, 0, "" },
        { guitar, 1, "This preset belongs to a different Quillbeck instrument mode." },
        { guitar, 3, "This preset belongs to a different Quillbeck instrument mode." },
        { guitar, -1, "This preset belongs to a different Quillbeck instrument mode." },
        { bass, 1, "" },
        { bass, 3, "This preset belongs to a different Quillbeck instrument mode." },
        { with (guitar, "name", ""), 0, "This file is not a valid preset; choose another preset file." },
    };

    for (const auto& c : cases)
    {
        State target;
        target.name = "untouched";
        auto result = Preset::decodeForProduct (c.document, target, static_cast<ProductFlavor> (c.flavor));
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.error)) << c.flavor;
        // The target changes exactly when the result succeeds.
        EXPECT_EQ (target.name == "untouched", result.failed());
    }
}

TEST (PresetCodec, ProductFromId)
{
    const struct { const char* id; bool known; ProductFlavor flavor; } cases[] = {
        { "guitar", true, ProductFlavor::guitar }, { "bass", true, ProductFlavor::bass },
        { "acoustic", true, ProductFlavor::acoustic }, { "Guitar", false, ProductFlavor::acoustic },
        { "bass ", false, ProductFlavor::acoustic }, { "", false, ProductFlavor::acoustic },
        { "Ombrel", false, ProductFlavor::acoustic },
    };

    for (const auto& c : cases)
    {
        // Starts at acoustic, so an unknown id must return false and leave it there. Matching is
        // exact: case and trailing spaces matter, and an empty or old product name is unknown.
        ProductFlavor flavor = ProductFlavor::acoustic;
        EXPECT_EQ (productFromId (c.id, flavor), c.known) << c.id;
        EXPECT_EQ (flavor, c.flavor) << c.id;
    }
}
} // namespace
} // namespace ombrel
