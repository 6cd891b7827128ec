/*
 * Mixes the acoustic pickup with a microphone into the rig's input, and on request finds a tone
 * that is building into feedback. mixAcousticInput ramps its gains toward targets read from the
 * engine's atomics, delays the view, then writes one mono sample to up to two channels.
 * FeedbackFinder::process runs a Goertzel bank and passes each full frame to analyseFrame, which
 * reports a semitone once it keeps rising.
 */
#include "engine/EngineImpl.h"
#include "engine/FeedbackFinder.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{
namespace
{
/** The gain of a pickup or microphone level: at most +12 dB, and 0.001 below -60 dB. */
float levelGain (float db) noexcept
{
    // Example: -6 dB gives about 0.501, +20 dB is held at +12 dB (about 3.98), and -70 dB gives
    // 0.001.
    return db < -60.0f ? 0.001f : std::pow (10.0f, std::min (db, 12.0f) / 20.0f);
}
} // namespace

void Engine::Impl::mixAcousticInput (juce::AudioBuffer<float>& view, const float* pickup, const float* mic) noexcept
{
    const auto n = view.getNumSamples();
    const auto channels = std::min (view.getNumChannels(), 2);
    if (channels == 0)
        return;

    micMix.setTargetValue (engine.micEnabled.load (std::memory_order_acquire) ? 1.0f : 0.0f);
    pickupGain.setTargetValue (levelGain (engine.pickupLevelDb.load (std::memory_order_acquire)));
    const auto micLevel = levelGain (engine.micLevelDb.load (std::memory_order_acquire));
    // Inversion is the sign of the ramp target, so a polarity flip glides through zero instead of
    // stepping.
    micGain.setTargetValue (engine.micPolarityInverted.load (std::memory_order_acquire) ? -micLevel : micLevel);

    // The pickup is heard earlier than the microphone: delay it (up to 30 ms) to line the two up.
    const auto delayMs = std::clamp (engine.pickupDelayMs.load (std::memory_order_acquire), 0.0f, 30.0f);
    // The delay is in whole samples, truncated: 48000 Hz and 12.5 ms give 600.
    acousticPickupDelay.process (view, (int) (sampleRate * (double) delayMs / 1000.0));

    auto* const* data = view.getArrayOfWritePointers();
    for (int i = 0; i < n; ++i)
    {
        const auto t = micMix.getNextValue();
        const auto o = pickupGain.getNextValue();
        const auto m = micGain.getNextValue();
        const auto x = pickup != nullptr ? pickup[i] : 0.0f;
        const auto y = mic != nullptr ? mic[i] : 0.0f;
        // With t at 0 only the raw, undelayed pickup x is heard; at 1 it is the delayed view
        // sample times o plus the signed microphone. Example: t 0.5, x 0.2, delayed 0.2, o 1, m 1,
        // y 0.1 gives 0.1 + 0.5 · 0.3 = 0.25.
        const auto out = x * (1.0f - t) + t * (data[0][i] * o + m * y);
        for (int c = 0; c < channels; ++c)
            data[c][i] = out;
    }
    view.setNotClear();
}

void FeedbackFinder::process (const float* samples, int n, std::atomic<bool>& requested, std::atomic<float>& frequency) noexcept
{
    const auto timeout = (int) (8.0 * sampleRate);
    for (int i = 0; i < n; ++i)
    {
        if (! requested.load (std::memory_order_acquire))
        {
            active = false;
            return;
        }

        // On the first sample of a new request, the resonators and counters are cleared and 0 is
        // published, so an earlier result is never read as this one.
        if (! active)
        {
            s1.fill (0.0f);
            s2.fill (0.0f);
            samplesAccumulated = frames = risingFrames = lastPeakBin = totalSamples = 0;
            lastLevelDb = 0.0f;
            resultFrequency = 0.0f;
            frequency.store (0.0f, std::memory_order_release);
            active = true;
        }

        const auto x = samples[i];
        for (int k = 0; k < detectorCount; ++k)
        {
            const auto s0 = x + coefficients[(size_t) k] * s1[(size_t) k] - s2[(size_t) k];
            s2[(size_t) k] = s1[(size_t) k];
            s1[(size_t) k] = s0;
        }

        // After 8 s without a report the request is cleared. The next sample sees this and the
        // finder goes inactive, leaving 0 published.
        if (++totalSamples >= timeout)
        {
            requested.store (false, std::memory_order_release);
            continue;
        }

        if (++samplesAccumulated >= frameLength)
            analyseFrame (requested, frequency);
    }
}

void FeedbackFinder::analyseFrame (std::atomic<bool>& requested, std::atomic<float>& frequency) noexcept
{
    float powers[detectorCount];
    auto total = 0.0f;
    auto peakBin = 0;
    for (int k = 0; k < detectorCount; ++k)
    {
        const auto a = s1[(size_t) k], b = s2[(size_t) k];
        powers[k] = std::max (a * a + b * b - coefficients[(size_t) k] * a * b, 0.0f);
        total += powers[k];
        if (powers[k] > powers[peakBin])
            peakBin = k;
    }
    const auto peak = powers[peakBin];
    const auto levelDb = 10.0f * std::log10 (std::max (peak * 2.384185791015625e-7f, 1.0e-12f)); // 2^-22

    // Feedback is a tone that keeps growing on the same semitone and stands out of the rest.
    const bool rising = frames > 0 && peakBin == lastPeakBin && levelDb > lastLevelDb + 0.08f && peak > 0.27f * total
                        && levelDb > -45.0f;
    if (rising)
    {
        // The count is raised only after this test, so the report comes on the
        // risingFramesToReport-th consecutive rising frame.
        if (risingFrames >= risingFramesToReport - 1)
        {
            // Bins are semitones above 80 Hz: bin 12 gives 160 Hz.
            resultFrequency = (float) (80.0 * std::pow (2.0, peakBin / 12.0));
            frequency.store (resultFrequency, std::memory_order_release);
            requested.store (false, std::memory_order_release);
        }
        ++risingFrames;
    }
    else
    {
        risingFrames = 0;
    }

    lastLevelDb = levelDb;
    lastPeakBin = peakBin;
    ++frames;
    // The resonators restart, so each frame measures only its own samples.
    s1.fill (0.0f);
    s2.fill (0.0f);
    samplesAccumulated = 0;
}

} // namespace ombrel
