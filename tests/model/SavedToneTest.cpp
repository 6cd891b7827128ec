/*
 * Tests SavedToneLibrary: validation of a single SavedTone, decoding of a registry document,
 * loading from and saving to its JSON file, upsert and remove. Helpers build a valid amplifier
 * entry and registry documents; table-driven cases change one field or key and expect one exact
 * message. The file tests round-trip through SavedToneLibrary::fileName in a temporary folder, and
 * check that failed loads and refused upserts leave the in-memory tones unchanged.
 */
#include "model/Json.h"
#include "model/SavedTone.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace ombrel
{
namespace
{
// A minimal entry that passes validation: an amplifier (effect 4) with an absolute .nam path. Each
// case changes one field of it.
SavedTone amp (const juce::String& id = "tone-1")
{
    SavedTone tone;
    tone.id = id;
    tone.name = "Clean";
    tone.effectId = 4;
    tone.filePath = "/models/Clean.nam";
    tone.originalFileName = "Clean.nam";
    return tone;
}

// On a parse failure the text is reported, and the empty var is still returned.
juce::var parse (const juce::String& text)
{
    juce::var value;
    EXPECT_TRUE (Json::parse (text, value).wasOk()) << text;
    return value;
}

/** A registry document holding one entry with the given JSON members. */
juce::var registryWith (const juce::String& members, int schema = 1)
{
    // Schema 1 is the default; the decode cases show that 2 and 1.0 are both refused.
    return parse ("{\"schema\": " + juce::String (schema) + ", \"tones\": [{" + members + "}]}");
}

// The five keys every record needs; the missing-file case drops originalFileName.
const juce::String required ("\"id\": \"a\", \"name\": \"Amp\", \"effectId\": 4, \"filePath\": \"/m/a.nam\", "
                             "\"originalFileName\": \"a.nam\"");

TEST (SavedTone, ValidateAnswersWithTheFirstBrokenRule)
{
    struct Case
    {
        const char* what;
        std::function<void (SavedTone&)> change;
        const char* message; // empty: passes
    };

    // The boundaries are exact: an id of 128 characters passes and 129 fails, and a name of 120
    // passes and 121 fails. A blank name or one containing a tab fails. The extension check
    // ignores case, so "/m/CAB.WAV" passes as a cabinet.
    const std::vector<Case> cases = {
        { "a NAM amplifier", [] (SavedTone&) {}, "" },
        { "id with a dot", [] (SavedTone& t) { t.id = "a.b"; }, "The saved effect needs a valid ID." },
        { "empty id", [] (SavedTone& t) { t.id = ""; }, "The saved effect needs a valid ID." },
        { "id of 128", [] (SavedTone& t) { t.id = juce::String::repeatedString ("x", 128); }, "" },
        { "id of 129", [] (SavedTone& t) { t.id = juce::String::repeatedString ("x", 129); }, "The saved effect needs a valid ID." },
        { "name of 120", [] (SavedTone& t) { t.name = juce::String::repeatedString ("n", 120); }, "" },
        { "name of 121", [] (SavedTone& t) { t.name = juce::String::repeatedString ("n", 121); }, "Give this effect a name of 1 to 120 characters." },
        { "name of spaces", [] (SavedTone& t) { t.name = "   "; }, "Give this effect a name of 1 to 120 characters." },
        { "name with a tab", [] (SavedTone& t) { t.name = "a\tb"; }, "Give this effect a name of 1 to 120 characters." },
        { "reverb type", [] (SavedTone& t) { t.effectId = 7; }, "Only NAM amplifiers, NAM pedals and cabinet IRs can be saved here." },
        { "pedal with cabinet", [] (SavedTone& t) { t.effectId = 33; t.includesCabinet = true; }, "Only a NAM amplifier can include its cabinet." },
        { "amp with cabinet", [] (SavedTone& t) { t.includesCabinet = true; }, "" },
        { "relative path", [] (SavedTone& t) { t.filePath = "models/a.nam"; }, "The saved effect needs an absolute model-file path." },
        { "cabinet with NAM", [] (SavedTone& t) { t.effectId = 5; t.filePath = "/m/CAB.NAM"; }, "Choose a WAV cabinet IR." },
        { "cabinet with WAV", [] (SavedTone& t) { t.effectId = 5; t.filePath = "/m/CAB.WAV"; }, "" },
        { "pedal with WAV", [] (SavedTone& t) { t.effectId = 33; t.filePath = "/m/p.wav"; }, "Choose a NAM model file." },
        { "original name with slash", [] (SavedTone& t) { t.originalFileName = "a/b.nam"; }, "The original model filename is invalid." },
        { "tags of 1025", [] (SavedTone& t) { t.tags = juce::String::repeatedString ("t", 1025); }, "Tags and license must be under 1024 characters." },
        { "source of 121", [] (SavedTone& t) { t.source = juce::String::repeatedString ("s", 121); }, "The saved effect metadata is too long." },
        { "url of 2049", [] (SavedTone& t) { t.sourceUrl = juce::String::repeatedString ("u", 2049); }, "The saved effect metadata is too long." },
    };

    for (const auto& c : cases)
    {
        auto tone = amp();
        c.change (tone);
        // The message is empty on success, so an empty expected string means the case must pass.
        const auto result = SavedToneLibrary::validate (tone);
        EXPECT_EQ (result.getErrorMessage(), c.message) << c.what;
    }
}

TEST (SavedTone, DecodeRefusesWrongKindsAndWholeDocuments)
{
    struct Case
    {
        juce::var document;
        const char* message;
    };

    // The schema must be the integer 1 and the tones key must be present. includesCabinet and
    // favourite must be booleans, creator must be a string, and effectId must be an integer.
    // Duplicate ids are refused, and each record is also checked by validate.
    const std::vector<Case> cases = {
        { registryWith (required, 2), "The saved tone library format is unsupported." },
        { parse ("{\"schema\": 1.0, \"tones\": []}"), "The saved tone library format is unsupported." },
        { parse ("{\"schema\": 1}"), "The saved tone library format is unsupported." },
        { registryWith (required + ", \"includesCabinet\": \"true\""), "The saved cabinet-inclusion flag is invalid." },
        { registryWith (required + ", \"favourite\": 1"), "Invalid library metadata." },
        { registryWith (required + ", \"creator\": 5"), "A saved tone metadata field is invalid." },
        { registryWith ("\"id\": \"a\", \"name\": \"Amp\", \"effectId\": 4, \"filePath\": \"/m/a.nam\""),
          "A saved tone record is missing its name or file." },
        { registryWith ("\"id\": \"a\", \"name\": \"Amp\", \"effectId\": 4.5"), "A saved tone record is invalid." },
        { parse ("{\"schema\": 1, \"tones\": [{" + required + "}, {" + required + "}]}"),
          "The saved tone library contains duplicate IDs." },
        { registryWith (required.replace ("\"a\"", "\"a.b\"")), "The saved effect needs a valid ID." },
    };

    for (const auto& c : cases)
    {
        // out starts holding "kept", and after each failure it still holds only that entry, so
        // decode writes nothing to out when it fails.
        std::vector<SavedTone> out { amp ("kept") };
        const auto result = SavedToneLibrary::decode (c.document, out);
        EXPECT_EQ (result.getErrorMessage(), c.message) << Json::toText (c.document);
        ASSERT_EQ (out.size(), 1u);
        EXPECT_EQ (out[0].id, "kept");
    }
}

TEST (SavedTone, MissingOptionalKeysLoadEmptyAndAreAllWrittenBack)
{
    korvane::test::TempFolder folder;
    SavedToneLibrary library;
    library.folder = folder.path();

    // The file holds only the required keys.
    ASSERT_TRUE ((folder / SavedToneLibrary::fileName).replaceWithText ("{\"schema\": 1, \"tones\": [{" + required + "}]}"));
    ASSERT_TRUE (library.load().wasOk());
    ASSERT_EQ (library.tones.size(), 1u);

    SavedTone expected;
    expected.id = "a";
    expected.name = "Amp";
    expected.effectId = 4;
    expected.filePath = "/m/a.nam";
    expected.originalFileName = "a.nam";
    // Missing optional keys load as empty strings and false, matching a default SavedTone with the
    // same required fields.
    EXPECT_EQ (library.tones[0], expected);

    ASSERT_TRUE (library.save().wasOk());
    const auto text = (folder / SavedToneLibrary::fileName).loadFileAsString();
    // Neither CR nor LF appears, so the whole library is written on one line.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // Every optional key is written back with its default, in a fixed order ending with favourite.
    EXPECT_EQ (text, "{\"schema\": 1, \"tones\": [{\"id\": \"a\", \"name\": \"Amp\", \"effectId\": 4, "
                     "\"filePath\": \"/m/a.nam\", \"originalFileName\": \"a.nam\", \"source\": \"\", "
                     "\"creator\": \"\", \"toneId\": \"\", \"sourceUrl\": \"\", \"includesCabinet\": false, "
                     "\"tags\": \"\", \"license\": \"\", \"favourite\": false}]}");
}

TEST (SavedTone, SaveThenLoadGivesTheSameEntries)
{
    korvane::test::TempFolder folder;
    SavedToneLibrary library;
    // The subfolder does not exist yet; save creates it.
    library.folder = folder / "My Effects";

    auto full = amp ("full");
    // é written as UTF-8 bytes.
    full.name = "Crunch \xc3\xa9"; // non-ASCII survives
    full.source = "TONE3000";
    full.creator = "someone";
    full.toneId = "123";
    full.sourceUrl = "https://example.invalid/t/123";
    full.includesCabinet = true;
    full.tags = "crunch, vintage";
    full.license = "CC-BY";
    full.favourite = true;
    ASSERT_TRUE (library.upsert (full).wasOk());
    ASSERT_TRUE (library.upsert (amp ("plain")).wasOk());
    ASSERT_TRUE (library.save().wasOk()); // creates the folder

    SavedToneLibrary loaded;
    loaded.folder = library.folder;
    ASSERT_TRUE (loaded.load().wasOk());
    // Comparing the vectors also checks that the entries stay in the same order.
    EXPECT_EQ (loaded.tones, library.tones);
}

TEST (SavedTone, MissingFileIsAnEmptyLibraryAndBadFilesLeaveItUnchanged)
{
    korvane::test::TempFolder folder;
    SavedToneLibrary library;
    library.folder = folder.path();
    // A missing file loads as an empty library without error.
    ASSERT_TRUE (library.load().wasOk());
    EXPECT_TRUE (library.tones.empty());

    ASSERT_TRUE (library.upsert (amp()).wasOk());
    const auto before = library.tones;

    const auto file = folder / SavedToneLibrary::fileName;
    ASSERT_TRUE (file.replaceWithText ("{\"schema\": 1, \"tones\": [}"));
    // A load that fails to parse leaves the tones as they were.
    EXPECT_TRUE (library.load().failed());
    EXPECT_EQ (library.tones, before);

    {
        juce::FileOutputStream out (file);
        // The stream is opened at the end of the file, so it is moved to the start and truncated
        // before writing.
        ASSERT_TRUE (out.setPosition (0) && out.truncate().wasOk());
        // The content is only spaces, one byte over the limit, so the error given is the size
        // error rather than a parse error.
        out.writeRepeatedByte (' ', static_cast<size_t> (SavedToneLibrary::maximumFileSize + 1));
    }
    EXPECT_EQ (library.load().getErrorMessage(), "The saved tone library is too large.");
    EXPECT_EQ (library.tones, before);
}

TEST (SavedTone, UpsertReplacesInPlaceAndStopsAtTheLimit)
{
    SavedToneLibrary library;

    // Fills the library to maximumTones with distinct ids.
    for (int i = 0; i < SavedToneLibrary::maximumTones; ++i)
        ASSERT_TRUE (library.upsert (amp ("t" + juce::String (i))).wasOk());

    // A new id is refused once the library is full, and the count stays at the limit.
    EXPECT_EQ (library.upsert (amp ("one-more")).getErrorMessage(), "The local tone library is full.");
    EXPECT_EQ (library.tones.size(), static_cast<size_t> (SavedToneLibrary::maximumTones));

    // Replacing an existing entry still works when full; it keeps its position and the name is trimmed.
    auto renamed = amp ("t1");
    renamed.name = "  Renamed  ";
    // An existing id is replaced in place even when the library is full.
    ASSERT_TRUE (library.upsert (renamed).wasOk());
    EXPECT_EQ (library.tones[1].name, "Renamed");

    auto invalid = amp ("t2");
    invalid.name = "";
    // An invalid replacement is refused, and the old entry is kept unchanged.
    EXPECT_TRUE (library.upsert (invalid).failed());
    EXPECT_EQ (library.tones[2].name, "Clean");

    library.remove ("t1");
    // Removing an unknown id does nothing.
    library.remove ("nobody");
    EXPECT_EQ (library.tones.size(), static_cast<size_t> (SavedToneLibrary::maximumTones - 1));
    // After t1 is removed, t2 moves up to index 1, so removal keeps the order of the other
    // entries.
    EXPECT_EQ (library.tones[1].id, "t2");
}
} // namespace
} // namespace ombrel
