/*
 * Exercises the edition-aware effect library: for each product edition it checks the full card
 * list, the curated list and its category order, whether a card key is available, what a key looks
 * up to, and the names, colours, help texts and labels each edition shows. The curated list is
 * expected to be exactly the full list filtered by `isLibraryItemAvailable`, in the same order.
 * The lists and cards are expected to live in storage that outlasts each call. An edition value
 * outside the three named ones gets empty lists, no cards and no availability, while `effectInfo`
 * still answers for it.
 */
#include "model/EffectCatalog.h"
#include "model/ModelCatalog.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ombrel
{
namespace
{

constexpr auto guitar = ProductFlavor::guitar;
constexpr auto bass = ProductFlavor::bass;
constexpr auto acoustic = ProductFlavor::acoustic;
// A flavor value past the three named editions, used to check how every lookup treats an edition
// it has no data for.
const auto outside = (ProductFlavor) 3;

// Turns categories into plain ints so whole lists compare against int literals and print readably
// when they differ.
std::vector<int> asInts (const std::vector<EffectCategory>& categories)
{
    std::vector<int> values;
    for (auto c : categories)
        values.push_back ((int) c);
    return values;
}

TEST (EffectCatalog, CatalogSizesAndCategoriesPerEdition)
{
    // `full` is the size of `allLibraryItems`, `curated` the size of `libraryItems`, and
    // `categories` the order `libraryCategories` returns; guitar, for example, keeps 71 of its 80
    // cards, so 9 are hidden.
    struct Case { ProductFlavor edition; size_t full, curated; std::vector<int> categories; };
    const Case cases[] {
        { guitar,   80, 71, { 1, 2, 3, 11, 4, 5, 6, 7, 8, 9, 10, 12 } },
        { bass,     70, 57, { 3, 11, 1, 4, 6, 5, 7, 8, 2, 10, 9 } },
        { acoustic, 70, 49, { 3, 11, 1, 4, 6, 5, 7, 8, 2, 9 } },
        { outside,  0,  0,  {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.edition);
        EXPECT_EQ (allLibraryItems (c.edition).size(), c.full);
        EXPECT_EQ (libraryItems (c.edition).size(), c.curated);
        EXPECT_EQ (asInts (libraryCategories (c.edition)), c.categories);
    }
}

TEST (EffectCatalog, CuratedListIsTheAvailableCardsInCatalogOrder)
{
    // Rebuilds the curated list by hand, filtering the full list through `isLibraryItemAvailable`,
    // so hiding or showing a card must go through availability and must not reorder the list.
    for (auto edition : { guitar, bass, acoustic })
    {
        std::vector<LibraryItemKey> expected;
        for (const auto& card : allLibraryItems (edition))
            if (isLibraryItemAvailable (card.key, edition))
                expected.push_back (card.key);

        std::vector<LibraryItemKey> curated;
        for (const auto& card : libraryItems (edition))
            curated.push_back (card.key);

        EXPECT_EQ (curated, expected);
    }
}

TEST (EffectCatalog, ListsAreBuiltOnceAndStayPut)
{
    // Repeated calls must return the same addresses, so callers may keep these pointers and
    // references.
    const auto* first = &allLibraryItems (bass);
    const auto* card = libraryItemInfo ({ 4, 1, {} }, bass);

    EXPECT_EQ (&allLibraryItems (bass), first);
    EXPECT_EQ (libraryItemInfo ({ 4, 1, {} }, bass), card);
    // For an unknown edition both functions hand back one and the same list.
    EXPECT_EQ (&libraryItems (outside), &allLibraryItems (outside));
}

TEST (EffectCatalog, Availability)
{
    struct Case { LibraryItemKey key; ProductFlavor edition; bool available; };
    // Keys are type, model and saved tone id; model -1 means the type's own card. Type 0 has no
    // models, so only -1 counts. A saved tone id makes types 32 and 35 available where their plain
    // key is not. Types 36 and -1 and the unknown edition are never available.
    const Case cases[] {
        { { 28, -1, {} }, guitar, true },
        { { 28, 0, {} }, bass, true },
        { { 28, 5, {} }, guitar, false },      // synth voices 1..8 serve older presets only
        { { 28, 9, {} }, acoustic, true },
        { { 0, 0, {} }, guitar, false },       // a type without models has only model -1
        { { 0, 0, {} }, bass, false },
        { { 0, -1, {} }, guitar, true },
        { { 0, -1, {} }, acoustic, true },
        { { 3, 0, {} }, guitar, false },
        { { 3, 0, {} }, bass, false },
        { { 3, 0, {} }, acoustic, false },
        { { 3, 1, {} }, bass, true },
        { { 3, 1, {} }, acoustic, false },
        { { 4, 5, {} }, guitar, true },
        { { 4, 5, {} }, bass, false },
        { { 4, 3, {} }, guitar, true },
        { { 4, 3, {} }, bass, true },
        { { 4, 3, {} }, acoustic, true },
        { { 32, 0, {} }, acoustic, false },
        { { 32, 0, "tone-1" }, acoustic, true },
        { { 35, 0, {} }, guitar, true },
        { { 35, 0, {} }, bass, false },
        { { 35, 0, "tone-1" }, bass, true },
        { { 35, 0, {} }, acoustic, false },
        { { 17, -1, {} }, acoustic, false },
        { { 2, -1, {} }, acoustic, false },
        { { 24, -1, {} }, acoustic, true },
        { { 36, -1, {} }, guitar, false },
        { { -1, -1, {} }, guitar, false },
        { { 0, -1, {} }, outside, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key.type) + "/" + juce::String (c.key.model) + "/" + c.key.savedToneId
                      + " edition " + juce::String ((int) c.edition));
        EXPECT_EQ (isLibraryItemAvailable (c.key, c.edition), c.available);
    }
}

TEST (EffectCatalog, CardLookup)
{
    // A model of -1 on a type that has models resolves to model 0: the card returned carries key
    // 28/0.
    const auto* neon = libraryItemInfo ({ 28, -1, {} }, guitar);
    ASSERT_NE (neon, nullptr);
    EXPECT_EQ (neon->name, "Neon");
    EXPECT_EQ (neon->key, (LibraryItemKey { 28, 0, {} }));

    // Cards that the availability table hides, such as 3/0, are still found by lookup and marked
    // as compatibility cards in category 13.
    const auto* legacy = libraryItemInfo ({ 3, 0, {} }, bass);
    ASSERT_NE (legacy, nullptr);
    EXPECT_EQ ((int) legacy->category, 13);
    EXPECT_TRUE (legacy->compatibility);
    EXPECT_TRUE (legacy->summary.endsWith (" Older preset compatibility; original sound retained."));

    const auto* highGain = libraryItemInfo ({ 3, 2, {} }, guitar);
    ASSERT_NE (highGain, nullptr);
    EXPECT_EQ ((int) highGain->category, 2);
    EXPECT_FALSE (highGain->compatibility);

    const auto* namAmp = libraryItemInfo ({ 4, 3, {} }, guitar);
    ASSERT_NE (namAmp, nullptr);
    EXPECT_TRUE (namAmp->external);
    EXPECT_EQ (namAmp->name, "NAM Amplifier");

    const auto* gate = libraryItemInfo ({ 0, -1, {} }, acoustic);
    ASSERT_NE (gate, nullptr);
    EXPECT_EQ (gate->name, "Hush");
    EXPECT_FALSE (gate->external);

    // A saved tone id on a type without models, a model the edition does not offer, and an unknown
    // edition all give null.
    EXPECT_EQ (libraryItemInfo ({ 0, -1, "tone-1" }, guitar), nullptr);
    EXPECT_EQ (libraryItemInfo ({ 4, 5, {} }, bass), nullptr);
    EXPECT_EQ (libraryItemInfo ({ 0, -1, {} }, outside), nullptr);
}

TEST (EffectCatalog, EditionNotesFollowTheModelHelp)
{
    const auto* wahModel = findModel (14, guitar, 0);
    ASSERT_NE (wahModel, nullptr);
    // Only the bass edition appends this note to model 0 of type 14; guitar and acoustic keep the
    // model's help as it is.
    const juce::String wahNote (" This wah sweeps 250-3500 Hz; it is not a dedicated low-bass envelope filter.");

    EXPECT_EQ (libraryItemInfo ({ 14, 0, {} }, guitar)->help, juce::String (wahModel->help));
    EXPECT_EQ (libraryItemInfo ({ 14, 0, {} }, bass)->help, juce::String (wahModel->help) + wahNote);
    EXPECT_EQ (libraryItemInfo ({ 14, 0, {} }, acoustic)->help, juce::String (wahModel->help));

    // A type without models takes its own help, then the note.
    const auto* boost = libraryItemInfo ({ 24, -1, {} }, acoustic);
    // A type without models builds its help from its base record, and only the acoustic edition
    // adds a note to it.
    EXPECT_TRUE (boost->help.startsWith (EffectInfo::entries[24].help));
    EXPECT_TRUE (boost->help.endsWith (" It is not an acoustic preamp or body model."));
    EXPECT_EQ (libraryItemInfo ({ 24, -1, {} }, guitar)->help, juce::String (EffectInfo::entries[24].help));
}

TEST (EffectCatalog, EffectInfoPerEdition)
{
    struct Case { int type; ProductFlavor edition; const char* name; int category; std::uint32_t colour; };
    // Type 4 changes name and colour with each edition, while type 34 keeps its colour and is
    // renamed only for guitar. The unknown edition reads guitar's record, and types past the
    // table, such as 99 and -1, fall back to a generic "Effect" record in category 7.
    const Case cases[] {
        { 34, bass,     "Parametric EQ", 4, 0xFF8DAAF7 },
        { 34, acoustic, "Parametric EQ", 4, 0xFF8DAAF7 },
        { 34, guitar,   "Tone Assist",   4, 0xFF8DAAF7 },
        { 4,  guitar,   "Zuvedo",        3, 0xFF77A8ED },
        { 4,  bass,     "Anchor",        3, 0xFF55CDB4 },
        { 4,  acoustic, "Natural",       3, 0xFFE7AB63 },
        { 5,  bass,     "Bass cabinet",  11, 0xFF96B978 },
        { 5,  acoustic, "Body",          11, 0xFFCC8361 },
        { 28, guitar,   "Neon",          9, 0xFFC58BEA },
        { 4,  outside,  "Zuvedo",        3, 0xFF77A8ED },
        { 99, guitar,   "Effect",        7, 0xFF91A3BB },
        { -1, bass,     "Effect",        7, 0xFF91A3BB },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " edition " + juce::String ((int) c.edition));
        const auto& info = effectInfo (c.type, c.edition);
        EXPECT_STREQ (info.name, c.name);
        EXPECT_EQ ((int) info.category, c.category);
        EXPECT_EQ (info.colour, c.colour);
    }

    // The fallback record has empty summary and help, which the completeness test below would
    // reject, so it cannot be one of `EffectInfo::entries`.
    EXPECT_STREQ (effectInfo (99, guitar).summary, "");
    EXPECT_STREQ (effectInfo (99, guitar).help, "");
}

TEST (EffectCatalog, EveryRecordIsComplete)
{
    for (const auto& info : EffectInfo::entries)
    {
        SCOPED_TRACE (info.name);
        // The top byte of every colour must be 0xFF, and each category must lie from 1 to 12, so
        // base records never use 13; only cards take that category.
        EXPECT_EQ (info.colour >> 24, 0xFFu);
        EXPECT_GT ((int) info.category, 0);
        EXPECT_LT ((int) info.category, 13);
        EXPECT_GT (std::strlen (info.summary), 0u);
        EXPECT_GT (std::strlen (info.help), 0u);
    }
}

TEST (EffectCatalog, Labels)
{
    struct TypeCase { int type; ProductFlavor edition; const char* label; };
    // Types outside the table, above and below it, are labelled "Unknown".
    const TypeCase types[] {
        { 4, guitar, "Amplifier" }, { 4, bass, "Bass amp" }, { 4, acoustic, "Preamp" },
        { 5, bass, "Cabinet" }, { 5, acoustic, "Body / IR" },
        { 34, guitar, "Tone Assist EQ" }, { 34, bass, "Parametric EQ" }, { 34, acoustic, "Parametric EQ" },
        { 35, acoustic, "Acoustic Simulator" }, { 36, guitar, "Unknown" }, { -5, bass, "Unknown" },
    };
    for (const auto& c : types)
        EXPECT_STREQ (effectTypeLabel (c.type, c.edition), c.label) << c.type << " " << (int) c.edition;

    struct CategoryCase { int category; ProductFlavor edition; const char* label; };
    // Categories outside the labelled ones, 0, 14 and -1, all fall back to "All effects", while 13
    // has a label of its own.
    const CategoryCase categories[] {
        { 3, guitar, "Amps" }, { 3, bass, "Amps & DI" }, { 3, acoustic, "Preamps" },
        { 11, guitar, "Cabinets" }, { 11, bass, "Bass Cabinets" }, { 11, acoustic, "Body & IR" },
        { 2, bass, "Drive & Fuzz" }, { 2, acoustic, "Tone & Texture" },
        { 13, guitar, "Older preset compatibility" }, { 0, bass, "All effects" },
        { 14, guitar, "All effects" }, { -1, acoustic, "All effects" },
    };
    for (const auto& c : categories)
        EXPECT_STREQ (effectCategoryLabel ((EffectCategory) c.category, c.edition), c.label)
            << c.category << " " << (int) c.edition;
}

} // namespace
} // namespace ombrel
