/*
 * Checks that Parameters::from copies a State into a flat parameter block. Static asserts make
 * each float, int and bool named by the OMBREL_PARAMETER_* X-macro lists the same type in both
 * structs. A shared helper compares every listed field, the four 36-entry per-slot arrays, the
 * routing fields and the product. The tests cover a default State, a State with a distinct value
 * in every field, the float list matching the preset float table name for name, and a
 * default-constructed block.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

#include "model/Parameters.h"
#include "model/Preset.h"

namespace parametersTest
{
using ombrel::Parameters;
using ombrel::State;

namespace
{
// The block copies each member without conversion.
#define OMBREL_SAME_TYPE(name) \
    static_assert (std::is_same_v<decltype (Parameters::name), decltype (State::name)>, #name " changes type");
// Each list expands OMBREL_SAME_TYPE once per name, so a listed member whose type differs between
// Parameters and State stops compilation and names the member.
OMBREL_PARAMETER_FLOATS (OMBREL_SAME_TYPE)
OMBREL_PARAMETER_INTS (OMBREL_SAME_TYPE)
OMBREL_PARAMETER_BOOLS (OMBREL_SAME_TYPE)
#undef OMBREL_SAME_TYPE

void expectBlockEqualsState (const Parameters& block, const State& state)
{
    // State holds the product as a ProductFlavor enum while the block holds an int, so the enum is
    // cast before comparing.
    EXPECT_EQ (block.product, static_cast<int> (state.product));
    // Each of the four per-slot arrays is compared over all 36 entries, and the failure message
    // names the array and the index.
    for (size_t i = 0; i < 36; ++i)
    {
        EXPECT_EQ (block.order[i], state.order[i]) << "order " << i;
        EXPECT_EQ (block.enabled[i], state.enabled[i]) << "enabled " << i;
        EXPECT_EQ (block.present[i], state.present[i]) << "present " << i;
        EXPECT_EQ (block.lane[i], state.lane[i]) << "lane " << i;
    }
    EXPECT_EQ (block.parallel, state.parallel);
    EXPECT_EQ (block.splitOutputs, state.splitOutputs);
    EXPECT_EQ (block.routeA, state.routeA);
    EXPECT_EQ (block.routeB, state.routeB);
// Every name in the three lists gets its own EXPECT_EQ, so a name added to a list is checked here
// without editing this helper.
#define OMBREL_EXPECT_COPIED(name) EXPECT_EQ (block.name, state.name) << #name;
    OMBREL_PARAMETER_FLOATS (OMBREL_EXPECT_COPIED)
    OMBREL_PARAMETER_INTS (OMBREL_EXPECT_COPIED)
    OMBREL_PARAMETER_BOOLS (OMBREL_EXPECT_COPIED)
#undef OMBREL_EXPECT_COPIED
}
} // namespace

TEST (Parameters, TheBlockOfTheDefaultRigEqualsItFieldByField)
{
    const State state;
    const auto block = Parameters::from (state);
    // A block built by from starts with generation zero.
    EXPECT_EQ (block.generation, 0u);
    expectBlockEqualsState (block, state);
}

TEST (Parameters, EveryFieldComesFromItsOwnMember)
{
    // Distinct values everywhere, so a field read from the wrong member shows.
    State state;
    // value is raised before each store, so the first row gets 2.0 and the 214 rows get 2 to 215.
    // Every value is distinct and exact in float.
    float value = 1.0f;
    for (const auto& row : ombrel::Preset::floatParameters())
        state.*row.member = (value += 1.0f);
    // Ints get 101, 102 and so on in list order, so no two int fields share a value.
    int count = 100;
#define OMBREL_SET_INT(name) state.name = ++count;
    OMBREL_PARAMETER_INTS (OMBREL_SET_INT)
#undef OMBREL_SET_INT
#define OMBREL_FLIP_BOOL(name) state.name = ! state.name;
    OMBREL_PARAMETER_BOOLS (OMBREL_FLIP_BOOL)
#undef OMBREL_FLIP_BOOL
    state.product = ombrel::ProductFlavor::acoustic;
    for (size_t i = 0; i < 36; ++i)
    {
        // The order array is reversed, so slot 0 gets 35. The other three arrays follow periods of
        // 3, 2 and 4, so no two arrays share a pattern.
        state.order[i] = 35 - (int) i;
        state.enabled[i] = i % 3 == 0;
        state.present[i] = i % 2 == 0;
        state.lane[i] = (int) i % 4;
    }
    state.parallel = true;
    state.splitOutputs = true;
    state.routeA = 1;
    state.routeB = 2;
    state.voices.resize (2); // nested voices get blocks of their own

    const auto block = Parameters::from (state);
    EXPECT_EQ (block.generation, 0u);
    expectBlockEqualsState (block, state);
}

TEST (Parameters, TheFloatFieldsAreExactlyTheRowsOfTheParameterTable)
{
    std::set<std::string> fields;
#define OMBREL_NAME(name) fields.insert (#name);
    OMBREL_PARAMETER_FLOATS (OMBREL_NAME)
#undef OMBREL_NAME
    std::set<std::string> rows;
    for (const auto& row : ombrel::Preset::floatParameters())
        rows.insert (row.key);
    // The count pins the list length at 214. Comparing the two sets then proves that the names and
    // the table keys match one to one, not just in number.
    EXPECT_EQ (fields.size(), 214u);
    EXPECT_EQ (fields, rows);
}

// A default block has generation 0, volumeCurve 1, and delaySync and synthHarmonicsActive set. The
// other sampled fields are zero or false.
TEST (Parameters, TheDefaultBlockIsZeroExceptThreeFields)
{
    const Parameters block;
    EXPECT_EQ (block.generation, 0u);
    EXPECT_EQ (block.volumeCurve, 1);
    EXPECT_TRUE (block.delaySync);
    EXPECT_TRUE (block.synthHarmonicsActive);
    EXPECT_EQ (block.ampMode, 0);
    EXPECT_FALSE (block.present[0]);
    EXPECT_EQ (block.outputDb, 0.0f);
}

} // namespace parametersTest
