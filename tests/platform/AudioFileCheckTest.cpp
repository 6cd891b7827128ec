/*
 * Checks that audiofile::check sorts hand-built WAV, RF64 and AIFF byte streams into verdicts. A
 * file is readable, damaged when a chunk or size runs past the file, unsupportedChannels,
 * unsupported for a layout it will not play, or notChunked when no container is recognised. Bytes
 * assembles each file chunk by chunk in the chosen byte order, wave, rf64 and aiff start the
 * container header, and verdict() runs the check over the bytes in memory. One table-driven test
 * pairs each file with its expected verdict.
 */
#include "platform/AudioFileCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace audioFileCheckTest
{
namespace
{
using ombrel::platform::audiofile::Verdict;

/** Files assembled chunk by chunk, in either byte order, so any header can claim anything. */
struct Bytes
{
    // Must be set before any number is written; tags are copied as plain text in either order.
    bool bigEndian = false;
    std::string data;

    Bytes& tag (const char* name)
    {
        data.append (name, 4);
        return *this;
    }
    // Writes the low `size` bytes of v, with byte i taking bits from 8*i, or from 8*(size-1-i)
    // when big-endian. So u32(0x12345678) gives 78 56 34 12 little-endian and 12 34 56 78
    // big-endian.
    Bytes& number (juce::uint32 v, int size)
    {
        for (int i = 0; i < size; ++i)
            data.push_back ((char) (v >> (8 * (bigEndian ? size - 1 - i : i))));
        return *this;
    }
    Bytes& u32 (juce::uint32 v) { return number (v, 4); }
    // Writes the low 32 bits first, which is little-endian order; here only rf64 uses it.
    Bytes& u64 (juce::uint64 v) { return u32 ((juce::uint32) v).u32 ((juce::uint32) (v >> 32)); }
    Bytes& u16 (int v) { return number ((juce::uint32) v, 2); }
    Bytes& zeros (int count)
    {
        data.append ((size_t) count, '\0');
        return *this;
    }
    /** A chunk whose header claims `claimed` bytes and whose body holds `held` zero bytes. */
    Bytes& chunk (const char* name, juce::uint32 claimed, int held)
    {
        // claimed and held are independent, so a header can promise more than follows; for
        // example, chunk("LIST", 11, 10) ends one byte short.
        return tag (name).u32 (claimed).zeros (held);
    }
    Bytes& wavFormat (int format, int channels, int bits)
    {
        // Writes a 16-byte fmt body: format tag, channels, 48000 Hz, a byte rate and block align
        // derived from channels and bits, then bits. For 2 channels at 16 bits that is 192000
        // bytes per second and 4 bytes per frame.
        return tag ("fmt ").u32 (16).u16 (format).u16 (channels).u32 (48000).u32 (48000u * (juce::uint32) channels * (juce::uint32) bits / 8)
            .u16 (channels * bits / 8).u16 (bits);
    }
    // Writes an 18-byte COMM body: channels (2 bytes), frame count 100 (4), bits (2) and the
    // 10-byte rate.
    Bytes& aiffCommon (int channels, int bits)
    {
        // 48000 Hz as an 80-bit extended number: exponent 16398, mantissa 0xBB80 << 48.
        tag ("COMM").u32 (18).u16 (channels).u32 (100).u16 (bits);
        const unsigned char rate[10] { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
        data.append (reinterpret_cast<const char*> (rate), 10);
        return *this;
    }

    Verdict verdict()
    {
        // The stream does not copy the bytes (its last argument is false), so data must outlive
        // it, as it does within this call.
        juce::MemoryInputStream in (data.data(), data.size(), false);
        return ombrel::platform::audiofile::check (in).verdict;
    }
};

// The header claims 100000 bytes by default, far more than any case writes; the plain WAV case is
// still readable, so a RIFF size running past the end is tolerated.
Bytes wave (const char* magic = "RIFF", juce::uint32 size = 100000)
{
    Bytes b;
    b.tag (magic).u32 (size).tag ("WAVE");
    return b;
}

/** An RF64 file up to the end of its "ds64" chunk, which gives these RIFF and data sizes. */
Bytes rf64 (juce::uint64 riffSize, juce::uint64 dataSize)
{
    // The 32-bit RIFF size is set to all ones, and the real sizes come from ds64, whose 28-byte
    // body holds the RIFF size, the data size, a zero 64-bit count and four zero bytes.
    auto b = wave ("RF64", 0xffffffffu);
    b.tag ("ds64").u32 (28).u64 (riffSize).u64 (dataSize).u64 (0).zeros (4);
    return b;
}

Bytes aiff (juce::uint32 size = 100000)
{
    Bytes b;
    // Set before the FORM header, so its size, like every later number, is written big-endian.
    b.bigEndian = true;
    b.tag ("FORM").u32 (size).tag ("AIFF");
    return b;
}
} // namespace

TEST (AudioFileCheck, ChunksMustLieWithinTheFileAndDescribeAPlayableLayout)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        Verdict expected;
    };
    // In the RIFF-size case, 4 + 24 covers "WAVE" plus the fmt chunk's 8-byte header and 16-byte
    // body, so the junk chunk claiming 4 GB lies outside the RIFF and is ignored. chunk("LIST",
    // 11, 10) ends one byte before its claim and is damaged, while an odd-sized chunk lacking only
    // its trailing pad byte stays readable.
    Case cases[] {
        { "a plain WAV", (wave().wavFormat (1, 2, 16).chunk ("data", 8, 8)), Verdict::readable },
        { "WAV float with a metadata chunk", (wave().wavFormat (3, 1, 32).chunk ("smpl", 60, 60).chunk ("data", 4, 4)), Verdict::readable },
        { "an odd chunk missing its pad byte at the end", (wave().wavFormat (1, 1, 8).chunk ("data", 4, 4).chunk ("LIST", 3, 3)), Verdict::readable },
        // The framework reads a data chunk cut short as silence; the callers bound the length it claims.
        { "a data chunk cut short", (wave().wavFormat (1, 1, 16).chunk ("data", 4000, 10)), Verdict::readable },
        { "a metadata chunk claiming 4 GB", (wave().wavFormat (1, 1, 16).chunk ("smpl", 0xffffffffu, 40)), Verdict::damaged },
        { "a metadata chunk one byte past the end", (wave().wavFormat (1, 1, 16).chunk ("LIST", 11, 10)), Verdict::damaged },
        { "a format chunk too short for its fields", (wave().chunk ("fmt ", 8, 8)), Verdict::damaged },
        { "64 channels", (wave().wavFormat (1, 64, 32).chunk ("data", 256, 256)), Verdict::readable },
        { "65 channels", (wave().wavFormat (1, 65, 16).chunk ("data", 130, 130)), Verdict::unsupportedChannels },
        { "no channels", (wave().wavFormat (3, 0, 32).chunk ("data", 4, 4)), Verdict::unsupportedChannels },
        { "12-bit samples", (wave().wavFormat (1, 1, 12).chunk ("data", 3, 3)), Verdict::unsupported },
        // Any other encoding is refused by the framework's reader before it reads a sample.
        { "an encoding the framework refuses itself", (wave().wavFormat (2, 1, 4).chunk ("data", 4, 4)), Verdict::readable },
        { "chunks beyond the RIFF size are not the WAV's", (wave ("RIFF", 4 + 24).wavFormat (1, 1, 16).chunk ("junk", 0xffffffffu, 4)), Verdict::readable },
        { "big-endian RIFX", (wave ("RIFX")), Verdict::unsupported },
        { "RF64 with its sizes", (wave ("RF64", 0xffffffffu).tag ("ds64").u32 (28).u32 (1000).u32 (0).u32 (8).u32 (0).zeros (12)
                                                .wavFormat (1, 1, 16).chunk ("data", 0xffffffffu, 8)), Verdict::readable },
        { "RF64 whose size chunk claims more than the file", (wave ("RF64", 0xffffffffu).chunk ("ds64", 0x7fffffffu, 28)), Verdict::damaged },
        // The framework reads the RIFF size unsigned: -16 sends it through every chunk to the end of the file.
        { "RF64 whose RIFF size is -16", (rf64 (~juce::uint64 { 15 }, 8).wavFormat (1, 2000, 24).chunk ("data", 8, 8)), Verdict::damaged },
        { "RF64 whose RIFF size is 2^63 - 1", (rf64 (~juce::uint64 { 0 } >> 1, 8).wavFormat (1, 1, 16).chunk ("data", 8, 8)), Verdict::damaged },
        { "RF64 whose data size is negative", (rf64 (1000, ~juce::uint64 { 0 }).wavFormat (1, 1, 16).chunk ("data", 8, 8)), Verdict::damaged },
        { "RF64 with the largest sizes taken", (rf64 (juce::uint64 { 1 } << 62, juce::uint64 { 1 } << 62).wavFormat (1, 1, 16).chunk ("data", 8, 8)), Verdict::readable },
        { "RF64 with a metadata chunk past the end", (rf64 (1000, 8).wavFormat (1, 1, 16).chunk ("smpl", 16u << 20, 60).chunk ("data", 8, 8)), Verdict::damaged },
        { "RF64 with 65 channels", (rf64 (1000, 8).wavFormat (1, 65, 16).chunk ("data", 8, 8)), Verdict::unsupportedChannels },
        { "RF64 without its size chunk", (wave ("RF64", 0xffffffffu).wavFormat (1, 1, 16)), Verdict::damaged },
        { "an AIFF", (aiff().aiffCommon (2, 24).chunk ("SSND", 8 + 600, 8 + 600)), Verdict::readable },
        { "an AIFF claiming 32769 channels", (aiff().aiffCommon (32769, 24).chunk ("SSND", 8 + 600, 8 + 600)), Verdict::unsupportedChannels },
        { "an AIFF with no bits per sample", (aiff().aiffCommon (1, 0)), Verdict::unsupported },
        { "an AIFF marker chunk claiming 2 GB", (aiff().aiffCommon (1, 16).chunk ("MARK", 0x80000000u, 20)), Verdict::damaged },
        { "not a WAV or AIFF file", (Bytes().tag ("fLaC").zeros (40)), Verdict::notChunked },
        { "too short to tell", (Bytes().tag ("RIFF")), Verdict::notChunked },
    };
    // Each file is checked in turn, and on failure the message names the case.
    for (auto& c : cases)
        EXPECT_EQ (c.bytes.verdict(), c.expected) << c.what;
}
} // namespace audioFileCheckTest
