/*
 * Checks productColourIn, which moves a guitar-palette ARGB colour into the bass or acoustic
 * edition. It also checks productColour and ThemeColour, which read the running edition from
 * selectedRigInstrument. A table of cases covers the untouched guitar edition and unknown
 * editions, exact palette values, the violet midpoint, the rule for dark bluish tones, and colours
 * that stay as they are. Colours are compared per channel through closeTo.
 */
#include <gtest/gtest.h>

#include "model/ProductBranding.h"
#include "model/ThemeColour.h"

namespace themeColourTest
{
using ombrel::productColourIn;

namespace
{
// HSB round trips may land one step away in a channel.
::testing::AssertionResult closeTo (juce::Colour actual, juce::uint32 expected)
{
    const juce::Colour e (expected);
    const auto diff = [] (int a, int b) { return std::abs (a - b); };

    // Every channel, alpha included, must be within 1. For example, an expected 0x80 passes
    // against 0x81 but fails against 0x82.
    if (diff (actual.getAlpha(), e.getAlpha()) <= 1 && diff (actual.getRed(), e.getRed()) <= 1
        && diff (actual.getGreen(), e.getGreen()) <= 1 && diff (actual.getBlue(), e.getBlue()) <= 1)
        return ::testing::AssertionSuccess();

    // The failure message shows both colours with their alpha, so a table case reports what it
    // got.
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " instead of " << e.toDisplayString (true);
}
} // namespace

TEST (ProductColour, TranslatesTheGuitarPaletteIntoEachEdition)
{
    struct Case
    {
        // The edition index passed straight to productColourIn; values outside 0..2 are part of
        // the table.
        int flavor;
        juce::uint32 input, expected;
        // Printed next to a failing case, since every case runs in one test.
        const char* why;
    };

    const Case cases[] {
        // The guitar edition, and any value outside 0..2, leave every colour alone.
        { 0, 0xff191e2a, 0xff191e2a, "guitar: palette value" },
        { 0, 0xff1a2030, 0xff1a2030, "guitar: dark bluish" },
        { 0, 0x80404040, 0x80404040, "guitar: translucent" },
        { 0, 0xff9c92fa, 0xff9c92fa, "guitar: violet" },
        { 7, 0xff191e2a, 0xff191e2a, "unknown edition counts as guitar" },
        { -1, 0xff65a9ff, 0xff65a9ff, "negative edition counts as guitar" },

        // Exact palette values.
        { 1, 0xff0e111a, 0xff070c0a, "bass colour 0" },
        { 1, 0xff0f1521, 0xff090f0c, "bass colour 1" },
        { 1, 0xff191e2a, 0xff0e1712, "bass colour 2" },
        { 1, 0xff222a3a, 0xff16221b, "bass colour 3" },
        { 1, 0xff303746, 0xff29382f, "bass colour 4" },
        { 1, 0xffeef3ff, 0xffedf6f1, "bass text (bright variant)" },
        { 1, 0xfff0f2f9, 0xffedf6f1, "bass text" },
        { 1, 0xff8b96ac, 0xff91ada0, "bass muted text" },
        { 1, 0xff9eacc2, 0xff91ada0, "bass muted text (light variant)" },
        { 1, 0xff65a9ff, 0xff55cdb4, "bass first accent" },
        { 1, 0xffac86ff, 0xff96b978, "bass second accent" },
        { 2, 0xff191e2a, 0xff18120c, "acoustic colour 2" },
        { 2, 0xfff0f2f9, 0xfff5eee2, "acoustic text" },

        // The violet is the midpoint of the edition's two accents.
        { 1, 0xff9c92fa, 0xff75c396, "bass violet" },
        { 2, 0xff9c92fa, 0xffd99762, "acoustic violet" },

        // Dark bluish tones take surface colour 2 at the input's brightness, 0.62 times it below 0.3.
        { 1, 0xff1a2030, 0xff121e17, "bass, brightness 48/255 scaled by 0.62" },
        { 2, 0xff1a2030, 0xff1e160f, "acoustic, brightness 48/255 scaled by 0.62" },
        { 1, 0xff505a78, 0xff49785e, "bass, brightness 120/255 kept" },
        { 1, 0x80404040, 0x80182820, "blue equal to red counts; alpha carried over" },
        { 1, 0xff63ff81, 0xff9bffc8, "limits: red 99, blue 129; green not looked at" },

        // Everything else stays.
        { 1, 0xff3a2a20, 0xff3a2a20, "red above blue" },
        { 1, 0xff642070, 0xff642070, "red 100" },
        { 1, 0xff2080a0, 0xff2080a0, "blue above 129" },
        { 1, 0xffffffff, 0xffffffff, "white" },
        { 2, 0x00000000, 0x00000000, "transparent black keeps its alpha" },
    };

    // EXPECT rather than ASSERT, so every failing case in the table is reported.
    for (const auto& c : cases)
        EXPECT_TRUE (closeTo (productColourIn (c.flavor, c.input), c.expected)) << c.why;
}

TEST (ProductColour, FollowsTheRunningEdition)
{
    // exchange sets the shared edition and keeps the old value for the restore at the end. The
    // checks use EXPECT, so that restore runs even if one fails.
    const auto previous = ombrel::selectedRigInstrument.exchange (ombrel::ProductFlavor::bass);
    EXPECT_EQ (ombrel::productColour (0xff65a9ff), juce::Colour (0xff55cdb4));
    // withAlpha keeps the edition mapping and sets alpha to 0x80; closeTo allows for rounding.
    EXPECT_TRUE (closeTo (ombrel::ThemeColour (0xff65a9ff).withAlpha (0.5f), 0x8055cdb4));
    // Converting a ThemeColour to juce::Colour applies the mapping of the edition set at that
    // moment.
    EXPECT_EQ (static_cast<juce::Colour> (ombrel::ThemeColour (0xff191e2a)), juce::Colour (0xff0e1712));

    // The same input now gives a different colour, so the edition is read at each call.
    ombrel::selectedRigInstrument.store (ombrel::ProductFlavor::acoustic);
    EXPECT_EQ (ombrel::productColour (0xff65a9ff), juce::Colour (0xffe7ab63));
    ombrel::selectedRigInstrument.store (previous);
}

TEST (ProductBranding, UnknownEditionsGetTheGuitarRecord)
{
    EXPECT_EQ (ombrel::productBranding (1).slug, "bass-sorvel");
    // Unknown indices, positive or negative, get the guitar record, including its colours.
    EXPECT_EQ (ombrel::productBranding (3).slug, "guitar-sorvel");
    EXPECT_EQ (ombrel::productBranding (-2).colours[1], 0xff0f1521u);
}

} // namespace themeColourTest
