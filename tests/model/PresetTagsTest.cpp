#include "model/PresetTags.h"

#include <gtest/gtest.h>

namespace ombrel
{
namespace
{
TEST (PresetTags, SplitTrimAndDropEmptiesAndDuplicatesIgnoringCase)
{
    struct Case
    {
        const char* text;
        juce::StringArray tags;
    };
    const Case cases[] {
        { "lead, Lead, , clean", { "lead", "clean" } },
        { "Lead, lead, ,Clean", { "Lead", "Clean" } },
        { "", {} },
        { " ,, ,", {} },
        { "  warm pad  ,WARM PAD,ambient", { "warm pad", "ambient" } },
        { "a,b,A,c,B", { "a", "b", "c" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Preset::parseTags (c.text), c.tags) << c.text;
}

TEST (PresetTags, NoLimitIsAppliedWhileParsing)
{
    // Each dialog decides what to do with too many or too long tags, so the parser keeps them all.
    juce::StringArray many;
    for (int i = 0; i < 20; ++i)
        many.add ("tag" + juce::String (i));
    const auto long41 = juce::String::repeatedString ("x", 41);

    EXPECT_EQ (Preset::parseTags (Preset::tagText (many)), many);
    EXPECT_EQ (Preset::parseTags (long41), juce::StringArray (long41));
}
} // namespace
} // namespace ombrel
