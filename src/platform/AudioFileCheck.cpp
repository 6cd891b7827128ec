#include "platform/AudioFileCheck.h"

#include <cstring>

namespace ombrel::platform::audiofile
{
namespace
{
constexpr juce::int64 headerBytes = 8;

/** The largest RIFF or data size an RF64 file's "ds64" chunk may give: far beyond any file, and small enough that
    a position plus such a size plus a pad byte stays within signed 64 bits, here and in the framework's reader. */
constexpr juce::uint64 largestRf64Size = juce::uint64 { 1 } << 62;

bool is (const char* tag, const char* name) noexcept
{
    return std::memcmp (tag, name, 4) == 0;
}

/** Readable when the layout can be played; the channels are judged first, as a player is told about them. */
Verdict layoutVerdict (int channels, int bits) noexcept
{
    if (channels < 1 || channels > maxChannels)
        return Verdict::unsupportedChannels;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Verdict::unsupported;
    return Verdict::readable;
}

struct ChunkHeader
{
    char tag[4] {};
    juce::int64 size = 0;
};

bool readHeader (juce::InputStream& in, juce::int64 position, bool bigEndian, ChunkHeader& header)
{
    char size[4] {};
    if (! in.setPosition (position) || in.read (header.tag, 4) != 4 || in.read (size, 4) != 4)
        return false;
    header.size = bigEndian ? juce::ByteOrder::bigEndianInt (size) : juce::ByteOrder::littleEndianInt (size);
    return true;
}

/** The chunks after "WAVE", bounded as the framework bounds them: by the RIFF size, or for RF64 by the size
    its "ds64" chunk gives (which also gives the length of the data chunk). */
Check checkWave (juce::InputStream& in, juce::int64 total, bool rf64, juce::uint32 riffSize)
{
    auto position = (juce::int64) 12;
    auto end = headerBytes + (juce::int64) riffSize;
    juce::int64 rf64DataBytes = 0;
    ChunkHeader chunk;
    if (rf64)
    {
        if (! readHeader (in, position, false, chunk) || ! is (chunk.tag, "ds64") || chunk.size < 28
            || chunk.size > total - position - headerBytes)
            return { Verdict::damaged };
        // The framework takes the RIFF size unsigned and walks every chunk up to it: a size of -16 reads as 2^64 - 16
        // and sends it through every chunk to the end of the file. Both sizes are therefore bounded, and a file
        // whose sizes no file can have is refused before any sum is formed.
        const auto riffBytes = (juce::uint64) in.readInt64();
        const auto dataBytes = (juce::uint64) in.readInt64();
        if (riffBytes > largestRf64Size || dataBytes > largestRf64Size)
            return { Verdict::damaged };
        end = headerBytes + (juce::int64) riffBytes;
        rf64DataBytes = (juce::int64) dataBytes;
        position += headerBytes + chunk.size + (chunk.size & 1);
    }

    Check result { Verdict::readable };
    while (position < end && total - position >= headerBytes)
    {
        if (! readHeader (in, position, false, chunk))
            return { Verdict::damaged };
        const auto body = position + headerBytes;
        auto claimed = chunk.size;
        if (is (chunk.tag, "data"))
        {
            if (rf64 && rf64DataBytes > 0)
                claimed = rf64DataBytes;
            result.dataOffset = body;
            result.dataBytes = claimed;
        }
        else if (claimed > total - body)
        {
            return { Verdict::damaged };
        }
        else if (is (chunk.tag, "fmt "))
        {
            if (claimed < 16)
                return { Verdict::damaged };
            const auto format = (int) (juce::uint16) in.readShort();
            const auto channels = (int) (juce::uint16) in.readShort();
            in.skipNextBytes (10); // rate, bytes per second, block alignment
            const auto bits = (int) (juce::uint16) in.readShort();
            // Plain PCM, float and the extensible form reach the framework's sample decoder; it refuses
            // every other encoding without reading samples.
            const bool decodedAsPcm = format == 1 || format == 3 || format == 0xfffe;
            if (const auto layout = layoutVerdict (channels, bits); decodedAsPcm && layout != Verdict::readable)
                return { layout };
        }
        position = body + claimed + (claimed & 1);
    }
    return result;
}

/** The chunks after "AIFF" or "AIFC", bounded by the FORM size as the framework bounds them. */
Check checkAiff (juce::InputStream& in, juce::int64 total, juce::int32 formSize)
{
    auto position = (juce::int64) 12;
    const auto end = headerBytes + (juce::int64) formSize;
    Check result { Verdict::readable };
    ChunkHeader chunk;
    while (position < end && total - position >= headerBytes)
    {
        if (! readHeader (in, position, true, chunk))
            return { Verdict::damaged };
        const auto body = position + headerBytes;
        if (is (chunk.tag, "SSND"))
        {
            result.dataOffset = body;
            result.dataBytes = chunk.size;
        }
        else if (chunk.size > total - body)
        {
            return { Verdict::damaged };
        }
        else if (is (chunk.tag, "COMM"))
        {
            if (chunk.size < 18)
                return { Verdict::damaged };
            const auto channels = (int) in.readShortBigEndian();
            in.skipNextBytes (4); // frames
            const auto bits = (int) in.readShortBigEndian();
            if (const auto layout = layoutVerdict (channels, bits); layout != Verdict::readable)
                return { layout };
        }
        position = body + chunk.size;
        position += position & 1;
    }
    return result;
}
} // namespace

Check check (juce::InputStream& stream)
{
    const auto total = stream.getTotalLength();
    char head[12] {};
    if (total < 12 || ! stream.setPosition (0) || stream.read (head, 12) != 12)
        return {};

    const auto size = juce::ByteOrder::littleEndianInt (head + 4);
    if (is (head, "RIFX"))
        return { Verdict::unsupported }; // big-endian WAV: the framework reads none
    if (is (head, "RIFF") && is (head + 8, "WAVE"))
        return checkWave (stream, total, false, size);
    if (is (head, "RF64") && is (head + 8, "WAVE"))
        return checkWave (stream, total, true, size);
    if (is (head, "FORM") && (is (head + 8, "AIFF") || is (head + 8, "AIFC")))
        return checkAiff (stream, total, (juce::int32) juce::ByteOrder::bigEndianInt (head + 4));
    return {};
}

Check check (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        return {};
    return check (stream);
}
} // namespace ombrel::platform::audiofile
