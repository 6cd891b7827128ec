#pragma once

#include <algorithm>
#include <cmath>

namespace ombrel::detail
{

/** Reads a circular line of `length` samples at a fractional `position` in [0, length) by linear
    interpolation between the sample at or below the position and the one after it (wrapping). */
inline float readLinear (const float* line, int length, float position) noexcept
{
    const auto lower = std::clamp ((int) position, 0, length - 1);
    const auto upper = lower + 1 < length ? lower + 1 : 0;
    const auto fraction = position - (float) lower;
    return line[lower] + fraction * (line[upper] - line[lower]);
}

/** A position `delay` samples behind `writeIndex` on a circular line, brought into [0, length). */
inline float positionBehind (int writeIndex, float delay, int length) noexcept
{
    auto position = (float) writeIndex - delay;
    if (position < 0.0f)
        position += (float) length;
    // Only a delay longer than the line lands here; wrap it in one step rather than loop on it.
    if (position < 0.0f)
        position = std::fmod (position, (float) length) + (float) length;
    return position;
}

} // namespace ombrel::detail
