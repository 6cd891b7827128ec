/*
 * Packs presets and the model files they use into a zip archive, and unpacks such an archive after
 * checking it in full. On writing, PackBuilder walks each preset's model paths through paths,
 * replacing each with an entry name made from the file's checksum and collecting one PackedFile
 * per distinct content. writeArchive then compresses the manifest and those files through
 * HashingFileStream, which hashes each file again as it is read, so the archive is refused if a
 * file changed in between. On reading, entry names, sizes, the manifest, every preset and every
 * asset record are checked before any file is written; assets then go into a fresh folder that
 * ExtractionGuard deletes unless the whole read succeeds.
 */
#include "model/PresetPack.h"

#include "model/Json.h"
#include "model/JsonKinds.h"
#include "model/ModelFiles.h"
#include "model/PresetCodec.h"
#include "platform/Folders.h"
#include "platform/Sha256.h"

#include <map>
#include <memory>
#include <set>

namespace ombrel
{
namespace
{
using PresetPack::detail::PackedFile;

// Passed to the zip builder for every entry, the manifest included.
constexpr int compressionLevel = 6;
// Chunk size for the archive output stream and for each read while extracting an asset.
constexpr int streamBufferSize = 16384;

juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

/** Feeds one model file to the archive builder, hashing the bytes on their way, so a file that
    changes after it was first hashed is caught instead of giving a pack that cannot be imported.
    It yields at most one byte more than the expected size: enough to notice growth without
    following a file that keeps growing. */
class HashingFileStream : public juce::InputStream
{
public:
    // Holds a reference to the map entry, so the counts and checksum gathered here land where
    // writeArchive checks them; the PackedFile must outlive the stream.
    explicit HashingFileStream (PackedFile& f) : packed (f) {}

    // The archived checksum is recorded only here, when the stream is destroyed; until then
    // archivedSha256 stays empty.
    ~HashingFileStream() override { packed.archivedSha256 = hash.finishHex(); }

    // Reports the size found when the file was chosen, not its current size on disk.
    juce::int64 getTotalLength() override { return packed.size; }
    juce::int64 getPosition() override { return packed.archivedBytes; }
    // The stream cannot seek: only a request for the current position succeeds.
    bool setPosition (juce::int64 position) override { return position == packed.archivedBytes; }

    // Also ends the stream once a read failed, or once the one extra byte shows that the file
    // grew.
    bool isExhausted() override
    {
        return packed.readFailed || packed.archivedBytes > packed.size || (in != nullptr && in->isExhausted());
    }

    int read (void* destination, int maximum) override
    {
        // The file is opened on the first read rather than at construction; an open failure is
        // marked in the PackedFile.
        if (in == nullptr)
        {
            in = std::make_unique<juce::FileInputStream> (packed.file);

            if (in->failedToOpen())
                return failed();
        }

        // Caps the total at size + 1 bytes. For a 1000-byte file with 1000 bytes already read and
        // maximum 16384, allowed is 1, so a grown file yields one more byte and archivedBytes
        // becomes 1001, which writeArchive rejects; a further call asks for 0 bytes.
        const auto allowed = std::min<juce::int64> (maximum, packed.size + 1 - packed.archivedBytes);
        const auto count = in->read (destination, static_cast<int> (std::max<juce::int64> (0, allowed)));

        // A negative count or a failed stream status marks the file as failed and returns -1 to
        // the builder.
        if (count < 0 || in->getStatus().failed())
            return failed();

        // Only the bytes actually handed on are hashed and counted, so archivedSha256 and
        // archivedBytes describe exactly what was archived.
        hash.update (destination, static_cast<size_t> (count));
        packed.archivedBytes += count;
        return count;
    }

private:
    int failed()
    {
        packed.readFailed = true;
        return -1;
    }

