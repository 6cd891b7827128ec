/*
 * Times the cabinet stages on one 128-sample stereo block at 48 kHz: built-in and user responses,
 * loading a user response, the instrument cabinet, the cuts and mix after the cabinet, and the
 * acoustic simulator. Most cases go through runBlocks, which restores the same input before each
 * call and adds the rt_fraction counter. The user-response cases first write a temporary WAV with
 * writeDecayingResponse and delete it when they finish.
 */
#include "BenchSupport.h"
#include "BenchBlocks.h"

#include "dsp/AcousticSimulator.h"
#include "dsp/CabinetBackend.h"
#include "dsp/CabinetResponses.h"
#include "dsp/CaptureStages.h"
#include "model/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
constexpr int blockSize = 128;
constexpr double rate = 48000.0;

juce::AudioBuffer<float> stereoBlock()
{
    return korvane::bench::stereoBlock (blockSize);
}

// Shared loop. Any callable taking the stereo buffer is timed the same way, with the restore
// inside the timed region, so its small cost is part of every case here.
template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    const auto input = stereoBlock();
    auto buffer = input;
    for (auto _ : state)
    {
        // Each call sees the original block, not the previous output. Passing true to makeCopyOf
        // keeps the existing allocation, so the loop does not allocate.
        buffer.makeCopyOf (input, true);
        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, rate, blockSize);
}

// A built-in cabinet response (4096 samples): range(0) is the cabinet model.
void builtInCabinet (benchmark::State& state)
{
    ombrel::CabinetBackend backend;
    backend.prepare (rate, blockSize);
    backend.setMode ((int) state.range (0));
    runBlocks (state, [&] (auto& buffer) { backend.process (buffer); });
}
// Two cabinet modes are measured, 0 and 8. The response length is given by the comment above, not
// checked here.
BENCHMARK (builtInCabinet)->Arg (0)->Arg (8);

// The longest user response allowed, 500 ms of decaying stereo noise.
void userCabinet500ms (benchmark::State& state)
{
    const auto file = juce::File::createTempFile (".wav");
    // 24000 samples at 48 kHz is 500 ms.
    korvane::bench::writeDecayingResponse (file, rate, 24000);

    ombrel::CabinetBackend backend;
    // A failed load marks the case skipped with the loader's message, and the timed loop then does
    // not run.
    if (const auto result = backend.load (file); result.failed())
        state.SkipWithError (result.getErrorMessage().toRawUTF8());
    backend.prepare (rate, blockSize);
    // userSlot selects the response just loaded instead of a built-in one.
    backend.setMode (ombrel::CabinetBackend::userSlot);
    runBlocks (state, [&] (auto& buffer) { backend.process (buffer); });
    // The temporary file is removed only after the timed loop has finished.
    file.deleteFile();
}
BENCHMARK (userCabinet500ms);

// Loading that response as a player does: the file's check, its decoding and the preparation of the convolution.
void userCabinetLoad (benchmark::State& state)
{
    const auto file = juce::File::createTempFile (".wav");
    korvane::bench::writeDecayingResponse (file, rate, 24000);

    ombrel::CabinetBackend backend;
    backend.prepare (rate, blockSize);
    // Every iteration reloads the same file into an already prepared backend, so each pass
    // includes reading, decoding and setting up the convolution again.
    for (auto _ : state)
        if (const auto result = backend.load (file); result.failed())
            state.SkipWithError (result.getErrorMessage().toRawUTF8());
    file.deleteFile();
}
// A load takes far longer than a block, so it is reported in milliseconds over nine repetitions
// with only their aggregates shown.
BENCHMARK (userCabinetLoad)->Repetitions (9)->ReportAggregatesOnly (true)->Unit (benchmark::kMillisecond);

void instrumentCabinet (benchmark::State& state)
{
    ombrel::InstrumentCabinet cabinet;
    cabinet.prepare (rate, 0);
    runBlocks (state, [&] (auto& buffer) { cabinet.process (buffer, 1, 1); });
}
BENCHMARK (instrumentCabinet);

// The cuts, mix and level after the cabinet model.
void cabinetPostStage (benchmark::State& state)
{
    ombrel::Parameters p;
    p.cabLowCut = 80.0f;
    p.cabHighCut = 8000.0f;
    p.cabMix = 0.8f;
    ombrel::CabinetPostStage stage;
    stage.prepare (rate, p);
    // The dry signal is a separate, unchanging copy of the same block, so the mix always blends
    // against the untouched input.
    const auto dry = stereoBlock();
    runBlocks (state, [&] (auto& buffer) { stage.process (buffer, dry, p); });
}
BENCHMARK (cabinetPostStage);

// The Acoustic Simulator: range(0) is the body model (3 adds attack, harmonics and diffusion).
void acousticSimulator (benchmark::State& state)
{
    ombrel::Parameters p;
    p.acousticSimMode = (int) state.range (0);
    p.acousticSimBody = p.acousticSimTop = p.acousticSimAttack = p.acousticSimPickup = 0.5f;
    p.acousticSimAir = 0.35f;
    p.acousticSimMix = 1.0f;
    ombrel::AcousticSimulator simulator;
    simulator.prepare (rate, p);
    runBlocks (state, [&] (auto& buffer) { simulator.process (buffer, p); });
}
// Body models 0 and 3 are measured, with the other controls fixed at mid values and a fully wet
// mix.
BENCHMARK (acousticSimulator)->Arg (0)->Arg (3);

} // namespace
