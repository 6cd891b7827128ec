#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace korvane::bench
{

/** A deterministic stereo block of `samples` samples in -0.5..0.5, the same in every benchmark. */
inline juce::AudioBuffer<float> stereoBlock (int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (float) ((i * 37 + c * 11) % 97) / 97.0f - 0.5f);
    return buffer;
}

} // namespace korvane::bench
