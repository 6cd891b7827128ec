/*
 * Checks model defaults and copy behaviour. The default State is the guitar rig First Light, with
 * types 0..7 present, 2 and 3 switched off, and lanes set for 6 and 7. A copy of a graph owns its
 * voices, so editing them leaves the source alone. The tests also cover RouteStep defaults, which
 * members SettingsScope::resolve takes from a global State under each combination of flags, and
 * the fallback of productIdentity for unknown indices.
 */
#include "model/Preset.h"

#include <gtest/gtest.h>

namespace ombrel
{
namespace
{

TEST (State, FirstLightIsTheDefaultRig)
{
    const State state;

    EXPECT_EQ (state.name, "First Light");
    EXPECT_EQ (state.product, ProductFlavor::guitar);
    EXPECT_FALSE (state.parallel);
    EXPECT_EQ (state.instanceEffect, -1);

    for (int type = 0; type < effectTypeCount; ++type)
    {
        SCOPED_TRACE (type);
        EXPECT_EQ (state.order[(size_t) type], type);
        EXPECT_EQ (state.present[(size_t) type], type < 8);
        EXPECT_EQ (state.enabled[(size_t) type], type != 2 && type != 3);
        // Type 6 sits on lane 1 and type 7 on lane 2; every other type is on lane 0.
        EXPECT_EQ (state.lane[(size_t) type], type == 6 ? 1 : type == 7 ? 2 : 0);
    }

    // The default rig must pass the same check as a loaded preset.
    EXPECT_TRUE (Preset::valid (state));
}

TEST (State, CopyOfAGraphOwnsItsVoices)
{
    State source;
    source.instanceRouting = true;
    source.voices.resize (1);
    source.voices[0].name = "Voice";
    source.voices[0].midiBindings.push_back ({});

    State copy = source;
    copy.voices[0].name = "Changed";
    copy.voices[0].midiBindings.clear();

    EXPECT_EQ (source.voices[0].name, "Voice");
    EXPECT_EQ (source.voices[0].midiBindings.size(), 1u);
    // State equality covers the voices, so the edited copy compares unequal.
    EXPECT_NE (copy, source);
}

TEST (RouteStep, DefaultsDescribeAnEmptySplit)
{
    const RouteStep step;
    EXPECT_EQ (step.id, 0);
    // Voice -1 marks a step that plays no voice, which the rig-view tests use as a split.
    EXPECT_EQ (step.voice, -1);
    EXPECT_FLOAT_EQ (step.levelA, 0.5f);
    EXPECT_FLOAT_EQ (step.levelB, 0.5f);
    EXPECT_FALSE (step.terminal);
}

TEST (SettingsScope, ResolveCopiesExactlyTheMembersOfEachSetFlag)
{
    // The global State differs from the preset in every float and every covered bool, so any member
    // copied that should not be (or not copied that should) shows up in the comparison.
    State global;
    for (const auto& row : Preset::floatParameters())
        global.*row.member = global.*row.member == row.minimum ? row.maximum : row.minimum;
    global.inputEqLowCutEnabled = true;
    global.inputEqHighCutEnabled = true;
    global.outputsLinked = false;
    global.output1Muted = true;
    global.output2Muted = true;
    global.name = "Global";

    const std::vector<const char*> eqKeys { "inputEq100", "inputEq250", "inputEq630", "inputEq1600", "inputEq4000",
                                            "inputEq8000", "inputEqFreq1", "inputEqFreq2", "inputEqFreq3",
                                            "inputEqFreq4", "inputEqFreq5", "inputEqFreq6", "inputEqQ1", "inputEqQ2",
                                            "inputEqQ3", "inputEqQ4", "inputEqQ5", "inputEqQ6", "inputEqLowCut",
                                            "inputEqHighCut" };

    // The three bits cover every combination: 1 is guitarGlobal, 2 is inputGlobal and 4 is
    // outputGlobal. For example, 5 takes the guitar and output groups.
    for (int flags = 0; flags < 8; ++flags)
    {
        SCOPED_TRACE (flags);
        State preset;
        preset.guitarGlobal = (flags & 1) != 0;
        preset.inputGlobal = (flags & 2) != 0;
        preset.outputGlobal = (flags & 4) != 0;

        State expected = preset;
        if (preset.guitarGlobal)
        {
            // guitarGlobal brings in the input EQ gains, frequencies, Q values and cut settings.
            // It also brings the two cut switches set below.
            for (auto* key : eqKeys)
            {
                auto* row = Preset::findFloatParameter (key);
                // Fails the case if a key has been renamed out of the float table, instead of
                // dereferencing null.
                ASSERT_NE (row, nullptr);
                expected.*row->member = global.*row->member;
            }
            expected.inputEqLowCutEnabled = true;
            expected.inputEqHighCutEnabled = true;
        }
        if (preset.inputGlobal)
            expected.inputDb = global.inputDb;
        if (preset.outputGlobal)
        {
            expected.output1Db = global.output1Db;
            expected.output2Db = global.output2Db;
            expected.output1Muted = true;
            expected.output2Muted = true;
            expected.outputsLinked = false;
        }

        // Comparing whole States catches members copied outside their group as well as missing
        // ones.
        EXPECT_EQ (SettingsScope::resolve (preset, global), expected);
    }
}

TEST (Product, IdentitiesFallBackToGuitar)
{
    EXPECT_EQ (productIdentity (0).id, "guitar");
    EXPECT_EQ (productIdentity (1).id, "bass");
    EXPECT_EQ (productIdentity (2).id, "acoustic");
    // Indices 0..2 map to guitar, bass and acoustic; 3 and -1 both fall back to the guitar record.
    EXPECT_EQ (productIdentity (3).id, "guitar");
    EXPECT_EQ (productIdentity (-1).id, "guitar");
    EXPECT_EQ (productIdentity (0).storageName, "Ombrel");
    EXPECT_EQ (productIdentity (0).bundleIdentifier, "audio.ombrel.app");
}

} // namespace
} // namespace ombrel
