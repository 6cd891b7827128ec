/*
 * Exercises PresetBank, which holds 50 banks of three slots (150 slots in one flat list) for one
 * product edition, along with a selected bank and slot. The tests cover encoding to and decoding
 * from a versioned JSON document, saving and loading files with relative model paths, and a
 * process-wide installed factory library. Helpers build collections by filling slot A of the first
 * banks, deep-copy documents through JSON text before editing them, and reach into the "banks"
 * array. The fixture clears the installed library around every test, because installing it changes
 * what fresh banks, bank names and the factory catalog return.
 */
#include "model/BinaryDocument.h"
#include "model/Json.h"
#include "model/PresetBank.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace ombrel
{
namespace
{
// These messages are expected verbatim from decode, load and installDownloadedFactories.
const juce::String invalidCollection (
    "Invalid Quillbeck bank collection (50 banks, 3 slots each; legacy 10-bank collections supported).");
const juce::String otherModeCollection ("This bank collection belongs to a different Quillbeck instrument mode.");
const juce::String badLibrary ("Downloaded sound library has an invalid instrument bank.");

/** Every test starts and ends without installed factory banks, whatever order the tests run in. */
class PresetBankTest : public ::testing::Test
{
protected:
    void SetUp() override { detail::resetDownloadedFactories(); }
    void TearDown() override { detail::resetDownloadedFactories(); }
};

// Builds a default State of the given edition with only its name and genre set.
State rig (ProductFlavor edition, const juce::String& name, const juce::String& genre = {})
{
    State state;
    state.product = edition;
    state.name = name;
    state.genre = genre;
    return state;
}

/** A collection of the edition whose bank b slot A is named "<prefix> b" with genre "Genre b" for
    the first `filled` banks; the rest stay empty. */
juce::var collection (ProductFlavor edition, const juce::String& prefix, int filled = 3)
{
    // Every set must succeed, since the encoded result serves as known-good input in later tests.
    PresetBank bank (edition);

    for (int b = 0; b < filled; ++b)
        EXPECT_TRUE (bank.set (b, 0, rig (edition, prefix + " " + juce::String (b), "Genre " + juce::String (b))).wasOk());

    // With the default of three, banks 0 to 2 have slot A filled and the other 47 banks stay
    // empty.
    return bank.encode();
}

std::array<juce::var, 3> library()
{
    // The collections come in guitar, bass, acoustic order. An install with another edition in the
    // guitar place is refused.
    return { collection (guitar, "Factory"), collection (bass, "Low"), collection (acoustic, "Wood") };
}

/** A copy of a document with one edit applied, so the original stays usable. */
juce::var edited (const juce::var& document, const std::function<void (juce::var&)>& edit)
{
    // A juce::var that holds an object shares it by reference, so the round trip through text
    // gives a deep copy whose edits leave the original intact.
    juce::var copy;
    EXPECT_TRUE (Json::parse (Json::toText (document), copy).wasOk());
    edit (copy);
    return copy;
}

juce::Array<juce::var>& bankList (juce::var& document)
{
    // Precondition: the document is an object with an array under "banks".
    return *document.getDynamicObject()->getProperty ("banks").getArray();
}

void setKey (juce::var& document, const char* key, const juce::var& value)
{
    document.getDynamicObject()->setProperty (key, value);
}

/** A 10-bank collection of the first layout, with the selection in its last bank. */
juce::var legacyCollection (int selectedBank)
{
    // Builds a first-layout document: schema version 1, the old product name, a chosen selection,
    // and only the first ten of its filled banks.
    return edited (collection (guitar, "Old", 10), [&] (juce::var& d) {
        setKey (d, "bankSchemaVersion", 1);
        setKey (d, "product", "Ombrel");
        setKey (d, "selectedBank", selectedBank);
        bankList (d).removeRange (10, 40);
    });
}

TEST_F (PresetBankTest, AFreshBankHoldsEmptyRigsOfItsEdition)
{
    // Edition 5 is out of range and falls back to guitar, as the expected value shows for anything
    // above 2.
    for (auto edition : { guitar, bass, acoustic, static_cast<ProductFlavor> (5) })
    {
        const PresetBank bank (edition);
        const auto expected = edition > 2 ? guitar : edition;
        EXPECT_EQ (bank.product, expected);
        EXPECT_EQ (bank.banks.size(), 150u);
        EXPECT_EQ (bank.selectedBank, 0);
        EXPECT_EQ (bank.selectedSlot, 0);

        // The last slot (bank 49, slot C) of a fresh bank is an "Empty Rig" with no present
        // entries, and it still passes validSlot.
        const auto& slot = bank.get (49, 2);
        EXPECT_EQ (slot.name, "Empty Rig");
        EXPECT_EQ (slot.product, expected);
        EXPECT_EQ (std::count (slot.present.begin(), slot.present.end(), true), 0);
        EXPECT_TRUE (PresetBank::validSlot (slot));
    }
}

TEST_F (PresetBankTest, GetSelectAndStepClamp)
{
    PresetBank bank (guitar);
    ASSERT_TRUE (bank.set (49, 0, rig (guitar, "Last A")).wasOk());
    ASSERT_TRUE (bank.set (0, 2, rig (guitar, "First C")).wasOk());
    // get clamps its indices: bank 60 becomes 49 and slot -1 becomes 0, while bank -3 becomes 0
    // and slot 9 becomes 2.
    EXPECT_EQ (bank.get (60, -1).name, "Last A");
    EXPECT_EQ (bank.get (-3, 9).name, "First C");

    // select clamps both indices; stepBank then adds the delta to the bank only, clamping to 0..49
    // without wrapping. For example, 2 + 3 gives 5, 48 + 7 stops at 49, and the int extremes do
    // not overflow into the other end.
    const struct { int bank, slot, delta, wantBank, wantSlot; } cases[] = {
        { 7, 5, 0, 7, 2 },
        { -1, -1, 0, 0, 0 },
        { 2, 1, -5, 0, 1 },
        { 2, 1, 3, 5, 1 },
        { 48, 0, 7, 49, 0 },
        { 10, 0, std::numeric_limits<int>::max(), 49, 0 },
        { 10, 0, std::numeric_limits<int>::min(), 0, 0 },
    };

    for (const auto& c : cases)
    {
        bank.select (c.bank, c.slot);
        bank.stepBank (c.delta);
        EXPECT_EQ (bank.selectedBank, c.wantBank) << c.bank << " " << c.delta;
        EXPECT_EQ (bank.selectedSlot, c.wantSlot) << c.slot;
    }
}

TEST_F (PresetBankTest, SetChecksTheSlotAndThePreset)
{
    const auto longName = juce::String::repeatedString ("x", 81);
    auto broken = rig (guitar, "Broken");
    // A duplicate order entry makes the rig invalid, and set reports it with the same name-length
    // sentence.
    broken.order[0] = broken.order[1];

    const struct { const char* what; int bank, slot; State state; const char* error; } cases[] = {
        { "bank above", 50, 0, rig (guitar, "A"), "Bank or preset slot is out of range." },
        { "bank below", -1, 0, rig (guitar, "A"), "Bank or preset slot is out of range." },
        { "slot above", 0, 3, rig (guitar, "A"), "Bank or preset slot is out of range." },
        { "other edition", 0, 0, rig (bass, "A"), "This preset belongs to a different Quillbeck instrument mode." },
        { "81 characters", 0, 0, rig (guitar, longName), "Invalid preset. Bank preset names must contain 1-80 characters." },
        { "empty name", 0, 0, rig (guitar, ""), "Invalid preset. Bank preset names must contain 1-80 characters." },
        { "invalid rig", 0, 0, broken, "Invalid preset. Bank preset names must contain 1-80 characters." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PresetBank bank (guitar);
        // A refused set must leave every slot as it was.
        const auto before = bank.banks;
        const auto result = bank.set (c.bank, c.slot, c.state);
        EXPECT_EQ (result.getErrorMessage(), c.error);
        EXPECT_TRUE (bank.banks == before);
    }

    PresetBank bank (guitar);
    // 80 characters is the longest accepted name.
    ASSERT_TRUE (bank.set (3, 1, rig (guitar, juce::String::repeatedString ("y", 80))).wasOk());

    // set stores bpm rounded to a whole number, with halves rounding up: 120.5 becomes 121, 120.49
    // becomes 120 and 99.5 becomes 100.
    for (const auto& [bpm, stored] : { std::pair { 120.5f, 121.0f }, { 120.49f, 120.0f }, { 99.5f, 100.0f } })
    {
        auto state = rig (guitar, "Tempo");
        state.bpm = bpm;
        ASSERT_TRUE (bank.set (4, 2, state).wasOk());
        EXPECT_EQ (bank.get (4, 2).bpm, stored) << bpm;
    }
}

TEST_F (PresetBankTest, EncodeThenDecodeGivesAnEqualBank)
{
    for (auto edition : { guitar, bass, acoustic })
    {
        PresetBank bank (edition);
        auto state = rig (edition, "Round Trip", "Rock");
        state.tags = { "a", "b" };
        ASSERT_TRUE (bank.set (12, 1, state).wasOk());
        bank.select (12, 1);

        const auto document = bank.encode();
        // The document names its edition by its identity id and carries schema version 3. Its keys
        // come in a fixed order, with product first and banks fifth.
        EXPECT_EQ (document["product"].toString(), juce::String (productIdentity (edition).id.data()));
        EXPECT_EQ (document["bankSchemaVersion"], juce::var (3));
        EXPECT_EQ (document.getDynamicObject()->getProperties().getName (0).toString(), "product");
        EXPECT_EQ (document.getDynamicObject()->getProperties().getName (4).toString(), "banks");

        PresetBank decoded (edition);
        ASSERT_TRUE (PresetBank::decode (document, decoded).wasOk());
        EXPECT_EQ (decoded.selectedBank, 12);
        EXPECT_EQ (decoded.selectedSlot, 1);
        // Re-encoding the decoded bank reproduces the text exactly, so decode keeps everything
        // encode writes, including the selection.
        EXPECT_EQ (Json::toText (decoded.encode()), Json::toText (document));
        EXPECT_EQ (decoded.get (12, 1).name, "Round Trip");
    }
}

TEST_F (PresetBankTest, DecodeRefusesBrokenCollectionsAndKeepsTheBank)
{
    const auto good = collection (guitar, "Good");
    auto invalidPreset = Preset::encode (rig (guitar, "Bad"));
    invalidPreset.getDynamicObject()->setProperty ("bpm", "fast");

    // The schema version and the selection must be ints in range, since text and floats are
    // refused. A version 3 document of another edition gets the other-mode message, while a
    // version 2 document naming bass is simply invalid. Every bank must be a three-slot array of
    // valid presets of this edition.
    const struct { const char* what; juce::var document; juce::String error; } cases[] = {
        { "not an object", juce::var (juce::Array<juce::var> {}), invalidCollection },
        { "no product", edited (good, [] (auto& d) { d.getDynamicObject()->removeProperty ("product"); }), invalidCollection },
        { "version 0", edited (good, [] (auto& d) { setKey (d, "bankSchemaVersion", 0); }), invalidCollection },
        { "version 4", edited (good, [] (auto& d) { setKey (d, "bankSchemaVersion", 4); }), invalidCollection },
        { "version as text", edited (good, [] (auto& d) { setKey (d, "bankSchemaVersion", "3"); }), invalidCollection },
        { "version as float", edited (good, [] (auto& d) { setKey (d, "bankSchemaVersion", 3.0); }), invalidCollection },
        { "selection as float", edited (good, [] (auto& d) { setKey (d, "selectedSlot", 1.0); }), invalidCollection },
        { "no selected bank", edited (good, [] (auto& d) { d.getDynamicObject()->removeProperty ("selectedBank"); }), invalidCollection },
        { "unknown edition", edited (good, [] (auto& d) { setKey (d, "product", "banjo"); }), invalidCollection },
        { "v3 with old product name", edited (good, [] (auto& d) { setKey (d, "product", "Ombrel"); }), invalidCollection },
        { "v2 bass", edited (good, [] (auto& d) { setKey (d, "bankSchemaVersion", 2); setKey (d, "product", "bass"); }), invalidCollection },
        { "v3 bass", edited (good, [] (auto& d) { setKey (d, "product", "bass"); }), otherModeCollection },
        { "selected bank 50", edited (good, [] (auto& d) { setKey (d, "selectedBank", 50); }), invalidCollection },
        { "selected slot 3", edited (good, [] (auto& d) { setKey (d, "selectedSlot", 3); }), invalidCollection },
        { "selected slot -1", edited (good, [] (auto& d) { setKey (d, "selectedSlot", -1); }), invalidCollection },
        { "no banks", edited (good, [] (auto& d) { d.getDynamicObject()->removeProperty ("banks"); }), invalidCollection },
        { "v3 with 49 banks", edited (good, [] (auto& d) { bankList (d).removeLast(); }), invalidCollection },
        { "v2 with 49 banks", edited (good, [] (auto& d) { setKey (d, "bankSchemaVersion", 2); bankList (d).removeLast(); }), invalidCollection },
        { "bank of 2 slots", edited (good, [] (auto& d) { bankList (d).getReference (5).getArray()->removeLast(); }), invalidCollection },
        { "bank not an array", edited (good, [] (auto& d) { bankList (d).set (5, juce::var (1)); }), invalidCollection },
        { "undecodable preset", edited (good, [&] (auto& d) { bankList (d).getReference (7).getArray()->set (1, invalidPreset); }), invalidCollection },
        { "preset of another edition", edited (good, [] (auto& d) { bankList (d).getReference (7).getArray()->set (1, Preset::encode (rig (bass, "Low"))); }), invalidCollection },
        { "81-character name", edited (good, [] (auto& d) { bankList (d).getReference (7).getArray()->set (1, Preset::encode (rig (guitar, juce::String::repeatedString ("n", 81)))); }), invalidCollection },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PresetBank bank (guitar);
        ASSERT_TRUE (bank.set (0, 0, rig (guitar, "Keep me")).wasOk());
        bank.select (4, 2);
        // decode is all-or-nothing: after any failure the target re-encodes exactly as before.
        const auto before = bank.encode();

        EXPECT_EQ (PresetBank::decode (c.document, bank).getErrorMessage(), c.error);
        EXPECT_EQ (Json::toText (bank.encode()), Json::toText (before));
    }
}

TEST_F (PresetBankTest, LegacyCollectionsFillTheMissingBanksFromAFreshBank)
{
    PresetBank bank (guitar);
    // A legacy document supplies banks 0 to 9, and the rest come from a fresh bank. A selected
    // bank of 10 lies outside the ten legacy banks and is refused.
    ASSERT_TRUE (PresetBank::decode (legacyCollection (9), bank).wasOk());
    EXPECT_EQ (bank.selectedBank, 9);
    EXPECT_EQ (bank.get (9, 0).name, "Old 9");
    EXPECT_EQ (bank.get (10, 0).name, "Empty Rig");
    EXPECT_EQ (bank.get (49, 2).name, "Empty Rig");

    EXPECT_EQ (PresetBank::decode (legacyCollection (10), bank).getErrorMessage(), invalidCollection);

    // Version 2 takes the product as "guitar" and carries all 50 banks.
    const auto version2 = edited (collection (guitar, "Two"), [] (auto& d) {
        setKey (d, "bankSchemaVersion", 2);
        setKey (d, "product", "guitar");
    });
    ASSERT_TRUE (PresetBank::decode (version2, bank).wasOk());
    EXPECT_EQ (bank.get (1, 0).name, "Two 1");

    // With a library installed whose guitar collection fills only banks 0 to 2, banks 0 to 9 still
    // come from the legacy document and bank 10 stays empty.
    ASSERT_TRUE (PresetBank::installDownloadedFactories (library()).wasOk());
    PresetBank withLibrary (guitar);
    ASSERT_TRUE (PresetBank::decode (legacyCollection (3), withLibrary).wasOk());
    EXPECT_EQ (withLibrary.get (2, 0).name, "Old 2");
    EXPECT_EQ (withLibrary.get (10, 0).name, "Empty Rig");
    EXPECT_EQ (withLibrary.get (3, 0).name, "Old 3");

    // A legacy collection shorter than the library: banks past 10 come from the factory store.
    ASSERT_TRUE (PresetBank::installDownloadedFactories ({ collection (guitar, "Factory", 12), collection (bass, "Low"),
                                                           collection (acoustic, "Wood") })
                     .wasOk());
    // With a guitar collection that fills twelve banks, banks 10 and 11 come from the installed
    // store and bank 12 is empty.
    PresetBank fromStore (guitar);
    ASSERT_TRUE (PresetBank::decode (legacyCollection (0), fromStore).wasOk());
    EXPECT_EQ (fromStore.get (9, 0).name, "Old 9");
    EXPECT_EQ (fromStore.get (10, 0).name, "Factory 10");
    EXPECT_EQ (fromStore.get (11, 0).name, "Factory 11");
    EXPECT_EQ (fromStore.get (12, 0).name, "Empty Rig");
}

TEST_F (PresetBankTest, SaveStoresModelPathsRelativeAndLoadResolvesThem)
{
    korvane::test::TempFolder folder;
    // The model file sits under the collection's folder and is stored as "Models/x.nam". The IR
    // file lies outside that folder and stays absolute.
    const auto file = folder / "banks/preset-banks.json";
    const auto model = folder / "banks/Models/x.nam";
    const auto outside = folder / "elsewhere/y.wav";

    PresetBank bank (guitar);
    auto state = rig (guitar, "Captured");
    state.namPath = model.getFullPathName();
    state.irPath = outside.getFullPathName();
    ASSERT_TRUE (bank.set (2, 1, state).wasOk());
    bank.select (2, 1);
    ASSERT_TRUE (bank.save (file).wasOk());

    juce::var stored;
    // The raw file is read with the same size limit that load uses, to see the paths as stored.
    ASSERT_TRUE (BinaryDocument::read (file, stored, PresetBank::fileSizeLimit).wasOk());
    const auto& slot = stored["banks"][2][1];
    EXPECT_EQ (slot["namPath"].toString(), "Models/x.nam");
    EXPECT_EQ (slot["irPath"].toString(), outside.getFullPathName());

    PresetBank loaded (guitar);
    ASSERT_TRUE (PresetBank::load (file, loaded).wasOk());
    EXPECT_EQ (loaded.get (2, 1).namPath, model.getFullPathName());
    EXPECT_EQ (loaded.get (2, 1).irPath, outside.getFullPathName());
    EXPECT_EQ (loaded.selectedBank, 2);
    EXPECT_EQ (loaded.selectedSlot, 1);
    // The loaded bank re-encodes to the same text as the saved one.
    EXPECT_EQ (Json::toText (loaded.encode()), Json::toText (bank.encode()));
}

TEST_F (PresetBankTest, LoadReadsPlainJsonAndBackslashPaths)
{
    korvane::test::TempFolder folder;
    const auto file = folder / "preset-session.json";

    auto document = edited (collection (bass, "Plain"), [] (auto& d) {
        // A relative path with a backslash in a plain JSON file: load resolves it against the
        // file's folder as Cabs/c.wav.
        bankList (d).getReference (1).getArray()->getReference (0).getDynamicObject()->setProperty ("irPath", "Cabs\\c.wav");
    });
    ASSERT_TRUE (file.replaceWithText (juce::JSON::toString (document)));

    PresetBank bank (bass);
    ASSERT_TRUE (PresetBank::load (file, bank).wasOk());
    EXPECT_EQ (bank.get (1, 0).name, "Plain 1");
    EXPECT_EQ (bank.get (1, 0).irPath, (folder / "Cabs/c.wav").getFullPathName());

    PresetBank guitarBank (guitar);
    const auto before = Json::toText (guitarBank.encode());
    // Loading a bass collection into a guitar bank fails with the other-mode message and leaves
    // the bank unchanged.
    EXPECT_EQ (PresetBank::load (file, guitarBank).getErrorMessage(), otherModeCollection);
    EXPECT_EQ (Json::toText (guitarBank.encode()), before);
}

TEST_F (PresetBankTest, FileFailures)
{
    korvane::test::TempFolder folder;
    // A missing file, a folder and an oversized file all report this one sentence.
    const juce::String sizeSentence ("Bank collection is missing or too large (maximum 64 MB).");

    // Larger than the limit by one byte: refused on its size alone (the content is not even JSON).
    const auto huge = folder / "huge.json";
    ASSERT_TRUE (huge.create().wasOk());
    // The file is extended to one byte over the limit without writing any content.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) PresetBank::fileSizeLimit + 1);

    const auto damaged = folder / "damaged.json";
    ASSERT_TRUE (damaged.replaceWithText ("{ \"product\": "));

    const struct { const char* what; juce::File file; juce::String error; } loads[] = {
        { "missing", folder / "absent.json", sizeSentence },
        { "a folder", folder.path(), sizeSentence },
        { "64 MiB + 1 byte", huge, sizeSentence },
    };

    for (const auto& c : loads)
    {
        SCOPED_TRACE (c.what);
        PresetBank bank (guitar);
        bank.select (3, 1);
        EXPECT_EQ (PresetBank::load (c.file, bank).getErrorMessage(), c.error);
        // A failed load keeps the earlier selection.
        EXPECT_EQ (bank.selectedBank, 3);
    }

    PresetBank bank (guitar);
    // Truncated JSON fails; its message is not pinned here.
    EXPECT_TRUE (PresetBank::load (damaged, bank).failed());

    // A slot that no longer passes the checks is never written.
    const auto target = folder / "preset-banks.json";
    PresetBank invalid (guitar);
    // banks is indexed by flat slot. An invalid slot makes save refuse before writing, so no file
    // appears.
    invalid.banks[4].name = juce::String::repeatedString ("z", 81);
    EXPECT_EQ (invalid.save (target).getErrorMessage(), "Cannot save an invalid bank preset.");
    EXPECT_FALSE (target.exists());

    PresetBank foreign (guitar);
    foreign.banks[4].product = bass;
    EXPECT_EQ (foreign.save (target).getErrorMessage(), "Cannot save an invalid bank preset.");

    const auto blocker = folder / "blocker";
    ASSERT_TRUE (blocker.replaceWithText ("a file"));
    // The parent path "blocker" is a file, so the folder "sub" cannot be created.
    EXPECT_EQ (bank.save (blocker.getChildFile ("sub/banks.json")).getErrorMessage(),
               "Cannot create the bank collection folder.");

    // A folder in the target's place cannot be replaced; a previous collection stays whole.
    const auto occupied = folder / "occupied.json";
    ASSERT_TRUE (occupied.createDirectory().wasOk());
    // A folder stands at the target path, so the write fails.
    EXPECT_EQ (bank.save (occupied).getErrorMessage(), "Could not write the bank collection.");

    PresetBank other (guitar);
    ASSERT_TRUE (other.set (0, 0, rig (guitar, "Other")).wasOk());
    ASSERT_TRUE (other.save (target).wasOk());
    // A refused save after a good one leaves the earlier file loadable with its content.
    EXPECT_EQ (invalid.save (target).getErrorMessage(), "Cannot save an invalid bank preset.");
    PresetBank reloaded (guitar);
    ASSERT_TRUE (PresetBank::load (target, reloaded).wasOk());
    EXPECT_EQ (reloaded.get (0, 0).name, "Other");
}

TEST_F (PresetBankTest, BankNamesWithoutALibrary)
{
    // With no library installed, guitar has fixed genre names. Bass and acoustic name a few banks
    // and call the rest "User n", with n one above the index.
    const auto guitarNames = PresetBank::factoryBankNames (guitar);
    ASSERT_EQ (guitarNames.size(), 50);
    EXPECT_EQ (guitarNames.joinIntoString (",").upToFirstOccurrenceOf (",Pop 1", false, false),
               "Worship 1,Worship 2,Worship 3,Praise 1,Praise 2,Praise 3");
    EXPECT_EQ (guitarNames[12], "Rock'n'Roll 1");
    EXPECT_EQ (guitarNames[47], "Progressive 3");
    EXPECT_EQ (guitarNames[48], "Practice");
    EXPECT_EQ (guitarNames[49], "Soundscapes");

    const auto bassNames = PresetBank::factoryBankNames (bass);
    ASSERT_EQ (bassNames.size(), 50);
    EXPECT_EQ (juce::StringArray (bassNames.begin(), 5).joinIntoString (","), "Foundation,Praise,Worship,Color,User 5");
    EXPECT_EQ (bassNames[49], "User 50");

    const auto acousticNames = PresetBank::factoryBankNames (acoustic);
    ASSERT_EQ (acousticNames.size(), 50);
    EXPECT_EQ (juce::StringArray (acousticNames.begin(), 4).joinIntoString (","), "Natural,Praise,Worship,User 4");
    EXPECT_EQ (acousticNames[49], "User 50");

    // Edition 3 has no names. With nothing installed, the factory catalog and the factory presets
    // are empty.
    EXPECT_TRUE (PresetBank::factoryBankNames (static_cast<ProductFlavor> (3)).isEmpty());
    EXPECT_TRUE (PresetBank::factoryCatalog (guitar).empty());
    EXPECT_TRUE (Preset::factoryPresets (guitar).empty());
}

TEST_F (PresetBankTest, InstalledLibraryFeedsNewBanksNamesCatalogAndRestore)
{
    PresetBank before (guitar);
    // Restoring a factory bank is refused until a library is installed.
    EXPECT_EQ (before.restoreFactoryBank (0).getErrorMessage(), "Download your sound library before restoring a factory bank.");

    ASSERT_TRUE (PresetBank::installDownloadedFactories (library()).wasOk());

    const PresetBank fresh (bass);
    // A bank built after the install copies the library's slots, while `before` was built earlier
    // and keeps its empty rigs.
    EXPECT_EQ (fresh.get (1, 0).name, "Low 1");
    EXPECT_EQ (fresh.get (1, 1).name, "Empty Rig");
    EXPECT_EQ (before.get (1, 0).name, "Empty Rig");

    const auto names = PresetBank::factoryBankNames (acoustic);
    ASSERT_EQ (names.size(), 50);
    // Names come from the genres of the filled library banks; banks 3 onward fall back to "User
    // n".
    EXPECT_EQ (names[0], "Genre 0");
    EXPECT_EQ (names[2], "Genre 2");
    EXPECT_EQ (names[3], "User 4");

    const auto catalog = PresetBank::factoryCatalog (guitar);
    // The catalog lists the library's three filled slots.
    ASSERT_EQ (catalog.size(), 3u);
    EXPECT_EQ (catalog[0].name, "Factory 0");
    EXPECT_EQ (catalog[2].name, "Factory 2");
    EXPECT_EQ (Preset::factoryPresets (guitar).size(), 3u);
    EXPECT_TRUE (PresetBank::factoryCatalog (static_cast<ProductFlavor> (3)).empty());

    PresetBank edited (guitar);
    ASSERT_TRUE (edited.set (2, 0, rig (guitar, "Mine")).wasOk());
    ASSERT_TRUE (edited.set (3, 0, rig (guitar, "Also mine")).wasOk());
    edited.select (3, 2);
    // The bank index for restoring must lie in 0 to 49.
    EXPECT_EQ (edited.restoreFactoryBank (50).getErrorMessage(), "Bank is out of range.");
    EXPECT_EQ (edited.restoreFactoryBank (-1).getErrorMessage(), "Bank is out of range.");
    // Restoring replaces bank 2 only; the other banks and the selection stay as they were.
    ASSERT_TRUE (edited.restoreFactoryBank (2).wasOk());
    EXPECT_EQ (edited.get (2, 0).name, "Factory 2");
    EXPECT_EQ (edited.get (3, 0).name, "Also mine");
    EXPECT_EQ (edited.selectedBank, 3);
    EXPECT_EQ (edited.selectedSlot, 2);
}

TEST_F (PresetBankTest, AFailedInstallKeepsTheInstalledStore)
{
    // Built before any install, so its other banks are empty rather than copies of a factory bank.
    const auto replacement = collection (guitar, "New", 1);
    ASSERT_TRUE (PresetBank::installDownloadedFactories (library()).wasOk());

    const auto good = library();
    const struct { const char* what; std::array<juce::var, 3> collections; } cases[] = {
        { "bass in the guitar place", { good[1], good[1], good[2] } },
        { "nothing installed for acoustic", { good[0], good[1], juce::var() } },
        { "damaged bass bank", { good[0], edited (good[1], [] (auto& d) { bankList (d).removeLast(); }), good[2] } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each faulty set is refused with the library message, and the installed store still
        // yields "Factory 0" and "Low 0".
        EXPECT_EQ (PresetBank::installDownloadedFactories (c.collections).getErrorMessage(), badLibrary);
        EXPECT_EQ (PresetBank (guitar).get (0, 0).name, "Factory 0");
        EXPECT_EQ (PresetBank::factoryCatalog (bass).front().name, "Low 0");
    }

    // A valid install replaces the whole store, so the guitar catalog shrinks to the one filled
    // slot.
    ASSERT_TRUE (PresetBank::installDownloadedFactories (
                     { replacement, collection (bass, "Low"), collection (acoustic, "Wood") })
                     .wasOk());
    EXPECT_EQ (PresetBank::factoryCatalog (guitar).size(), 1u);
    EXPECT_EQ (PresetBank (guitar).get (0, 0).name, "New 0");
}

} // namespace
} // namespace ombrel
