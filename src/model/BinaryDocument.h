#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace ombrel
{
/** The on-disk wrapper of every JSON document the rig model keeps: an 8-byte magic, the length
    and a 64-bit FNV-1a hash of the JSON text, then the text compressed with zlib. Damaged and
    truncated files are caught before the JSON reader sees them, and files without the magic are
    still read as plain JSON text, so documents written as plain text keep loading.

    Layout (integers little-endian): magic (8 bytes), text length L (signed 32-bit), FNV-1a-64
    of the L text bytes, then the zlib stream of the text. */
struct BinaryDocument
{
    static constexpr char magic[8] = { 'O', 'M', 'B', 'R', 'E', 'L', 'B', '1' };
    static constexpr int headerSize = 20;

    /** Writes `value` as a container. Answers true only when the file now holds it. The JSON
        text and the whole container must each be 1..sizeLimit bytes; on any failure the file
        keeps its previous content, because the new content replaces it only once it has been
        written completely. */
    static bool write (const juce::File& file, const juce::var& value, int sizeLimit);

    /** Reads a container or a plain JSON file of at most sizeLimit bytes into `value`. On
        failure `value` is left unchanged and the Result says why. */
    static juce::Result read (const juce::File& file, juce::var& value, int sizeLimit);

    /** Replaces the file's content with the given bytes through a temporary file beside it, which takes
        the file's place by one rename only once it has been written, flushed and found complete. Answers
        true only when the file now holds the bytes; otherwise the file is as it was. Shared by the
        documents that are not containers, so every document is replaced the same way. */
    static bool replaceContent (const juce::File& file, const void* data, std::size_t numBytes);

    /** 64-bit FNV-1a over the given bytes. */
    static std::uint64_t fnv1a64 (const void* data, std::size_t numBytes) noexcept;
};
} // namespace ombrel
