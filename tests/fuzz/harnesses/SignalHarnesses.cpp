#include "Harness.h"

#include "dsp/CabinetBackend.h"
#include "dsp/NamBackend.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace korvane::fuzz
{
namespace
{
constexpr int blockSize = 64;

/** A click followed by a little noise-like signal, on two channels. */
juce::AudioBuffer<float> testBlock()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, i == 0 ? 1.0f : 0.1f * std::sin (0.3f * (float) i));
    return buffer;
}

bool finite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
} // namespace

void nam (const std::uint8_t* data, std::size_t size)
{
    const auto file = writeScratchFile ("capture.nam", data, size);
    // One backend for the process, as the program keeps one; each input starts from nothing loaded.
    static auto& backend = []() -> ombrel::NamBackend&
    {
        static ombrel::NamBackend b;
        b.prepare (48000.0, blockSize);
        return b;
    }();
    backend.unload();
    if (backend.load (file).failed())
    {
        require (! backend.isLoaded(), "a refused capture is not loaded");
        return;
    }

    // An accepted capture runs; its output may be anything a model computes, but the call must be safe.
    auto block = testBlock();
    backend.process (block, 0, 0.0f);
}

void impulseResponse (const std::uint8_t* data, std::size_t size)
{
    const auto file = writeScratchFile ("response.wav", data, size);
    static auto& cabinet = []() -> ombrel::CabinetBackend&
    {
        static ombrel::CabinetBackend c;
        c.prepare (48000.0, blockSize);
        return c;
    }();
    cabinet.unload();
    if (cabinet.load (file).failed())
    {
        require (! cabinet.isLoaded(), "a refused response is not loaded");
        return;
    }

    auto block = testBlock();
    cabinet.process (block);
    require (finite (block), "a loaded response gives finite output for a finite input");
}
} // namespace korvane::fuzz
