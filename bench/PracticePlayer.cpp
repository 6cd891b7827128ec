#include <chrono>
#include <cmath>
#include <thread>

#include <juce_audio_formats/juce_audio_formats.h>

#include "BenchSupport.h"
#include "engine/PracticePlayer.h"

namespace
{
/** A temporary stereo WAV of `seconds` at `rate` with a two-tone signal, removed with the object. */
struct TemporaryTrack
{
    TemporaryTrack (double rate, double seconds)
    {
        auto stream = file.getFile().createOutputStream();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
        stream.release();
        const auto frames = (int) (rate * seconds);
        juce::AudioBuffer<float> block (2, 4096);
        for (int start = 0; start < frames; start += 4096)
        {
            const auto count = std::min (4096, frames - start);
            for (int i = 0; i < count; ++i)
            {
                const auto t = (start + i) / rate;
                block.setSample (0, i, 0.3f * (float) std::sin (2.0 * 3.14159265 * 220.0 * t));
                block.setSample (1, i, 0.3f * (float) std::sin (2.0 * 3.14159265 * 330.0 * t));
            }
            writer->writeFromAudioSampleBuffer (block, 0, count);
        }
    }

    juce::TemporaryFile file { ".wav" };
};

ombrel::PracticePlayer::Info waitUntilDone (const ombrel::PracticePlayer& player)
{
    auto info = player.info();
    while (info.state == ombrel::PracticePlayer::preparing)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        info = player.info();
    }
    return info;
}

// One slice of 128 samples of the audio thread's share: begin() and 128 ticks of a playing track
// that loops, at 48 kHz.
void playerTick (benchmark::State& state)
{
    constexpr int blockSize = 128;
    const TemporaryTrack track (48000.0, 10.0);
    ombrel::PracticePlayer player;
    player.prepare (48000.0);
    player.load (track.file.getFile(), 0.9f);
    if (waitUntilDone (player).state != ombrel::PracticePlayer::ready)
    {
        state.SkipWithError ("the track did not render");
        return;
    }
    player.levelDb = -6.0f;
    player.loopStart = 1.0;
    player.loopEnd = 9.0;
    player.loopEnabled = true;
    player.playing = true;

    for (auto _ : state)
    {
        float left = 0.0f, right = 0.0f;
        player.begin (true);
        for (int i = 0; i < blockSize; ++i)
            player.tick (left, right);
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
    }
    korvane::bench::reportRealtimeFraction (state, 48000.0, blockSize);
}
BENCHMARK (playerTick)->Repetitions (9)->ReportAggregatesOnly (true)->Unit (benchmark::kMicrosecond);

// Rendering a 60 s track of 44.1 kHz stereo at speed 0.8, already decoded (a speed change).
void renderSixtySeconds (benchmark::State& state)
{
    const TemporaryTrack track (44100.0, 60.0);
    ombrel::PracticePlayer player;
    player.load (track.file.getFile(), 1.0f);
    waitUntilDone (player);

    for (auto _ : state)
    {
        player.load (track.file.getFile(), 0.8f);
        if (waitUntilDone (player).state != ombrel::PracticePlayer::ready)
            state.SkipWithError ("the track did not render");
    }
}
BENCHMARK (renderSixtySeconds)->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);

// Opening a new 10 s track of 44.1 kHz stereo at speed 1: the file's check, its decoding and its rendition. Two
// files take turns, as the player decodes a file again only when it is another.
void loadNewTrack (benchmark::State& state)
{
    const TemporaryTrack tracks[] { { 44100.0, 10.0 }, { 44100.0, 10.0 } };
    ombrel::PracticePlayer player;
    size_t next = 0;
    for (auto _ : state)
    {
        player.load (tracks[next].file.getFile(), 1.0f);
        next = 1 - next;
        if (waitUntilDone (player).state != ombrel::PracticePlayer::ready)
            state.SkipWithError ("the track did not render");
    }
}
BENCHMARK (loadNewTrack)->Repetitions (9)->ReportAggregatesOnly (true)->UseRealTime()->Unit (benchmark::kMillisecond);
} // namespace
