#pragma once

namespace korvane::test::build_paths
{
// The checkout, the build tree and the shared fixtures' folder, as configured. These are absolute
// paths, so they live in one file of their own: the compiler cache keys on them, and every other
// helper stays cacheable across clones.
const char* sourceDir() noexcept;
const char* binaryDir() noexcept;
const char* sharedDir() noexcept;
} // namespace korvane::test::build_paths
