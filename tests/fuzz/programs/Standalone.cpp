// Runs one harness over files, outside libFuzzer: `fuzz_replay TARGET FILE...`. A failed check or a crash ends
// the process as it ends a fuzzing run; the file being read is named first.

#include "Harness.h"

#include <cstdio>

int main (int argc, char** argv)
{
    const auto* target = argc > 1 ? korvane::fuzz::findTarget (argv[1]) : nullptr;
    if (target == nullptr)
    {
        std::fprintf (stderr, "usage: fuzz_replay TARGET FILE...  (TARGET: a folder of tests/fuzz/corpus)\n");
        return 2;
    }

    for (int i = 2; i < argc; ++i)
    {
        juce::MemoryBlock bytes;
        std::fprintf (stderr, "%s < %s\n", target->name, argv[i]);
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]).loadFileAsData (bytes))
        {
            std::fprintf (stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        target->run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
    }
    return 0;
}
