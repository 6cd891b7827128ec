/*
 * Shared helpers for the benchmarks. One turns the iteration count into a real-time share of a
 * block's budget. One finds fixture files and stops the program when a file is absent. One writes
 * a seeded, decaying stereo WAV that stands in for a long user cabinet response.
 */
#include "BenchSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace korvane::bench
{

void reportRealtimeFraction (benchmark::State& state, double sampleRate, int blockSize)
{
    // kIsRate divides the value by the elapsed time, and kInvert then takes the reciprocal, so the
    // counter reads elapsed / (iterations × budget). For 128 samples at 48000 Hz the budget is
    // about 2.667 ms, so 0.267 ms per iteration reports 0.1.
    const double budgetSeconds = blockSize / sampleRate;
    // kAvgIterations | kInvert turns the total iteration count into seconds per iteration;
    // dividing by the budget gives the fraction of real time one block takes.
    state.counters["rt_fraction"] = benchmark::Counter (static_cast<double> (state.iterations()) * budgetSeconds,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::filesystem::path fixture (const std::string& relativePath)
{
    auto path = std::filesystem::path (KORVANE_FIXTURES_DIR) / relativePath;
    if (! std::filesystem::exists (path))
    {
        std::fprintf (stderr, "missing benchmark fixture: %s\n", path.c_str());
        std::exit (1);
    }
    return path;
}

void writeDecayingResponse (const juce::File& file, double sampleRate, int length)
{
    juce::AudioBuffer<float> response (2, length);
    // The fixed seed gives the same noise on every run, so each benchmark that uses this response
    // convolves identical data.
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < length; ++n)
            response.setSample (c, n, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) n / 4000.0f));
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (file.createOutputStream().release(), sampleRate, 2, 24, {}, 0));
    // The WAV is finished only when the unique_ptr destroys the writer as the function returns, so
    // the file is complete only after this call.
    writer->writeFromAudioSampleBuffer (response, 0, length);
}

} // namespace korvane::bench
