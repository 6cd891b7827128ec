/*
 * Scales a whole buffer in place with six per-sample processors: gate, compressor, volume, boost,
 * auto-swell and limiter. The level-driven ones take each sample's peak across the channels and
 * apply one gain to every channel, so the stereo image holds. Gate and Compressor derive their
 * coefficients from the settings on each call. Volume, Boost, AutoSwell and Limiter instead ramp
 * their settings through SmoothControls started in prepare, and refresh costly coefficients only
 * every 16 samples. prepare must run before process, and the reset methods shown leave the ramps
 * alone.
 */
#include "dsp/Dynamics.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <limits>

namespace ombrel
{

namespace
{
// Coefficients that follow ramped controls are refreshed at the first sample of every call and then
// every 16 samples: cheap enough, and short calls still see fresh values.
constexpr int coefficientInterval = 16;

float gainFromDb (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

/** A dB-to-gain conversion that only recomputes when the dB value changes, for controls that are
    usually at rest. */
struct DbGain
{
    // NaN compares unequal to every value, so the first call always computes the gain.
    float db = std::numeric_limits<float>::quiet_NaN();
    float gain = 1.0f;

    float operator() (float newDb) noexcept
    {
        if (newDb != db)
        {
            db = newDb;
            gain = gainFromDb (newDb);
        }
        return gain;
    }
};

/** Sets each ramp's length and starts it at its value without moving. */
template <std::size_t N>
void startRamps (detail::SmoothControls<N>& ramps, double sampleRate, double seconds,
                 const std::array<float, N>& values) noexcept
{
    for (std::size_t k = 0; k < N; ++k)
    {
        // The ramp is reset first so that setting current and target together starts it at rest on
        // the value.
        ramps[k].reset (sampleRate, seconds);
        ramps[k].setCurrentAndTargetValue (values[k]);
    }
}

float peakAt (float* const* channels, int numChannels, int i) noexcept
{
    // Starting at 0 makes a buffer without channels read as silence.
    auto peak = 0.0f;
    for (int c = 0; c < numChannels; ++c)
        peak = std::max (peak, std::abs (channels[c][i]));
    return peak;
}

void applyGain (float* const* channels, int numChannels, int i, float gain) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        channels[c][i] *= gain;
}

/** The follower step e = x + (e − x)·c with the attack coefficient while x rises above e. */
float follow (float e, float x, float attack, float release) noexcept
{
    // Example: with attack 0.9, e = 0 and x = 1 the follower moves to 0.1.
    return x + (e - x) * (x > e ? attack : release);
}
} // namespace

//==============================================================================
void Gate::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // The envelope falls with the 30 constant, the gain opens with 1.5, and the hold lasts 25 ms
    // (1200 samples at 48 kHz).
    envelopeRelease = detail::onePoleCoefficient (sampleRate, 30.0f);
    gainAttack = detail::onePoleCoefficient (sampleRate, 1.5f);
    holdLength = (int) (0.025 * sampleRate);
    reset();
}

void Gate::reset() noexcept
{
    env = 0.0f;
    currentGain = 0.0f;
    hold = 0;
    open = false;
}

void Gate::process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept
{
    // Below -100 dB the setting means "practically always open"; above -10 dB a gate would chop playing.
    const auto threshold = settings.thresholdDb < -100.0f ? 0.00001f
                                                          : gainFromDb (std::min (settings.thresholdDb, -10.0f));
    // Hysteresis: the gate opens at the threshold but closes only below 0.55 of it (about -5.2
    // dB), so a level hovering near the threshold does not chatter.
    const auto closeBelow = 0.55f * threshold;
    const auto gainRelease = detail::onePoleCoefficient (sampleRate, std::clamp (settings.releaseMs, 10.0f, 1500.0f));

    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto peak = peakAt (channels, numChannels, i);
        // The envelope jumps up to a new peak at once and falls smoothly.
        env = peak > env ? peak : envelopeRelease * env + (1.0f - envelopeRelease) * peak;

        // Reaching the threshold opens the gate and refills the hold.
        if (env >= threshold)
        {
            open = true;
            hold = holdLength;
        }
        else if (hold >= 1)
        {
            --hold;
        }

        auto target = 0.0f;
        // Closing needs both a low envelope and an empty hold; between closeBelow and the
        // threshold the gate keeps its state.
        if (env < closeBelow && hold == 0)
            open = false;
        else
            target = open ? 1.0f : 0.0f;

        // Opening moves with the fixed gain attack, closing with the release setting.
        currentGain = target + (currentGain - target) * (target > currentGain ? gainAttack : gainRelease);
        applyGain (channels, numChannels, i, currentGain);
    }
}

