/*
 * Times the metering and analysis paths for one 128-sample stereo block at 48 kHz. These are the
 * signal analyser's three feeds and publish, the per-node analyser over eight nodes, and a running
 * input calibration. Each analyser is prepared once, then driven every iteration in the order
 * shown: beginBlock before measuring, publish or publishProgress last, over the same fixed test
 * block.
 */
#include <cmath>
#include <vector>

#include "BenchSupport.h"
#include "engine/Calibration.h"
#include "engine/Meters.h"

namespace
{
constexpr int blockSize = 128;
constexpr double sampleRate = 48000.0;

juce::AudioBuffer<float> testBlock()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, 0.3f * std::sin (0.07f * (float) (i + 13 * c)) + 0.01f * (float) ((i * 7919) % 17));
    return buffer;
}

// The processed input and both outputs analysed for one block, then published.
void signalAnalyser (benchmark::State& state)
{
    ombrel::SignalAnalyser analyser;
    analyser.prepare (sampleRate);
    const auto block = testBlock();
    for (auto _ : state)
    {
        // Left is fed to streams 0 and 1 and right to stream 2, so three streams of analysis are
        // paid for per block.
        analyser.feed (0, block.getReadPointer (0), blockSize);
        analyser.feed (1, block.getReadPointer (0), blockSize);
        analyser.feed (2, block.getReadPointer (1), blockSize);
        analyser.publish();
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, sampleRate, blockSize);
}
BENCHMARK (signalAnalyser)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);

// One rig pass of eight stereo effects, one of them with its input and output spectrum.
void nodeAnalyserEightEffects (benchmark::State& state)
{
    ombrel::NodeSignalAnalyser analyser;
    analyser.prepare (sampleRate);
    analyser.reset();
    // Node 12 is in the list below, so one measured node carries the requested extra analysis on
    // top of the plain measurements.
    analyser.request (12);
    const auto block = testBlock();
    // Eight node numbers, each measured on two channels per block.
    const int nodes[] { 0, 1, 4, 5, 6, 7, 12, 15 };
    for (auto _ : state)
    {
        analyser.beginBlock();
        for (const auto node : nodes)
        {
            analyser.measure (node, 0, block);
            analyser.measure (node, 1, block);
        }
        analyser.publish();
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, sampleRate, blockSize);
}
BENCHMARK (nodeAnalyserEightEffects)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);

// A running input calibration: the input side and the output side of one block.
void calibrationMeasuring (benchmark::State& state)
{
    ombrel::CalibrationAnalyser calibration;
    calibration.prepare (sampleRate);
    calibration.start (30.0f);
    const auto block = testBlock();
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        // Restart well before the 30 s target so that every block is measured.
        if (samples >= (std::int64_t) (25.0 * sampleRate))
        {
            state.PauseTiming();
            calibration.start (30.0f);
            samples = 0;
            state.ResumeTiming();
        }
        calibration.beginBlock (-12.0f);
        calibration.input (block.getReadPointer (0), blockSize);
        for (int i = 0; i < blockSize; ++i)
            calibration.output (block.getSample (0, i), block.getSample (1, i), block.getSample (0, i),
                                block.getSample (1, i));
        // Progress is published once per block, after all of that block's output samples.
        calibration.publishProgress();
        samples += blockSize;
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, sampleRate, blockSize);
}
// Five repetitions with aggregates only smooth out the occasional restart block and scheduling
// noise.
BENCHMARK (calibrationMeasuring)->Repetitions (5)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);
} // namespace
