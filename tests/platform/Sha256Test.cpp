/*
 * Checks SHA-256 digests against known vectors, fed whole, one byte at a time and from a file, and
 * checks that an unreadable or cancelled file gives an empty string.
 */
#include "platform/Sha256.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace ombrel::platform
{
namespace
{
// A text and its expected digest in lowercase hex.
struct Vector
{
    const char* text;
    const char* digest;
};

// Published test vectors of FIPS 180-2.
const Vector vectors[] = {
    { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
    { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
    { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
};

TEST (Sha256, KnownVectorsInOneBlockInPiecesAndFromAFile)
{
    korvane::test::TempFolder folder;

    for (const auto& v : vectors)
    {
        const juce::String text (v.text);
        EXPECT_EQ (Sha256::ofText (text), v.digest) << v.text;

        Sha256 pieces;
        // One byte per update, so every block boundary falls between separate calls.
        for (int i = 0; i < text.length(); ++i)
            pieces.update (text.toRawUTF8() + i, 1);
        EXPECT_EQ (pieces.finishHex(), v.digest) << v.text;

        auto file = folder / "data.bin";
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_EQ (Sha256::ofFile (file), v.digest) << v.text;
    }
}

TEST (Sha256, FileThatCannotBeReadOrIsCancelledGivesNoDigest)
{
    korvane::test::TempFolder folder;
    EXPECT_TRUE (Sha256::ofFile (folder / "missing").isEmpty());

    auto file = folder / "data.bin";
    ASSERT_TRUE (file.replaceWithText ("abc"));
    // A callback that answers true at once, the cancelled case, must give an empty digest.
    EXPECT_TRUE (Sha256::ofFile (file, [] { return true; }).isEmpty());
}
} // namespace
} // namespace ombrel::platform
