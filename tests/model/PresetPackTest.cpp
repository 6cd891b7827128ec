/*
 * Tests preset packs: zip archives whose first entry is manifest.json, followed by model files
 * stored under assets/ and named by their SHA-256 checksum. Packs gives each test a temporary root
 * for models, pack files and an import destination. The helpers build presets, read a pack back
 * into name and byte entries, write entries into a new zip, and patch the manifest or an entry's
 * declared size. Each read test therefore starts from a pack made by PresetPack::write and changes
 * one thing. Write tests check that a refused write leaves an existing target file as it was; read
 * tests check that a refused read leaves the caller's presets and the import folder untouched.
 */
#include "model/InstanceGraph.h"
#include "model/Json.h"
#include "model/PresetCodec.h"
#include "model/PresetPack.h"
#include "platform/Sha256.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ombrel
{
namespace
{
// Compared verbatim against the error that read reports when a pack's presets belong to another
// product flavor than the one asked for.
const juce::String otherEditionText ("This preset belongs to a different Quillbeck instrument mode.");

using Entries = std::vector<std::pair<juce::String, juce::MemoryBlock>>;

// Copies the text's UTF-8 bytes without a terminating null, so entries and manifests hold exactly
// the bytes a file would.
juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

/** Model files in a folder of their own, and a destination for imports. */
struct Packs
{
    // Every file the tests create lives under this folder.
    korvane::test::TempFolder root;
    // Not created here: read must create it, and the refusal tests check that it still holds
    // nothing, or does not exist, after a failed read.
    juce::File imports = root / "ImportedPacks";

    // Copies a NAM fixture into root/models under the given name; the same fixture under two names
    // gives two files with equal checksums.
    juce::File capture (const juce::String& fixture, const juce::String& name)
    {
        auto file = root / ("models/" + name);
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        juce::MemoryBlock bytes;
        EXPECT_TRUE (korvane::test::testFixture ("nam/" + fixture).loadFileAsData (bytes));
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    /** A small file standing in for a cabinet IR: packs carry bytes, they do not decode audio. */
    juce::File impulse (const juce::String& name, const juce::String& content = "RIFF impulse")
    {
        auto file = root / ("models/" + name);
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithText (content));
        return file;
    }

    // Without an argument every call names the same file, so writes in a loop overwrite one
    // target.
    juce::File pack (const juce::String& name = "Set.ombrelpack") const { return root / name; }

    // Counts the files and folders directly inside imports; each successful read adds one folder,
    // so after a failed read the count must stay 0.
    int foldersInImports() const { return imports.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }
};

// A default State with only name and product set; with an empty name it is the invalid preset of
// the write tests.
State preset (const juce::String& name, ProductFlavor product = ProductFlavor::guitar)
{
    State s;
    s.name = name;
    s.product = product;
    return s;
}

// Reads every entry in archive order into memory, so tests can inspect names and bytes, or change
// them and write a new zip with writeZip.
Entries entriesOf (const juce::File& pack)
{
    juce::ZipFile zip (pack);
    Entries entries;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        juce::MemoryBlock bytes;
        in->readIntoMemoryBlock (bytes);
        entries.emplace_back (zip.getEntry (i)->filename, bytes);
    }
    return entries;
}

void writeZip (const juce::File& file, const Entries& entries)
{
    juce::ZipFile::Builder builder;
    // Each stream keeps its own copy of the bytes and is owned by the builder; 6 is the
    // compression level.
    for (const auto& [name, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes, true), 6, name, juce::Time::getCurrentTime());
    // FileOutputStream appends to an existing file, so without this delete the old archive's bytes
    // would stay in front of the new one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

juce::var manifestOf (const Entries& entries)
{
    juce::var manifest;
    // Every pack written by write has manifest.json as its first entry, and the helpers that
    // change the manifest rely on that position.
    EXPECT_EQ (entries.front().first, "manifest.json");
    EXPECT_TRUE (Json::parse (entries.front().second.toString(), manifest).wasOk());
    return manifest;
}

void replaceManifest (Entries& entries, const juce::var& manifest)
{
    // The rewritten manifest replaces the first entry's bytes; the entry keeps the name
    // manifest.json.
    entries.front().second = bytesOf (Json::toMultiLineText (manifest));
}

/** Sets the uncompressed size that the central directory declares for the entry at `index`. */
void declareSize (const juce::File& pack, int index, juce::uint32 size)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (pack.loadFileAsData (bytes));
    auto* data = static_cast<unsigned char*> (bytes.getData());
    int seen = 0;
    // A central directory header in a zip starts with the signature 0x02014b50 and has a 46-byte
    // fixed part, so the scan stops where a whole header can no longer fit.
    for (size_t i = 0; i + 46 < bytes.getSize(); ++i)
    {
        // seen++ compares before it counts, so index 0 patches the first header found and index 1
        // the second, which in a pack from write is the first asset.
        if (juce::ByteOrder::littleEndianInt (data + i) == 0x02014b50 && seen++ == index)
        {
            // Bytes 24 to 27 of the header hold the uncompressed size, least significant byte
            // first: 0x12345678 is stored as 78 56 34 12.
            for (int b = 0; b < 4; ++b)
                data[i + 24 + (size_t) b] = static_cast<unsigned char> (size >> (8 * b));
            ASSERT_TRUE (pack.replaceWithData (bytes.getData(), bytes.getSize()));
            return;
        }
    }
    // Reached when the archive has fewer central directory headers than index + 1.
    FAIL() << "no entry " << index;
}

/** Model paths by what they point at, so presets before and after a round trip compare equal:
    the content's checksum and lower-case extension. */
State byContent (State state)
{
    // Rewrites each path that paths visits to the file's checksum plus its lower-case extension. A
    // path to Cab.WAV and a path to an imported copy with the same bytes both become that checksum
    // followed by .wav.
    PresetPack::paths (state, [] (juce::String& path) {
        const juce::File file (path);
        path = platform::Sha256::ofFile (file) + file.getFileExtension().toLowerCase();
    });
    return state;
}

TEST (PresetPack, WriteRefusesWhatCannotBePackedAndLeavesTheTarget)
{
    Packs p;
    const auto clean = p.capture ("wavenet.nam", "Clean.nam");
    const auto notes = p.impulse ("notes.txt");
    const auto link = p.root / "models/Link.nam";
    // A link to a real model file: write must still refuse it, naming the link.
    ASSERT_TRUE (clean.createSymbolicLink (link, true));

    // Builds a valid preset A whose only model path is the given one, so each case below differs
    // from a packable preset in one respect.
    const auto withNam = [] (const juce::String& path) { auto s = preset ("A"); s.namPath = path; return s; };
    // An empty name makes the preset invalid.
    auto invalid = preset ("");

    struct Case
    {
        const char* what;
        std::vector<State> presets;
        bool includeAssets;
        juce::String message;
    };

    // Each row expects one exact message. 0 and 151 presets sit just outside the 1-150 range, and
    // the missing and linked files are reported by file name only.
    const std::vector<Case> cases = {
        { "no presets", {}, true, "A pack needs 1-150 presets." },
        { "151 presets", std::vector<State> (151, preset ("A")), true, "A pack needs 1-150 presets." },
        { "guitar and bass", { preset ("A"), preset ("B", ProductFlavor::bass) }, true, "Invalid or mixed-instrument presets." },
        { "invalid preset", { preset ("A"), invalid }, true, "Invalid or mixed-instrument presets." },
        { "not confirmed", { withNam (clean.getFullPathName()) }, false, "Confirm redistribution rights before including NAM/IR assets." },
        { "relative path", { withNam ("models/Clean.nam") }, true, "Resolve all model files before exporting." },
        { "missing file", { withNam ((p.root / "models/Gone.nam").getFullPathName()) }, true, "Missing or unsupported asset: Gone.nam" },
        { "symbolic link", { withNam (link.getFullPathName()) }, true, "Missing or unsupported asset: Link.nam" },
        { "other extension", { withNam (notes.getFullPathName()) }, true, "Only NAM and WAV assets can be packed." },
    };

    for (const auto& c : cases)
    {
        const auto target = p.pack();
        // The target holds known text before each write, so a refusal that touched or replaced it
        // would show as changed content.
        ASSERT_TRUE (target.replaceWithText ("previous"));
        EXPECT_EQ (PresetPack::write (target, c.presets, c.includeAssets).getErrorMessage(), c.message) << c.what;
        EXPECT_EQ (target.loadFileAsString(), "previous") << c.what;
    }

    // Without model paths nothing needs confirming.
    ASSERT_TRUE (PresetPack::write (p.pack(), std::vector<State> (150, preset ("A")), false).wasOk());
    // With no model path there are no asset entries, and the archive holds the manifest alone.
    const auto entries = entriesOf (p.pack());
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (manifestOf (entries)["presets"].size(), 150);
}

TEST (PresetPack, SameContentIsStoredOnceUnderItsChecksum)
{
    Packs p;
    // A capital extension, and a second file with the same bytes: both must end up as one asset
    // named by the checksum with a lower-case .nam.
    const auto upper = p.capture ("lstm.nam", "Clean.NAM");
    const auto sameContent = p.capture ("lstm.nam", "Copy.nam");
    const auto cab = p.impulse ("Cab.wav");

    auto first = preset ("First");
    first.namPath = upper.getFullPathName();
    first.irPath = cab.getFullPathName();
    auto second = preset ("Second");
    // namZododPath is packed like the other model paths; here it points to the copy, whose bytes
    // equal those of Clean.NAM.
    second.namZododPath = sameContent.getFullPathName();

    ASSERT_TRUE (PresetPack::write (p.pack(), { first, second }, true).wasOk());

    const auto nam = "assets/" + platform::Sha256::ofFile (upper) + ".nam";
    const auto wav = "assets/" + platform::Sha256::ofFile (cab) + ".wav";
    const auto entries = entriesOf (p.pack());
    ASSERT_EQ (entries.size(), 3u);
    // Assets follow the manifest sorted by entry name, not by first use.
    EXPECT_EQ (entries[1].first, juce::jmin (nam, wav));
    EXPECT_EQ (entries[2].first, juce::jmax (nam, wav));

    const auto manifest = manifestOf (entries);
    EXPECT_EQ (manifest["format"].toString(), "ombrel-pack");
    EXPECT_EQ (manifest["version"], juce::var (1));
    // Manifest paths are rewritten to entry names, so both presets point at the one nam entry.
    EXPECT_EQ (manifest["presets"][0]["namPath"].toString(), nam);
    EXPECT_EQ (manifest["presets"][0]["irPath"].toString(), wav);
    EXPECT_EQ (manifest["presets"][1]["namZododPath"].toString(), nam);

    // One record per file, in the order of first use, keys in a fixed order.
    const auto& assets = manifest["assets"];
    ASSERT_EQ (assets.size(), 2);
    // "assets/" is 7 characters and a SHA-256 in hex is 64, so substring (7, 71) is the checksum;
    // originalName is the file name from the first preset that used it.
    EXPECT_EQ (Json::toText (assets[0]), "{\"path\": \"" + nam + "\", \"sha256\": \"" + nam.substring (7, 71)
                                             + "\", \"originalName\": \"Clean.NAM\", \"redistribution\": \"exporter-confirmed\"}");
    EXPECT_EQ (assets[1]["path"].toString(), wav);
}

TEST (PresetPack, GraphPresetsPackTheirVoicesOnly)
{
    Packs p;
    auto flat = preset ("Graph");
    flat.namPath = p.capture ("wavenet.nam", "Amp.nam").getFullPathName();
    // migrate turns the flat preset into a routed graph whose voices carry its settings, including
    // the model path.
    auto graph = InstanceGraph::migrate (flat);
    ASSERT_TRUE (graph.instanceRouting);
    graph.namPath = "not/visited.nam"; // the graph's own paths are not played and stay as they are
    ASSERT_TRUE (Preset::valid (graph));

    std::vector<juce::String> visited;
    // Only paths inside voices are visited: the single entry is the migrated model path, not the
    // graph's own namPath.
    PresetPack::paths (graph, [&] (juce::String& path) { visited.push_back (path); });
    EXPECT_EQ (visited, std::vector<juce::String> { flat.namPath });

    ASSERT_TRUE (PresetPack::write (p.pack(), { graph }, true).wasOk());
    const auto manifest = manifestOf (entriesOf (p.pack()));
    EXPECT_EQ (manifest["presets"][0]["namPath"].toString(), "not/visited.nam");
    // The voice at index 4 carries the migrated model, now rewritten to its asset entry.
    EXPECT_TRUE (manifest["presets"][0]["voices"][4]["namPath"].toString().startsWith ("assets/"));
}

TEST (PresetPack, ReadReturnsTheWrittenPresetsWithPathsIntoANewFolder)
{
    Packs p;
    auto amp = preset ("Amp");
    amp.namPath = p.capture ("wavenet_a2_max.nam", "Lead.nam").getFullPathName();
    amp.irPath = p.impulse ("Cab.WAV").getFullPathName();
    // Three distinct contents: two NAM fixtures and the text that stands in for a WAV. The graph
    // reuses them and adds no assets.
    amp.namZododPath = p.capture ("lstm.nam", "Pedal.nam").getFullPathName();
    auto graph = InstanceGraph::migrate (amp);
    graph.name = "Graph";
    const std::vector<State> written { amp, graph, preset ("Plain") };

    ASSERT_TRUE (PresetPack::write (p.pack(), written, true).wasOk());

    std::vector<State> read;
    juce::File folder;
    // folder receives the new import folder; read fills read with one State per written preset.
    const auto result = PresetPack::read (p.pack(), p.imports, ProductFlavor::guitar, read, &folder);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ (folder.getParentDirectory(), p.imports);
    EXPECT_TRUE (folder.getFileName().startsWith ("pack-"));
    // The folder name is "pack-" followed by 32 characters, 37 in all.
    EXPECT_EQ (folder.getFileName().length(), 5 + 32);
    ASSERT_EQ (read.size(), written.size());

    for (size_t i = 0; i < read.size(); ++i)
    {
        // Every model path of a read preset must point inside the new folder, never at the files
        // the pack was written from.
        PresetPack::paths (read[i], [&] (juce::String& path) { EXPECT_TRUE (juce::File (path).isAChildOf (folder)) << path; });
        // byContent maps both sides to checksum names, so the presets compare equal although their
        // paths differ.
        EXPECT_TRUE (byContent (read[i]) == byContent (written[i])) << i;
    }

    // The pack's manifest is kept beside the models as its provenance.
    const auto provenance = folder.getChildFile ("manifest.json").loadFileAsString();
    // The manifest is stored with CRLF line ends and two-space indenting, beginning with the
    // format key.
    EXPECT_TRUE (provenance.startsWith ("{\r\n  \"format\": \"ombrel-pack\""));
    // One file per distinct content: Lead.nam, Cab.WAV and Pedal.nam.
    EXPECT_EQ (folder.getChildFile ("assets").getNumberOfChildFiles (juce::File::findFiles), 3);

    // Each read makes a folder of its own.
    ASSERT_TRUE (PresetPack::read (p.pack(), p.imports, ProductFlavor::guitar, read).wasOk());
    // The second read, made without the folder argument, must have made a folder of its own beside
    // the first.
    EXPECT_EQ (p.foldersInImports(), 2);
}

TEST (PresetPack, ReadRefusesDamagedOrHostilePacksAndLeavesNothing)
{
    Packs p;
    auto amp = preset ("Amp");
    amp.namPath = p.capture ("wavenet.nam", "Amp.nam").getFullPathName();
    const auto good = p.pack ("Good.ombrelpack");
    // A valid one-asset pack; every case copies its entries, changes one thing and writes the
    // result as Bad.ombrelpack.
    ASSERT_TRUE (PresetPack::write (good, { amp }, true).wasOk());
    const auto goodEntries = entriesOf (good);
    const auto goodManifest = manifestOf (goodEntries);
    const auto assetName = goodEntries[1].first;

    /** The good pack with its manifest changed by `change`. */
    const auto withManifest = [&] (const std::function<void (juce::var&)>& change) {
        // change is copied into the returned function because that function is stored in a Case
        // and outlives this call, where a reference to the parameter would dangle.
        return [&, change] (Entries& e) {
            auto manifest = manifestOf (e);
            change (manifest);
            replaceManifest (e, manifest);
        };
    };

    struct Case
    {
        const char* what;
        std::function<void (Entries&)> change; // applied to the good pack's entries
        juce::String message;
        std::function<void (const juce::File&)> patch = {}; // applied to the written file
    };

    const std::vector<Case> cases = {
        { "extra read-me", [] (Entries& e) { e.emplace_back ("README.txt", bytesOf ("hi")); }, "Pack contains unlisted files." },
        { "entry outside the folder", [] (Entries& e) { e.emplace_back ("../x.nam", bytesOf ("x")); }, "Pack contains unlisted files." },
        { "asset listed outside the folder", withManifest ([] (juce::var& m) {
              // A listed path that leaves the assets folder is reported as an invalid manifest,
              // not as an unlisted file.
              m["assets"][0].getDynamicObject()->setProperty ("path", "../x.nam"); }), "Invalid asset manifest." },
        { "upper-case hex", [&] (Entries& e) {
              auto manifest = manifestOf (e);
              const auto upper = manifest["assets"][0]["sha256"].toString().toUpperCase();
              manifest["assets"][0].getDynamicObject()->setProperty ("sha256", upper);
              manifest["assets"][0].getDynamicObject()->setProperty ("path", "assets/" + upper + ".nam");
              manifest["presets"][0].getDynamicObject()->setProperty ("namPath", "assets/" + upper + ".nam");
              replaceManifest (e, manifest);
              e[1].first = "assets/" + upper + ".nam"; }, "Invalid asset manifest." },
        { "asset listed twice", withManifest ([] (juce::var& m) { juce::var first = m["assets"][0]; m["assets"].getArray()->add (first); }), "Invalid asset manifest." },
        { "listed asset missing", [] (Entries& e) { e.pop_back(); }, "Invalid asset manifest." },
        { "preset path outside the pack", withManifest ([] (juce::var& m) {
              // An absolute path outside the pack gets its own message, apart from a bad asset
              // record.
              m["presets"][0].getDynamicObject()->setProperty ("irPath", "/etc/passwd.wav"); }),
          "Preset references an asset outside this pack." },
        { "altered asset", [] (Entries& e) { e[1].second = bytesOf ("{\"not\": \"the capture\"}"); }, "Asset checksum failed." },
        { "duplicate names", [] (Entries& e) { e.push_back (e[1]); }, "Unsafe or oversized pack." },
        { "no manifest", [] (Entries& e) { e.erase (e.begin()); }, "Missing or oversized manifest." },
        { "manifest not JSON", [] (Entries& e) { e[0].second = bytesOf ("{\"format\": "); }, "Unsupported pack manifest." },
        { "other format", withManifest ([] (juce::var& m) { m.getDynamicObject()->setProperty ("format", "zip"); }), "Unsupported pack manifest." },
        { "version 2", withManifest ([] (juce::var& m) { m.getDynamicObject()->setProperty ("version", 2); }), "Unsupported pack manifest." },
        { "version 1.0", withManifest ([] (juce::var& m) { m.getDynamicObject()->setProperty ("version", 1.0); }), "Unsupported pack manifest." },
        { "no presets", withManifest ([] (juce::var& m) { m.getDynamicObject()->setProperty ("presets", juce::Array<juce::var>()); }),
          "Unsupported pack manifest." },
        { "151 presets", withManifest ([] (juce::var& m) {
              juce::var first = m["presets"][0];
              // The one preset plus 150 copies makes 151, one above the limit.
              for (int i = 0; i < 150; ++i) m["presets"].getArray()->add (first); }), "Unsupported pack manifest." },
        { "bad preset", withManifest ([] (juce::var& m) { m["presets"][0].getDynamicObject()->setProperty ("name", 5); }),
          Preset::decode (juce::var(), *std::make_unique<State>()).getErrorMessage() },
        { "declared sizes beyond the limit", [] (Entries&) {}, "Unsafe or oversized pack.",
          [] (const juce::File& f) { declareSize (f, 1, 0xFFFFFFF0u); } },
        { "asset shorter than declared", [] (Entries&) {}, "Incomplete asset.",
          [&] (const juce::File& f) { declareSize (f, 1, (juce::uint32) goodEntries[1].second.getSize() + 100); } },
    };

    for (const auto& c : cases)
    {
        auto entries = goodEntries;
        // A fresh copy of the good entries for each case, so changes never accumulate.
        c.change (entries);
        const auto pack = p.pack ("Bad.ombrelpack");
        writeZip (pack, entries);
        // Only the size cases patch the written file, since their change lives in the zip's
        // central directory and exists only after writing.
        if (c.patch)
            c.patch (pack);

        // The output vector starts with one preset; a refused read must leave it exactly as it
        // was.
        std::vector<State> presets { preset ("Kept") };
        EXPECT_EQ (PresetPack::read (pack, p.imports, ProductFlavor::guitar, presets).getErrorMessage(), c.message) << c.what;
        ASSERT_EQ (presets.size(), 1u);
        EXPECT_EQ (presets[0].name, "Kept");
        // A refusal must leave no import folder behind.
        EXPECT_EQ (p.foldersInImports(), 0) << c.what;
    }
}

TEST (PresetPack, ReadRefusesOtherEditionsAndFilesThatAreNoPacks)
{
    Packs p;
    ASSERT_TRUE (PresetPack::write (p.pack(), { preset ("Guitar") }, false).wasOk());

    std::vector<State> presets;
    // A guitar pack read as bass is refused, and the import folder is not even created.
    EXPECT_EQ (PresetPack::read (p.pack(), p.imports, ProductFlavor::bass, presets).getErrorMessage(), otherEditionText);
    EXPECT_FALSE (p.imports.exists());

    const auto text = p.impulse ("notes.ombrelpack");
    // A text file is no zip, and read reports it as a bad entry count.
    EXPECT_EQ (PresetPack::read (text, p.imports, ProductFlavor::guitar, presets).getErrorMessage(), "Invalid pack entry count.");
    EXPECT_EQ (PresetPack::read (p.pack ("missing"), p.imports, ProductFlavor::guitar, presets).getErrorMessage(),
               "Pack is missing or too large.");

    const auto huge = p.pack ("huge.ombrelpack");
    ASSERT_TRUE (huge.create().wasOk());
    // Grows an empty file to one byte past maximumPackBytes without writing content; read gives
    // the same message as for a missing file.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), (std::uintmax_t) PresetPack::maximumPackBytes + 1);
    EXPECT_EQ (PresetPack::read (huge, p.imports, ProductFlavor::guitar, presets).getErrorMessage(), "Pack is missing or too large.");

    const auto link = p.pack ("link.ombrelpack");
    {
        const auto target = p.impulse ("Target.nam");
        ASSERT_TRUE (target.createSymbolicLink (p.root / "models/Link.nam", true));
        juce::ZipFile::Builder builder;
        // The builder is given the link itself, and read refuses the resulting entry as unsafe.
        builder.addFile (p.root / "models/Link.nam", 6, "assets/link.nam");
        juce::FileOutputStream out (link);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }
    EXPECT_EQ (PresetPack::read (link, p.imports, ProductFlavor::guitar, presets).getErrorMessage(), "Unsafe or oversized pack.");
    // presets started empty, and the failed reads leave it empty.
    EXPECT_TRUE (presets.empty());
    EXPECT_FALSE (p.imports.exists());
}

TEST (PresetPack, FileChangedAfterItWasChosenFailsTheWrite)
{
    Packs p;
    const auto model = p.capture ("wavenet.nam", "Amp.nam");
    // Size and checksum are taken once, as when a file is chosen; each case then changes the file
    // before the write.
    const auto size = model.getSize();
    const auto sha256 = platform::Sha256::ofFile (model);

    struct Case
    {
        const char* what;
        std::function<void()> change;
    };

    const std::vector<Case> cases = {
        { "same size, other bytes", [&] {
              juce::MemoryBlock bytes;
              ASSERT_TRUE (model.loadFileAsData (bytes));
              // Flipping the low bit of byte 100 keeps the size, so only the checksum can reveal
              // the change.
              static_cast<char*> (bytes.getData())[100] ^= 1;
              ASSERT_TRUE (model.replaceWithData (bytes.getData(), bytes.getSize())); } },
        { "grown", [&] { ASSERT_TRUE (model.appendText ("more")); } },
        { "gone", [&] { ASSERT_TRUE (model.deleteFile()); } },
    };

    for (const auto& c : cases)
    {
        // Rewrites the fixture before each change, so every case starts from the bytes that size
        // and sha256 describe.
        p.capture ("wavenet.nam", "Amp.nam");
        c.change();

        std::map<juce::String, PresetPack::detail::PackedFile> files;
        // The record holds the size and checksum taken above, under its checksum-named entry.
        files["assets/" + sha256 + ".nam"] = { model, size, sha256, 0, {}, false };

        const auto target = p.pack();
        ASSERT_TRUE (target.replaceWithText ("previous"));
        // writeArchive gets the manifest text and the files to pack; a file that no longer matches
        // its record must fail the whole write.
        EXPECT_EQ (PresetPack::detail::writeArchive (target, "{}", files).getErrorMessage(), "Cannot write preset pack.") << c.what;
        EXPECT_EQ (target.loadFileAsString(), "previous") << c.what;
    }

    // Unchanged, the same call writes the pack.
    p.capture ("wavenet.nam", "Amp.nam");
    std::map<juce::String, PresetPack::detail::PackedFile> files;
    files["assets/" + sha256 + ".nam"] = { model, size, sha256, 0, {}, false };
    ASSERT_TRUE (PresetPack::detail::writeArchive (p.pack(), "{}", files).wasOk());
    // The manifest text plus the single asset.
    EXPECT_EQ (entriesOf (p.pack()).size(), 2u);
}
} // namespace
} // namespace ombrel
