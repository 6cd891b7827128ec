#pragma once

namespace korvane::test::build_paths
{
// The checkout and the build tree, as configured. These are absolute paths, so they live in one file
// of their own: the compiler cache keys on them, and every other helper stays cacheable across clones.
const char* sourceDir() noexcept;
const char* binaryDir() noexcept;
} // namespace korvane::test::build_paths
