/*
 * Returns the checkout and build-tree paths the build was configured with.
 */
#include "BuildPaths.h"

namespace korvane::test::build_paths
{
const char* sourceDir() noexcept { return KORVANE_SOURCE_DIR; }
const char* binaryDir() noexcept { return KORVANE_BINARY_DIR; }
} // namespace korvane::test::build_paths
