/*
 * Times the synth kinds driven by guitar input on 128-sample blocks at 48 kHz, fed from two
 * seconds of synthetic tones. run prepares one GuitarSynthVoice and warms it up on 0.8 s of input.
 * It then checks through voice(i).amplitude that enough voices are sounding, and only then
 * measures, so the figures cover held notes rather than silence.
 */
#include "BenchSupport.h"

#include "dsp/GuitarSynthVoice.h"
#include "model/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr int blockSize = 128;
constexpr double rate = 48000.0;

/** Two seconds of a signal: the benchmark loops over it block by block, so tracking and the
    spectral analysis (every 512 samples) run as they would live. */
std::vector<float> tones (const std::vector<double>& frequencies, double amplitude)
{
    // 2 × 48000 gives 96000 samples, exactly 750 blocks.
    std::vector<float> out ((size_t) (2.0 * rate));
    for (size_t n = 0; n < out.size(); ++n)
    {
        double sum = 0.0;
        for (auto f : frequencies)
            for (int k = 1; k <= 4; ++k)
                sum += std::sin (2.0 * std::numbers::pi * k * f * (double) n / rate) / (k * k);
        out[n] = (float) (amplitude * sum);
    }
    return out;
}

ombrel::Parameters parameters (float wave)
{
    ombrel::Parameters p;
    p.synthWave = wave;
    p.synthAttackMs = 5.0f;
    p.synthReleaseMs = 400.0f;
    p.synthCharacter = 0.6f;
    p.synthMotion = 0.4f;
    p.synthCutoff = 9000.0f;
    p.synthMix = 0.8f;
    p.chipDuty = 0.25f;
    p.chipOctave = 1.0f;
    p.chipMix = 0.8f;
    p.arpRate = 8.0f;
    p.arpPattern = 2.0f;
    p.arpMix = 0.8f;
    return p;
}

int sounding (const ombrel::GuitarSynthVoice& synth)
{
    int count = 0;
    for (int i = 0; i < ombrel::GuitarSynthVoice::voiceCount; ++i)
        count += synth.voice (i).amplitude > 0.0f ? 1 : 0;
    return count;
}

void run (benchmark::State& state, int kind, float wave, const std::vector<float>& input, int expectedVoices)
{
    // Denormals are flushed for this thread while run is active, as on an audio thread, so
    // decaying tails do not slow the figures.
    juce::ScopedNoDenormals noDenormals;
    ombrel::GuitarSynthVoice synth (kind);
    const auto p = parameters (wave);
    synth.prepare (rate, p);
    juce::AudioBuffer<float> buffer (2, blockSize);
    size_t position = 0;
    const auto next = [&]
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + position, blockSize);
        // The position wraps before a block would run off the end. At 95744, 95744 + 256 = 96000
        // is not greater, so it moves to 95872. There 96128 exceeds 96000, so the next block
        // starts again at 0, and the last full block is still read.
        position = position + 2 * blockSize > input.size() ? 0 : position + blockSize;
        synth.process (buffer, p);
    };

    // (int)(0.8 × 48000) / 128 = 300 warm-up blocks, long enough for the 5 ms attack and the
    // tracking to bring voices up before timing starts.
    for (int i = 0; i < (int) (0.8 * rate) / blockSize; ++i)
        next();
    // Measuring with too few voices would time a lighter load than the case claims, so the case is
    // skipped instead.
    if (sounding (synth) < expectedVoices)
    {
        state.SkipWithError ("the input did not bring up the voices to be measured");
        return;
    }

    for (auto _ : state)
    {
        next();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    korvane::bench::reportRealtimeFraction (state, rate, blockSize);
}

void chiptune (benchmark::State& state)
{
    run (state, ombrel::GuitarSynthVoice::chiptune, 0.0f, tones ({ 220.0 }, 0.25), 1);
}
BENCHMARK (chiptune);

void arpeggiator (benchmark::State& state)
{
    run (state, ombrel::GuitarSynthVoice::arpeggiator, 0.0f, tones ({ 220.0 }, 0.25), 1);
}
BENCHMARK (arpeggiator);

// A monophonic basic wave ("Neon Saw").
void neonSaw (benchmark::State& state)
{
    run (state, ombrel::GuitarSynthVoice::guitarSynth, 0.0f, tones ({ 220.0 }, 0.25), 1);
}
BENCHMARK (neonSaw);

// "Silk Strings" with six notes sounding: twelve partials per voice on both oscillators.
void silkStringsSixNotes (benchmark::State& state)
{
    // Six pitches at 0.06 each, so the chord keeps a modest peak while asking for six voices.
    run (state, ombrel::GuitarSynthVoice::guitarSynth, 3.0f, tones ({ 110.0, 138.6, 164.8, 207.7, 261.6, 311.1 }, 0.06), 6);
}
BENCHMARK (silkStringsSixNotes);

} // namespace
