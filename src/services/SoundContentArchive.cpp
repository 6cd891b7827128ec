/*
 * Turns a pack archive held in memory into three parsed bank collections and a set of PNG pictures
 * keyed by name, or refuses the whole archive. decodeArchive first bounds the archive size and
 * entry count, then walks the entries in directory order: each must be a regular file with a name
 * unique regardless of case, a size within the limits, and a name that is one of the three bank
 * paths or "gear/<name>.png". Each entry is read in full into a buffer that is wiped when its
 * iteration ends, then checked by acceptBank or acceptPicture. Results collect in a local
 * DecodedPack that replaces `out` only after all three bank paths were seen. survivesUtf8RoundTrip
 * is also run by the listing check on the signed payload.
 */
#include "SoundContent.h"

#include "ContentCrypto.h"
#include "QuillbeckAccount.h"
#include "model/Json.h"
#include "model/PresetBank.h"
#include "platform/PngImage.h"

#include <memory>
#include <set>

namespace ombrel::sound_content_detail
{
namespace
{
// Limit on the part between "gear/" and ".png", checked with the same no-dots identifier rule as
// pack ids.
constexpr int longestPictureName = 80;
// Eight signature bytes plus enough of the header to read the declared width at offset 16 and
// height at offset 20, four bytes each, ending at byte 24.
constexpr size_t pngHeaderBytes = 24;
constexpr unsigned char pngSignature[] { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
// Index order matches ProductFlavor and DecodedPack::banks: guitar 0, bass 1, acoustic 2.
constexpr std::array<const char*, 3> bankEntryNames { "presets/guitar.json", "presets/bass.json", "presets/acoustic.json" };

/** Bits of the Unix file type (upper half of the external attributes) that mark anything other than
    a regular file: directories, links, devices, pipes and sockets all set at least one. */
constexpr juce::uint32 specialFileTypeBits = 0x7000;

/** Failures of one entry, told apart only so that cancelling keeps its own text. */
enum class Outcome { accepted, refused, cancelled };

// Every per-entry and per-archive refusal reports the same sentence, so the user cannot tell which
// rule failed.
juce::Result refused()
{
    return juce::Result::fail (archiveInvalidMessage);
}

/** Wipes the entry's buffer on every path out of the entry. */
struct ErasedOnExit
{
    // A reference, so the buffer must be declared before the guard and outlive it.
    juce::MemoryBlock& bytes;
    ~ErasedOnExit() { content_crypto::erase (bytes); }
};

juce::uint32 bigEndian32 (const unsigned char* p)
{
    // Example: bytes 00 00 01 00 give 256.
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
}

/** Reads exactly `size` bytes in chunks, then insists that the stream holds nothing more: the entry's
    declared size is the whole entry. */
Outcome readEntry (juce::InputStream& stream, juce::MemoryBlock& buffer, size_t size, const std::function<bool()>& cancelled)
{
    // The new bytes are not zeroed; the loop overwrites every one or the entry is refused.
    buffer.setSize (size, false);
    auto* target = static_cast<char*> (buffer.getData());
    size_t done = 0;

    while (done < size)
    {
        if (cancelled && cancelled())
            return Outcome::cancelled;

        // The request is capped at 65536, so the int cast cannot overflow. Example: an entry of
        // 150000 bytes is read as 65536, 65536 and 18928.
        const auto wanted = (int) std::min (size - done, (size_t) readChunkBytes);
        const auto got = stream.read (target + done, wanted);
        // A zero or negative count means the stream ended early or failed; a count above the
        // request is refused as well.
        if (got <= 0 || got > wanted)
            return Outcome::refused;
        done += (size_t) got;
    }

    char extra = 0;
    // One more read must yield nothing, so an entry whose data runs past its declared size is
    // refused rather than truncated.
    return stream.read (&extra, 1) == 0 && stream.isExhausted() ? Outcome::accepted : Outcome::refused;
}

bool acceptPicture (const juce::MemoryBlock& bytes)
{
    // Too short to hold the signature and both dimensions.
    if (bytes.getSize() < pngHeaderBytes)
        return false;

    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    if (std::memcmp (data, pngSignature, sizeof (pngSignature)) != 0)
        return false;

    // The header's size is checked before anything is decoded, so a picture claiming a huge canvas
    // never gets its pixels allocated.
    const auto width = bigEndian32 (data + 16);
    const auto height = bigEndian32 (data + 20);
    // Example: 4096 by 4096 passes; a side of 0 or 4097 refuses before any decoding.
    if (width < 1 || width > (juce::uint32) largestPictureSide || height < 1 || height > (juce::uint32) largestPictureSide)
        return false;

    // The decoder gets the same side limit, and the decoded size must equal the header's, so the
    // header cannot understate the canvas.
    const auto image = platform::png::decode (bytes.getData(), bytes.getSize(), largestPictureSide);
    return image.isValid() && (juce::uint32) image.getWidth() == width && (juce::uint32) image.getHeight() == height;
}

bool acceptBank (const juce::MemoryBlock& bytes, ProductFlavor edition, juce::var& parsed)
{
    juce::var document;
    // The UTF-8 check runs before parsing, so NUL bytes, overlong forms or surrogates refuse the
    // bank instead of reaching the JSON parser.
    if (! survivesUtf8RoundTrip (bytes.getData(), bytes.getSize())
        || Json::parse (static_cast<const char*> (bytes.getData()), bytes.getSize(), document).failed())
        return false;

    const auto& schema = document["bankSchemaVersion"];
    // Must be an integer equal to PresetBank::schemaVersion; a float or string refuses.
    if (! (schema.isInt() || schema.isInt64()) || static_cast<juce::int64> (schema) != PresetBank::schemaVersion)
        return false;

    // The bank is decoded only to prove the document is valid for this edition; what is kept is
    // the raw parsed document.
    PresetBank bank (edition);
    if (PresetBank::decode (document, bank).failed())
        return false;

    parsed = document;
    return true;
}

// Exact, case-sensitive match; -1 for any other name.
int bankIndex (const juce::String& name)
{
    for (size_t i = 0; i < bankEntryNames.size(); ++i)
        if (name == bankEntryNames[i])
            return (int) i;
    return -1;
}

/** The artwork key of "gear/<name>.png", or empty when the entry is no picture. */
juce::String pictureKey (const juce::String& name)
{
    const juce::String prefix ("gear/"), suffix (".png");
    if (! name.startsWith (prefix) || ! name.endsWith (suffix) || name.length() < prefix.length() + suffix.length())
        return {};

    const auto pictureName = name.substring (prefix.length(), name.length() - suffix.length());
    // Example: "gear/fuzz.png" gives "fuzz_png"; a name failing the identifier rule gives empty,
    // which the caller refuses.
    return account_detail::safeIdentifier (pictureName, longestPictureName, false) ? pictureName + "_png" : juce::String();
}
} // namespace

bool survivesUtf8RoundTrip (const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*> (data);
    const auto* end = p + size;

    while (p < end)
    {
        const auto lead = *p++;
        // NUL is rejected even though it is valid UTF-8.
        if (lead == 0)
            return false;
        if (lead < 0x80)
            continue;

        int extra = 0;
        juce::uint32 lowest = 0, code = 0;
        // C0 and C1 are left out because they can only begin overlong two-byte forms; F5 and
        // above, and a stray continuation byte 80..BF, fall to the refusal.
        if (lead >= 0xC2 && lead <= 0xDF)      { extra = 1; lowest = 0x80;    code = lead & 0x1Fu; }
        else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; lowest = 0x800;   code = lead & 0x0Fu; }
        else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; lowest = 0x10000; code = lead & 0x07u; }
        else return false;

