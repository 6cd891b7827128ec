/*
 * Tests BinaryDocument's file format and how it fails. A container is an 8-byte magic, a 4-byte
 * little-endian length of the uncompressed text, an 8-byte FNV-1a 64 hash of that text, then a
 * zlib stream; container builds one by hand so each header field can be set or damaged on its own.
 * readBytes writes bytes to a file and reads them back, and errorOf also checks that a failed read
 * leaves the output value as it was. Files not starting with the magic are read as plain JSON, and
 * failed writes must leave the previous file in place.
 */
#include "model/BinaryDocument.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace binaryDocumentTest
{
namespace
{
using ombrel::BinaryDocument;

// Default size limit for every read here unless a case passes its own.
constexpr int limit = 2097152;

juce::MemoryBlock zlibOf (const juce::MemoryBlock& data)
{
    juce::MemoryOutputStream out;
    {
        // Level 6, whose zlib header the round-trip test expects; the inner scope ends the
        // compressor so its stream is complete before the block is taken.
        juce::GZIPCompressorOutputStream zlib (out, 6);
        zlib.write (data.getData(), data.getSize());
    }
    return out.getMemoryBlock();
}

/** A container built by hand: magic, the given length, the hash of `text`, then its zlib data. */
juce::MemoryBlock container (const juce::String& text, int storedLength)
{
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    juce::MemoryOutputStream out;
    // Header fields in order: magic, stored length, hash of the uncompressed bytes.
    out.write (BinaryDocument::magic, 8);
    // The length comes from the caller so cases can disagree with the real text size.
    out.writeInt (storedLength);
    // Written as a signed 64-bit value; the bits are the same.
    out.writeInt64 (static_cast<juce::int64> (BinaryDocument::fnv1a64 (bytes.getData(), bytes.getSize())));
    out << zlibOf (bytes);
    return out.getMemoryBlock();
}

juce::Result readBytes (const juce::File& file, const juce::MemoryBlock& bytes, juce::var& value, int sizeLimit = limit)
{
    // Each call overwrites the same file, so a case never sees an earlier case's bytes.
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return BinaryDocument::read (file, value, sizeLimit);
}

juce::String errorOf (const juce::File& file, const juce::MemoryBlock& bytes, int sizeLimit = limit)
{
    // A sentinel: a failed read must not touch the output value.
    juce::var value ("untouched");
    auto result = readBytes (file, bytes, value, sizeLimit);
    EXPECT_EQ (value.toString(), "untouched");
    return result.getErrorMessage();
}

TEST (BinaryDocument, HashIsFnv1a64)
{
    // Standard vectors; hashing no bytes leaves the offset basis unchanged.
    EXPECT_EQ (BinaryDocument::fnv1a64 ("", 0), 14695981039346656037ull);
    EXPECT_EQ (BinaryDocument::fnv1a64 ("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ (BinaryDocument::fnv1a64 ("foobar", 6), 0x85944171f73967e8ull);
}

TEST (BinaryDocument, HandBuiltContainerReadsBack)
{
    korvane::test::TempFolder folder;
    auto file = folder / "doc.bin";
    auto bytes = container ("{\"a\":1}", 7);

    // Little-endian header: the length byte sits at offset 8, the hash's low byte at 12.
    auto* raw = static_cast<const unsigned char*> (bytes.getData());
    // JUCE writes integers little-endian, so 7 is the first length byte and the other three are
    // zero.
    EXPECT_EQ (raw[8], 7);
    EXPECT_EQ (raw[9] | raw[10] | raw[11], 0);
    // The hash starts at offset 12, after the 8 magic and 4 length bytes.
    EXPECT_EQ (raw[12], BinaryDocument::fnv1a64 ("{\"a\":1}", 7) & 0xff);

    juce::var value;
    auto result = readBytes (file, bytes, value);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE (value.isObject());
    EXPECT_TRUE (value["a"].isInt());
    EXPECT_EQ (static_cast<int> (value["a"]), 1);
}

TEST (BinaryDocument, DamagedContainersFailWithTheirSentence)
{
    korvane::test::TempFolder folder;
    auto file = folder / "doc.bin";
    const juce::String text ("{\"a\":1}");

    // A header with the given length and a zero hash, padded with 0x78 bytes up to totalSize, so
    // only the size and length checks decide the outcome.
    auto headerOnly = [] (int length, size_t totalSize)
    {
        juce::MemoryOutputStream out;
        out.write (BinaryDocument::magic, 8);
        out.writeInt (length);
        out.writeInt64 (0);
        while (out.getDataSize() < totalSize)
            out.writeByte (0x78);
        return out.getMemoryBlock();
    };

    auto wrongHash = container (text, 7);
    // Flips the lowest bit of the hash's first byte and leaves the stream intact.
    static_cast<char*> (wrongHash.getData())[12] ^= 1;

    auto cut = container (text, 7);
    // The 20 header bytes plus the first 4 bytes of the zlib stream.
    cut.setSize (24); // into the deflate data (the adler trailer alone is not needed for the text)

    auto garbled = container (text, 7);
    // Keeps the header and the two-byte zlib header, then replaces the compressed data with 0xff
    // bytes.
    garbled.setSize (22);
    garbled.append ("\xff\xff\xff\xff\xff\xff", 6);

    struct Case { const char* name; juce::MemoryBlock bytes; int sizeLimit; const char* error; };
    // A 7-byte text's container is over 20 bytes, so a 20-byte limit rejects the file whole;
    // exactly the 20-byte header is incomplete while 21 bytes reach the length check; a stored
    // length smaller than the inflated text fails the integrity check, while a larger one, a cut
    // stream or damaged data read as truncated.
    const Case cases[] = {
        { "empty file", {}, limit, "Document is missing or exceeds its size limit." },
        { "file above the limit", container (text, 7), 20, "Document is missing or exceeds its size limit." },
        { "magic and 12 bytes", headerOnly (7, 20), limit, "Incomplete Quillbeck document." },
        { "length 0", headerOnly (0, 21), limit, "Invalid Quillbeck document size." },
        { "negative length", headerOnly (-7, 21), limit, "Invalid Quillbeck document size." },
        { "length above the limit", headerOnly (101, 40), 100, "Invalid Quillbeck document size." },
        { "21 bytes pass the size check", headerOnly (7, 21), limit, "Truncated Quillbeck document." },
        { "stream longer than the length", container (text, 6), limit, "Quillbeck document integrity check failed." },
        { "stream shorter than the length", container (text, 8), limit, "Truncated Quillbeck document." },
        { "stream cut off", cut, limit, "Truncated Quillbeck document." },
        { "damaged stream", garbled, limit, "Truncated Quillbeck document." },
        { "hash mismatch", wrongHash, limit, "Quillbeck document integrity check failed." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (errorOf (file, c.bytes, c.sizeLimit), c.error) << c.name;

    juce::var value ("untouched");
    // A file that doesn't exist gets the same sentence as an empty one and also leaves the value
    // untouched.
    EXPECT_EQ (BinaryDocument::read (folder / "missing.bin", value, limit).getErrorMessage(),
               "Document is missing or exceeds its size limit.");
    EXPECT_EQ (value.toString(), "untouched");
}

TEST (BinaryDocument, FilesWithoutTheMagicAreReadAsPlainJson)
{
    korvane::test::TempFolder folder;
    auto file = folder / "plain.json";

    juce::var value;
    ASSERT_TRUE (readBytes (file, juce::MemoryBlock ("{\"a\":1}", 7), value).wasOk());
    EXPECT_EQ (static_cast<int> (value["a"]), 1);

    // Shorter than the magic, or beginning like it: still plain text, so a JSON error.
    EXPECT_TRUE (errorOf (file, juce::MemoryBlock ("OMBREL", 6)).isNotEmpty());
    EXPECT_TRUE (errorOf (file, juce::MemoryBlock ("OMBRELB2{}", 10)).isNotEmpty());

    // The strict reader guards plain files too.
    const char* wrapped = "{\"device\": 18446744073709551616}";
    // A value past the 64-bit range is refused rather than read as some other number.
    EXPECT_TRUE (errorOf (file, juce::MemoryBlock (wrapped, std::strlen (wrapped))).isNotEmpty());
}

TEST (BinaryDocument, ContainerOfAWrappedIntegerIsRefused)
{
    korvane::test::TempFolder folder;
    auto file = folder / "doc.bin";
    const juce::String text ("{\"schemaVersion\": 18446744073709551637}");
    // The stored length is the exact UTF-8 size, so header and hash pass and the failure comes
    // from the JSON parser.
    EXPECT_TRUE (errorOf (file, container (text, static_cast<int> (text.getNumBytesAsUTF8()))).startsWith ("JSON parse error"));
}

TEST (BinaryDocument, WriteThenReadGivesTheSameValue)
{
    korvane::test::TempFolder folder;
    auto file = folder / "doc.bin";

    auto object = std::make_unique<juce::DynamicObject>();
    // A non-ASCII name checks that UTF-8 survives the round trip.
    object->setProperty ("name", juce::String::fromUTF8 ("Caf\xc3\xa9"));
    object->setProperty ("level", 0.5);
    juce::Array<juce::var> blocks;
    for (int i = 0; i < 5000; ++i)
        blocks.add (i); // inflates in several chunks
    object->setProperty ("blocks", blocks);
    juce::var value (object.release());

    ASSERT_TRUE (BinaryDocument::write (file, value, limit));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()), 8), "OMBRELB1");
    auto* raw = static_cast<const unsigned char*> (bytes.getData());
    // Offset 20 is the first byte after the 20-byte header.
    EXPECT_EQ (raw[20], 0x78); // zlib wrapper
    EXPECT_EQ (raw[21], 0x9c); // default (level 6) compression

    juce::var back;
    auto result = BinaryDocument::read (file, back, limit);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (back["name"].toString(), value["name"].toString());
    EXPECT_EQ (static_cast<double> (back["level"]), 0.5);
    ASSERT_EQ (back["blocks"].size(), 5000);
    EXPECT_EQ (static_cast<int> (back["blocks"][4999]), 4999);
}

TEST (BinaryDocument, FailedWriteLeavesTheFileAsItWas)
{
    korvane::test::TempFolder folder;
    auto file = folder / "doc.bin";
    ASSERT_TRUE (file.replaceWithText ("previous"));

    juce::Array<juce::var> list { juce::var (1) };
    juce::var small (list); // "[1]": 3 bytes of text, about 31 bytes of container

    // 3 bytes of text exceed a limit of 2.
    EXPECT_FALSE (BinaryDocument::write (file, small, 2));   // text over the limit
    // 16 is below even the 20-byte header, so the text passes but the container doesn't.
    EXPECT_FALSE (BinaryDocument::write (file, small, 16));  // container over the limit
    EXPECT_EQ (file.loadFileAsString(), "previous");
    // Only the original file remains, so no temporary file is left behind.
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A parent folder that doesn't exist makes the write fail.
    EXPECT_FALSE (BinaryDocument::write ((folder / "no").getChildFile ("such/doc.bin"), small, limit));
}
// A write that runs out of space part-way must not put the cut-off container in the file's place.
// The file size limit of the process stands in for a full disk.
TEST (BinaryDocument, WriteCutShortByTheDiskLeavesTheFileAsItWas)
{
    korvane::test::TempFolder folder;
    auto file = folder / "doc.bin";
    ASSERT_TRUE (file.replaceWithText ("previous"));

    // A fixed seed keeps the content the same on every run.
    juce::Random random (7);
    juce::Array<juce::var> noise;
    // 400 hex strings come to several kilobytes of text, well over the 1000-byte file limit even
    // after compression.
    for (int i = 0; i < 400; ++i)
        noise.add (juce::String::toHexString (random.nextInt64())); // compresses poorly
    juce::var value (noise);

    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    // Going past the limit raises SIGXFSZ, which by default ends the process; ignoring it turns
    // the overflow into a failed write call.
    auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process can raise it back.
    small.rlim_cur = 1000;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    const bool written = BinaryDocument::write (file, value, limit);

    // Restored right after the write, before anything else writes under the small limit.
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_FALSE (written);
    // The previous content survives and nothing was left beside it.
    EXPECT_EQ (file.loadFileAsString(), "previous");
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}
} // namespace

} // namespace binaryDocumentTest