    PackedFile& packed;
    std::unique_ptr<juce::FileInputStream> in;
    platform::Sha256 hash;
};

/** What a write collects while it walks the presets. */
struct PackBuilder
{
    // Off unless the caller confirmed redistribution; while off, any preset that uses a model file
    // fails the write.
    bool includeAssets = false;
    // One manifest record per distinct file, in the order the files were first met.
    juce::Array<juce::var> assetRecords;
    std::map<juce::String, PackedFile> files; // by entry name, so the archive lists them in order
    // Sum of the sizes of distinct files only; a file reused by several presets counts once.
    juce::int64 totalBytes = 0;

    /** Rewrites one model path to the entry name of its file, registering the file the first time
        its content is seen. */
    juce::Result pack (juce::String& path)
    {
        if (! includeAssets)
            return fail ("Confirm redistribution rights before including NAM/IR assets.");

        // A relative path cannot be read from here, so the exporter must resolve model paths
        // first.
        if (! juce::File::isAbsolutePath (path))
            return fail ("Resolve all model files before exporting.");

        const juce::File file (path);

        // Symbolic links and files over the per-asset limit are refused before any hashing.
        if (! file.existsAsFile() || file.isSymbolicLink() || file.getSize() > PresetPack::maximumAssetBytes)
            return fail ("Missing or unsupported asset: " + file.getFileName());

        const auto extension = file.getFileExtension().toLowerCase();

        if (extension != ".nam" && extension != ".wav")
            return fail ("Only NAM and WAV assets can be packed.");

        // Size and checksum are taken now, once; HashingFileStream later compares what it archives
        // against them.
        const auto size = file.getSize();
        const auto sha256 = platform::Sha256::ofFile (file);

        // An empty checksum is treated as a failed read of the file.
        if (sha256.isEmpty())
            return fail ("Missing or unsupported asset: " + file.getFileName());

        // Naming by content makes two paths to identical files share one entry, and the same file
        // met again maps to the same name.
        const auto entryName = "assets/" + sha256 + extension;

        if (files.count (entryName) == 0)
        {
            totalBytes += size;

            // The limit applies to the running total of new files, so the first file that pushes
            // the sum over the limit fails the whole write.
            if (totalBytes > PresetPack::maximumAssetBytes)
                return fail ("Pack assets exceed 256 MB.");

            files[entryName] = PackedFile { file, size, sha256, 0, {}, false };

            auto* record = new juce::DynamicObject();
            record->setProperty ("path", entryName);
            record->setProperty ("sha256", sha256);
            record->setProperty ("originalName", file.getFileName());
            // Every record from this builder carries the same fixed redistribution value; read
            // does not check it.
            record->setProperty ("redistribution", "exporter-confirmed");
            assetRecords.add (juce::var (record));
        }

        // The preset copy now refers to the archive entry instead of the local file.
        path = entryName;
        return juce::Result::ok();
    }
};

/** Deletes a new extraction folder with its contents unless the read went through. */
struct ExtractionGuard
{
    // Stays default until the new folder has actually been created, so the destructor never
    // deletes a folder that already existed.
    juce::File folder;
    bool keep = false;

