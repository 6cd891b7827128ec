/*
 * Checks that SecureBytes keeps its contents across many appends and a move, stays
 * null-terminated, holds embedded nulls, and is empty after wipe.
 */
#include "platform/SecureBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace secureBytesTest
{
using ombrel::platform::SecureBytes;

TEST (SecureBytes, KeepsBytesAcrossGrowthAndStaysTerminated)
{
    SecureBytes bytes ("Authorization: Bearer ");
    for (int i = 0; i < 200; ++i)
        bytes.append ("abc");

    // 22 bytes of prefix plus 200 appends of 3 bytes.
    EXPECT_EQ (bytes.size(), 22u + 600u);
    EXPECT_EQ (bytes.view().substr (0, 22), "Authorization: Bearer ");
    EXPECT_EQ (bytes.view().substr (619), "abc");
    // Equal lengths mean a terminator right after the last byte and no null inside.
    EXPECT_EQ (std::strlen (bytes.c_str()), bytes.size());

    SecureBytes moved (std::move (bytes));
    EXPECT_EQ (moved.size(), 622u);
    moved.wipe();
    EXPECT_TRUE (moved.empty());
    EXPECT_STREQ (moved.c_str(), "");
}

TEST (SecureBytes, HoldsBinaryBytes)
{
    const char raw[] = { 'a', '\0', 'b' };
    SecureBytes bytes (raw, sizeof (raw));
    EXPECT_EQ (bytes.size(), 3u);
    EXPECT_EQ (std::memcmp (bytes.data(), raw, 3), 0);
}

} // namespace secureBytesTest
