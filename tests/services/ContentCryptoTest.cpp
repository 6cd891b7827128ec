/*
 * Pins the content crypto helpers with fixed inputs: unpadded base64url and a decoder that refuses
 * every non-canonical text or one over a byte limit, a hex decoder of exact length, SHA-256 as
 * lower-case hex, Ed25519 verification, and an erase that must zero a block before freeing it.
 * Refusals must also leave the output block empty, which the tests check by starting from
 * non-empty blocks.
 */
#include "services/ContentCrypto.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstring>

namespace contentCryptoTest
{
namespace crypto = ombrel::content_crypto;

namespace
{
juce::MemoryBlock fromHex (const juce::String& hex)
{
    juce::MemoryBlock out;
    out.loadFromHexString (hex);
    return out;
}

juce::MemoryBlock bytesOf (const char* text)
{
    return { text, std::strlen (text) };
}

juce::String repeated (char c, int count)
{
    return juce::String::repeatedString (juce::String::charToString (c), count);
}
} // namespace

TEST (ContentCrypto, Base64UrlEncodesWithoutPadding)
{
    const struct
    {
        juce::MemoryBlock bytes;
        const char* text;
    } cases[] = {
        { {}, "" },
        { bytesOf ("f"), "Zg" },
        { bytesOf ("fo"), "Zm8" },
        { bytesOf ("foo"), "Zm9v" },
        { bytesOf ("foob"), "Zm9vYg" },
        { fromHex ("fbff"), "-_8" },
        { fromHex ("fbefbe"), "----" },
        { fromHex ("ffffff"), "____" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (crypto::encodeBase64Url (c.bytes), c.text);

        juce::MemoryBlock back;
        // Empty text is refused by the decoder, so the empty case is only checked one way.
        if (c.bytes.getSize() > 0)
        {
            EXPECT_TRUE (crypto::decodeBase64Url (c.text, back, 64)) << c.text;
            EXPECT_EQ (back, c.bytes) << c.text;
        }
    }
}

TEST (ContentCrypto, Base64UrlRefusesEveryNonCanonicalForm)
{
    const struct
    {
        juce::String text;
        size_t maxBytes;
        const char* why;
    } refused[] = {
        { "", 64, "empty" },
        { "Zg==", 64, "padded" },
        { "Zm9v+g", 64, "standard alphabet +" },
        { "Zm9v/g", 64, "standard alphabet /" },
        { "Zm9vY", 64, "length 4n + 1" },
        { "Zh", 64, "stray bits after one byte (Zg is canonical)" },
        { "Zm9", 64, "stray bits after two bytes (Zm8 is canonical)" },
        { "Zm 9v", 64, "space" },
        { juce::String ("Zm9") + juce::String::charToString (0xe9), 64, "beyond ASCII" },
        { "Zm9vYg", 3, "four bytes where three are allowed" },
        { repeated ('A', 87), 64, "87 characters decode to 65 bytes" },
        { repeated ('A', 88), 64, "88 characters decode to 66 bytes" },
        { repeated ('A', 89), 64, "89 characters, too long for 64 bytes" },
    };

    for (const auto& c : refused)
    {
        // Starts with 4 bytes so the size check shows that a refusal clears the output.
        juce::MemoryBlock out (4, true);
        EXPECT_FALSE (crypto::decodeBase64Url (c.text, out, c.maxBytes)) << c.why;
        EXPECT_EQ (out.getSize(), 0u) << c.why;
    }
}

TEST (ContentCrypto, Base64UrlOf86CharactersMayHold64Bytes)
{
    juce::MemoryBlock bytes (64);
    // Wrapping i * 37 + 11 to a byte spreads the values so the encoding exercises many characters.
    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) (i * 37 + 11);

    const auto text = crypto::encodeBase64Url (bytes);
    // 86 is 84 characters for 63 bytes plus two for the last byte.
    ASSERT_EQ (text.length(), 86);

    juce::MemoryBlock out;
    EXPECT_TRUE (crypto::decodeBase64Url (text, out, 64));
    EXPECT_EQ (out, bytes);
}

TEST (ContentCrypto, HexDecodesEitherCaseAndExactLengthOnly)
{
    // 32 bytes as 64 lower-case hex digits.
    const auto lower = juce::String ("00ff10ab").paddedRight ('0', 64);
    // A lone UTF-8 continuation byte, which the framework reads as the ASCII character it masks ('3').
    auto strayBytes = lower.toStdString();
    // 0xb3 masked to 7 bits is '3', a valid hex digit, so only a decoder that refuses non-ASCII
    // bytes rejects this text.
    strayBytes[5] = '\xb3';
    const auto stray = juce::String::fromUTF8 (strayBytes.data(), (int) strayBytes.size());
    const struct
    {
        juce::String text;
        size_t bytes;
        bool accepted;
    } cases[] = {
        { lower, 32, true },
        { lower.toUpperCase(), 32, true },
        { lower.dropLastCharacters (1), 32, false },
        { lower + "0", 32, false },
        { lower.replaceSection (5, 1, "g"), 32, false },
        { lower.replaceSection (5, 1, " "), 32, false },
        { stray, 32, false },
        { "", 0, true },
        { "", 1, false },
    };

    for (const auto& c : cases)
    {
        // Three bytes to start, so an accepted result must resize to exactly the asked count and a
        // refusal to zero.
        juce::MemoryBlock out (3, true);
        EXPECT_EQ (crypto::decodeHex (c.text, out, c.bytes), c.accepted) << c.text;
        EXPECT_EQ (out.getSize(), c.accepted ? c.bytes : 0u) << c.text;
    }

    juce::MemoryBlock out;
    // Mixed case within one string also decodes.
    ASSERT_TRUE (crypto::decodeHex ("00Ff10aB", out, 4));
    EXPECT_EQ (out, fromHex ("00ff10ab"));
}

TEST (ContentCrypto, Sha256InLowerCaseHex)
{
    EXPECT_EQ (crypto::sha256 ({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (crypto::sha256 (bytesOf ("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST (ContentCrypto, Ed25519VerifiesKnownAnswersAndNothingElse)
{
    // Test vectors 1 to 3 of RFC 8032 (key, message, signature).
    const auto key1 = fromHex ("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const auto signature1 = fromHex ("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    const auto key2 = fromHex ("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
    const auto message2 = fromHex ("72");
    const auto signature2 = fromHex ("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
    const auto key3 = fromHex ("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025");
    const auto message3 = fromHex ("af82");
    const auto signature3 = fromHex ("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a");

    // Vector 1 verifies nowhere because its message is empty; it appears below among the refusals.
    EXPECT_TRUE (crypto::verifyEd25519 (key2, message2, signature2));
    EXPECT_TRUE (crypto::verifyEd25519 (key3, message3, signature3));

    auto flipped = signature2;
    // Flips the lowest bit of byte 10 only.
    flipped[10] = (char) (flipped[10] ^ 1);
    auto shortKey = key2;
    shortKey.setSize (31);
    auto shortSignature = signature2;
    shortSignature.setSize (63);
    auto longSignature = signature2;
    // Adds one zero byte after the 64 valid ones, so only the length is wrong.
    longSignature.setSize (65, true);

    const struct
    {
        juce::MemoryBlock key, message, signature;
        const char* why;
    } refused[] = {
        { key1, {}, signature1, "vector 1 is a valid signature of an empty message, and empty messages are refused" },
        { key2, message3, signature2, "another message" },
        { key3, message2, signature2, "another key" },
        { key2, message2, flipped, "one bit of the signature flipped" },
        { shortKey, message2, signature2, "31-byte key" },
        { key2, message2, shortSignature, "63-byte signature" },
        { key2, message2, longSignature, "65-byte signature" },
        { juce::MemoryBlock (32, true), message2, signature2, "a key of zeros" },
    };

    for (const auto& c : refused)
        EXPECT_FALSE (crypto::verifyEd25519 (c.key, c.message, c.signature)) << c.why;
}

namespace
{
// Bytes the free observer looks for at the start of each freed block, terminator included.
const char wipeMarker[] = "wipe-me-before-free";
int unwipedFrees = 0;

// Blocks smaller than the marker cannot hold it and are skipped before comparing.
void countUnwiped (const void* block, size_t usableSize) noexcept
{
    if (usableSize >= sizeof (wipeMarker) && std::memcmp (block, wipeMarker, sizeof (wipeMarker)) == 0)
        ++unwipedFrees;
}
} // namespace

TEST (ContentCrypto, EraseZeroesTheBytesBeforeFreeingThem)
{
    if (! korvane::test::freeObservationAvailable())
        GTEST_SKIP() << "the sanitizer owns free()";

    unwipedFrees = 0;
    korvane::test::observeFreesOnThisThread (countUnwiped);
    {
        juce::MemoryBlock plain (wipeMarker, sizeof (wipeMarker));
    }
    const auto seenWithoutErase = unwipedFrees;

    juce::MemoryBlock secret (wipeMarker, sizeof (wipeMarker));
    crypto::erase (secret);
    // Observation stops before secret and empty are destroyed, so beyond the plain block only
    // frees inside erase are counted.
    korvane::test::observeFreesOnThisThread (nullptr);

    EXPECT_EQ (seenWithoutErase, 1) << "the observer must see an unwiped block";
    EXPECT_EQ (unwipedFrees, 1) << "erase let the bytes go unwiped";
    // erase also releases the block, leaving it empty.
    EXPECT_EQ (secret.getSize(), 0u);

    juce::MemoryBlock empty;
    // Erasing an empty block is accepted and leaves it empty.
    crypto::erase (empty);
    EXPECT_EQ (empty.getSize(), 0u);
}

} // namespace contentCryptoTest
