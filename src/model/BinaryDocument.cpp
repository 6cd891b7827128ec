#include "model/BinaryDocument.h"

#include "model/Json.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ombrel
{
namespace
{
constexpr int inflateChunk = 8192;
constexpr int compressionLevel = 6;
} // namespace

std::uint64_t BinaryDocument::fnv1a64 (const void* data, std::size_t numBytes) noexcept
{
    constexpr std::uint64_t offsetBasis = 14695981039346656037ull;
    constexpr std::uint64_t prime = 1099511628211ull;

    auto hash = offsetBasis;
    const auto* bytes = static_cast<const unsigned char*> (data);

    for (std::size_t i = 0; i < numBytes; ++i)
    {
        hash ^= bytes[i];
        hash *= prime;
    }

    return hash;
}

// The framework's replaceWithData is not used: it ignores a failed write of its temporary file, and when the rename fails it
// deletes the target and copies over it, so either fault can leave a cut-off file or none.
bool BinaryDocument::replaceContent (const juce::File& file, const void* data, std::size_t numBytes)
{
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (data, numBytes))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // The stream's flush does not report a short write, so the size is checked as well.
    if (temporary.getFile().getSize() != static_cast<juce::int64> (numBytes))
        return false;

    return std::rename (temporary.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;
}

bool BinaryDocument::write (const juce::File& file, const juce::var& value, int sizeLimit)
{
    auto text = Json::toText (value);
    const auto textBytes = text.getNumBytesAsUTF8();

    if (textBytes == 0 || sizeLimit <= 0 || textBytes > static_cast<std::size_t> (sizeLimit))
        return false;

    const auto* utf8 = text.toRawUTF8();
    juce::MemoryOutputStream container (256);
    container.write (magic, sizeof (magic));
    container.writeInt (static_cast<int> (textBytes));
    container.writeInt64 (static_cast<juce::int64> (fnv1a64 (utf8, textBytes)));

    bool compressed = false;
    {
        juce::GZIPCompressorOutputStream zlib (container, compressionLevel);
        compressed = zlib.write (utf8, textBytes);
    } // the compressor finishes its stream when it goes out of scope

    if (! compressed || container.getDataSize() > static_cast<std::size_t> (sizeLimit))
        return false;

    return replaceContent (file, container.getData(), container.getDataSize());
}

juce::Result BinaryDocument::read (const juce::File& file, juce::var& value, int sizeLimit)
{
    const auto fileSize = file.existsAsFile() ? file.getSize() : 0;

    if (fileSize < 1 || fileSize > sizeLimit)
        return juce::Result::fail ("Document is missing or exceeds its size limit.");

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return juce::Result::fail ("Cannot read document.");

    char head[sizeof (magic)] {};
    const auto headBytes = in.read (head, sizeof (head));

    if (headBytes != static_cast<int> (sizeof (magic)) || std::memcmp (head, magic, sizeof (magic)) != 0)
    {
        // Plain JSON text, as older documents were written.
        juce::MemoryBlock text;

        if (! in.setPosition (0))
            return juce::Result::fail ("Cannot read document.");

        in.readIntoMemoryBlock (text, sizeLimit);
        return Json::parse (static_cast<const char*> (text.getData()), text.getSize(), value);
    }

    if (fileSize <= headerSize)
        return juce::Result::fail ("Incomplete Quillbeck document.");

    const auto length = in.readInt();
    const auto storedHash = static_cast<std::uint64_t> (in.readInt64());

    if (length < 1 || length > sizeLimit)
        return juce::Result::fail ("Invalid Quillbeck document size.");

    juce::GZIPDecompressorInputStream zlib (&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryBlock text;
    std::size_t held = 0;

    while (held < static_cast<std::size_t> (length))
    {
        const auto want = std::min (static_cast<std::size_t> (length) - held, static_cast<std::size_t> (inflateChunk));
        // Grow geometrically, but never past L: a forged length costs no more than the data that
        // actually inflates.
        if (text.getSize() < held + want)
            text.setSize (std::min (static_cast<std::size_t> (length), std::max (held + want, text.getSize() * 2)));

        const auto got = zlib.read (static_cast<char*> (text.getData()) + held, static_cast<int> (want));

        if (got <= 0)
            return juce::Result::fail ("Truncated Quillbeck document.");

        held += static_cast<std::size_t> (got);
    }

    char extra = 0;

    if (zlib.read (&extra, 1) > 0 || fnv1a64 (text.getData(), held) != storedHash)
        return juce::Result::fail ("Quillbeck document integrity check failed.");

    return Json::parse (static_cast<const char*> (text.getData()), held, value);
}
} // namespace ombrel
