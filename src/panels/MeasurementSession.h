#pragma once

#include <functional>

#include "model/CalibrationReadings.h"

namespace ombrel
{

class Engine;

/** One timed measurement of the instrument input through the engine, as the tone panels run it:
    started for a chosen length, polled by the panel's timer, stopped when no audio arrives, and bound
    to the input channel and sample rate it was taken at, so that a change of either expires it.

    The readings of the last measurement stay until the next start or until they expire. The session
    never stops the engine's measurement on its own destruction: its owner cancels where it stops its
    timer. Message thread only. */
class MeasurementSession
{
public:
    /** A measurement whose progress stands still this long while the engine still measures has no
        audio arriving. */
    static constexpr double stallMs = 2000.0;

    /** `clock` gives the milliseconds a stall is timed in. */
    MeasurementSession (Engine& engine, std::function<double()> clock);

    /** What one poll of a running measurement found. */
    enum class Poll
    {
        listening,  // still running; the readings carry the progress
        finished,   // complete: hand the readings to accept
        stopped     // ended without completing, or stalled; cancelled in the engine and over
    };

    /** Forgets the last readings, takes the engine's input channel and sample rate as the
        measurement's context and asks the engine for a measurement of `seconds`. */
    void start (int seconds);

    /** Reads the engine's measurement into the readings and says what it found. Call only while
        measuring. */
    Poll poll();

    /** Takes `measured` as the result and ends the measurement. Readings that arrive while none runs
        belong to the engine's present input channel and sample rate. */
    void accept (const CalibrationReadings& measured);

    /** Cancels a running measurement in the engine; the readings stay. */
    void cancel();

    /** When a measurement runs or a complete one is held and the engine's input channel or sample
        rate is no longer the one it was taken at: cancels it, forgets the readings and returns true. */
    bool expireIfContextChanged();

    bool isMeasuring() const noexcept { return measuring; }
    const CalibrationReadings& readings() const noexcept { return last; }

    /** A complete measurement with a valid signal, no longer running, taken on the input channel and
        at the sample rate the engine has now. */
    bool usable() const;

private:
    bool contextHolds() const;

    Engine& engine;
    std::function<double()> clock;
    bool measuring = false;
    CalibrationReadings last;
    int channel = 0;
    double sampleRate = 0.0;
    float lastProgress = 0.0f;
    double lastProgressTime = 0.0;
};

} // namespace ombrel
