#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace ombrel::detail
{

/** A linearly ramped control value with the semantics of the framework's linear SmoothedValue,
    including its tolerant target comparison: asking again for (almost) the present target does not
    restart the ramp, so a control that is re-sent every block keeps gliding where it was. */
class LinearRamp
{
public:
    /** Sets the ramp length to floor(seconds · sampleRate) samples and stops at the present target. */
    void reset (double sampleRate, double rampLengthInSeconds) noexcept
    {
        reset ((int) std::floor (rampLengthInSeconds * sampleRate));
    }

    /** Sets the ramp length in samples and stops at the present target. */
    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    /** Sets the ramp length to floor(seconds · sampleRate) samples and starts at `v` without moving. */
    void start (double sampleRate, double rampLengthInSeconds, float v) noexcept
    {
        reset (sampleRate, rampLengthInSeconds);
        setCurrentAndTargetValue (v);
    }

    void setCurrentAndTargetValue (float v) noexcept
    {
        target = current = v;
        countdown = 0;
    }

    void setTargetValue (float v) noexcept
    {
        if (approximatelyEqual (v, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (v);
            return;
        }

        target = v;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;

        if (countdown > 0)
            current += step;
        else
            current = target;

        return current;
    }

    float skip (int numSamples) noexcept
    {
        if (numSamples >= countdown)
        {
            setCurrentAndTargetValue (target);
            return target;
        }

        current += step * (float) numSamples;
        countdown -= numSamples;
        return current;
    }

    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    bool isSmoothing() const noexcept { return countdown > 0; }
    int getRampLength() const noexcept { return stepsToTarget; }

private:
    static bool approximatelyEqual (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const auto diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min()
            || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    float current = 0.0f;
    float target = 0.0f;
    int countdown = 0;
    float step = 0.0f;
    int stepsToTarget = 0;
};

/** N ramps advanced together, in the order of the owning block's controls. The owner sets each
    ramp's length and value when it prepares. */
template <std::size_t N>
struct SmoothControls
{
    std::array<LinearRamp, N> ramps {};

    void target (const std::array<float, N>& values) noexcept
    {
        for (std::size_t k = 0; k < N; ++k)
            ramps[k].setTargetValue (values[k]);
    }

    std::array<float, N> tick() noexcept
    {
        std::array<float, N> values {};
        for (std::size_t k = 0; k < N; ++k)
            values[k] = ramps[k].getNextValue();
        return values;
    }

    /** Gives every ramp the same length and starts it at `values` without moving. */
    void start (double sampleRate, double rampLengthInSeconds, const std::array<float, N>& values) noexcept
    {
        for (std::size_t k = 0; k < N; ++k)
            ramps[k].start (sampleRate, rampLengthInSeconds, values[k]);
    }

    LinearRamp& operator[] (std::size_t k) noexcept { return ramps[k]; }
    const LinearRamp& operator[] (std::size_t k) const noexcept { return ramps[k]; }
};

/** Coefficient of a one-pole follower with a time constant of `milliseconds`: the follower moves toward
    its input x as e = x + (e - x) · c. */
inline float onePoleCoefficient (double sampleRate, float milliseconds) noexcept
{
    return std::exp (-1.0f / (float) (sampleRate * milliseconds * 0.001));
}

/** The same for a time constant that comes from a control, raised to at least 0.05 ms first. */
inline float onePoleCoefficientForControl (double sampleRate, float milliseconds) noexcept
{
    return onePoleCoefficient (sampleRate, std::max (milliseconds, 0.05f));
}

} // namespace ombrel::detail
