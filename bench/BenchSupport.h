#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace juce
{
class File;
}

namespace korvane::bench
{

/** Adds the counter every audio benchmark reports: the share of a block's real-time budget
    that one iteration takes ("rt_fraction"; 1.0 means the whole budget). Call after the loop:

        for (auto _ : state) processBlock();
        korvane::bench::reportRealtimeFraction (state, 48000.0, 128);
*/
void reportRealtimeFraction (benchmark::State& state, double sampleRate, int blockSize);

/** A file of the project's test fixtures, by its path inside tests/fixtures ("nam/A2.nam"). A benchmark never
    measures something else in its place: a missing file ends the program with a message naming the path. */
std::filesystem::path fixture (const std::string& relativePath);

/** Writes a stereo 24-bit WAV response of `length` samples at `sampleRate` to `file`: seeded noise
    decaying with a time constant of 4000 samples, as a long user cabinet response. */
void writeDecayingResponse (const juce::File& file, double sampleRate, int length);

} // namespace korvane::bench
