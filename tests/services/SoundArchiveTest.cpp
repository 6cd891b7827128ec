/*
 * Tests the decoder that turns a sound pack archive into preset banks and pictures. Each test
 * builds a ZIP archive in memory from entries (the three bank JSON files plus optional PNG
 * pictures), runs detail::decodeArchive through the local decode wrappers, and checks the decoded
 * banks and artwork, or checks that the error equals archiveInvalidMessage or cancelledMessage.
 * Small helpers shape the entries: banksAnd puts extra entries ahead of the banks, banksWith swaps
 * one bank, and withHeaderSize, cut and bankReplacing corrupt bytes in controlled ways. The last
 * test hooks free() on this thread to check that every entry buffer is overwritten before it is
 * released, so its markers must be built before observing starts.
 */
#include "services/SoundContent.h"
#include "support/AllocationGuard.h"
#include "SoundContentFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace soundArchiveTest
{
namespace detail = ombrel::sound_content_detail;
using namespace korvane::test::sound_fixtures;

namespace
{
// A thin wrapper so every test calls the decoder the same way; the cancel function is empty unless
// a test passes one.
juce::Result decode (const juce::MemoryBlock& archive, detail::DecodedPack& out, const std::function<bool()>& cancelled = {})
{
    return detail::decodeArchive (archive, out, cancelled);
}

// For tests that only need the Result: it builds the archive and decodes it into a throwaway pack.
juce::Result decode (const std::vector<ZipEntry>& entries)
{
    detail::DecodedPack out;
    return decode (zip (entries), out);
}

/** The given entries followed by the three banks (first, so that a refusal needs no bank decoded). */
std::vector<ZipEntry> banksAnd (std::vector<ZipEntry> more)
{
    // The extra entries keep their order at the front, and the banks follow in guitar, bass,
    // acoustic order; bankEntries returns a fresh vector, so moving out of it is fine.
    for (auto& bank : bankEntries())
        more.push_back (std::move (bank));
    return more;
}

/** The bank entries with one of them replaced. */
std::vector<ZipEntry> banksWith (size_t index, ZipEntry replacement)
{
    auto entries = bankEntries();
    // Replaces the entry in place, so the archive still has three entries. Index 0, 1 and 2 are
    // guitar, bass and acoustic, as bankEntries orders them.
    entries[index] = std::move (replacement);
    return entries;
}

// The default attributes mark a regular file. Tests pass directory, symbolicLink or raw Unix mode
// bits to make the same bytes claim another file type.
ZipEntry picture (const juce::String& name, juce::MemoryBlock bytes = png (4, 3), juce::uint32 attributes = regularFile)
{
    return { name, std::move (bytes), attributes };
}

// Overwrites the IHDR width and height as big-endian 32-bit values at byte offsets 16 and 20 of a
// PNG file (8-byte signature, 4-byte chunk length, 4-byte chunk type, then the fields). The
// chunk's CRC is not touched.
juce::MemoryBlock withHeaderSize (juce::MemoryBlock bytes, juce::uint32 width, juce::uint32 height)
{
    auto* header = static_cast<unsigned char*> (bytes.getData());
    for (int i = 0; i < 4; ++i)
    {
        // Example: width 5000 is 0x00001388, so the shifts by 24, 16, 8 and 0 write the bytes 00
        // 00 13 88.
        header[16 + i] = (unsigned char) (width >> (24 - 8 * i));
        header[20 + i] = (unsigned char) (height >> (24 - 8 * i));
    }
    return bytes;
}

juce::MemoryBlock cut (juce::MemoryBlock bytes, size_t length)
{
    // Truncates to length bytes. cut (png (10, 10), 33) keeps the 8-byte signature and the whole
    // 25-byte IHDR chunk and nothing after it; 23 stops inside the IHDR data.
    bytes.setSize (length);
    return bytes;
}

// Edits the first match of from in the edition's bank text. It throws when from is absent, so a
// changed fixture cannot quietly yield an unedited, still valid bank.
juce::MemoryBlock bankReplacing (ombrel::ProductFlavor edition, const std::string& from, const std::string& to)
{
    auto text = bankText (edition);
    const auto at = text.find (from);
    if (at == std::string::npos)
        throw std::runtime_error ("fixture text not found: " + from);
    text.replace (at, from.size(), to);
    return bytesOf (text);
}
} // namespace

TEST (SoundArchive, AcceptsExactlyTheThreeBanks)
{
    detail::DecodedPack out;
    const auto result = decode (zip (bankEntries()), out);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // The decoded bank, written back out with Json::toText, must equal the fixture text, which was
    // itself produced by Json::toText.
    for (int edition = 0; edition < 3; ++edition)
        EXPECT_EQ (ombrel::Json::toText (out.banks[(size_t) edition]).toStdString(), bankText ((ombrel::ProductFlavor) edition)) << edition;
    EXPECT_TRUE (out.artwork.empty());
}

TEST (SoundArchive, DecodesDeflatedEntriesAndKeysPicturesByName)
{
    const auto amp = png (40, 30);
    const auto cab = png (1, 4096);
    // Both the picture and the banks (bankEntries (true)) are deflated, so stored and deflated
    // reading are both exercised in one archive.
    auto entries = std::vector<ZipEntry> { { "gear/amp.png", amp, regularFile, true } };
    for (auto& bank : bankEntries (true))
        entries.push_back (bank);
    entries.push_back ({ "gear/Cab_2-x.png", cab, 0 }); // no file type at all, as some tools write

    detail::DecodedPack out;
    const auto result = decode (zip (entries), out);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // The artwork key drops the gear/ folder and turns the dot before png into an underscore,
    // keeping case and hyphens: gear/Cab_2-x.png becomes Cab_2-x_png.
    ASSERT_EQ (out.artwork.size(), 2u);
    EXPECT_EQ (out.artwork["amp_png"], amp);
    EXPECT_EQ (out.artwork["Cab_2-x_png"], cab);
    for (int edition = 0; edition < 3; ++edition)
        EXPECT_EQ (ombrel::Json::toText (out.banks[(size_t) edition]).toStdString(), bankText ((ombrel::ProductFlavor) edition)) << edition;
}

TEST (SoundArchive, RefusesEntriesThatBreakARule)
{
    // One byte past largestEntry, all zeros and deflated (next line), so the stored size is small
    // while the uncompressed size is over the limit.
    auto zeros = juce::MemoryBlock ((size_t) detail::largestEntry + 1, true);
    auto oversized = ZipEntry { "gear/big.png", zeros, regularFile, true };
    // A whole picture with bytes after it that the declared size leaves out.
    const auto pictureFile = png (4, 3);
    auto padded = pictureFile;
    padded.append ("tail", 4);
    // The headers claim the bare PNG size while the data runs four bytes longer. The deflated
    // variant checks the same rule when the excess bytes come out of the inflater.
    const auto understated = ZipEntry { "gear/amp.png", padded, regularFile, false, (juce::int64) pictureFile.getSize() };
    const auto understatedDeflated = ZipEntry { "gear/amp.png", padded, regularFile, true, (juce::int64) pictureFile.getSize() };
    auto overstated = bankEntries()[0];
    // The opposite case: the headers claim one byte more than the bank data holds.
    overstated.declaredSize = (juce::int64) overstated.data.getSize() + 1;

    const auto guitarBank = bankEntries()[0].data;

    // Every case must fail with the same archiveInvalidMessage, so the why text is the only thing
    // that tells the failures apart.
    const struct
    {
        std::vector<ZipEntry> entries;
        const char* why;
    } refused[] = {
        { banksAnd ({ { "gear/", {}, directory } }), "a folder entry gear/" },
        { banksAnd ({ picture ("gear/amp.png", pictureFile, directory) }), "a picture typed as a folder" },
        { banksAnd ({ picture ("gear/link.png", pictureFile, symbolicLink) }), "a symbolic link" },
        { banksAnd ({ picture ("gear/dev.png", pictureFile, 020644u << 16) }), "a character device" },
        { banksAnd ({ picture ("gear/pipe.png", pictureFile, 010644u << 16) }), "a named pipe" },
        { banksAnd ({ picture ("gear/Amp.png"), picture ("gear/amp.png") }), "two pictures differing only in case" },
        { banksWith (2, { "PRESETS/GUITAR.JSON", guitarBank }), "a bank name twice, ignoring case" },
        { banksAnd ({ { "presets/Guitar.json", guitarBank } }), "a bank name in capitals" },
        { banksWith (0, { "presets/Guitar.json", guitarBank }), "the guitar bank only in capitals" },
        { banksAnd ({ { "readme.txt", juce::MemoryBlock ("hello", 5) } }), "an unknown name" },
        { banksAnd ({ picture ("gear/amp.PNG") }), "a picture with a capital extension" },
        { banksAnd ({ picture ("gear/amp.v2.png") }), "a dot in the picture name" },
        { banksAnd ({ picture ("gear/.png") }), "an empty picture name" },
        { banksAnd ({ picture ("gear/sub/amp.png") }), "a picture in a sub-folder" },
        { banksAnd ({ picture ("gear/../amp.png") }), "a picture name climbing out" },
        { banksAnd ({ picture ("/gear/amp.png") }), "an absolute picture name" },
        { banksAnd ({ picture ("gear/" + juce::String::repeatedString ("a", 81) + ".png") }), "a picture name of 81 characters" },
        { banksAnd ({ picture ("gear/" + juce::String::repeatedString ("a", 112) + ".png") }), "an entry name of 121 characters" },
        { banksAnd ({ picture ("gear/empty.png", {}) }), "an empty entry" },
        { banksAnd ({ oversized }), "an entry of 8388609 bytes" },
        { banksAnd ({ picture ("gear/wide.png", withHeaderSize (png (10, 10), 5000, 10)) }), "a header of 5000 x 10" },
        { banksAnd ({ picture ("gear/tall.png", withHeaderSize (png (10, 10), 10, 4097)) }), "a header of 10 x 4097" },
        { banksAnd ({ picture ("gear/flat.png", withHeaderSize (png (10, 10), 10, 0)) }), "a header of 10 x 0" },
        { banksAnd ({ picture ("gear/cut.png", cut (png (10, 10), 33)) }), "a picture cut after its header chunk" },
        { banksAnd ({ picture ("gear/short.png", cut (png (10, 10), 23)) }), "a picture of 23 bytes" },
        { banksAnd ({ picture ("gear/text.png", juce::MemoryBlock ("GIF89a is not what we asked for", 31)) }), "no PNG signature" },
        { banksAnd ({ picture ("gear/mixed.png", withHeaderSize (png (10, 10), 10, 11)) }), "a header changed after it was written" },
        { banksWith (1, { "presets/bass.json", guitarBank }), "the bass entry holding the guitar collection" },
        { banksWith (2, { "presets/acoustic.json", bankReplacing (ombrel::ProductFlavor::acoustic, "\"bankSchemaVersion\": 3", "\"bankSchemaVersion\": 3.0") }), "bankSchemaVersion 3.0" },
        { banksWith (2, { "presets/acoustic.json", bankReplacing (ombrel::ProductFlavor::acoustic, "\"bankSchemaVersion\": 3", "\"bankSchemaVersion\": 2") }), "bankSchemaVersion 2" },
        { banksWith (0, { "presets/guitar.json", bankReplacing (ombrel::ProductFlavor::guitar, "Empty Rig", "Empty \xc0\xa0ig") }), "an overlong UTF-8 form" },
        { banksWith (0, { "presets/guitar.json", bankReplacing (ombrel::ProductFlavor::guitar, "Empty Rig", "Empty \xed\xa0\x80ig") }), "a UTF-8 surrogate" },
        { banksWith (0, { "presets/guitar.json", bytesOf (bankText (ombrel::ProductFlavor::guitar) + "\n}") }), "text after the JSON" },
        { banksWith (0, { "presets/guitar.json", bytesOf (std::string ("{}")) }), "an empty object" },
        { banksAnd ({ understated }), "a declared size short of the data" },
        { banksAnd ({ understatedDeflated }), "a deflated entry longer than declared" },
        { banksWith (0, overstated), "a declared size beyond the data" },
        { { bankEntries()[0], bankEntries()[1], picture ("gear/amp.png") }, "no acoustic bank" },
        { { bankEntries()[0], bankEntries()[1] }, "two entries" },
    };

    // The why text is streamed after the check, so a failing case names itself.
    for (const auto& c : refused)
        EXPECT_EQ (decode (c.entries).getErrorMessage(), detail::archiveInvalidMessage) << c.why;
}

TEST (SoundArchive, RefusesArchivesOfTheWrongShape)
{
    std::vector<ZipEntry> tooMany = bankEntries();
    // Three banks plus mostArchiveEntries - 2 pictures is one entry over the limit, and the
    // assertion pins that total at 513.
    for (int i = 0; i < detail::mostArchiveEntries - 2; ++i)
        tooMany.push_back (picture ("gear/p" + juce::String (i) + ".png"));
    ASSERT_EQ (tooMany.size(), 513u);

    // Raw blocks rather than built archives. 21 bytes is one short of the 22-byte
    // end-of-central-directory record that every ZIP ends with, and the zero block is one byte
    // over largestPack.
    const struct
    {
        juce::MemoryBlock archive;
        const char* why;
    } refused[] = {
        { zip (tooMany), "513 entries" },
        { juce::MemoryBlock (21, true), "21 bytes" },
        { juce::MemoryBlock ((size_t) detail::largestPack + 1, true), "one byte over 128 MiB" },
        { juce::MemoryBlock ("This is plainly no archive of any kind.", 39), "not a ZIP file" },
        { {}, "nothing" },
    };

    for (const auto& c : refused)
    {
        detail::DecodedPack out;
        EXPECT_EQ (decode (c.archive, out).getErrorMessage(), detail::archiveInvalidMessage) << c.why;
    }

    // Dropping one picture leaves 512 entries, exactly at the limit, which must be accepted.
    tooMany.pop_back();
    EXPECT_TRUE (decode (tooMany).wasOk()) << "512 entries";
}

TEST (SoundArchive, CancelTakesEffectBeforeTheNextEntryOrChunk)
{
    // Three banks and one picture: four entries.
    const auto archive = zip (banksAnd ({ picture ("gear/amp.png") }));
    size_t chunks = 0;
    for (const auto& entry : banksAnd ({ picture ("gear/amp.png") }))
        chunks += (entry.data.getSize() + detail::readChunkBytes - 1) / detail::readChunkBytes;
    ASSERT_GT (chunks, 4u) << "the bank fixtures should span several chunks";

    int calls = 0;
    detail::DecodedPack out;
    // A cancel check that never cancels and counts its calls: one before each of the 4 entries and
    // one before each chunk.
    ASSERT_TRUE (decode (archive, out, [&calls] { ++calls; return false; }).wasOk());
    EXPECT_EQ ((size_t) calls, 4 + chunks) << "asked before each of the 4 entries and each chunk";

    // Cancels on each of the first three calls, and on the very last call, after every earlier
    // call has answered false.
    for (int stopAt : { 1, 2, 3, calls })
    {
        int seen = 0;
        detail::DecodedPack untouched;
        // A prefilled picture shows that a cancelled decode leaves the earlier output as it was
        // rather than clearing it.
        untouched.artwork["kept_png"] = juce::MemoryBlock ("x", 1);
        const auto result = decode (archive, untouched, [&seen, stopAt] { return ++seen >= stopAt; });
        EXPECT_EQ (result.getErrorMessage(), detail::cancelledMessage) << stopAt;
        // seen equals stopAt only if the decoder stops asking once the check has answered true.
        EXPECT_EQ (seen, stopAt) << "nothing is read after the answer";
        EXPECT_EQ (untouched.artwork.size(), 1u);
        EXPECT_TRUE (untouched.banks[0].isVoid());
    }
}

TEST (SoundArchive, LeavesTheOutputAloneOnFailure)
{
    detail::DecodedPack out;
    // A first successful decode fills out, so the later failure has something to keep.
    ASSERT_TRUE (decode (zip (banksAnd ({ picture ("gear/amp.png") })), out).wasOk());

    // 40 bytes ends partway into the chunk after the header, so this picture is refused.
    EXPECT_TRUE (decode (zip (banksAnd ({ picture ("gear/cab.png", cut (png (4, 3), 40)) })), out).failed());
    // Only the earlier amp_png remains: the failed decode neither added cab_png nor cleared the
    // banks.
    ASSERT_EQ (out.artwork.size(), 1u);
    EXPECT_EQ (out.artwork.begin()->first, "amp_png");
    EXPECT_FALSE (out.banks[2].isVoid());
}

namespace
{
// An entry is recognised by its first 16 bytes, so a freed block smaller than that cannot match
// one.
constexpr size_t markerBytes = 16;
std::vector<juce::MemoryBlock> markers; // filled before observing; the observer only reads it
// Counted by the observer and reset before each decode.
int unwipedFrees = 0;

// Runs inside free() on this thread. It only compares memory against markers built beforehand, so
// it allocates nothing while observing.
void countUnwipedEntries (const void* block, size_t usableSize) noexcept
{
    if (usableSize < markerBytes)
        return;
    for (const auto& marker : markers)
    {
        // A freed block whose first bytes still equal an entry's opening bytes held that entry's
        // data unwiped.
        if (std::memcmp (block, marker.getData(), markerBytes) == 0)
        {
            ++unwipedFrees;
            return;
        }
    }
}

// Returns how many freed blocks still began with an entry's data during the decode, minus the one
// deliberate control copy.
int unwipedEntryBuffers (const std::vector<ZipEntry>& entries, const juce::Result& expected)
{
    markers.clear();
    // The markers are copied before observing starts, so freeing them is never counted. Each entry
    // needs at least markerBytes of data.
    for (const auto& entry : entries)
        markers.emplace_back (entry.data.getData(), markerBytes);

    // The archive is built before observing, so the zip writer's own copies of entry data are not
    // counted.
    const auto archive = zip (entries);
    detail::DecodedPack out;
    unwipedFrees = 0;
    korvane::test::observeFreesOnThisThread (countUnwipedEntries);
    const auto result = decode (archive, out);
    {
        // Proof that the observer sees an entry's bytes when they are let go unwiped.
        juce::MemoryBlock control (entries.front().data);
    }
    // Observing stops before the expectations, so gtest's own allocations are never inspected.
    korvane::test::observeFreesOnThisThread (nullptr);

    EXPECT_EQ (result.getErrorMessage(), expected.getErrorMessage());
    // The control copy is freed in the observed window and always matches. Subtracting it leaves
    // the decoder's count, and an observer that saw nothing would give -1, not 0.
    return unwipedFrees - 1;
}
} // namespace

TEST (SoundArchive, WipesEveryEntryBufferWhateverTheOutcome)
{
    // The test needs a free() hook; where none is available it is skipped.
    if (! korvane::test::freeObservationAvailable())
        GTEST_SKIP() << "the sanitizer owns free()";

    // Three outcomes, each of which must leave no entry buffer unwiped: accepted, refused by the
    // bank decoder, and refused by the picture decoder.
    EXPECT_EQ (unwipedEntryBuffers (banksAnd ({ picture ("gear/amp.png") }), juce::Result::ok()), 0) << "accepted";
    EXPECT_EQ (unwipedEntryBuffers (banksWith (1, { "presets/bass.json", bankEntries()[0].data }),
                                    juce::Result::fail (detail::archiveInvalidMessage)), 0) << "refused by the bank decoder";
    EXPECT_EQ (unwipedEntryBuffers (banksAnd ({ picture ("gear/cut.png", cut (png (10, 10), 60)) }),
                                    juce::Result::fail (detail::archiveInvalidMessage)), 0) << "refused by the picture decoder";
}

} // namespace soundArchiveTest
