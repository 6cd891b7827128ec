/*
 * Tests the model catalog and the JSON kind helpers. The catalog tests call `modelsForEffect` and
 * `findModel` with an effect type number and a product edition. They check list lengths, the order
 * of ids, the external flags and the help texts. The `jsonKind` tests parse small JSON literals
 * and check which of bool, int, 64-bit int, double and number each one counts as, including the
 * edges of the 32-bit range.
 */
#include "model/JsonKinds.h"
#include "model/ModelCatalog.h"

#include <gtest/gtest.h>

namespace ombrel
{
namespace
{

// Collects the ids of a type's models in list order, so a test can compare them with the row
// positions.
std::vector<int> ids (int type, ProductFlavor edition)
{
    std::vector<int> result;
    for (const auto& model : modelsForEffect (type, edition))
        result.push_back (model.id);
    return result;
}

TEST (ModelCatalog, ListSizesPerTypeAndEdition)
{
    struct Case
    {
        int type;
        size_t guitar, bass, acoustic;
    };

    // Each row gives a type and its expected list length for guitar, bass and acoustic. Types 0,
    // 34, 36 and -1 give empty lists, so an unknown type yields an empty list instead of an error.
    // Type 4 is the only row whose editions differ (9 against 4).
    for (const auto& c : std::vector<Case> { { 3, 3, 3, 3 }, { 4, 9, 4, 4 }, { 5, 9, 4, 4 }, { 6, 4, 4, 4 },
                                             { 7, 4, 4, 4 }, { 8, 3, 3, 3 }, { 14, 2, 2, 2 }, { 28, 12, 12, 12 },
                                             { 32, 4, 4, 4 }, { 33, 1, 1, 1 }, { 35, 4, 4, 4 }, { 0, 0, 0, 0 },
                                             { 34, 0, 0, 0 }, { 36, 0, 0, 0 }, { -1, 0, 0, 0 } })
    {
        EXPECT_EQ (modelsForEffect (c.type, ProductFlavor::guitar).size(), c.guitar) << c.type;
        EXPECT_EQ (modelsForEffect (c.type, ProductFlavor::bass).size(), c.bass) << c.type;
        EXPECT_EQ (modelsForEffect (c.type, ProductFlavor::acoustic).size(), c.acoustic) << c.type;
    }

    // An edition outside 0..2 reads the guitar lists.
    EXPECT_EQ (modelsForEffect (4, static_cast<ProductFlavor> (7)).size(), 9u);
}

TEST (ModelCatalog, IdsAreNotAlwaysRowNumbers)
{
    // Rows 2 and 3 of the bass and acoustic cabinet lists hold ids 3 and 2, so a model's id cannot
    // be taken from its position.
    EXPECT_EQ (ids (5, ProductFlavor::bass), (std::vector<int> { 0, 1, 3, 2 }));
    EXPECT_EQ (ids (5, ProductFlavor::acoustic), (std::vector<int> { 0, 1, 3, 2 }));
    EXPECT_STREQ (modelsForEffect (5, ProductFlavor::bass)[2].name, "Tight 8x10");
    EXPECT_STREQ (modelsForEffect (5, ProductFlavor::bass)[3].name, "External Bass IR");

    // `findModel` searches by id. The bass amp list has only ids below 4 here, so id 5 is found
    // for guitar but gives nullptr for bass.
    ASSERT_NE (findModel (4, ProductFlavor::guitar, 5), nullptr);
    EXPECT_STREQ (findModel (4, ProductFlavor::guitar, 5)->name, "Chime Class A");
    EXPECT_EQ (findModel (4, ProductFlavor::bass, 5), nullptr);
    EXPECT_EQ (findModel (12, ProductFlavor::guitar, 0), nullptr);
}

TEST (ModelCatalog, ExternalModelsRunUserFiles)
{
    for (auto edition : { ProductFlavor::guitar, ProductFlavor::bass, ProductFlavor::acoustic })
    {
        for (int type = 0; type < 36; ++type)
        {
            for (const auto& model : modelsForEffect (type, edition))
            {
                // Only amp id 3, cabinet id 2 and every type 33 model are external. Every other
                // model on every edition must report false.
                const bool expected = (type == 4 && model.id == 3) || (type == 5 && model.id == 2) || type == 33;
                EXPECT_EQ (model.external, expected) << type << " " << model.name;
                EXPECT_GT (std::strlen (model.help), std::strlen (model.summary)) << model.name;
            }
        }
    }
}

TEST (ModelCatalog, SynthHelpNamesItsPolyphony)
{
    for (const auto& model : modelsForEffect (28, ProductFlavor::guitar))
    {
        const juce::String help (model.help);
        // Ids 3, 5, 6, 8 and 10 are the polyphonic synth models. Each help text begins with its
        // summary and carries exactly one of the two synthesis sentences.
        const bool poly = model.id == 3 || model.id == 5 || model.id == 6 || model.id == 8 || model.id == 10;
        EXPECT_TRUE (help.startsWith (model.summary)) << model.name;
        EXPECT_EQ (help.contains (" Polyphonic synthesis for up to six"), poly) << model.name;
        EXPECT_EQ (help.contains (" Original monophonic synthesis"), ! poly) << model.name;
    }
}

TEST (JsonKinds, ParsedValues)
{
    struct Case
    {
        const char* json;
        bool isBool, isInt, isInt64, isDouble;
    };

    // The int/int64 split sits exactly at the 32-bit limits: 2147483647 is int, 2147483648 becomes
    // int64, and the same holds on the negative side. A decimal point or an exponent makes a
    // double even when the value is whole. Strings and null are no kind of number.
    for (const auto& c : std::vector<Case> { { "true", true, false, false, false },
                                             { "0", false, true, false, false },
                                             { "2147483647", false, true, false, false },
                                             { "-2147483648", false, true, false, false },
                                             { "2147483648", false, false, true, false },
                                             { "-2147483649", false, false, true, false },
                                             { "1.0", false, false, false, true },
                                             { "1e3", false, false, false, true },
                                             { "\"1\"", false, false, false, false },
                                             { "null", false, false, false, false } })
    {
        // Each literal is wrapped in an array and element 0 is taken, which gives the parsed
        // scalar by itself.
        const auto value = juce::JSON::parse (juce::String ("[") + c.json + "]")[0];
        EXPECT_EQ (jsonKind::isBool (value), c.isBool) << c.json;
        EXPECT_EQ (jsonKind::isInt (value), c.isInt) << c.json;
        EXPECT_EQ (jsonKind::isInt64 (value), c.isInt64) << c.json;
        EXPECT_EQ (jsonKind::isDouble (value), c.isDouble) << c.json;
        EXPECT_EQ (jsonKind::isNumber (value), c.isInt || c.isInt64 || c.isDouble) << c.json;
    }

    // `INT_MIN` must convert back exactly, with no loss through a wider type.
    EXPECT_EQ (jsonKind::toInt (juce::JSON::parse ("[-2147483648]")[0]), std::numeric_limits<int>::min());
    EXPECT_FALSE (jsonKind::isObject (juce::JSON::parse ("[]")));
    EXPECT_TRUE (jsonKind::isObject (juce::JSON::parse ("{}")));
}

} // namespace
} // namespace ombrel
