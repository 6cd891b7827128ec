#include "model/EffectNames.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace effectNamesTest
{
using ombrel::EffectType;

// A stored type converts to its enumerator only inside 0..35; anything else is no type.
TEST (EffectType, CheckedConversionFromTheStoredNumber)
{
    const struct { int stored; bool valid; } cases[] = {
        { 0, true }, { 17, true }, { 35, true },
        { -1, false }, { 36, false }, { INT_MIN, false }, { INT_MAX, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        const auto type = ombrel::effectTypeFrom (c.stored);
        ASSERT_EQ (type.has_value(), c.valid);
        if (type)
        {
            EXPECT_EQ (ombrel::typeNumber (*type), c.stored);
        }
    }
}

// Every stored number names the same type through the enumerator as through the int, so the
// enumerators stand in the order of the names.
TEST (EffectType, EnumeratorsFollowTheTypeNames)
{
    for (int stored = 0; stored < ombrel::effectTypeCount; ++stored)
        EXPECT_STREQ (ombrel::effectTypeName (*ombrel::effectTypeFrom (stored)), ombrel::effectTypeName (stored));

    const struct { EffectType type; int stored; const char* name; } spot[] = {
        { EffectType::gate, 0, "Gate" },
        { EffectType::overdrive, 2, "Overdrive" },
        { EffectType::ringMod, 19, "Ring Mod" },
        { EffectType::tapeSaturation, 24, "Tape Saturation" },
        { EffectType::namZodod, 33, "NAM Zodod" },
        { EffectType::toneAssistEq, 34, "Tone Assist EQ" },
        { EffectType::acousticSimulator, 35, "Acoustic Simulator" },
    };
    for (const auto& s : spot)
    {
        EXPECT_EQ (ombrel::typeNumber (s.type), s.stored);
        EXPECT_EQ (ombrel::typeIndex (s.type), (std::size_t) s.stored);
        EXPECT_STREQ (ombrel::effectTypeName (s.type), s.name);
    }
    EXPECT_STREQ (ombrel::effectTypeName (36), "Unknown");
}

} // namespace effectNamesTest
