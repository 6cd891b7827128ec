#include "engine/LatencyAlignment.h"

#include <algorithm>

namespace ombrel
{

void LatencyAlignment::prepare (int lineSize)
{
    size = std::max (lineSize, 2);
    for (auto& line : lines)
        line.assign ((size_t) size, 0.0f);
    reset();
}

void LatencyAlignment::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    currentDelay = 0.0f;
    jump = true;
}

void LatencyAlignment::process (juce::AudioBuffer<float>& buffer, int delaySamples) noexcept
{
    const auto target = (float) std::clamp (delaySamples, 0, size - 2);
    if (jump)
    {
        currentDelay = target;
        jump = false;
    }

    constexpr float maxGlide = 1.0f / 64.0f;
    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto samples = buffer.getNumSamples();
    float* data[2] {};
    for (int c = 0; c < channels; ++c)
        data[c] = buffer.getWritePointer (c);

    for (int j = 0; j < samples; ++j)
    {
        currentDelay += std::clamp (target - currentDelay, -maxGlide, maxGlide);
        const auto whole = (int) currentDelay;
        const auto frac = currentDelay - (float) whole;
        const auto readA = (size + writeIndex - whole) % size;
        const auto readB = (readA + size - 1) % size;

        for (int c = 0; c < channels; ++c)
        {
            auto& line = lines[(size_t) c];
            line[(size_t) writeIndex] = data[c][j];
            data[c][j] = line[(size_t) readA] * (1.0f - frac) + line[(size_t) readB] * frac;
        }

        writeIndex = (writeIndex + 1) % size;
    }

    buffer.setNotClear();
}

} // namespace ombrel
