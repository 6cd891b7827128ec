/*
 * Tests for the live setlist codec and file store, built on GoogleTest. Helpers build a bass set
 * of two songs and three scenes, make independent copies of its encoded document and edit members
 * in place. One table of damaged documents checks that decode refuses each with a single message
 * and leaves the target set unchanged. Other tests check names at their length limits, the saved
 * file's bytes and member order, and the exact 64 MiB size limit. They also check that failed
 * saves, including a read-only folder and a capped file size, leave the previous file byte for
 * byte.
 */
#include <gtest/gtest.h>

#include "model/Json.h"
#include "model/PresetBank.h"
#include "panels/LiveSet.h"
#include "support/TempHome.h"

#include <csignal>
#include <functional>
#include <optional>
#include <thread>

#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace liveSetTest
{
using korvane::test::TempFolder;
using ombrel::LiveScene;
using ombrel::LiveSet;
using ombrel::LiveSong;
using ombrel::State;

namespace
{
// Decode and load failures are compared to these exact texts, so a change to the messages must be
// made here too.
const juce::String invalidSetlist ("Invalid setlist or different instrument.");
const juce::String missingOrTooLarge ("Setlist missing or too large.");

/** A valid rig of the edition named `name`, its input trim set to tell it apart. */
State rig (ombrel::ProductFlavor edition, const juce::String& name, float inputDb = 0.0f)
{
    // Takes the first modern factory preset of the edition, so each rig decodes under that edition
    // and is refused under any other.
    auto state = ombrel::Preset::modernFactoryPresets (edition).front();
    state.name = name;
    state.inputDb = inputDb;
    return state;
}

/** A bass set: "Verse" with two scenes, "Bridge" with one. */
LiveSet bassShow()
{
    LiveSet set;
    set.name = "Friday show";
    set.product = ombrel::bass;
    // "Verse" has scenes Intro and Drive, "Bridge" has Main; the cases below use these indexes,
    // such as song 0 scene 1 for Drive and song 1 scene 0 for Main.
    set.songs.push_back ({ "Verse", { { "Intro", rig (ombrel::bass, "Soft", -3.0f) }, { "Drive", rig (ombrel::bass, "Hard", 4.5f) } } });
    set.songs.push_back ({ "Bridge", { { "Main", rig (ombrel::bass, "Round", 1.0f) } } });
    return set;
}

/** The set as compact JSON text, to compare sets whole. */
juce::String textOf (const LiveSet& set)
{
    // Two sets count as equal when their compact encodings match as text, which covers names,
    // order, product and every rig at once.
    return ombrel::Json::toText (set.encode());
}

/** A fresh, unshared copy of a document. */
juce::var copyOf (const juce::var& document)
{
    // A plain juce::var copy would share the same reference-counted object, so the document is
    // written out and parsed again to get one whose edits cannot reach the source.
    juce::var copy;
    EXPECT_TRUE (ombrel::Json::parse (ombrel::Json::toText (document), copy).wasOk());
    return copy;
}

juce::var& songAt (juce::var& document, int index)
{
    // Returns a reference into the document so a case can change a song in place; it assumes
    // "songs" is an array and the index is in range.
    return document["songs"].getArray()->getReference (index);
}

juce::var& sceneAt (juce::var& document, int song, int scene)
{
    // Same as songAt, one level deeper; the caller must pass a song and scene that exist.
    return songAt (document, song)["scenes"].getArray()->getReference (scene);
}

void setMember (juce::var& object, const char* key, const juce::var& value)
{
    // The value must be an object; a member that already exists is overwritten.
    object.getDynamicObject()->setProperty (key, value);
}

/** The names of an object's members, in order. */
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    // Properties keep their insertion order, which lets the tests check the order members were
    // written in.
    for (const auto& property : object.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    return keys;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // A failed read is recorded as a test failure and yields an empty block rather than stopping
    // the test.
    EXPECT_TRUE (file.loadFileAsData (bytes));
    return bytes;
}

/** A set that differs from every set the tests decode, to show that a failure leaves it alone. */
LiveSet untouchedTarget()
{
    LiveSet target;
    // The name "Keep me" and the empty song list match no decoded set, so any partial write by a
    // failing decode shows up in textOf.
    target.name = "Keep me";
    target.product = ombrel::bass;
    return target;
}
} // namespace

// Each case damages a fresh copy of a good bass document in one way and expects decode to refuse
// it with the same message and to leave the target exactly as it was.
TEST (LiveSet, DecodeRefusesEveryDamagedOrForeignDocumentWholly)
{
    const auto good = bassShow().encode();
    const auto guitarPreset = ombrel::Preset::encode (rig (ombrel::guitar, "Six strings"));

    auto source = copyOf (good);
    // 101 copies of "Bridge" are built before the cases, because the "101 songs" lambda captures
    // this array by reference.
    juce::Array<juce::var> manySongs;
    for (int i = 0; i < 101; ++i)
        manySongs.add (songAt (source, 1));

    struct Case
    {
        const char* what;
        std::function<void (juce::var&)> damage;
    };
    const Case cases[] {
        { "product written as 1.0", [] (juce::var& d) { setMember (d, "product", 1.0); } },
        { "product written as \"1\"", [] (juce::var& d) { setMember (d, "product", "1"); } },
        { "product of another edition", [] (juce::var& d) { setMember (d, "product", 2); } },
        { "product 2^32 + 1, which a 32-bit cast would take for 1",
          [] (juce::var& d) { setMember (d, "product", (juce::int64) 4294967297LL); } },
        { "product missing", [] (juce::var& d) { d.getDynamicObject()->removeProperty ("product"); } },
        { "a scene preset of another edition under a matching product",
          [&] (juce::var& d) { setMember (sceneAt (d, 0, 1), "preset", guitarPreset); } },
        { "a scene preset the codec refuses", [] (juce::var& d) { setMember (sceneAt (d, 1, 0), "preset", "Round"); } },
        { "a scene without a preset", [] (juce::var& d) { sceneAt (d, 0, 0).getDynamicObject()->removeProperty ("preset"); } },
        { "version 2", [] (juce::var& d) { setMember (d, "version", 2); } },
        { "version 2^32 + 1", [] (juce::var& d) { setMember (d, "version", (juce::int64) 4294967297LL); } },
        { "format missing", [] (juce::var& d) { d.getDynamicObject()->removeProperty ("format"); } },
        { "another format", [] (juce::var& d) { setMember (d, "format", "ombrel-live-sets"); } },
        { "101 songs", [&] (juce::var& d) { setMember (d, "songs", manySongs); } },
        { "9 scenes", [] (juce::var& d) {
              // Pads "Verse" from 2 scenes to 9 with copies of its first scene, so the only fault
              // is the count.
              auto& scenes = *songAt (d, 0)["scenes"].getArray();
              while (scenes.size() < 9)
                  scenes.add (copyOf (scenes[0]));
          } },
        { "an empty scenes array", [] (juce::var& d) { setMember (songAt (d, 1), "scenes", juce::Array<juce::var>()); } },
        { "songs not an array", [] (juce::var& d) { setMember (d, "songs", "Verse, Bridge"); } },
        { "a song that is not an object", [] (juce::var& d) { songAt (d, 0) = "Verse"; } },
        { "a song name that is a number", [] (juce::var& d) { setMember (songAt (d, 0), "name", 7); } },
        { "a set name that is missing", [] (juce::var& d) { d.getDynamicObject()->removeProperty ("name"); } },
        { "a song name of 121 characters",
          [] (juce::var& d) { setMember (songAt (d, 0), "name", juce::String::repeatedString ("s", 121)); } },
        { "a scene name of 81 characters",
          [] (juce::var& d) { setMember (sceneAt (d, 0, 0), "name", juce::String::repeatedString ("c", 81)); } },
        { "a set name of only spaces", [] (juce::var& d) { setMember (d, "name", "   "); } },
        { "a scene name of only spaces", [] (juce::var& d) { setMember (sceneAt (d, 1, 0), "name", " \t "); } },
        { "an array instead of the document", [] (juce::var& d) { d = juce::Array<juce::var> { d }; } },
    };

    for (const auto& c : cases)
    {
        // Every case starts from its own copy, so the damage of one case never carries into the
        // next.
        auto document = copyOf (good);
        c.damage (document);
        auto target = untouchedTarget();
        const auto result = LiveSet::decode (document, ombrel::bass, target);
        EXPECT_EQ (result.getErrorMessage(), invalidSetlist) << c.what;
        EXPECT_EQ (textOf (target), textOf (untouchedTarget())) << c.what;
    }

    // The same good document for another edition than its own.
    auto target = untouchedTarget();
    // A document that is valid for bass is refused when guitar is asked for, even with no damage
    // at all.
    EXPECT_EQ (LiveSet::decode (good, ombrel::guitar, target).getErrorMessage(), invalidSetlist);
    EXPECT_EQ (textOf (target), textOf (untouchedTarget()));
}

// These are the counterparts of the refusals above: 120- and 80-character names, unknown members
// and an empty song list are all accepted, and the set name and product still come through.
TEST (LiveSet, DecodeTakesNamesAtTheirLimitsUnknownMembersAndNoSongs)
{
    const auto good = bassShow().encode();

    struct Case
    {
        const char* what;
        std::function<void (juce::var&)> change;
        std::function<void (const LiveSet&)> check;
    };
    const Case cases[] {
        { "a song name of 120 characters",
          [] (juce::var& d) { setMember (songAt (d, 0), "name", juce::String::repeatedString ("s", 120)); },
          [] (const LiveSet& s) { EXPECT_EQ (s.songs[0].name.length(), 120); } },
        { "a scene name of 80 characters",
          [] (juce::var& d) { setMember (sceneAt (d, 0, 0), "name", juce::String::repeatedString ("c", 80)); },
          [] (const LiveSet& s) { EXPECT_EQ (s.songs[0].scenes[0].name.length(), 80); } },
        { "members the reader does not know",
          [] (juce::var& d) { setMember (d, "venue", "Harbour"); setMember (songAt (d, 1), "key", "E"); },
          [] (const LiveSet& s) { EXPECT_EQ (s.songs.size(), 2u); } },
        { "no songs", [] (juce::var& d) { setMember (d, "songs", juce::Array<juce::var>()); },
          [] (const LiveSet& s) { EXPECT_TRUE (s.songs.empty()); EXPECT_TRUE (s.valid()); } },
    };

    for (const auto& c : cases)
    {
        auto document = copyOf (good);
        c.change (document);
        LiveSet decoded;
        // ASSERT ends the test at the first refused case, because the checks after it would read
        // an empty set.
        ASSERT_TRUE (LiveSet::decode (document, ombrel::bass, decoded).wasOk()) << c.what;
        EXPECT_EQ (decoded.product, ombrel::bass) << c.what;
        EXPECT_EQ (decoded.name, "Friday show") << c.what;
        c.check (decoded);
    }
}

TEST (LiveSet, SavedFileReadsBackWithNamesOrderAndRigs)
{
    TempFolder folder;
    auto set = bassShow();
    // Leading and trailing spaces are added to names to show that save and load keep names exactly
    // as given and do not trim them.
    set.name = "  Late set ";
    set.songs[0].name = " Verse";
    set.songs[0].scenes[1].name = "Drive  ";
    // The "edition" folder does not exist yet, so the save has to create it.
    const auto file = (folder / "edition").getChildFile ("live-setlist.json"); // the folder does not exist yet

    ASSERT_TRUE (set.save (file).wasOk());

    auto loaded = untouchedTarget();
    ASSERT_TRUE (LiveSet::load (file, ombrel::bass, loaded).wasOk());
    EXPECT_EQ (loaded.name, "  Late set ");
    ASSERT_EQ (loaded.songs.size(), 2u);
    EXPECT_EQ (loaded.songs[0].name, " Verse");
    EXPECT_EQ (loaded.songs[1].name, "Bridge");
    ASSERT_EQ (loaded.songs[0].scenes.size(), 2u);
    EXPECT_EQ (loaded.songs[0].scenes[0].name, "Intro");
    EXPECT_EQ (loaded.songs[0].scenes[1].name, "Drive  ");
    // Each rig is compared through its own preset encoding, so a failure names the song and scene
    // that differ.
    for (size_t s = 0; s < set.songs.size(); ++s)
        for (size_t k = 0; k < set.songs[s].scenes.size(); ++k)
            EXPECT_EQ (ombrel::Json::toText (ombrel::Preset::encode (loaded.songs[s].scenes[k].preset)),
                       ombrel::Json::toText (ombrel::Preset::encode (set.songs[s].scenes[k].preset)))
                << "song " << s << " scene " << k;
    EXPECT_EQ (textOf (loaded), textOf (set));

    // The bytes: no byte-order mark, several lines each ending in CR LF, and the members in their order.
    const auto bytes = bytesOf (file);
    const auto* data = static_cast<const char*> (bytes.getData());
    ASSERT_GT (bytes.getSize(), 3u);
    EXPECT_EQ (data[0], '{');
    int lines = 0;
    for (size_t i = 0; i < bytes.getSize(); ++i)
        if (data[i] == '\n')
        {
            ++lines;
            EXPECT_TRUE (i > 0 && data[i - 1] == '\r') << "a bare LF at byte " << i;
        }
        else if (data[i] == '\r')
        {
            EXPECT_TRUE (i + 1 < bytes.getSize() && data[i + 1] == '\n') << "a bare CR at byte " << i;
        }
    EXPECT_GT (lines, 100);

    juce::var document;
    // The file is parsed again here to check the member order at each level, which a round trip
    // through LiveSet would not reveal.
    ASSERT_TRUE (ombrel::Json::parse (data, bytes.getSize(), document).wasOk());
    EXPECT_EQ (keysOf (document), juce::StringArray ("format", "version", "name", "product", "songs"));
    EXPECT_EQ (document["format"].toString(), "ombrel-live-set");
    // isInt rules out a version or product written as a floating-point number, which decode
    // refuses.
    EXPECT_TRUE (document["version"].isInt() && (int) document["version"] == 1);
    EXPECT_TRUE (document["product"].isInt() && (int) document["product"] == 1);
    EXPECT_EQ (keysOf (songAt (document, 0)), juce::StringArray ("name", "scenes"));
    EXPECT_EQ (keysOf (sceneAt (document, 0, 1)), juce::StringArray ("name", "preset"));
    EXPECT_EQ ((int) sceneAt (document, 0, 1)["preset"]["schemaVersion"], ombrel::Preset::schemaVersion);
}

TEST (LiveSet, SetWithoutSongsSavesAndLoads)
{
    TempFolder folder;
    LiveSet empty;
    empty.product = ombrel::acoustic;
    ASSERT_TRUE (empty.save (folder / "live-setlist.json").wasOk());

    LiveSet loaded;
    ASSERT_TRUE (LiveSet::load (folder / "live-setlist.json", ombrel::acoustic, loaded).wasOk());
    EXPECT_EQ (loaded.name, "My setlist");
    EXPECT_EQ (loaded.product, ombrel::acoustic);
    EXPECT_TRUE (loaded.songs.empty());
}

TEST (LiveSet, LoadFailuresLeaveTheTargetAsItWas)
{
    TempFolder folder;
    // Multi-line text, as save writes it, so the product member appears as `"product": 1` and can
    // be found by plain text replacement.
    const auto goodText = ombrel::Json::toMultiLineText (bassShow().encode());

    juce::var unused;
    // Parse errors are expected with the parser's own message, so the test does not copy the
    // parser's wording.
    const auto parserText = [&unused] (const juce::String& text) {
        return ombrel::Json::parse (text, unused).getErrorMessage();
    };
    const juce::String hugeProduct = goodText.replace ("\"product\": 1", "\"product\": 18446744073709551617");
    // Guards against the replacement finding nothing, which would turn the case into a valid file.
    ASSERT_NE (hugeProduct, goodText);

    struct Case
    {
        const char* what;
        std::function<juce::File()> make;
        juce::String expected;
    };
    const Case cases[] {
        { "no file", [&] { return folder / "absent.json"; }, missingOrTooLarge },
        { "a folder in the file's place", [&] { auto f = folder / "dir.json"; f.createDirectory(); return f; }, missingOrTooLarge },
        { "cut-off text", [&] { auto f = folder / "cut.json"; f.replaceWithText (goodText.dropLastCharacters (40)); return f; },
          parserText (goodText.dropLastCharacters (40)) },
        { "an empty file", [&] { auto f = folder / "empty.json"; f.create(); return f; }, parserText ({}) },
        { "an integer beyond 64 bits, which must not wrap",
          [&] { auto f = folder / "huge.json"; f.replaceWithText (hugeProduct); return f; }, parserText (hugeProduct) },
        { "a set of another edition",
          [&] { auto f = folder / "bass.json"; f.replaceWithText (goodText); return f; }, invalidSetlist },
    };

    for (const auto& c : cases)
    {
        const auto file = c.make();
        auto target = untouchedTarget();
        // The target is guitar and the load asks for guitar, so the bass file in the last case
        // fails only because its edition does not match.
        target.product = ombrel::guitar; // the last case loads a bass set as guitar
        const auto before = textOf (target);
        const auto result = LiveSet::load (file, ombrel::guitar, target);
        EXPECT_TRUE (result.failed()) << c.what;
        // An empty expected message would mean parserText found no error, and the case would then
        // test nothing.
        EXPECT_FALSE (c.expected.isEmpty()) << c.what;
        EXPECT_EQ (result.getErrorMessage(), c.expected) << c.what;
        EXPECT_EQ (textOf (target), before) << c.what;
    }
}

// The limit is 64 MiB to the byte, and a file beyond it is refused by its size alone: the file one byte over
// holds the same valid set with one more space, which the reader would otherwise take.
TEST (LiveSet, FileOfSixtyFourMebibytesIsReadAndOneByteMoreIsNot)
{
    TempFolder folder;
    const auto file = folder / "live-setlist.json";
    const auto text = ombrel::Json::toMultiLineText (bassShow().encode());
    // Writes the text with no header bytes and no line-ending conversion, so the file size is
    // known exactly.
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    {
        // The stream is closed at the end of this block, so its bytes are flushed before the size
        // is checked.
        juce::FileOutputStream out (file); // appends
        ASSERT_TRUE (out.openedOk());
        // Padding of the limit minus the current size brings the file to exactly maximumFileSize;
        // trailing spaces are legal JSON whitespace.
        juce::MemoryBlock padding ((size_t) (LiveSet::maximumFileSize - file.getSize()));
        padding.fillWith (' ');
        ASSERT_TRUE (out.write (padding.getData(), padding.getSize()));
    }
    // 67108864 is 64 MiB, which also pins maximumFileSize to that value.
    ASSERT_EQ (file.getSize(), 67108864);

    LiveSet loaded;
    ASSERT_TRUE (LiveSet::load (file, ombrel::bass, loaded).wasOk());
    EXPECT_EQ (textOf (loaded), textOf (bassShow()));

    // One more space: the JSON is still valid, so the refusal below can come only from the size
    // check.
    ASSERT_TRUE (file.appendText (" "));
    ASSERT_EQ (file.getSize(), 67108865);
    auto target = untouchedTarget();
    EXPECT_EQ (LiveSet::load (file, ombrel::bass, target).getErrorMessage(), missingOrTooLarge);
    EXPECT_EQ (textOf (target), textOf (untouchedTarget()));
}

namespace
{
/** Runs `save` with file access checked as an unprivileged user, so that a read-only folder stops it even
    when the tests run as root (whose access checks a folder's mode does not bind). The file-system identity
    is a thread's own, so the save runs on a thread of its own. */
juce::Result saveWithoutPrivilege (const std::function<juce::Result()>& save, const juce::File& readOnlyFolder)
{
    // A process that is not root is already bound by the folder's mode, so no change of identity
    // is needed.
    if (::geteuid() != 0)
        return save();

    std::optional<juce::Result> result;
    bool folderRefusedUs = false;
    // The thread is joined at once, so the references it captures stay valid, and its changed
    // file-system identity ends with it.
    std::thread ([&] {
        ::setfsgid (65534);
        ::setfsuid (65534);
        // Creating a file in the folder must fail under this identity; otherwise the read-only
        // case proves nothing.
        folderRefusedUs = ! readOnlyFolder.getChildFile ("probe").create().wasOk();
        result = save();
    }).join();
    EXPECT_TRUE (folderRefusedUs) << "the folder must refuse the unprivileged identity for this test to mean anything";
    return *result;
}
} // namespace

TEST (LiveSet, FailedSavesLeaveThePreviousFileByteForByte)
{
    TempFolder folder;
    ::chmod (folder.path().getFullPathName().toRawUTF8(), 0755);
    const auto show = folder / "show";
    ASSERT_TRUE (show.createDirectory().wasOk());
    const auto file = show.getChildFile ("live-setlist.json");
    ASSERT_TRUE (bassShow().save (file).wasOk());
    // The bytes of the first good save; every failing case below must leave the file equal to
    // them.
    const auto previous = bytesOf (file);

    auto blankName = bassShow();
    blankName.name = "  ";
    auto tooLongScene = bassShow();
    tooLongScene.songs[1].scenes[0].name = juce::String::repeatedString ("x", 81);
    auto foreignRig = bassShow();
    foreignRig.songs[0].scenes[0].preset = rig (ombrel::guitar, "Six strings");
    auto longer = bassShow();
    // 22 songs in all, so this save is larger than the previous file and would run past the size
    // cap below.
    for (int i = 0; i < 20; ++i)
        longer.songs.push_back (longer.songs[0]);

    struct Case
    {
        const char* what;
        std::function<juce::Result()> save;
        juce::String expected;
    };
    const Case cases[] {
        { "a blank set name", [&] { return blankName.save (file); }, "Cannot save invalid setlist." },
        { "a scene name of 81 characters", [&] { return tooLongScene.save (file); }, "Cannot save invalid setlist." },
        { "a rig of another edition", [&] { return foreignRig.save (file); }, "Cannot save invalid setlist." },
        { "a read-only folder",
          [&] {
              ::chmod (show.getFullPathName().toRawUTF8(), 0555);
              auto result = saveWithoutPrivilege ([&] { return longer.save (file); }, show);
              ::chmod (show.getFullPathName().toRawUTF8(), 0755);
              return result;
          },
          "Cannot save setlist." },
        // The file size limit of the process stands in for a disk that fills up part-way.
        { "a disk that fills up",
          [&] {
              rlimit saved {};
              EXPECT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
              // With SIGXFSZ ignored, a write past the cap fails with an error instead of ending
              // the test process.
              auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
              rlimit small = saved;
              // The cap allows the previous file's size plus 100 bytes, so the longer save runs
              // out of room part-way through.
              small.rlim_cur = (rlim_t) previous.getSize() + 100;
              EXPECT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);
              auto result = longer.save (file);
              // The limit and the handler are restored before returning, whatever the save
              // reported.
              setrlimit (RLIMIT_FSIZE, &saved);
              std::signal (SIGXFSZ, previousHandler);
              return result;
          },
          "Cannot save setlist." },
    };

    for (const auto& c : cases)
    {
        // The first three cases fail validation before anything is written; the last two fail
        // while writing.
        EXPECT_EQ (c.save().getErrorMessage(), c.expected) << c.what;
        EXPECT_EQ (bytesOf (file), previous) << c.what;
        // The folder must still hold only the setlist file, so a failed save removes any temporary
        // file it made.
        EXPECT_EQ (show.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << c.what << ": a temporary file was left";
    }

    // A folder that cannot be made, because a file stands where it would go.
    const auto blocker = folder / "blocker";
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    // Save tries to create the parent folder and fails because a file has that name; the file must
    // stay as it was.
    EXPECT_EQ (bassShow().save (blocker.getChildFile ("live-setlist.json")).getErrorMessage(), "Cannot create setlist directory.");
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");

    // And the folder, writable again, takes the longer set.
    ASSERT_TRUE (longer.save (file).wasOk());
    LiveSet loaded;
    ASSERT_TRUE (LiveSet::load (file, ombrel::bass, loaded).wasOk());
    // 2 songs from bassShow plus 20 copies give 22, which shows the restored folder and size limit
    // no longer block the save.
    EXPECT_EQ (loaded.songs.size(), 22u);
}

} // namespace liveSetTest
