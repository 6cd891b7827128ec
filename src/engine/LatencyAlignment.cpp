/*
 * Delays up to two channels through one ring line each, interpolating linearly between the sample
 * at the whole delay and the one before it. prepare sizes the lines and must come before process;
 * reset clears them and arms an instant jump to the next requested delay. process takes a
 * per-channel path while the delay holds still and a per-sample path while it glides toward a new
 * target.
 */
#include "engine/LatencyAlignment.h"

#include <algorithm>

namespace ombrel
{

void LatencyAlignment::prepare (int lineSize)
{
    // A minimum of 2 keeps the largest delay, size - 2, from going negative.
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
    // Example: a line of 8194 samples clamps a request of 9000 to 8192.
    const auto target = (float) std::clamp (delaySamples, 0, size - 2);
    if (jump)
    {
        currentDelay = target;
        jump = false;
    }

    // Example: a change from 0 to 128 samples glides for 128 × 64 = 8192 samples.
    constexpr float maxGlide = 1.0f / 64.0f;
    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto samples = buffer.getNumSamples();
    float* data[2] {};
    for (int c = 0; c < channels; ++c)
        data[c] = buffer.getWritePointer (c);

    // Positions wrap by comparison rather than by division: the delay is within 0 .. size - 2, so
    // every position is at most one line length out.
    const auto wrapped = [this] (int position) noexcept { return position < 0 ? position + size : position; };

    if (currentDelay == target)
    {
        // Not gliding: the read positions keep their distance from the write position for the
        // whole block, so each channel runs on its own with fixed weights.
        const auto whole = (int) currentDelay;
        const auto frac = currentDelay - (float) whole;
        const auto keep = 1.0f - frac;
        for (int c = 0; c < channels; ++c)
        {
            auto* line = lines[(size_t) c].data();
            auto* x = data[c];
            auto write = writeIndex;
            auto readA = wrapped (write - whole);
            auto readB = wrapped (readA - 1);
            for (int j = 0; j < samples; ++j)
            {
                // Writing before reading means a delay of 0 returns the sample just written.
                line[write] = x[j];
                x[j] = line[readA] * keep + line[readB] * frac;
                write = write + 1 == size ? 0 : write + 1;
                readA = readA + 1 == size ? 0 : readA + 1;
                readB = readB + 1 == size ? 0 : readB + 1;
            }
        }
        // Widened before the sum so a large block cannot overflow; e.g. 8190 + 256 in a line of
        // 8194 gives 252.
        writeIndex = (int) (((long long) writeIndex + samples) % size);
    }
    else
    {
        for (int j = 0; j < samples; ++j)
        {
            // All channels share the read positions of each sample, so the glide stays in step
            // across channels.
            currentDelay += std::clamp (target - currentDelay, -maxGlide, maxGlide);
            const auto whole = (int) currentDelay;
            const auto frac = currentDelay - (float) whole;
            const auto readA = wrapped (writeIndex - whole);
            const auto readB = wrapped (readA - 1);

            for (int c = 0; c < channels; ++c)
            {
                auto& line = lines[(size_t) c];
                line[(size_t) writeIndex] = data[c][j];
                data[c][j] = line[(size_t) readA] * (1.0f - frac) + line[(size_t) readB] * frac;
            }

            if (++writeIndex == size)
                writeIndex = 0;
        }
    }

    buffer.setNotClear();
}

} // namespace ombrel
