/*
 * Checks preset file input and output. Save writes a binary container that load reads back, and
 * model paths inside the preset's folder are stored relative and resolved again on load. Missing,
 * oversized or broken files are refused with specific messages, loadForProduct enforces the
 * edition, and a failed save leaves the existing files in place. Each test works inside a
 * TempFolder. storedDocument reads the container directly to see what was written before load
 * converts paths, and writePlain writes plain JSON text, optionally padded to an exact byte size.
 */
#include "model/BinaryDocument.h"
#include "model/InstanceGraph.h"
#include "model/PresetCodec.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace ombrel
{
namespace
{
// The 2 MB in the message matches the 2097152-byte fileSizeLimit checked below.
const juce::String sizeSentence ("Preset is missing or too large (maximum 2 MB).");
const juce::String otherEditionMessage ("This preset belongs to a different Quillbeck instrument mode.");

/** What the file stores, without the path conversion of load. */
juce::var storedDocument (const juce::File& file)
{
    juce::var document;
    // Reads with the same limit load uses, so any file load accepts is readable here.
    EXPECT_TRUE (BinaryDocument::read (file, document, Preset::fileSizeLimit).wasOk());
    return document;
}

void writePlain (const juce::File& file, const juce::var& document, int padTo = 0)
{
    auto text = juce::JSON::toString (document, true);
    // Pads with trailing spaces until the UTF-8 size is exactly padTo; padTo must be at least the
    // text's own size.
    if (padTo > 0)
        text += juce::String::repeatedString (" ", padTo - static_cast<int> (text.getNumBytesAsUTF8()));
    ASSERT_TRUE (file.replaceWithText (text));
}

TEST (PresetFile, SaveThenLoadGivesTheSameRig)
{
    korvane::test::TempFolder folder;
    auto file = folder / "Lead.ombrel";

    // A migrated default State, so the graph form is what round-trips.
    auto state = InstanceGraph::migrate (State());
    state.name = "Lead";
    ASSERT_TRUE (Preset::save (file, state).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The file starts with an eight-byte signature, showing save wrote the binary container rather
    // than JSON text.
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()), 8), "OMBRELB1");

    State loaded;
    auto result = Preset::load (file, loaded);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE (loaded == state);
}

TEST (PresetFile, ModelPathsInsideTheFolderAreStoredRelative)
{
    korvane::test::TempFolder folder;
    korvane::test::TempFolder elsewhere;
    auto file = folder / "Set/Tone.ombrel";
    const auto dir = file.getParentDirectory();

    State state;
    state.namPath = dir.getChildFile ("Models/x.nam").getFullPathName();
    state.namZododPath = dir.getChildFile ("a/b/pedal.nam").getFullPathName();
    // The IR lies outside the preset's folder, so it must stay absolute in the file.
    state.irPath = (elsewhere / "cab.wav").getFullPathName();

    auto graph = InstanceGraph::migrate (state);
    ASSERT_TRUE (Preset::save (file, graph).wasOk()); // creates the folder "Set"

    auto stored = storedDocument (file);
    EXPECT_EQ (stored["namPath"].toString(), "Models/x.nam");
    EXPECT_EQ (stored["namZododPath"].toString(), "a/b/pedal.nam");
    EXPECT_EQ (stored["irPath"].toString(), state.irPath);

    // Voices keep their paths as they are.
    const int ampVoice = 4;
    // Confirms that voice 4 holds effect 4 before its path is checked.
    ASSERT_EQ (graph.voices[(size_t) ampVoice].instanceEffect, 4);
    // Only top-level paths are made relative; voice paths stay absolute in the file.
    EXPECT_EQ (stored["voices"][ampVoice]["namPath"].toString(), state.namPath);

    State loaded;
    ASSERT_TRUE (Preset::load (file, loaded).wasOk());
    EXPECT_EQ (loaded.namPath, state.namPath);
    EXPECT_EQ (loaded.namZododPath, state.namZododPath);
    EXPECT_EQ (loaded.irPath, state.irPath);
    EXPECT_TRUE (loaded == graph);
}

TEST (PresetFile, RelativePathsLoadBesideTheFile)
{
    korvane::test::TempFolder folder;
    auto file = folder / "Imported.ombrel";

    auto graph = InstanceGraph::migrate (State());
    // A backslash-separated relative path resolves the same as a forward-slash one.
    graph.namPath = "Models\\x.nam";
    graph.irPath = "cab.wav";
    graph.voices[5].irPath = "IR/cab.wav";
    // Written as plain text, so the relative paths reach the file without save's conversion.
    writePlain (file, Preset::encode (graph));

    State loaded;
    auto result = Preset::load (file, loaded);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (loaded.namPath, (folder / "Models/x.nam").getFullPathName());
    EXPECT_EQ (loaded.irPath, (folder / "cab.wav").getFullPathName());
    EXPECT_EQ (loaded.voices[5].irPath, (folder / "IR/cab.wav").getFullPathName());
    // An empty path stays empty instead of becoming the folder.
    EXPECT_TRUE (loaded.namZododPath.isEmpty());
}

