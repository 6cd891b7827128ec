#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace ombrel::platform
{
/** SHA-256 of a stream of bytes, fed piece by piece. Answers in lower-case hexadecimal, the form
    every file name, manifest and provenance record of ours uses. */
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256 (const Sha256&) = delete;
    Sha256& operator= (const Sha256&) = delete;

    void update (const void* data, std::size_t numBytes);

    /** The digest of everything fed so far, as 64 lower-case hex digits. Call once. */
    juce::String finishHex();

    /** The digest of one block of bytes. */
    static juce::String ofBytes (const void* data, std::size_t numBytes);

    /** The digest of a text's UTF-8 bytes (without a terminating zero). */
    static juce::String ofText (const juce::String& text);

    /** The digest of a file read in 64 KiB chunks. Empty when the file cannot be read, or when
        `cancelled` (if set) answers true before a chunk. */
    static juce::String ofFile (const juce::File& file, const std::function<bool()>& cancelled = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace ombrel::platform
