#pragma once

#include <juce_core/juce_core.h>

namespace ombrel::platform::audiofile
{
/** The most channels a user's audio file may carry. Far more than any backing track or response has, and it
    keeps a frame small enough for the framework's WAV and AIFF readers, which decode a fixed number of bytes
    per pass and never return when one frame does not fit in it. */
constexpr int maxChannels = 64;

enum class Verdict
{
    /** Not a WAV (RIFF, RF64) or AIFF file: the framework's WAV and AIFF readers read none of its chunks. */
    notChunked,
    /** A WAV or AIFF file whose chunks all lie within the file, with a sample layout that can be played. */
    readable,
    /** A chunk header claims more bytes than the file holds, a chunk is too short for its fields, or an RF64
        file's "ds64" chunk gives a size that no file has. */
    damaged,
    /** A sample size or byte order that cannot be played (big-endian RIFX, for one). */
    unsupported,
    /** A format chunk that describes no channels, or more than maxChannels. */
    unsupportedChannels
};

struct Check
{
    Verdict verdict = Verdict::notChunked;
    /** For a readable file: where its sample data begins, and how many bytes the data chunk claims (which may
        be more than the file holds: the framework reads a cut-off tail as silence). -1 and 0 when it has none. */
    juce::int64 dataOffset = -1;
    juce::int64 dataBytes = 0;
};

/** Walks the chunk headers of a WAV (RIFF, RF64) or AIFF/AIFC file the way the framework's readers do, before
    one of them is given the file. Those readers allocate what a metadata chunk's header claims (a 1 KB file
    can claim 4 GB, and its "smpl" loops then fill gigabytes of metadata) and spin for ever on a frame larger
    than their pass. So every chunk except the sample data must lie within the file, and each format chunk must
    describe 1 to maxChannels channels of 8, 16, 24 or 32-bit samples. Sizes are read as those readers read them:
    chunk sizes unsigned 32-bit, an RF64 file's RIFF and data sizes from its "ds64" chunk, unsigned 64-bit. Reads
    only the chunk headers and the format chunk; the stream's position is left anywhere. */
Check check (juce::InputStream& stream);
/** The same for a file; a file that cannot be opened counts as notChunked (its reader will fail too). */
Check check (const juce::File& file);
} // namespace ombrel::platform::audiofile