    ~ExtractionGuard()
    {
        // A default folder means nothing was created yet; keep is set only at the very end of a
        // successful read.
        if (! keep && folder != juce::File())
            folder.deleteRecursively();
    }
};

bool isLowerHex (const juce::String& text) { return text.containsOnly ("0123456789abcdef"); }

/** Reads exactly `size` bytes of an entry into `out`, hashing them; false when the entry ends early
    or the file cannot be written. */
bool extractEntry (juce::InputStream& in, juce::int64 size, juce::FileOutputStream& out, platform::Sha256& hash)
{
    juce::HeapBlock<char> buffer (streamBufferSize);

    // Loops until exactly `size` bytes are copied: for a size of 40000 the reads ask for 16384,
    // 16384 and then 7232.
    for (auto remaining = size; remaining > 0;)
    {
        const auto count = in.read (buffer, static_cast<int> (std::min<juce::int64> (streamBufferSize, remaining)));

        // A read of 0 or less before `size` is reached means the entry is shorter than its header
        // claims.
        if (count <= 0 || ! out.write (buffer, static_cast<size_t> (count)))
            return false;

        hash.update (buffer, static_cast<size_t> (count));
        remaining -= count;
    }

    // Flushing before the status check makes a late write error show up in the result.
    out.flush();
    return out.getStatus().wasOk();
}
} // namespace

juce::Result PresetPack::detail::writeArchive (const juce::File& target, const juce::String& manifestText,
                                                std::map<juce::String, PackedFile>& files)
{
    // One failure value, reused for every step whose fault is not reported separately.
    const auto cannotWrite = fail ("Cannot write preset pack.");

    juce::ZipFile::Builder builder;
    const auto manifestBytes = manifestText.toUTF8();
    // The stream keeps its own copy of the manifest bytes, so it does not depend on manifestBytes
    // staying alive; the manifest is the first entry.
    builder.addEntry (new juce::MemoryInputStream (manifestBytes.getAddress(), manifestText.getNumBytesAsUTF8(), true),
                      compressionLevel, "manifest.json", juce::Time::getCurrentTime());

    // Each file gets a HashingFileStream bound to its map entry; the builder takes the streams
    // over, and no file is opened until writeToStream reaches it.
    for (auto& [entryName, packed] : files)
        builder.addEntry (new HashingFileStream (packed), compressionLevel, entryName, packed.file.getLastModificationTime());

    // The archive goes to a temporary file beside the target, which it replaces only when complete.
    juce::TemporaryFile temporary (target);

    {
        // Scoped so that the output is closed before the temporary file replaces the target.
        juce::FileOutputStream out (temporary.getFile(), streamBufferSize);

        if (out.failedToOpen())
            return cannotWrite;

        if (! builder.writeToStream (out, nullptr))
            return cannotWrite;

        // Even when the builder succeeded, a file that could not be read, or whose size or content
        // changed since it was chosen, fails the write; returning here leaves the target
        // untouched.
        for (const auto& [entryName, packed] : files)
            if (packed.readFailed || packed.archivedBytes != packed.size || packed.archivedSha256 != packed.sha256)
                return cannotWrite;

        out.flush();

        if (out.getStatus().failed())
            return out.getStatus();
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("Cannot replace destination pack.");

    return juce::Result::ok();
}

void PresetPack::paths (State& state, const std::function<void (juce::String&)>& visit)
{
    // A rig with instance routing contributes no paths of its own; only its voices are walked.
    if (! state.instanceRouting)
        forEachModelPath (state, [&visit] (juce::String& path) {
            // Empty paths are skipped, so an unused slot never reaches `visit`.
            if (path.isNotEmpty())
                visit (path);
        });

    // The recursion reaches the voices of voices as well.
    for (auto& voice : state.voices)
        paths (voice, visit);
}

juce::Result PresetPack::write (const juce::File& target, std::vector<State> presets, bool includeAssets)
{
    if (presets.empty() || presets.size() > static_cast<size_t> (maximumPresets))
        return fail ("A pack needs 1-150 presets.");

    PackBuilder builder;
    builder.includeAssets = includeAssets;
    juce::Array<juce::var> encoded;

    // The presets are a by-value copy, so rewriting their paths to entry names leaves the caller's
    // rigs as they were.
    for (auto& preset : presets)
    {
        // Every preset must be valid and of the same edition as the first one.
        if (! Preset::valid (preset) || preset.product != presets.front().product)
            return fail ("Invalid or mixed-instrument presets.");

        auto walk = juce::Result::ok();

        paths (preset, [&] (juce::String& path) {
            // After the first failure the walk keeps visiting paths but packs nothing more, so
            // `walk` holds that first error.
            if (walk.wasOk())
                walk = builder.pack (path);
        });

        if (walk.failed())
            return walk;

        // Encoded after packing, so the stored paths are entry names.
        encoded.add (Preset::encode (preset));
    }

    auto* manifest = new juce::DynamicObject();
    juce::var document (manifest);
    manifest->setProperty ("format", "ombrel-pack");
    manifest->setProperty ("version", 1);
    manifest->setProperty ("presets", encoded);
    manifest->setProperty ("assets", builder.assetRecords);

    const auto manifestText = Json::toMultiLineText (document);

    // Measured on the UTF-8 text that goes into the archive; read applies the same limit to the
    // manifest entry.
    if (static_cast<juce::int64> (manifestText.getNumBytesAsUTF8()) > maximumManifestBytes)
        return fail ("Pack manifest is too large.");

    return detail::writeArchive (target, manifestText, builder.files);
}

juce::Result PresetPack::read (const juce::File& pack, const juce::File& destination, ProductFlavor flavor,
                               std::vector<State>& presets, juce::File* extractionFolder)
{
    if (! pack.existsAsFile() || pack.getSize() > maximumPackBytes)
        return fail ("Pack is missing or too large.");

    juce::ZipFile zip (pack);
    const auto entryCount = zip.getNumEntries();

    if (entryCount < 1 || entryCount > maximumEntries)
        return fail ("Invalid pack entry count.");

    std::map<juce::String, int> entryIndex;
    juce::int64 unpackedBytes = 0;

    for (int i = 0; i < entryCount; ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr || entry->uncompressedSize < 0)
            return fail ("Unsafe or oversized pack.");

        // The declared unpacked sizes are summed, so a pack whose entries would expand past the
        // limit is refused before anything is read; symbolic links and repeated names are refused
        // too, which keeps entryIndex one-to-one with the entries.
        unpackedBytes += entry->uncompressedSize;

        if (unpackedBytes > maximumPackBytes || entry->isSymbolicLink || ! entryIndex.emplace (entry->filename, i).second)
            return fail ("Unsafe or oversized pack.");
    }

    const auto manifestEntry = entryIndex.find ("manifest.json");

    // The manifest must exist and stay within its own size limit before it is read into memory.
    if (manifestEntry == entryIndex.end() || zip.getEntry (manifestEntry->second)->uncompressedSize > maximumManifestBytes)
        return fail ("Missing or oversized manifest.");

    juce::MemoryBlock manifestBytes;
    {
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (manifestEntry->second));

        if (in == nullptr)
            return fail ("Cannot read manifest.");

        in->readIntoMemoryBlock (manifestBytes, static_cast<ssize_t> (zip.getEntry (manifestEntry->second)->uncompressedSize));
    }