        // A sequence cut off at the end of the data.
        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i)
        {
            const auto next = *p++;
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }

        // The lowest bound catches longer overlong forms: E0 80 80 decodes to 0, below 0x800. F4
        // 90 80 80 gives 0x110000, above the limit; D800..DFFF are surrogates.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }

    return true;
}

juce::Result decodeArchive (const juce::MemoryBlock& archive, DecodedPack& out, const std::function<bool()>& cancelled)
{
    // Between 22 bytes and 128 MiB.
    if ((juce::int64) archive.getSize() < smallestPack || (juce::int64) archive.getSize() > largestPack)
        return refused();

    // The stream reads the block without copying it, so `archive` must outlive `source` and `zip`.
    juce::MemoryInputStream source (archive, false);
    juce::ZipFile zip (source);

    const auto entryCount = zip.getNumEntries();
    // At least three entries, since the three banks are required.
    if (entryCount < fewestArchiveEntries || entryCount > mostArchiveEntries)
        return refused();

    DecodedPack decoded;
    std::array<bool, 3> banksFound {};
    // Names are folded to lower case, so "gear/A.png" and "gear/a.png" collide and refuse the
    // archive.
    std::set<juce::String> foldedNames;
    juce::int64 total = 0;

    for (int index = 0; index < entryCount; ++index)
    {
        if (cancelled && cancelled())
            return juce::Result::fail (cancelledMessage);

        // Symbolic links and any entry whose Unix type bits mark a non-regular file are refused.
        const auto* entry = zip.getEntry (index);
        if (entry == nullptr || entry->isSymbolicLink
            || ((entry->externalFileAttributes >> 16) & specialFileTypeBits) != 0)
            return refused();

        const auto& name = entry->filename;
        if (name.length() > longestEntryName || ! foldedNames.insert (name.toLowerCase()).second)
            return refused();

        // The declared uncompressed size; empty entries are refused, and readEntry later holds the
        // data to exactly this size.
        const auto size = entry->uncompressedSize;
        if (size < 1 || size > largestEntry)
            return refused();

        // The running total of declared sizes caps the whole content: 512 entries of 8 MiB could
        // reach 4 GiB, but reading stops being allowed past 256 MiB.
        total += size;
        if (total > largestArchiveContent)
            return refused();

        const auto key = pictureKey (name);
        const auto bank = bankIndex (name);
        // Any entry that is neither a bank nor a picture refuses the whole pack.
        if (key.isEmpty() && bank < 0)
            return refused();

        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
        if (stream == nullptr)
            return refused();

        juce::MemoryBlock buffer;
        // Declared after the buffer so it is destroyed first, wiping the buffer on every return,
        // including refusals and cancellation.
        const ErasedOnExit wipe { buffer };

        // Cancellation is also checked before each chunk inside readEntry.
        const auto outcome = readEntry (*stream, buffer, (size_t) size, cancelled);
        if (outcome == Outcome::cancelled)
            return juce::Result::fail (cancelledMessage);
        if (outcome == Outcome::refused)
            return refused();

        if (bank >= 0)
        {
            // The bank is written straight into the local result; the unique-name rule means each
            // bank slot is filled at most once.
            if (! acceptBank (buffer, (ProductFlavor) bank, decoded.banks[(size_t) bank]))
                return refused();
            banksFound[(size_t) bank] = true;
        }
        else
        {
            if (! acceptPicture (buffer))
                return refused();
            decoded.artwork[key] = buffer;
        }
    }

    // All three banks must be present; pictures are optional, so an archive of exactly the three
    // banks passes.
    for (const auto found : banksFound)
        if (! found)
            return refused();

    // `out` is replaced only here, after every entry passed.
    out = std::move (decoded);
    return juce::Result::ok();
}
} // namespace ombrel::sound_content_detail
