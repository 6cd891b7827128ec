// The libFuzzer entry of one harness, chosen when the program is built.

#include "Harness.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto* target = korvane::fuzz::findTarget (KORVANE_FUZZ_TARGET);
    korvane::fuzz::require (target != nullptr, "the harness exists");
    target->run (data, size);
    return 0;
}