    const auto unsupported = fail ("Unsupported pack manifest.");
    juce::var manifest;

    // Each key is checked for its JSON kind before its value, so a wrong type fails the same way a
    // wrong value does.
    if (Json::parse (static_cast<const char*> (manifestBytes.getData()), manifestBytes.getSize(), manifest).failed()
        || ! jsonKind::isString (manifest["format"]) || manifest["format"].toString() != "ombrel-pack"
        || ! jsonKind::isInt (manifest["version"]) || jsonKind::toInt (manifest["version"]) != 1
        || ! jsonKind::isArray (manifest["presets"]) || ! jsonKind::isArray (manifest["assets"]))
        return unsupported;

    const auto& presetValues = *manifest["presets"].getArray();
    const auto& assetValues = *manifest["assets"].getArray();

    if (presetValues.isEmpty() || presetValues.size() > maximumPresets || assetValues.size() > maximumAssets)
        return unsupported;

    std::vector<State> decoded (static_cast<size_t> (presetValues.size()));

    // Each preset is decoded and checked against the requested edition; the first failure returns
    // its own message.
    for (int i = 0; i < presetValues.size(); ++i)
        if (auto result = Preset::decodeForProduct (presetValues.getReference (i), decoded[(size_t) i], flavor); result.failed())
            return result;

