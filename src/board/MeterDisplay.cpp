/*
 * Turns linear signal levels into decibel displays that fall smoothly between readings. flooredDb
 * and meterDb convert to dB with a floor, and meterDb also caps at 0. usableDt turns a bad frame
 * time into zero elapsed time. applyFall supplies the shared ballistics: the level drops at
 * fallDbPerSecond unless the new reading is higher, and a held marker latches each new peak, waits
 * peakHoldSeconds, then falls at markerFallDbPerSecond. Port meters, effect meters and spectrum
 * bands all advance through it once per update with the elapsed seconds.
 */
#include "board/MeterDisplay.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{
namespace meter_display
{
float flooredDb (float linear) noexcept
{
    // The negated test also catches NaN. Zero, negative and non-finite inputs all read as the
    // floor.
    if (! (linear > 0.0f) || ! std::isfinite (linear))
        return floorDb;
    return std::max (20.0f * std::log10 (linear), floorDb);
}

float meterDb (float linear) noexcept
{
    // Meters stop at 0 dB. flooredDb still returns values above 0, such as +3 dB, for the numeric
    // readouts.
    return std::min (flooredDb (linear), 0.0f);
}

double usableDt (double dtSeconds) noexcept
{
    return std::isfinite (dtSeconds) && dtSeconds > 0.0 ? dtSeconds : 0.0;
}
} // namespace meter_display

using namespace meter_display;

namespace
{
/** The falling level, held marker and hold time shared by the meters and the spectrum bands. */
void applyFall (float m, double t, float& level, float& held, double& hold) noexcept
{
    level = std::max (m, (float) (level - fallDbPerSecond * t));
    if (m > floorDb && m >= held)
    {
        held = m;
        hold = peakHoldSeconds;
        return;
    }

    // The marker falls only for the time past its hold. For example, with hold 0.1 and t 0.25 it
    // falls for 0.15 s and the hold ends at 0.
    const auto over = std::max (t - hold, 0.0);
    hold = std::max (hold - t, 0.0);
    held = std::max (level, (float) (held - markerFallDbPerSecond * over));
}
} // namespace

void MeterDisplayState::applyLevel (float m, double t) noexcept
{
    applyFall (m, t, level, peak, hold);
}

double EffectMeterDisplayState::update (const NodeSignalReadings::Node& reading, double dtSeconds) noexcept
{
    active = reading.active;
    if (! active)
    {
        *this = {};
        return 0.0;
    }

    const auto t = usableDt (dtSeconds);
    const auto side = [t] (MeterDisplayState& meter, float& peakDb, float& rmsDb, float peak, float rms) {
        meter.applyLevel (meterDb (peak), t);
        meter.clipHold = 0.0;
        peakDb = std::max (flooredDb (peak), (float) (peakDb - fallDbPerSecond * t));
        rmsDb = flooredDb (rms);
    };

    side (input, inputPeakDb, inputRmsDb, reading.inputPeak, reading.inputRms);
    side (output, outputPeakDb, outputRmsDb, reading.outputPeak, reading.outputRms);

    faultHold = reading.failed ? clipHoldSeconds : std::max (faultHold - t, 0.0);
    return faultHold;
}

bool SpectrumDisplayState::analysed (int band) const noexcept
{
    return band >= 0 && band < SignalAnalysis::bandCount && SignalAnalysis::centres[(size_t) band] < limitHz;
}

void SpectrumDisplayState::update (const SignalAnalysis& analysis, size_t channel, double dtSeconds) noexcept
{
    limitHz = analysis.limitHz;
    const auto t = usableDt (dtSeconds);
    // An unknown channel reads as silence, so its bands fall to the floor.
    const bool known = channel < (size_t) SignalAnalysis::channelCount;

    for (int i = 0; i < SignalAnalysis::bandCount; ++i)
    {
        auto& band = bands[(size_t) i];
        if (! analysed (i))
        {
            rmsDb[(size_t) i] = floorDb;
            band = {};
            continue;
        }

        const auto peak = known ? analysis.bandPeak[channel][(size_t) i] : 0.0f;
        const auto rms = known ? analysis.bandRms[channel][(size_t) i] : 0.0f;
        const bool over = std::isfinite (peak) && peak >= 1.0f;

        rmsDb[(size_t) i] = meterDb (rms);
        applyFall (meterDb (peak), t, band.peakDb, band.heldPeakDb, band.holdSeconds);
        band.clipSeconds = over ? clipHoldSeconds : std::max (band.clipSeconds - t, 0.0);
    }
}

void updatePortMeter (MeterDisplayState& meter, float linearPeak, bool clipFlag, double dtSeconds) noexcept
{
    const auto t = usableDt (dtSeconds);
    // A linear peak of 1 or more, or the engine's clip flag, restarts the clip hold.
    const bool over = std::isfinite (linearPeak) && linearPeak >= 1.0f;
    meter.applyLevel (meterDb (linearPeak), t);
    meter.clipHold = over || clipFlag ? clipHoldSeconds : std::max (meter.clipHold - t, 0.0);
}

} // namespace ombrel
