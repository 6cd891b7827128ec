/*
 * Tests `applyModelDefaults`, `effectCatalogJSON` and `effectGuideJSON`. The defaults tests build
 * a State for one edition, set distinctive values, apply a type and model, and compare the whole
 * State. A stray change to any field therefore fails, and a request for the model already in use
 * must change nothing. The JSON tests check key order, counts per edition, per-effect and
 * per-model entries, and which float parameters the guide lists for each edition.
 */
#include "model/ModelDefaults.h"
#include "model/PresetCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace ombrel
{
namespace
{

// Default State with only the edition set, since both defaults and catalogs depend on it.
State stateFor (ProductFlavor edition)
{
    State state;
    state.product = edition;
    return state;
}

// Sets amp controls to values that no model default uses, so a test can tell whether defaults were
// written.
void editAmp (State& s)
{
    s.ampGain = 0.91f;
    s.ampBass = 0.11f;
    s.ampMid = 0.12f;
    s.ampTreble = 0.13f;
    s.ampPresence = 0.14f;
    s.ampLevel = 0.15f;
}

TEST (ApplyModelDefaults, CurrentAmpModelKeepsTheControls)
{
    auto state = stateFor (ProductFlavor::guitar);
    state.ampMode = 6;
    editAmp (state);
    const auto before = state;

    // Model 6 is already the amp mode, so the edited controls survive untouched.
    applyModelDefaults (state, 4, 6);
    EXPECT_EQ (state, before);

    // A different model overwrites the mode and all six amp controls with that model's values.
    applyModelDefaults (state, 4, 8);
    EXPECT_EQ (state.ampMode, 8);
    EXPECT_FLOAT_EQ (state.ampGain, 0.42f);
    EXPECT_FLOAT_EQ (state.ampBass, 0.5f);
    EXPECT_FLOAT_EQ (state.ampMid, 0.48f);
    EXPECT_FLOAT_EQ (state.ampTreble, 0.48f);
    EXPECT_FLOAT_EQ (state.ampPresence, 0.45f);
    EXPECT_FLOAT_EQ (state.ampLevel, 0.45f);

    applyModelDefaults (state, 4, 3);
    // Compared exactly rather than with tolerance, so the stored level must be the very float 2/3.
    EXPECT_EQ (state.ampLevel, 2.0f / 3.0f);
}

TEST (ApplyModelDefaults, RequestsThatChangeNothing)
{
    // `setup` runs before the snapshot, so it can make the request match the current synth model.
    struct Case { const char* what; ProductFlavor edition; std::function<void (State&)> setup; int type, model; };
    // Every row must leave the State identical. The causes are: a model missing for the edition, a
    // type without models, an unknown type, a negative or past-the-end model, or a request for the
    // current model. For the synth the current model is the wave rounded: 2.6 gives 3 and 0.5
    // gives 1.
    const Case cases[] {
        { "bass has no amp 5", ProductFlavor::bass, [] (State&) {}, 4, 5 },
        { "gate has no models", ProductFlavor::guitar, [] (State&) {}, 0, 0 },
        { "gate, model -1", ProductFlavor::guitar, [] (State&) {}, 0, -1 },
        { "unknown type", ProductFlavor::guitar, [] (State&) {}, 36, 0 },
        { "synth 2.6 is model 3", ProductFlavor::guitar, [] (State& s) { s.synthWave = 2.6f; }, 28, 3 },
        { "synth 0.5 rounds up to model 1", ProductFlavor::guitar, [] (State& s) { s.synthWave = 0.5f; }, 28, 1 },
        { "NAM pedal has one model", ProductFlavor::guitar, [] (State&) {}, 33, 0 },
        { "negative model", ProductFlavor::guitar, [] (State&) {}, 6, -1 },
        { "model beyond the list", ProductFlavor::acoustic, [] (State&) {}, 5, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto state = stateFor (c.edition);
        editAmp (state);
        // A non-default attack that synth defaults would overwrite, so an unwanted synth change is
        // caught.
        state.synthAttackMs = 77.0f;
        c.setup (state);
        const auto before = state;

        applyModelDefaults (state, c.type, c.model);
        EXPECT_EQ (state, before);
    }
}

TEST (ApplyModelDefaults, SynthRoundsItsWaveToAModel)
{
    auto state = stateFor (ProductFlavor::guitar);
    state.synthWave = 2.6f;

    // Wave 2.6 rounds to model 3, so asking for 2 applies model 2's wave, harmonics, mix, attack
    // and cutoff.
    applyModelDefaults (state, 28, 2);
    EXPECT_EQ (state.synthWave, 2.0f);
    EXPECT_TRUE (state.synthHarmonicsActive);
    EXPECT_EQ (state.synthMix, 1.0f);
    EXPECT_EQ (state.synthAttackMs, 8.0f);
    EXPECT_EQ (state.synthCutoff, 5000.0f);

    state.synthWave = 2.5f;   // halves round away from zero, so this is model 3
    // Wave 2.5 rounds to 3, which differs from 10, so model 10's release and motion are written.
    applyModelDefaults (state, 28, 10);
    EXPECT_EQ (state.synthReleaseMs, 1800.0f);
    EXPECT_FLOAT_EQ (state.synthMotion, 0.7f);
}

TEST (ApplyModelDefaults, CabinetStartingValuesPerEdition)
{
    // Each row gives the edition, the starting cab mode, the requested model and the expected low
    // cut, high cut and mix. Level in dB is never touched. On acoustic, model 2 gets mix 1.0 and
    // the others 0.4. On bass, model 3 gets 0.85. The guitar cut pairs vary by model.
    struct Case { ProductFlavor edition; int from, model; float lowCut, highCut, mix; };
    const Case cases[] {
        { ProductFlavor::acoustic, 0, 2, 45, 14000, 1.0f },
        { ProductFlavor::acoustic, 2, 0, 45, 14000, 0.4f },
        { ProductFlavor::acoustic, 0, 1, 45, 14000, 0.4f },
        { ProductFlavor::acoustic, 0, 3, 45, 14000, 0.4f },
        { ProductFlavor::bass,     0, 2, 25, 9500, 1.0f },
        { ProductFlavor::bass,     0, 3, 25, 9500, 0.85f },
        { ProductFlavor::guitar,   0, 3, 95, 7000, 1.0f },
        { ProductFlavor::guitar,   0, 5, 80, 8000, 1.0f },
        { ProductFlavor::guitar,   0, 8, 65, 6200, 1.0f },
        { ProductFlavor::guitar,   0, 4, 80, 7000, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.edition) + " model " + juce::String (c.model));
        auto state = stateFor (c.edition);
        // Each row starts from a different mode than the one requested, otherwise the request
        // would change nothing.
        state.cabMode = c.from;
        // Sentinel values that every listed model overwrites, apart from level in dB, which must
        // stay at -4.
        state.cabLowCut = 1.0f;
        state.cabHighCut = 2.0f;
        state.cabMix = 0.01f;
        state.cabLevelDb = -4.0f;

        applyModelDefaults (state, 5, c.model);
        EXPECT_EQ (state.cabMode, c.model);
        EXPECT_FLOAT_EQ (state.cabLowCut, c.lowCut);
        EXPECT_FLOAT_EQ (state.cabHighCut, c.highCut);
        EXPECT_FLOAT_EQ (state.cabMix, c.mix);
        EXPECT_EQ (state.cabLevelDb, -4.0f);
    }
}

// On bass and acoustic an amp model also resets the crossover to 150 and the blend to 0.3, besides
// the amp controls.
TEST (ApplyModelDefaults, InstrumentAmpResetsCrossoverAndBlend)
{
    for (auto edition : { ProductFlavor::bass, ProductFlavor::acoustic })
    {
        auto state = stateFor (edition);
        editAmp (state);
        state.bassCrossover = 400.0f;
        state.bassBlend = 0.9f;

        applyModelDefaults (state, 4, 2);
        EXPECT_EQ (state.ampMode, 2);
        EXPECT_FLOAT_EQ (state.ampGain, 0.3f);
        EXPECT_FLOAT_EQ (state.ampTreble, 0.5f);
        EXPECT_FLOAT_EQ (state.ampLevel, 0.75f);
        EXPECT_FLOAT_EQ (state.bassCrossover, 150.0f);
        EXPECT_FLOAT_EQ (state.bassBlend, 0.3f);

        applyModelDefaults (state, 4, 3);
        EXPECT_FLOAT_EQ (state.ampGain, 0.2f);
        EXPECT_EQ (state.ampLevel, 2.0f / 3.0f);
    }
}

// Delay time, sync and division survive a delay model change, while mode, feedback, mix and tone
// are set. An EQ model changes only `eqMode`. A reverb model overwrites `reverbMix` (0.9 becomes
// 0.16) but not the delay fields.
TEST (ApplyModelDefaults, OnlyTheChosenBlockChanges)
{
    auto state = stateFor (ProductFlavor::guitar);
    state.delayTime = 333.0f;
    state.delaySync = false;
    state.delayDivision = 4;
    state.reverbMix = 0.9f;
    state.eq100 = 5.0f;
    auto expected = state;

    applyModelDefaults (state, 6, 3);
    expected.delayMode = 3;
    expected.delayFeedback = 0.25f;
    expected.delayMix = 0.18f;
    expected.delayTone = 0.4f;
    EXPECT_EQ (state, expected);

    applyModelDefaults (state, 8, 2);
    expected.eqMode = 2;
    EXPECT_EQ (state, expected);

    applyModelDefaults (state, 7, 2);
    EXPECT_EQ (state.reverbMode, 2);
    EXPECT_FLOAT_EQ (state.reverbDecay, 0.35f);
    EXPECT_FLOAT_EQ (state.reverbMix, 0.16f);
    EXPECT_FLOAT_EQ (state.reverbPreDelay, 12.0f);
    EXPECT_FLOAT_EQ (state.reverbWidth, 0.85f);
    EXPECT_EQ (state.delayTime, 333.0f);
}

// The `effects` array is indexed by the stored type number.
juce::var effectOf (const juce::var& catalog, int type)
{
    return catalog["effects"][type];
}

// Checks schema 2, the product name and all 36 effects for every edition, plus that edition's
// library count, registry count and default category.
TEST (EffectCatalogJSON, SizesAndDefaultCategory)
{
    struct Case { ProductFlavor edition; int library, registry; const char* category; };
    const Case cases[] {
        { ProductFlavor::guitar, 71, 80, "Dynamics" },
        { ProductFlavor::bass, 57, 70, "Amps & DI" },
        { ProductFlavor::acoustic, 49, 70, "Preamps" },
    };

    for (const auto& c : cases)
    {
        const auto catalog = effectCatalogJSON (c.edition);
        EXPECT_EQ ((int) catalog["schema"], 2);
        EXPECT_EQ (catalog["product"].toString(), "quillbeck korvane");
        EXPECT_EQ (catalog["effects"].size(), 36);
        EXPECT_EQ ((int) catalog["libraryCount"], c.library);
        EXPECT_EQ ((int) catalog["registryCount"], c.registry);
        EXPECT_EQ (catalog["defaultCategory"].toString(), c.category);
    }
}

TEST (EffectCatalogJSON, KeysAreWrittenInOrder)
{
    const auto text = juce::JSON::toString (effectCatalogJSON (ProductFlavor::guitar), true);
    const char* keys[] { "\"schema\"", "\"product\"", "\"effects\"", "\"libraryCount\"", "\"registryCount\"",
                         "\"defaultCategory\"" };
    int last = -1;
    for (const auto* key : keys)
    {
        // The last three top-level keys follow the effects array, so `lastIndexOf` finds them even
        // if an effect entry uses the same name.
        const int at = key == keys[3] || key == keys[4] || key == keys[5] ? text.lastIndexOf (key) : text.indexOf (key);
        EXPECT_GT (at, last) << key;
        last = at;
    }

    const auto gate = juce::JSON::toString (effectOf (effectCatalogJSON (ProductFlavor::guitar), 0), true);
    // A gate entry writes `id`, `name`, `brand` and `category` in that order, before
    // `description`.
    EXPECT_EQ (gate.upToFirstOccurrenceOf ("\"description\"", false, false),
               "{\"id\": 0, \"name\": \"Gate\", \"brand\": \"Hush\", \"category\": \"Dynamics\", ");
}

TEST (EffectCatalogJSON, AcousticEntries)
{
    const auto catalog = effectCatalogJSON (ProductFlavor::acoustic);

    const auto preamp = effectOf (catalog, 4);
    EXPECT_EQ (preamp["name"].toString(), "Preamp");
    EXPECT_EQ (preamp["brand"].toString(), "Natural");
    EXPECT_EQ (preamp["category"].toString(), "Preamps");
    EXPECT_EQ (preamp["models"].size(), 4);

    // On acoustic, types 2, 3, 17, 32 and 35 are marked unavailable in the library, while 0, 4, 5,
    // 24 and 33 are available.
    for (int type : { 2, 3, 17, 32, 35 })
        EXPECT_FALSE ((bool) effectOf (catalog, type)["availableInLibrary"]) << type;
    for (int type : { 0, 4, 5, 24, 33 })
        EXPECT_TRUE ((bool) effectOf (catalog, type)["availableInLibrary"]) << type;

    EXPECT_EQ (effectOf (catalog, 0)["models"].size(), 0);
    EXPECT_EQ (effectOf (catalog, 5)["name"].toString(), "Body / IR");
}

TEST (EffectCatalogJSON, ModelEntries)
{
    for (auto edition : { ProductFlavor::guitar, ProductFlavor::bass, ProductFlavor::acoustic })
    {
        const auto catalog = effectCatalogJSON (edition);
        // Model 0 of type 3 is a compatibility entry with its own library category and is kept out
        // of the library. Model 1 carries no `libraryCategory` property at all.
        const auto legacy = effectOf (catalog, 3)["models"][0];
        EXPECT_EQ ((int) legacy["mode"], 0);
        EXPECT_TRUE ((bool) legacy["compatibility"]);
        EXPECT_EQ (legacy["libraryCategory"].toString(), "Older preset compatibility");
        EXPECT_FALSE ((bool) legacy["availableInLibrary"]);

        const auto current = effectOf (catalog, 3)["models"][1];
        EXPECT_FALSE ((bool) current["compatibility"]);
        EXPECT_FALSE (current.hasProperty ("libraryCategory"));

        const auto saw = effectOf (catalog, 28)["models"][0];
        EXPECT_EQ (saw["name"].toString(), "Neon Saw");
        EXPECT_TRUE ((bool) saw["availableInLibrary"]);
        EXPECT_FALSE ((bool) effectOf (catalog, 28)["models"][4]["availableInLibrary"]);
    }

    const auto bassCabs = effectOf (effectCatalogJSON (ProductFlavor::bass), 5)["models"];
    // Bass cab row 3 reports mode 2, matching the swapped ids, and is the external one.
    EXPECT_EQ ((int) bassCabs[3]["mode"], 2);
    EXPECT_TRUE ((bool) bassCabs[3]["external"]);

    // The guide shows the wah's help without the bass note the library card adds.
    const auto wah = effectOf (effectCatalogJSON (ProductFlavor::bass), 14);
    EXPECT_FALSE (wah["models"][0]["help"].toString().contains ("250-3500 Hz"));
}

// Dereferences `getArray()`, so the guide's `parameters` must be an array.
std::vector<juce::String> parameterKeys (const juce::var& guide)
{
    std::vector<juce::String> keys;
    for (const auto& entry : *guide["parameters"].getArray())
        keys.push_back (entry["key"].toString());
    return keys;
}

bool hasKey (const std::vector<juce::String>& keys, const char* key)
{
    return std::find (keys.begin(), keys.end(), juce::String (key)) != keys.end();
}

TEST (EffectGuideJSON, HoldsThePresetTheCatalogAndTheRanges)
{
    auto state = stateFor (ProductFlavor::bass);
    state.name = "Low End";
    const auto guide = effectGuideJSON (state, ProductFlavor::bass);

    // The guide has exactly five top-level properties, in this fixed order.
    EXPECT_EQ (guide.getDynamicObject()->getProperties().size(), 5);
    const char* order[] { "product", "preset", "effects", "parameters", "instructions" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (guide.getDynamicObject()->getProperties().getName (i).toString(), order[i]);

    EXPECT_EQ (guide["product"].toString(), "quillbeck korvane");
    // The preset and effects sections must serialize identically to `Preset::encode` and
    // `effectCatalogJSON` for the same input.
    EXPECT_EQ (juce::JSON::toString (guide["preset"]), juce::JSON::toString (Preset::encode (state)));
    EXPECT_EQ (juce::JSON::toString (guide["effects"]), juce::JSON::toString (effectCatalogJSON (ProductFlavor::bass)));
    EXPECT_EQ (guide["instructions"].toString(),
               "Suggest musical changes using documented parameter ranges. Preserve graph IDs and file paths. "
               "Do not invent unsupported effects. This export contains no recorded audio or credentials.");

    const auto& first = guide["parameters"][0];
    // The first parameter's range must match its row in the preset codec's float table.
    const auto* row = Preset::findFloatParameter (first["key"].toString());
    ASSERT_NE (row, nullptr);
    EXPECT_EQ ((double) first["minimum"], (double) row->minimum);
    EXPECT_EQ ((double) first["maximum"], (double) row->maximum);
}

TEST (EffectGuideJSON, ParametersOfOtherEditionsInputStagesAreLeftOut)
{
    struct Case { ProductFlavor edition; bool bass, acousticInput; };
    const Case cases[] {
        { ProductFlavor::guitar, false, false },
        { ProductFlavor::bass, true, false },
        { ProductFlavor::acoustic, false, true },
    };

    const auto total = Preset::floatParameters().size();

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.edition);
        const auto keys = parameterKeys (effectGuideJSON (State(), c.edition));
        EXPECT_EQ (hasKey (keys, "bassCrossover"), c.bass);
        EXPECT_EQ (hasKey (keys, "bassBlend"), c.bass);
        EXPECT_EQ (hasKey (keys, "acousticHpf"), c.acousticInput);
        EXPECT_EQ (hasKey (keys, "acousticNotch2Gain"), c.acousticInput);
        EXPECT_TRUE (hasKey (keys, "acousticSimBody"));   // the simulator is an effect, not an input stage
        EXPECT_TRUE (hasKey (keys, "gateThreshold"));
        EXPECT_TRUE (hasKey (keys, "bpm"));
        // Guitar drops 2 bass keys and 13 acoustic input keys, giving total - 15. Bass gives total
        // - 13 and acoustic gives total - 2.
        EXPECT_EQ (keys.size(), total - (c.bass ? 0u : 2u) - (c.acousticInput ? 0u : 13u));
    }
}

} // namespace
} // namespace ombrel
