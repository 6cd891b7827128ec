#pragma once

#include "model/CalibrationReadings.h"
#include "model/ParametricEq.h"

#include <array>

namespace ombrel::ToneAssist
{

/** What the player chose in the style controls. */
struct Options
{
    int style = 0;          // 0 Balanced, 1 Worship, 2 Pop, 3 Rock, 4 Blues, 5 Metal, 6 Funk, 7 Jazz
    int character = 0;      // 0 Clean, 1 Edge, 2 Drive
    float limitDb = 3.0f;   // largest boost or cut; exactly 3 or 6
};

/** A starting equaliser for the measured instrument, or the reason there is none (`ok` false). */
struct Suggestion
{
    bool ok = false;
    float confidence = 0.0f;                // 0..1
    std::array<float, 6> sixBandDb {};      // gains at 100, 250, 630, 1600, 4000, 8000 Hz
    std::array<float, 10> octaveDb {};      // gains at ParametricEq::octaveCentres
    bool octaveReady = false;               // the ten octave gains were produced
    int octaveBandCount = 0;                // usable octave readings counted
    float outputCompensationDb = 0.0f;      // -3..0: takes back the loudness the curve adds
    int bandCount = 0;                      // usable six-band readings counted
    const char* message = "Record a dry guitar phrase first.";   // a string literal, never owned
};

/** Compares the measured spectrum, relative to the phrase's RMS level, with a fixed target spectrum,
    adds the offsets of the chosen style and character, smooths, limits to the correction limit and
    quantises to 0.1 dB. Deterministic and free of allocation; refusals come back as `ok` false with
    a message for the player. An invalid octave measurement refuses the whole suggestion but leaves
    the six-band gains, the confidence and their compensation in the record. */
Suggestion suggest (const CalibrationReadings& readings, Options options) noexcept;

namespace _detail
{
    /** x to the nearest multiple of 0.1, halves away from zero (0.25 gives 0.3, -0.25 gives -0.3). */
    float quantiseTenth (float x) noexcept;

    /** The cut, -3..0 dB in 0.1 dB steps, that undoes the power gain of `curve` over a measured
        spectrum: `relativeDb`[i] is the level (relative to the phrase RMS) at the curve's centre i,
        for the first curve.bandCount bands. A boosting curve gives a negative value, a cutting one 0. */
    float outputCompensationDb (const ParametricEq::Settings& curve, const float* relativeDb) noexcept;
} // namespace _detail

} // namespace ombrel::ToneAssist
