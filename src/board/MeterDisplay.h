#pragma once

#include "engine/Meters.h"

#include <array>

namespace ombrel
{

/** Display laws of the level meters and spectra: every reading the engine publishes becomes a falling level, a
    peak marker that holds for a second and then falls, and a clip or fault indication that holds for two.
    Plain value types, updated on the message thread with no allocation. */

namespace meter_display
{
constexpr float floorDb = -60.0f;
/** The bars fall this fast, in dB per second. */
constexpr double fallDbPerSecond = 24.0;
/** A peak marker falls this fast once its hold has run out. */
constexpr double markerFallDbPerSecond = 18.0;
constexpr double peakHoldSeconds = 1.0;
constexpr double clipHoldSeconds = 2.0;

/** 20 log10 (x) for a positive finite x, else -60, without an upper bound. */
float flooredDb (float linear) noexcept;
/** `flooredDb` clamped to -60..0. */
float meterDb (float linear) noexcept;
/** The time step a law may use: a reading with a time that is not finite or not positive freezes every fall and
    every hold, so one bad reading can neither drop a level at once nor hide a fault. */
double usableDt (double dtSeconds) noexcept;
} // namespace meter_display

/** One falling meter with its peak-hold marker. */
struct MeterDisplayState
{
    float level = meter_display::floorDb;
    float peak = meter_display::floorDb;
    double hold = 0.0;
    double clipHold = 0.0;

    /** Applies one meter level m (dBFS, -60..0) over the usable time step t: the bar falls at 24 dB/s, the marker
        holds 1 s, then falls at 18 dB/s and never sits below the bar. */
    void applyLevel (float m, double t) noexcept;
};

/** The input and output meters of one effect node, with its RMS and peak texts and its fault indication. */
struct EffectMeterDisplayState
{
    MeterDisplayState input, output;
    float inputRmsDb = meter_display::floorDb;
    float outputRmsDb = meter_display::floorDb;
    float inputPeakDb = meter_display::floorDb;
    float outputPeakDb = meter_display::floorDb;
    bool active = false;
    double faultHold = 0.0;

    /** Applies one reading of the node; returns the new fault hold. An inactive node empties at once. */
    double update (const NodeSignalReadings::Node& reading, double dtSeconds) noexcept;
};

/** The falling display of one 20-band spectrum. */
struct SpectrumDisplayState
{
    struct Band
    {
        float peakDb = meter_display::floorDb;
        float heldPeakDb = meter_display::floorDb;
        double holdSeconds = 0.0;
        double clipSeconds = 0.0;
    };

    SpectrumDisplayState() { rmsDb.fill (meter_display::floorDb); }

    std::array<float, SignalAnalysis::bandCount> rmsDb;
    std::array<Band, SignalAnalysis::bandCount> bands {};
    float limitHz = 21600.0f;

    /** Applies one analysis of a channel (0..2; anything else reads silence). Bands at or above the analysis
        limit reset. */
    void update (const SignalAnalysis& analysis, size_t channel, double dtSeconds) noexcept;

    /** Whether band i lies below the highest analysed frequency. */
    bool analysed (int band) const noexcept;
};

/** A port meter's law: the level and marker of `MeterDisplayState`, plus a clip hold of 2 s set by a peak of 1.0
    or more or by the reading's clip flag. */
void updatePortMeter (MeterDisplayState& meter, float linearPeak, bool clipFlag, double dtSeconds) noexcept;

} // namespace ombrel
