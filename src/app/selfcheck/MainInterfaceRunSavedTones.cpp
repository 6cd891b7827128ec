/*
 * Checks the saved-tone library and the board's My Effects tiles against one shared bench of three
 * fixture records. savedToneRecords saves the amp, pedal and cabinet records through the bench's
 * first library and reloads them into the reloaded library. It then sends bad flags, schemas,
 * duplicates, families and paths through encode, decode and upsert, and each must be refused
 * without changing any records. myEffectsTiles gives the reloaded library's records to a private
 * SignalBoard and checks tile order, titles, search, the add and replace callbacks and node
 * titles. It then removes a record and deletes the folder. savedToneBench builds the bench on
 * first use and myEffectsTiles drops it, so savedToneRecords has to run first: it fills the
 * reloaded library and leaves the amp renamed, and the tile checks expect both.
 */
#include "app/selfcheck/MainInterfaceRun.h"

#include "app/MainComponent.h"
#include "app/selfcheck/MainInterfaceRunSavedToneBench.h"
#include "app/selfcheck/MainInterfaceRunSupport.h"
#include "board/SignalBoard.h"
#include "model/EffectCatalog.h"
#include "model/Product.h"
#include "model/SavedTone.h"
#include "tone3000/Tone3000.h"

#include <algorithm>

// My Effects: saved model records on a fixture folder of the run's own that none of their model files is in, then
// the tiles those records give a private board's library. The folder goes at the end.