//==============================================================================
void Compressor::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void Compressor::reset() noexcept
{
    env = 0.0f;
    smoothedReduction = 0.0f;
}

void Compressor::process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept
{
    const auto attack = detail::onePoleCoefficient (sampleRate, std::clamp (settings.attackMs, 0.1f, 100.0f));
    const auto release = detail::onePoleCoefficient (sampleRate, std::clamp (settings.releaseMs, 10.0f, 1500.0f));
    const auto threshold = std::clamp (settings.thresholdDb, -60.0f, 0.0f);
    // Below -12 dB the makeup is pinned to 0.25118864, the -12 dB gain; above +24 dB it is capped.
    const auto makeup = settings.makeupDb < -12.0f ? 0.25118864f : gainFromDb (std::min (settings.makeupDb, 24.0f));
    const auto mix = std::clamp (settings.mix, 0.0f, 1.0f);
    // Slope of the reduction above the knee; a ratio below 1 would expand, so it compresses nothing.
    const auto slope = settings.ratio < 1.0f ? 0.0f : 1.0f / std::min (settings.ratio, 20.0f) - 1.0f;

    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        env = follow (env, peakAt (channels, numChannels, i), attack, release);
        // The 1e-8 floor (-160 dB) keeps log10 finite on silence.
        const auto over = 20.0f * std::log10 (std::max (env, 1e-8f)) - threshold;

        // 6 dB soft knee around the threshold.
        auto reduction = 0.0f;
        // Above the knee, ratio 4 (slope -0.75) and 9 dB over give -6.75 dB. The quadratic meets
        // the line at over = 3 (slope·36/12 = 3·slope) and reaches 0 at -3, so the curve has no
        // step.
        if (over >= 3.0f)
            reduction = slope * over;
        else if (over > -3.0f)
            reduction = slope * (over + 3.0f) * (over + 3.0f) / 12.0f;

        // Deeper reduction moves with the attack time, recovery with the release time.
        smoothedReduction = reduction + (smoothedReduction - reduction) * (reduction < smoothedReduction ? attack : release);

        // Mix blends the compressed gain with unity: mix 0.5 and -6 dB give 0.5·0.501·makeup +
        // 0.5.
        applyGain (channels, numChannels, i, mix * gainFromDb (smoothedReduction) * makeup + (1.0f - mix));
    }
}

//==============================================================================
void Volume::prepare (double sampleRate, const Settings& settings) noexcept
{
    // The curve is cast to float so a change of curve ramps too.
    startRamps<2> (ramps, sampleRate, 0.015, { settings.position, (float) settings.curve });
}

void Volume::process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept
{
    ramps.target ({ settings.position, (float) settings.curve });

    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto [p, v] = ramps.tick();
        // Curve 0 gives the linear p and curve 1 gives p²; for example p = 0.5 and v = 1 give
        // 0.25.
        applyGain (channels, numChannels, i, p * (1.0f - v) + p * p * v);
    }
}

//==============================================================================
void Boost::prepare (double newSampleRate, const Settings& settings) noexcept
{
    sampleRate = newSampleRate;
    startRamps<2> (ramps, sampleRate, 0.025, { settings.db, settings.tone });
    // Designed here so the first block already has the preset's shelf.
    filter.shelf (sampleRate, 1400.0f, 6.0f * settings.tone, true);
    reset();
}

void Boost::reset() noexcept
{
    filter.clear();
}

