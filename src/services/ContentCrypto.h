#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Strict encodings and checks under the sound library's listing and packs.

    Each function accepts only the one canonical form of its input, so that a listing or a pack that
    differs by a single character from what the service signed is refused. None throws; failure is
    false or an empty string. All are stateless and safe on any thread. */
namespace ombrel::content_crypto
{
/** base64url without padding ('-' and '_' in place of '+' and '/', no '='). */
juce::String encodeBase64Url (const juce::MemoryBlock& bytes);

/** Decodes canonical unpadded base64url of at most maxBytes bytes. On success `out` holds the bytes;
    on failure it is empty (wiped when it had been filled). Padding, the standard alphabet's '+' and
    '/', a length of 4n + 1 and a last character with bits set beyond the encoded bytes all refuse. */
bool decodeBase64Url (const juce::String& text, juce::MemoryBlock& out, size_t maxBytes);

/** Decodes exactly 2 × bytes hexadecimal digits of either case into `bytes` bytes. `out` is empty on
    failure. */
bool decodeHex (const juce::String& text, juce::MemoryBlock& out, size_t bytes);

/** The SHA-256 of the bytes as 64 lower-case hexadecimal characters; empty when the digest fails. */
juce::String sha256 (const juce::MemoryBlock& bytes);

/** True when signature is a valid pure Ed25519 signature of message under the raw 32-byte public key.
    A key other than 32 bytes, a signature other than 64 bytes or an empty message is false without
    asking the library. */
bool verifyEd25519 (const juce::MemoryBlock& publicKey, const juce::MemoryBlock& message,
                    const juce::MemoryBlock& signature);

/** Overwrites the bytes with zeros in a way the compiler may not drop, then frees them. */
void erase (juce::MemoryBlock& bytes);
} // namespace ombrel::content_crypto
