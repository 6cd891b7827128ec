/*
 * Runs one measurement in the engine. start() records the engine's input channel and sample rate
 * and starts measuring; poll() copies the engine's readings and treats progress that stands still
 * for stallMs as no audio; accept() ends the measurement with the final readings. usable() and
 * expireIfContextChanged() compare the recorded channel and rate with the engine's present ones.
 */
#include "panels/MeasurementSession.h"

#include "engine/Engine.h"

namespace ombrel
{

MeasurementSession::MeasurementSession (Engine& e, std::function<double()> c) : engine (e), clock (std::move (c))
{
}

void MeasurementSession::start (int seconds)
{
    last = {};
    measuring = true;
    channel = engine.inputChannel.load();
    sampleRate = engine.sampleRate.load();
    lastProgress = 0.0f;
    // The stall timer starts at start(), so a measurement that never reports progress is stopped
    // once stallMs has passed.
    lastProgressTime = clock();
    engine.startCalibration ((float) seconds);
}

MeasurementSession::Poll MeasurementSession::poll()
{
    last = engine.calibrationReadings();

    const auto now = clock();
    // Only rising progress resets the stall timer. For example, progress last rose at 1000 ms and
    // the clock now reads 3001 ms: the measurement has stalled.
    if (last.progress > lastProgress)
    {
        lastProgress = last.progress;
        lastProgressTime = now;
    }
    const bool stalled = last.measuring && now - lastProgressTime > stallMs;

    // An engine that stops without completing also ends the session.
    if (stalled || (! last.measuring && ! last.complete))
    {
        cancel();
        return Poll::stopped;
    }
    return last.complete && ! last.measuring ? Poll::finished : Poll::listening;
}

void MeasurementSession::accept (const CalibrationReadings& measured)
{
    // Readings accepted with no measurement running take the engine's present channel and rate as
    // their context.
    if (! measuring)
    {
        channel = engine.inputChannel.load();
        sampleRate = engine.sampleRate.load();
    }
    last = measured;
    measuring = false;
}

void MeasurementSession::cancel()
{
    if (measuring)
        engine.cancelCalibration();
    measuring = false;
}

bool MeasurementSession::contextHolds() const
{
    return engine.inputChannel.load() == channel && engine.sampleRate.load() == sampleRate;
}

bool MeasurementSession::expireIfContextChanged()
{
    if ((! measuring && ! last.complete) || contextHolds())
        return false;

    cancel();
    last = {};
    return true;
}

bool MeasurementSession::usable() const
{
    return last.complete && last.signalValid && ! measuring && contextHolds();
}

} // namespace ombrel