TEST (PresetFile, SizeLimitAndBrokenFiles)
{
    korvane::test::TempFolder folder;
    auto file = folder / "p.ombrel";
    const auto document = Preset::encode (State());

    State loaded;
    // A file of exactly fileSizeLimit bytes still loads.
    writePlain (file, document, Preset::fileSizeLimit);
    ASSERT_EQ (file.getSize(), 2097152);
    EXPECT_TRUE (Preset::load (file, loaded).wasOk());

    writePlain (file, document, Preset::fileSizeLimit + 1);
    // The cases run in order on one file, each starting from the state the previous one left: over
    // the limit, deleted, a folder, then empty.
    const struct { const char* what; std::function<void()> make; juce::String error; } cases[] = {
        { "one byte over", [] {}, sizeSentence },
        { "missing", [&] { file.deleteFile(); }, sizeSentence },
        { "a folder", [&] { file.createDirectory(); }, sizeSentence },
        { "empty", [&] { file.deleteRecursively(); file.create(); }, "Document is missing or exceeds its size limit." },
        { "damaged container", [&] { file.replaceWithText ("OMBRELB1 and then nothing good"); }, "Invalid Quillbeck document size." },
        { "not a preset", [&] { file.replaceWithText ("{\"schemaVersion\": 21}"); }, "This file is not a valid preset; choose another preset file." },
    };

    // Every failure must leave the target's name untouched.
    for (const auto& c : cases)
    {
        c.make();
        State untouched;
        untouched.name = "untouched";
        auto result = Preset::load (file, untouched);
        EXPECT_EQ (result.getErrorMessage(), c.error) << c.what;
        EXPECT_EQ (untouched.name, "untouched") << c.what;
    }
}

TEST (PresetFile, LoadForProductChecksTheEdition)
{
    korvane::test::TempFolder folder;
    auto file = folder / "bass.ombrel";
    State bass;
    bass.product = ProductFlavor::bass;
    ASSERT_TRUE (Preset::save (file, bass).wasOk());

    const struct { int flavor; juce::String error; } cases[] = {
        { 1, "" }, { 0, otherEditionMessage }, { 2, otherEditionMessage }, { 3, otherEditionMessage },
    };

    for (const auto& c : cases)
    {
        State target;
        target.name = "untouched";
        auto result = Preset::loadForProduct (file, target, static_cast<ProductFlavor> (c.flavor));
        EXPECT_EQ (result.getErrorMessage(), c.error) << c.flavor;
        // On refusal the target keeps the default guitar product.
        EXPECT_EQ (target.product, c.error.isEmpty() ? ProductFlavor::bass : ProductFlavor::guitar);
    }

    State target;
    // A missing file reports the size sentence before any edition check.
    EXPECT_EQ (Preset::loadForProduct (folder / "none.ombrel", target, ProductFlavor::bass).getErrorMessage(), sizeSentence);
}

TEST (PresetFile, FailedSavesLeaveTheTargetAsItWas)
{
    korvane::test::TempFolder folder;
    auto file = folder / "p.ombrel";
    State original;
    original.name = "Original";
    ASSERT_TRUE (Preset::save (file, original).wasOk());

    State invalid;
    // A name of spaces makes the state invalid, so nothing is written.
    invalid.name = "   ";
    EXPECT_EQ (Preset::save (file, invalid).getErrorMessage(), "Cannot save an invalid preset.");

    auto blocker = folder / "blocker";
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder should be"));
    // The parent path is a file, so the folder cannot be created.
    EXPECT_EQ (Preset::save (blocker.getChildFile ("p.ombrel"), original).getErrorMessage(), "Cannot create preset folder.");

    auto occupied = folder / "occupied.ombrel";
    ASSERT_TRUE (occupied.createDirectory());
    // A directory sits at the target path; it must survive the failed save.
    EXPECT_EQ (Preset::save (occupied, original).getErrorMessage(), "Could not write the preset file.");
    EXPECT_TRUE (occupied.isDirectory());

    State loaded;
    ASSERT_TRUE (Preset::load (file, loaded).wasOk());
    EXPECT_EQ (loaded.name, "Original");
    // Exactly p.ombrel, blocker and occupied.ombrel remain.
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 3); // no temporaries left
}
} // namespace
} // namespace ombrel