    // Asset path -> its listed checksum; ordered, so extraction runs in ascending order of path.
    std::map<juce::String, juce::String> assets;

    for (const auto& record : assetValues)
    {
        const auto sha256 = jsonKind::isString (record["sha256"]) ? record["sha256"].toString() : juce::String();
        const auto path = jsonKind::isString (record["path"]) ? record["path"].toString() : juce::String();

        // A record must name exactly assets/<its checksum>.nam or .wav, with a 64-character
        // lowercase hex checksum, an existing entry and no earlier record of the same path; any
        // bad record fails the whole read.
        if (sha256.length() != 64 || ! isLowerHex (sha256)
            || (path != "assets/" + sha256 + ".nam" && path != "assets/" + sha256 + ".wav")
            || entryIndex.count (path) == 0 || ! assets.emplace (path, sha256).second)
            return fail ("Invalid asset manifest.");
    }

    // Entry names are unique and each record maps to a distinct entry, so this count match means
    // the archive holds only the manifest and the listed assets: 3 records need exactly 4 entries.
    if (static_cast<size_t> (entryCount) != assets.size() + 1)
        return fail ("Pack contains unlisted files.");

    bool outside = false;

    // Every model path of every preset must be one of the listed asset paths before any extraction
    // starts.
    for (auto& preset : decoded)
        paths (preset, [&] (juce::String& path) { outside = outside || assets.count (path) == 0; });

    if (outside)
        return fail ("Preset references an asset outside this pack.");

    ExtractionGuard guard;
    // A fresh random name for each read; a folder that already has that name is refused rather
    // than reused.
    const auto folder = destination.getChildFile ("pack-" + juce::Uuid().toString());

    if (folder.exists() || platform::createFolder (folder).failed())
        return fail ("Cannot create pack folder.");

    // Set only after creation succeeded, so the guard removes this folder and nothing else.
    guard.folder = folder;

    for (const auto& [path, sha256] : assets)
    {
        // at cannot throw here, as every asset path was checked to be in entryIndex.
        const auto index = entryIndex.at (path);
        // Asset paths have the fixed form checked above, so each target is a file in the new
        // folder's assets subfolder.
        const auto target = folder.getChildFile (path);

        if (platform::createFolder (target.getParentDirectory()).failed())
            return fail ("Cannot create asset folder.");

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));

        if (in == nullptr)
            return fail ("Cannot read asset.");

        platform::Sha256 hash;
        {
            juce::FileOutputStream out (target, streamBufferSize);

            // Copies exactly the size declared in the entry header, hashing as it goes.
            if (out.failedToOpen() || ! extractEntry (*in, zip.getEntry (index)->uncompressedSize, out, hash))
                return fail ("Incomplete asset.");
        }

        // The content must match the checksum in its record, which is also its file name.
        if (hash.finishHex() != sha256)
            return fail ("Asset checksum failed.");
    }

    // Only after every asset is extracted and verified are the preset paths turned into absolute
    // paths inside the new folder.
    for (auto& preset : decoded)
        paths (preset, [&] (juce::String& path) { path = folder.getChildFile (path).getFullPathName(); });

    {
        // The whole manifest is written beside the assets as a record of their source; failing to
        // write it fails the read.
        const auto provenance = Json::toMultiLineText (manifest);
        juce::FileOutputStream out (folder.getChildFile ("manifest.json"));

        if (out.failedToOpen() || ! out.write (provenance.toRawUTF8(), provenance.getNumBytesAsUTF8()))
            return fail ("Cannot save pack provenance.");

        out.flush();

        if (out.getStatus().failed())
            return fail ("Cannot save pack provenance.");
    }

    // From here the read has succeeded: the folder is kept, and the caller's presets are replaced
    // in one move.
    guard.keep = true;
    presets = std::move (decoded);

    if (extractionFolder != nullptr)
        *extractionFolder = folder;

    return juce::Result::ok();
}

} // namespace ombrel