void Boost::process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept
{
    ramps.target ({ settings.db, settings.tone });

    // Only the first two channels are filtered and scaled; any others pass unchanged.
    const auto numChannels = std::min (buffer.getNumChannels(), 2);
    auto* const* channels = buffer.getArrayOfWritePointers();
    // A fresh DbGain per call computes on the first sample and then only while the level ramp
    // moves.
    DbGain level;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto [db, tone] = ramps.tick();
        // The ramps still step with no channels, so they stay in time with the audio.
        if (numChannels == 0)
            continue;

        // The shelf boosts up to 6 dB at 1400 Hz as the ramped tone goes from 0 to 1.
        if (i % coefficientInterval == 0)
            filter.shelf (sampleRate, 1400.0f, 6.0f * tone, true);

        const auto g = level (db);
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] = g * filter.tick (channels[c][i], c);
    }
}

//==============================================================================
void AutoSwell::prepare (double newSampleRate, const Settings& settings) noexcept
{
    sampleRate = newSampleRate;
    startRamps<4> (ramps, sampleRate, 0.025, { settings.attackMs, settings.releaseMs, settings.thresholdDb, settings.mix });
    // The detector's own times are fixed; the attack and release controls shape the swell's gain
    // instead.
    detectorAttack = detail::onePoleCoefficient (sampleRate, 0.5f);
    detectorRelease = detail::onePoleCoefficient (sampleRate, 30.0f);
    reset();
}

void AutoSwell::reset() noexcept
{
    env = 0.0f;
    currentGain = 0.0f;
    open = false;
}

void AutoSwell::process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept
{
    ramps.target ({ settings.attackMs, settings.releaseMs, settings.thresholdDb, settings.mix });

    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();
    auto attack = 0.0f, release = 0.0f, threshold = 0.0f;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto [attackMs, releaseMs, thresholdDb, mix] = ramps.tick();
        // Because i = 0 always passes this test, attack, release and threshold are set before
        // their first use.
        if (i % coefficientInterval == 0)
        {
            attack = detail::onePoleCoefficientForControl (sampleRate, attackMs);
            release = detail::onePoleCoefficientForControl (sampleRate, releaseMs);
            threshold = gainFromDb (thresholdDb);
        }

        env = follow (env, peakAt (channels, numChannels, i), detectorAttack, detectorRelease);

        // It opens above the threshold and closes only under half of it (-6 dB), so a level near
        // the threshold does not flutter.
        if (env > threshold)
            open = true;
        else if (env < 0.5f * threshold)
            open = false;

        const auto target = open ? 1.0f : 0.0f;
        // Rising toward 1 follows the attack control, which makes the swell; falling follows the
        // release control.
        currentGain = target + (currentGain - target) * (target > currentGain ? attack : release);

        // Mix 0 leaves the signal untouched and mix 1 applies the full swell gain.
        applyGain (channels, numChannels, i, currentGain * mix + (1.0f - mix));
    }
}

//==============================================================================
void Limiter::prepare (double newSampleRate, const Settings& settings) noexcept
{
    sampleRate = newSampleRate;
    startRamps<2> (ramps, sampleRate, 0.025, { settings.ceilingDb, settings.releaseMs });
    reset();
}

void Limiter::reset() noexcept
{
    currentGain = 1.0f;
}

void Limiter::process (juce::AudioBuffer<float>& buffer, const Settings& settings) noexcept
{
    ramps.target ({ settings.ceilingDb, settings.releaseMs });

    const auto numChannels = buffer.getNumChannels();
    auto* const* channels = buffer.getArrayOfWritePointers();
    DbGain ceiling;
    auto release = 0.0f;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto [ceilingDb, releaseMs] = ramps.tick();
        if (i % coefficientInterval == 0)
            release = detail::onePoleCoefficientForControl (sampleRate, releaseMs);

        // This is the gain that brings this sample's peak to the ceiling, never above 1. Example:
        // ceiling -1 dB (0.891) and peak 1.2 give 0.743. The 1e-12 floor avoids dividing by zero.
        const auto target = std::min (ceiling (ceilingDb) / std::max (peakAt (channels, numChannels, i), 1e-12f), 1.0f);
        // A lower target is taken at once, so a peak over the ceiling is pulled down on the same
        // sample; recovery follows the release.
        currentGain = target < currentGain ? target : target + (currentGain - target) * release;

        applyGain (channels, numChannels, i, currentGain);
    }
}

} // namespace ombrel