namespace ombrel
{
using namespace mainRun;

namespace
{
constexpr int namPedal = static_cast<int> (EffectType::namZodod);
constexpr int namAmpMode = 3;
constexpr int chorus = static_cast<int> (EffectType::chorus);
const juce::String fixtureFolderName ("ombrel-saved-tone-smoke");
const juce::String renamedAmp ("Sunday Glass II");

// Saved tiles are keyed by family, mode and the record's id, and the id here equals the fixture
// record's id.
const LibraryItemKey savedAmpKey { amplifier, namAmpMode, "smoke-amp" };
const LibraryItemKey savedPedalKey { namPedal, 0, "smoke-pedal" };
const LibraryItemKey savedCabinetKey { cabinet, 2, "smoke-cab" };
// The same family and mode with an empty id is the provider's own tile, which has to stay ahead of
// the saved ones.
const LibraryItemKey namAmpKey { amplifier, namAmpMode, {} };
const LibraryItemKey irCabinetKey { cabinet, 2, {} };

// Records point at files inside the fixture folder that are never written, so every check runs
// with no model file on disk. The path is absolute because it is built from the folder's full
// path.
SavedTone fixtureTone (const juce::File& folder, const char* id, const char* name, int effectId, const char* file,
                       const char* originalFileName, const char* source)
{
    SavedTone tone;
    tone.id = id;
    tone.name = name;
    tone.effectId = effectId;
    tone.filePath = folder.getChildFile (file).getFullPathName();
    tone.originalFileName = originalFileName;
    tone.source = source;
    return tone;
}

// Returns a pointer into `tones` that is valid only until that vector next changes, or null when
// no record has the id.
const SavedTone* findTone (const std::vector<SavedTone>& tones, const juce::String& id)
{
    const auto found = std::find_if (tones.begin(), tones.end(), [&id] (const SavedTone& tone) { return tone.id == id; });
    return found == tones.end() ? nullptr : &*found;
}

/** Each entry of the document's "tones" array, as the object it is. */
template <typename Edit>
void forEachToneObject (const juce::var& document, Edit edit)
{
    // Does nothing when the document has no "tones" array, and skips entries that are not objects.
    if (const auto* tones = document["tones"].getArray())
        for (const auto& tone : *tones)
            if (auto* object = tone.getDynamicObject())
                edit (*object);
}

bool offers (const std::vector<LibraryItemKey>& items, const LibraryItemKey& key)
{
    return std::find (items.begin(), items.end(), key) != items.end();
}
} // namespace

SavedToneBench& MainInterfaceRun::savedToneBench()
{
    // Either group can build the bench on first use, and myEffectsTiles drops it at the end, so a
    // later run gets a fresh bench.
    if (savedBench == nullptr)
    {
        // getNonexistentChildFile only picks a name not yet taken in the temp folder; nothing
        // creates the folder until a library saves there.
        savedBench = std::make_unique<SavedToneBench> (
            juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (fixtureFolderName, {}, false));
        auto& bench = *savedBench;
        const auto& folder = bench.folder;
        bench.amp = fixtureTone (folder, "smoke-amp", "Sunday Glass", amplifier, "source-amp.nam", "Original Capture.nam",
                                 "TONE3000");
        // Only the amp carries the optional source metadata, so the roundtrip compares both filled
        // and empty fields.
        bench.amp.creator = "Example Creator";
        bench.amp.toneId = "123";
        bench.amp.sourceUrl = tone3000Origin() + "/";
        bench.pedal = fixtureTone (folder, "smoke-pedal", "Velvet Drive", namPedal, "source-zodod.nam", "Original Drive.nam",
                                   "Local file");
        bench.cab = fixtureTone (folder, "smoke-cab", "Wide Room", cabinet, "source-cab.wav", "Original Cabinet.wav",
                                 "Local file");
    }
    return *savedBench;
}

void MainInterfaceRun::savedToneRecords()
{
    auto& bench = savedToneBench();
    auto& library = bench.reloaded;

    // Each upsert runs only while the step before it succeeded, so `stored` ends with the first
    // failure, if any, and save is skipped after a failure.
    auto stored = bench.first.upsert (bench.amp);
    for (const auto* tone : { &bench.pedal, &bench.cab })
        if (stored.wasOk())
            stored = bench.first.upsert (*tone);
    if (stored.wasOk())
        stored = bench.first.save();
    check (stored.wasOk(), "Named NAM and IR records save without copying or requiring currently available model files");

    // Loading into a second library over the same folder shows that the records came back from
    // disk, not from memory.
    check (library.load().wasOk() && library.tones == bench.first.tones,
           "Saved-tone JSON roundtrip retains custom names, original filenames and optional source metadata");

    auto withCabinet = bench.amp;
    withCabinet.includesCabinet = true;
    // The reloaded library saves over the same folder, and the third library's load then reads the
    // flag back from disk.
    const auto upserted = library.upsert (withCabinet);
    check (upserted.wasOk() && library.save().wasOk(), "A saved NAM amplifier preserves its included-cabinet flag");
    const auto* kept = bench.third.load().wasOk() ? findTone (bench.third.tones, bench.amp.id) : nullptr;
    check (kept != nullptr && kept->includesCabinet, "Included cabinet survives the saved-tone disk roundtrip");

    auto document = library.encode();
    // Strips the flag from every record, so the document looks like records written before the
    // flag existed.
    forEachToneObject (document, [] (juce::DynamicObject& tone) { tone.removeProperty ("includesCabinet"); });
    std::vector<SavedTone> decoded;
    check (SavedToneLibrary::decode (document, decoded).wasOk()
               && std::none_of (decoded.begin(), decoded.end(), [] (const SavedTone& tone) { return tone.includesCabinet; }),
           "Existing saved-tone records without cabinet metadata keep the conservative false default");

    // A snapshot taken with the amp's cabinet flag set; the failed decode and the failed upserts
    // below must leave records equal to it.
    const auto before = library.tones;
    document = library.encode();
    if (auto* firstTone = document["tones"][0].getDynamicObject())
        firstTone->setProperty ("includesCabinet", "true");
    // Decoding into an already filled vector shows that a failed decode leaves its output
    // untouched.
    decoded = before;
    check (SavedToneLibrary::decode (document, decoded).failed() && decoded == before,
           "A string cabinet flag is rejected without changing decoded records");

    auto pedalWithCabinet = bench.pedal;
    pedalWithCabinet.includesCabinet = true;
    check (library.upsert (pedalWithCabinet).failed() && library.tones == before, "A NAM pedal cannot declare an included cabinet");
    auto cabWithCabinet = bench.cab;
    cabWithCabinet.includesCabinet = true;
    check (library.upsert (cabWithCabinet).failed() && library.tones == before,
           "A cabinet IR cannot declare a second included cabinet");
    // bench.amp never had its flag set, so upserting it under the same id replaces the record that
    // carried the cabinet flag.
    check (library.upsert (bench.amp).wasOk(), "Restore standalone NAM fixture after cabinet metadata tests");

    const auto restored = library.tones;
    document = bench.first.encode();
    if (auto* object = document.getDynamicObject())
        object->setProperty ("schema", 99);
    decoded = restored;
    check (SavedToneLibrary::decode (document, decoded).failed() && decoded == restored,
           "Unsupported library schema cannot overwrite the existing records");
    // Copying the first tone gives two records with one id. `decoded` still holds `restored` from
    // the failed schema decode, so equality shows again that nothing was written.
    document = bench.first.encode();
    if (auto* tones = document["tones"].getArray(); tones != nullptr && ! tones->isEmpty())
        tones->add (tones->getFirst());
    check (SavedToneLibrary::decode (document, decoded).failed() && decoded == restored,
           "Duplicate saved IDs are rejected transactionally");

    auto otherFamily = bench.amp;
    otherFamily.effectId = chorus;
    check (library.upsert (otherFamily).failed() && library.tones == restored,
           "Only NAM amp, NAM pedal and IR families can register saved model tiles");
    auto relative = bench.amp;
    relative.filePath = "relative.nam";
    check (library.upsert (relative).failed(), "Saved models require an absolute file location");

    // The new name stays on the bench, so the tile checks later expect it. It is only upserted
    // here, never saved to disk.
    bench.amp.name = renamedAmp;
    const auto renamed = library.upsert (bench.amp);
    const auto* amp = findTone (library.tones, bench.amp.id);
    // A size of 3 shows that the upsert replaced the record with the same id instead of appending
    // a new one.
    check (renamed.wasOk() && library.tones.size() == 3 && amp != nullptr && amp->name == renamedAmp,
           "Renaming a saved ID updates its tile without adding a duplicate");
}

void MainInterfaceRun::myEffectsTiles()
{
    auto& bench = savedToneBench();
    auto& library = bench.reloaded;

    {
        // The board lives only in this block, so it and its callbacks are gone before the records
        // are removed below.
        SignalBoard board;
        board.setSize (1068, 650);
        board.setState (State(), amplifier);
        board.setSavedTones (library.tones);
        // Opens the library to add in the shared lane before the amplifier; the add callback below
        // expects these same lane and position values.
        board.beginAddAt (beforeSplit, amplifier);
        board.setLibraryFilter ({}, EffectCategory::amps);
        auto items = board.filteredLibraryItems();
        check (! items.empty() && items.front() == namAmpKey && offers (items, savedAmpKey)
                   && board.libraryItemTitle (savedAmpKey) == bench.amp.name
                   && board.libraryItemSubtitle (savedAmpKey) == bench.amp.originalFileName,
               "Provider remains first; the saved amp has its own key, title and original-file subtitle");

        // The workspace's look and feel is lent only for the snapshot and cleared right after, so
        // the private board keeps no pointer to it.
        board.setLookAndFeel (&workspace.getLookAndFeel());
        snapshotDialog (board, "99-my-effects-library");
        board.setLookAndFeel (nullptr);

        // The original file name matches only the saved amp and not the provider tile, so the list
        // shrinks to that one key.
        board.setLibraryFilter (bench.amp.originalFileName, EffectCategory::amps);
        check (board.filteredLibraryItems() == std::vector<LibraryItemKey> { savedAmpKey },
               "Saved tone search includes the original filename");

        // The rig's text before the add; the same text after it shows the board left the rig alone
        // and only asked for the model.
        const auto shown = presetText (board.flatView);
        bool asked = false;
        board.onLibraryModelRequested = [&asked] (LibraryItemKey key, int lane, int before, bool makeParallel) {
            asked = key == savedAmpKey && lane == beforeSplit && before == amplifier && ! makeParallel;
        };
        board.addLibraryItem (savedAmpKey);
        check (asked && presetText (board.flatView) == shown,
               "Saved Add forwards identity and exact gap while leaving the rig unchanged until model preparation succeeds");

        asked = false;
        board.beginReplaceEffect (amplifier);
        board.onReplacementModelRequested = [&asked] (LibraryItemKey key, int node) {
            asked = key == savedPedalKey && node == amplifier;
        };
        board.addLibraryItem (savedPedalKey);
        check (asked && presetText (board.flatView) == shown, "Saved cross-family replacement forwards identity transactionally");
        // Both callbacks capture the local `asked` by reference, so they are cleared before the
        // board can call them again.
        board.onLibraryModelRequested = nullptr;
        board.onReplacementModelRequested = nullptr;

        board.showLibrary (false);
        State running;
        // The path and mode of a loaded NAM match the saved amp record, and from that match the
        // board shows the record's name.
        running.namPath = bench.amp.filePath;
        running.ampMode = namAmpMode;
        board.setState (running, amplifier);
        check (board.nodeTitle (amplifier) == bench.amp.name && board.nodeHasExternalBadge (amplifier),
               "A matching loaded NAM uses its saved stack name and clear NAM badge");
        // Mode 0 with the same path has to drop the saved identity. The expected title is the
        // built-in tile's name for the rig instrument currently selected.
        running.ampMode = 0;
        board.setState (running, amplifier);
        const auto* builtIn = libraryItemInfo ({ amplifier, 0, {} },
                                               (ProductFlavor) selectedRigInstrument.load (std::memory_order_relaxed));
        check (builtIn != nullptr && board.nodeTitle (amplifier) == builtIn->name && ! board.nodeHasExternalBadge (amplifier),
               "Returning to a built-in amp clears stale saved-model identity");

        board.beginAddAt (beforeSplit, -1);
        board.setLibraryFilter ({}, EffectCategory::cabinets);
        items = board.filteredLibraryItems();
        check (board.libraryItemTitle (savedCabinetKey) == bench.cab.name && ! items.empty() && items.front() == irCabinetKey,
               "Saved cabinet is separate from the first provider IR tile");
    }

    // With three records, one removal leaves two, and a second removal of the same id must change
    // nothing.
    const auto before = library.tones.size();
    library.remove (bench.pedal.id);
    const auto once = library.tones.size();
    library.remove (bench.pedal.id);
    check (once == 2 && once == before - 1 && library.tones.size() == 2,
           "Removing local metadata is explicit and idempotent without deleting a model file");

    // Never through a symbolic link: only the fixture's own folder goes.
    [[maybe_unused]] const bool deleted = bench.folder.deleteRecursively (false);
    // Dropping the bench lets the next savedToneBench call pick a new folder name and start with
    // empty libraries.
    savedBench.reset();
}

} // namespace ombrel
