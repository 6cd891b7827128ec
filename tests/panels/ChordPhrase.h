#pragma once

#include <cmath>
#include <utility>

#include "engine/Engine.h"

namespace korvane::test
{

/** Plays `seconds` of a strummed-chord stand-in through the engine offline, as the device would
    deliver it: six partials near the six measurement bands (98 .. 7902 Hz), falling with frequency,
    adding up to at most 0.307 x `amplitude` (-10.3 dBFS at full amplitude). */
inline void playChordPhrase (ombrel::Engine& engine, double seconds, float amplitude = 1.0f)
{
    constexpr double rate = 48000.0;
    constexpr int block = 4800;
    const std::pair<double, float> partials[] { { 98.0, 0.12f }, { 247.0, 0.09f }, { 622.0, 0.05f },
                                                { 1568.0, 0.03f }, { 3951.0, 0.012f }, { 7902.0, 0.005f } };
    const auto total = (int) (seconds * rate);
    for (int done = 0; done < total; done += block)
    {
        juce::AudioBuffer<float> buffer (2, std::min (block, total - done));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            float x = 0.0f;
            for (auto [hz, a] : partials)
                x += a * (float) std::sin (6.283185307179586 * hz * (double) (done + i) / rate);
            buffer.setSample (0, i, amplitude * x);
            buffer.setSample (1, i, amplitude * x);
        }
        engine.process (buffer);
    }
}

} // namespace korvane::test
