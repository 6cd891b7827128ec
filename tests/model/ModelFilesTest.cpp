#include "model/EffectCatalog.h"
#include "model/ModelFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace modelFilesTest
{
using ombrel::EffectType;
using ombrel::State;

// Every type by its stored number: its name, the rig field that holds its model file and the word its
// pedal shows. Only the amplifier, the cabinet and the NAM pedal take a file.
TEST (ModelFiles, EveryTypeWithItsNameFileFieldAndBadge)
{
    const juce::String State::* none = nullptr;
    const struct { int stored; const char* name; const juce::String State::* field; const char* badge; const char* pattern; } types[] = {
        { 0, "Gate", none, nullptr, nullptr },
        { 1, "Compressor", none, nullptr, nullptr },
        { 2, "Overdrive", none, nullptr, nullptr },
        { 3, "Distortion", none, nullptr, nullptr },
        { 4, "Amplifier", &State::namPath, "NAM", "*.nam" },
        { 5, "Cabinet", &State::irPath, "IR", "*.wav" },
        { 6, "Delay", none, nullptr, nullptr },
        { 7, "Reverb", none, nullptr, nullptr },
        { 8, "Equalizer", none, nullptr, nullptr },
        { 9, "Chorus", none, nullptr, nullptr },
        { 10, "Flanger", none, nullptr, nullptr },
        { 11, "Phaser", none, nullptr, nullptr },
        { 12, "Tremolo", none, nullptr, nullptr },
        { 13, "Rotary", none, nullptr, nullptr },
        { 14, "Wah", none, nullptr, nullptr },
        { 15, "Volume", none, nullptr, nullptr },
        { 16, "Boost", none, nullptr, nullptr },
        { 17, "Fuzz", none, nullptr, nullptr },
        { 18, "Vibrato", none, nullptr, nullptr },
        { 19, "Ring Mod", none, nullptr, nullptr },
        { 20, "Bitcrusher", none, nullptr, nullptr },
        { 21, "Auto Swell", none, nullptr, nullptr },
        { 22, "Resonant Filter", none, nullptr, nullptr },
        { 23, "Stereo Width", none, nullptr, nullptr },
        { 24, "Tape Saturation", none, nullptr, nullptr },
        { 25, "Limiter", none, nullptr, nullptr },
        { 26, "Octaver", none, nullptr, nullptr },
        { 27, "Auto Pan", none, nullptr, nullptr },
        { 28, "Guitar Synth", none, nullptr, nullptr },
        { 29, "Chiptune", none, nullptr, nullptr },
        { 30, "Arpeggiator", none, nullptr, nullptr },
        { 31, "Stutter", none, nullptr, nullptr },
        { 32, "Power Amp", none, nullptr, nullptr },
        { 33, "NAM Zodod", &State::namZododPath, "NAM", "*.nam" },
        { 34, "Tone Assist EQ", none, nullptr, nullptr },
        { 35, "Acoustic Simulator", none, nullptr, nullptr },
    };
    static_assert (std::size (types) == (size_t) ombrel::effectTypeCount);

    for (const auto& t : types)
    {
        SCOPED_TRACE (t.name);
        const auto type = ombrel::effectTypeFrom (t.stored);
        ASSERT_TRUE (type.has_value());
        EXPECT_STREQ (ombrel::effectTypeName (*type), t.name);

        const auto* rule = ombrel::modelFileRule (t.stored);
        ASSERT_EQ (rule != nullptr, t.field != nullptr);
        EXPECT_EQ (ombrel::takesModelFile (t.stored), t.field != nullptr);
        EXPECT_EQ (ombrel::modelFileRule (*type), rule);
        if (rule == nullptr)
            continue;

        EXPECT_EQ (rule->type, *type);
        EXPECT_EQ (rule->path, t.field);
        EXPECT_STREQ (rule->badge, t.badge);
        EXPECT_STREQ (rule->pattern, t.pattern);

        // The rule reaches exactly its own field of a rig.
        State rig;
        ombrel::modelFilePath (rig, *rule) = "/models/file";
        EXPECT_EQ (rig.*(t.field), "/models/file");
        EXPECT_EQ ((int) rig.namPath.isNotEmpty() + (int) rig.irPath.isNotEmpty() + (int) rig.namZododPath.isNotEmpty(), 1);
    }

    for (const int outside : { -1, ombrel::effectTypeCount, INT_MIN, INT_MAX })
        EXPECT_EQ (ombrel::modelFileRule (outside), nullptr) << outside;
}

// Which model of a type plays the file, and which of those files is a NAM model (what the rig's limit of
// NAM models counts): the amplifier on its capture model, the cabinet on its impulse response model, the
// NAM pedal on every model.
TEST (ModelFiles, WhichModelPlaysTheFile)
{
    const struct { int type; int model; bool plays; bool nam; } cases[] = {
        { 4, 3, true, true },   { 4, 0, false, false }, { 4, 2, false, false },
        { 5, 2, true, false },  { 5, 3, false, false }, { 5, 0, false, false },
        { 33, 0, true, true },  { 33, 3, true, true },
        { 3, 3, false, false }, { 28, 2, false, false }, { -1, 3, false, false }, { 36, 0, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " model " << c.model);
        EXPECT_EQ (ombrel::playsModelFile (c.type, c.model), c.plays);
        EXPECT_EQ (ombrel::playsNamCapture (c.type, c.model), c.nam);
    }
}

// Every library card that needs a user file belongs to a type with a rule and is keyed by the rule's model,
// so the board's and the workspace's look-ups by card never miss.
TEST (ModelFiles, EveryExternalLibraryCardHasItsRule)
{
    for (const auto edition : { ombrel::ProductFlavor::guitar, ombrel::ProductFlavor::bass, ombrel::ProductFlavor::acoustic })
    {
        int external = 0;
        for (const auto& card : ombrel::allLibraryItems (edition))
        {
            if (! card.external)
                continue;
            ++external;
            SCOPED_TRACE (card.name);
            const auto* rule = ombrel::modelFileRule (card.key.type);
            ASSERT_NE (rule, nullptr);
            EXPECT_EQ (card.key.model, rule->model);
            EXPECT_TRUE (ombrel::playsModelFile (card.key.type, card.key.model));
        }
        EXPECT_EQ (external, 3) << "one card per rule on edition " << (int) edition;
    }
}

// A rig's own model paths in the order documents and packs list them: amplifier, cabinet, NAM pedal.
TEST (ModelFiles, RigPathsInTheirListedOrder)
{
    State rig;
    rig.namPath = "amp.nam";
    rig.irPath = "cab.wav";
    rig.namZododPath = "pedal.nam";

    std::vector<juce::String> seen;
    ombrel::forEachModelPath (rig, [&seen] (juce::String& path) { seen.push_back (path); path = "x/" + path; });
    EXPECT_EQ (seen, (std::vector<juce::String> { "amp.nam", "cab.wav", "pedal.nam" }));
    EXPECT_EQ (rig.irPath, "x/cab.wav");

    const State& constant = rig;
    int visited = 0;
    ombrel::forEachModelPath (constant, [&visited] (const juce::String&) { ++visited; });
    EXPECT_EQ (visited, 3);
}

} // namespace modelFilesTest
