#pragma once

namespace ombrel
{

/** The host's input noise reduction. For now it holds the rate it was prepared for; learning and
    reduction come with their own work. */
class NoiseReduction
{
public:
    void prepare (double rate) noexcept { sampleRate = rate; }

    double sampleRate = 48000.0;
};

} // namespace ombrel
