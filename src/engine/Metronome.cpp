// The click track the device callback adds after the rig: a 30 ms sine burst at the live rig's
// tempo, 1600 Hz on beat 1 of the bar and 1100 Hz (at 0.72 of the level) on the others.

#include <algorithm>
#include <cmath>

#include "engine/EngineImpl.h"

namespace ombrel
{
namespace
{
constexpr float silentLevelGain = 0.001f;
/** The -24 dB default, for a level that is not a number. */
constexpr float defaultLevelGain = 0.063095726f;

float clickLevelGain (float levelDb) noexcept
{
    if (! std::isfinite (levelDb))
        return defaultLevelGain;
    if (levelDb < -60.0f)
        return silentLevelGain;
    return std::pow (10.0f, std::min (levelDb, -6.0f) / 20.0f);
}
} // namespace

void Engine::Impl::resetMetronome() noexcept
{
    metronomePhase = 1.0;
    clickSample = -1;
    beatIndex = 0;
    metronomeRunning = false;
}

void Engine::Impl::beginMetronomeBlock() noexcept
{
    const auto enabled = engine.metronomeEnabled.load (std::memory_order_acquire);
    metronomeGain.setTargetValue (enabled ? clickLevelGain (engine.metronomeLevelDb.load (std::memory_order_acquire))
                                          : 0.0f);
    beatsPerBar = std::clamp (engine.metronomeBeatsPerBar.load (std::memory_order_acquire), 1, 12);
    clickRouting = std::clamp (engine.metronomeRouting.load (std::memory_order_acquire), 0, 2);

    // Switching on restarts the bar, so the first click is the accented one, at the first sample.
    if (enabled && ! metronomeRunning)
    {
        metronomePhase = 1.0;
        beatIndex = 0;
    }
    metronomeRunning = enabled;

    const auto bpm = std::clamp ((double) activeRig->currentParameters.bpm, 30.0, 240.0);
    metronomeIncrement = bpm / (sampleRate * 60.0);
    clickLength = (int) (0.03 * sampleRate);
}

float Engine::Impl::metronomeStep() noexcept
{
    if (metronomeRunning)
    {
        if (metronomePhase >= 1.0)
        {
            metronomePhase -= std::floor (metronomePhase);
            accentClick = beatIndex == 0;
            beatIndex = (beatIndex + 1) % beatsPerBar;
            clickSample = 0;
        }
        metronomePhase += metronomeIncrement;
    }

    const auto h = metronomeGain.getNextValue();
    if (clickSample < 0 || clickSample >= clickLength)
    {
        clickSample = -1;
        return 0.0f;
    }

    const auto t = clickSample / sampleRate;
    ++clickSample;
    const auto attack = std::min (t / 0.0004, 1.0);
    const auto release = std::min ((0.03 - t) / 0.003, 1.0);
    const auto omega = 6.2831855 * (accentClick ? 1600.0 : 1100.0);
    const auto weight = accentClick ? 1.0 : 0.72;
    return (float) (h * attack * std::exp (-t / 0.005) * release * weight * std::sin (omega * t));
}

} // namespace ombrel
