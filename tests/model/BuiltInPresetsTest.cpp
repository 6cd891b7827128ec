/*
 * Checks the built-in preset catalogues that Preset returns for each product edition. One test
 * pins sizes, first names, shared tags and validity for the modern and creative presets, including
 * editions with none; one checks listed presets' chain order, block presence, enabled flags and
 * lanes; one pins single parameter values to show which come from a shared builder and which a
 * preset sets itself.
 */
#include "model/PresetBank.h"

#include <gtest/gtest.h>

namespace ombrel
{
namespace
{
// Returns the last count entries, or all of them when there are fewer; for six tags and a count of
// 3, entries 3 to 5.
juce::StringArray tail (const juce::StringArray& tags, int count)
{
    juce::StringArray last;
    for (int i = std::max (0, tags.size() - count); i < tags.size(); ++i)
        last.add (tags[i]);
    return last;
}

TEST (BuiltInPresets, CatalogSizesNamesAndEditions)
{
    // Editions are plain numbers cast below; 3 and -1 have no presets of either kind, and only
    // edition 0 has creative ones.
    const struct { int edition; size_t modern, creative; const char* first; } cases[] = {
        { 0, 4, 8, "Modern / Glass Clean Rhythm" },
        { 1, 2, 0, "Modern / Harbor Worship Foundation" },
        { 2, 2, 0, "Modern / Natural Worship Strum" },
        { 3, 0, 0, nullptr },
        { -1, 0, 0, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.edition);
        const auto edition = static_cast<ProductFlavor> (c.edition);
        const auto modern = Preset::modernFactoryPresets (edition);
        const auto creative = Preset::creativePresets (edition);
        // ASSERT ends the test before front() could be called on an empty list when a name is
        // expected.
        ASSERT_EQ (modern.size(), c.modern);
        EXPECT_EQ (creative.size(), c.creative);

        if (c.first != nullptr)
        {
            EXPECT_EQ (modern.front().name, c.first);
        }

        for (const auto& state : modern)
        {
            SCOPED_TRACE (state.name);
            EXPECT_EQ (state.product, edition);
            EXPECT_TRUE (state.name.startsWith ("Modern / "));
            EXPECT_EQ (state.genre, "Worship & Praise");
            EXPECT_EQ (state.tags.size(), 6);
            // Every modern preset has six tags, and its last three are these, in this order.
            EXPECT_EQ (tail (state.tags, 3).joinIntoString (","), "modern,curated,native");
            EXPECT_TRUE (Preset::valid (state));
            EXPECT_TRUE (PresetBank::validSlot (state));
        }

        for (const auto& state : creative)
        {
            SCOPED_TRACE (state.name);
            // Each creative preset carries the guitar product.
            EXPECT_EQ (state.product, guitar);
            EXPECT_EQ (state.tags.size(), 4);
            EXPECT_EQ (state.tags[3], "creative");
            EXPECT_TRUE (Preset::valid (state));
        }
    }

    const auto bassNames = Preset::modernFactoryPresets (bass);
    EXPECT_EQ (bassNames[1].name, "Modern / Tide Praise Pulse");
    EXPECT_EQ (Preset::creativePresets (guitar)[7].name, "Cassette Drift");
    EXPECT_EQ (Preset::creativePresets (guitar)[7].genre, "Lo-fi");
}

TEST (BuiltInPresets, ChainOrderPresenceAndLanes)
{
    // Blocks are effect type numbers in chain order.
    const struct { const char* name; std::vector<int> blocks; } cases[] = {
        { "Modern / Glass Clean Rhythm", { 1, 4, 5, 8, 6, 7 } },
        { "Modern / Smooth Worship Lead", { 1, 16, 2, 3, 4, 5, 8, 6, 7 } },
        { "Glitch Arcade", { 0, 4, 5, 19, 20, 31, 27, 6, 7, 25 } },
    };

    auto all = Preset::modernFactoryPresets (guitar);
    for (auto& state : Preset::creativePresets (guitar))
        all.push_back (state);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto found = std::find_if (all.begin(), all.end(), [&] (const State& s) { return s.name == c.name; });
        ASSERT_NE (found, all.end());

        // The full order is the listed blocks, then each unlisted type in ascending order: Glass
        // Clean Rhythm gives 1, 4, 5, 8, 6, 7, 0, 2, 3, 9 and so on.
        std::vector<int> expectedOrder = c.blocks;
        for (int type = 0; type < effectTypeCount; ++type)
            if (std::find (c.blocks.begin(), c.blocks.end(), type) == c.blocks.end())
                expectedOrder.push_back (type);

        EXPECT_EQ (std::vector<int> (found->order.begin(), found->order.end()), expectedOrder);

        // Only listed blocks are present, yet every type is enabled and on lane 0.
        for (int type = 0; type < effectTypeCount; ++type)
        {
            const bool listed = std::find (c.blocks.begin(), c.blocks.end(), type) != c.blocks.end();
            EXPECT_EQ (found->present[(size_t) type], listed) << type;
            EXPECT_TRUE (found->enabled[(size_t) type]) << type;
            EXPECT_EQ (found->lane[(size_t) type], 0) << type;
        }
    }
}

TEST (BuiltInPresets, BuilderAndOwnValues)
{
    const auto modern = Preset::modernFactoryPresets (guitar);
    const auto& glass = modern[0];
    EXPECT_EQ (glass.ampMode, 4);
    EXPECT_EQ (glass.ampPresence, 0.35f);    // own value over the builder's 0.3
    EXPECT_EQ (glass.cabHighCut, 7800.0f);
    EXPECT_EQ (glass.compRelease, 150.0f);   // builder value
    EXPECT_EQ (glass.eqMode, 2);
    EXPECT_EQ (glass.bpm, State().bpm);      // set by neither

    // Index 1 of the acoustic list: an unsynced delay at a fixed 160 ms.
    const auto picking = Preset::modernFactoryPresets (acoustic)[1];
    EXPECT_FALSE (picking.delaySync);
    EXPECT_EQ (picking.delayTime, 160.0f);
    EXPECT_EQ (picking.eqMode, 1);

    // Index 4 of the guitar creative list.
    const auto velvet = Preset::creativePresets (guitar)[4];
    EXPECT_EQ (velvet.outputDb, -11.31f);
    EXPECT_EQ (velvet.chipOctave, -1.0f);
    EXPECT_FALSE (velvet.delaySync);         // creative builder
    EXPECT_EQ (velvet.limitCeiling, -6.0f);
}

} // namespace
} // namespace ombrel
