// Level matching of one preset: both offline renders of a 5 s phrase (plus their 2 s tails) through a
// private engine and the loudness pass, with the default rig "First Light".

#include <cmath>

#include "BenchSupport.h"
#include "engine/LevelMatch.h"
#include "model/State.h"

namespace
{
constexpr double sampleRate = 48000.0;

/** Five seconds of plucked notes: decaying saws of a few pitches with a little noise, peaking near -10 dBFS. */
juce::AudioBuffer<float> phrase()
{
    const auto length = (int) (5.0 * sampleRate);
    juce::AudioBuffer<float> buffer (1, length);
    const double pitches[] { 82.41, 110.0, 146.83, 196.0, 246.94 };
    unsigned seed = 12345u;
    for (int i = 0; i < length; ++i)
    {
        const auto note = i / (int) (0.5 * sampleRate);
        const auto t = (double) (i % (int) (0.5 * sampleRate)) / sampleRate;
        const auto pitch = pitches[note % 5];
        seed = seed * 1664525u + 1013904223u;
        const auto saw = 2.0 * std::fmod (pitch * t, 1.0) - 1.0;
        buffer.setSample (0, i, (float) (0.3 * saw * std::exp (-t / 0.4) + 0.002 * ((double) seed / 4294967296.0 - 0.5)));
    }
    return buffer;
}

void analyseFirstLight (benchmark::State& state)
{
    const auto reference = phrase();
    const ombrel::State firstLight;
    for (auto _ : state)
    {
        const auto result = ombrel::LevelMatch::analyse (firstLight, reference, sampleRate, -23.0f, {});
        if (! result.ok)
        {
            state.SkipWithError (result.message.toRawUTF8());
            return;
        }
        benchmark::DoNotOptimize (result.matched.outputDb);
    }
}

BENCHMARK (analyseFirstLight)->Iterations (5)->UseRealTime()->Unit (benchmark::kMillisecond);
} // namespace
