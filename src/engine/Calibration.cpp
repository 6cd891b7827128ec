/*
 * Measures the instrument input and the rig's outputs for a requested time, then publishes levels,
 * band energies and suggestions to the message thread. start and cancel only raise the generation
 * in the request word. beginBlock notices a changed word, clears the accumulators and sets a
 * sample target. input accumulates RMS, peak and band energy up to that target, and output follows
 * behind it. finish stores the results before marking the state complete. readings trusts results
 * only when the accepted generation matches the request, and suggestEqMatch compares two completed
 * readings.
 */
#include "engine/Calibration.h"

#include <algorithm>

#include <juce_core/juce_core.h>

namespace ombrel
{
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
// This mask selects the duration and also wraps the incremented generation to 32 bits.
constexpr std::uint64_t durationMask = 0xffffffffu;

/** 20 log10 of the value floored at 1e-6, so the lowest level is -120 dB. */
float decibels (double linear) noexcept
{
    // Examples: 1.0 gives 0 dB, 0.5 about -6.02 dB, and 0 gives -120 dB.
    return (float) (20.0 * std::log10 (std::max (linear, 1.0e-6)));
}
} // namespace

void CalibrationAnalyser::prepare (double rate) noexcept
{
    sampleRate = rate;
    // A new generation with duration 0 makes the next beginBlock go idle, which drops any pending
    // request.
    raiseGeneration (0);
    active = false;
    stateFlag.store (idle, std::memory_order_release);

    for (size_t k = 0; k < bands.size(); ++k)
    {
        auto& band = bands[k];
        const auto centre = (double) centres[k];
        // Example at 38 kHz: the 16 kHz band is usable (the limit is 17.1 kHz) but is designed at
        // 15.2 kHz. At 32 kHz it is unusable.
        band.usable = centre < 0.45 * rate;
        const auto f = std::min (centre, 0.4 * rate);
        band.designFrequency = (float) f;
        const auto w = juce::MathConstants<double>::twoPi * f / rate;
        // With alpha = sin w / (2 · 1.1), this band-pass has unity gain at f. All coefficients are
        // divided by 1 + alpha.
        const auto alpha = std::sin (w) / 2.2;
        const auto norm = 1.0 + alpha;
        band.b0 = (float) (alpha / norm);
        band.b1 = 0.0f;
        band.b2 = (float) (-alpha / norm);
        band.a1 = (float) (-2.0 * std::cos (w) / norm);
        band.a2 = (float) ((1.0 - alpha) / norm);
        band.s1 = band.s2 = 0.0f;
    }
}

void CalibrationAnalyser::raiseGeneration (std::uint32_t milliseconds) noexcept
{
    // On failure, compare_exchange_weak reloads word, so the generation is raised on whatever was
    // last stored.
    auto word = request.load (std::memory_order_acquire);
    for (;;)
    {
        const auto generation = ((word >> 32) + 1) & durationMask;
        if (request.compare_exchange_weak (word, (generation << 32) | milliseconds, std::memory_order_release,
                                           std::memory_order_acquire))
            return;
    }
}

void CalibrationAnalyser::start (float seconds) noexcept
{
    double milliseconds = 20000.0;
    if (std::isfinite (seconds))
        milliseconds = seconds < 1.0f ? 1000.0 : std::round (std::min ((double) seconds, 30.0) * 1000.0);
    raiseGeneration ((std::uint32_t) std::clamp (milliseconds, 0.0, 30000.0));
}

void CalibrationAnalyser::beginBlock (float presetOutputDb) noexcept
{
    // This is refreshed every slice, so finish starts from the latest preset level.
    presetOutput = presetOutputDb;

    const auto word = request.load (std::memory_order_acquire);
    // Each start changes the word through its generation, so even a repeat of the same duration is
    // taken up once, at the next slice.
    if (word == lastRequest)
        return;
    lastRequest = word;

    const auto milliseconds = word & durationMask;
    // Example: 48000 Hz and 2000 ms give 96000 samples.
    target = (std::uint64_t) (sampleRate * (double) milliseconds * 0.001);
    for (auto& band : bands)
        band.s1 = band.s2 = 0.0f;
    energies.fill (0.0);
    inputCount = outputCount = 0;
    inputSum = inputPeakValue = 0.0;
    unclippedPeak = 0.0;
    outputSums.fill (0.0);
    outputPeaks.fill (0.0);

    // Duration 0 (cancel or prepare) leaves the analyser idle. The state is stored before the
    // accepted generation, so a reader that sees the generation match also sees this state.
    active = milliseconds != 0;
    progress.store (0.0f, relaxed);
    stateFlag.store (active ? measuring : idle, std::memory_order_release);
    acceptedGeneration.store ((std::uint32_t) (word >> 32), std::memory_order_release);
}

void CalibrationAnalyser::input (const float* samples, int n) noexcept
{
    if (! active)
        return;
    // Only the samples left before the target are taken: with target 96000, inputCount 95900 and n
    // 256, count is 100.
    const auto count = (int) std::min<std::uint64_t> ((std::uint64_t) n, target - std::min (inputCount, target));
    for (int i = 0; i < count; ++i)
    {
        const auto x = std::isfinite (samples[i]) ? samples[i] : 0.0f;
        inputSum += (double) x * (double) x;
        inputPeakValue = std::max (inputPeakValue, (double) std::abs (x));
        // Non-finite samples count as 0. The filters get a value clamped to ±16 so their states
        // stay bounded, while RMS and peak use the unclamped value.
        const auto clamped = std::clamp (x, -16.0f, 16.0f);
        for (size_t k = 0; k < bands.size(); ++k)
        {
            auto& b = bands[k];
            if (! b.usable)
                continue;
            const auto y = b.b0 * clamped + b.s1;
            b.s1 = b.s2 + b.b1 * clamped - b.a1 * y;
            b.s2 = b.b2 * clamped - b.a2 * y;
            energies[k] += (double) y * (double) y;
        }
    }
    inputCount += (std::uint64_t) count;
}

void CalibrationAnalyser::output (float out1, float out2, float rig1, float rig2) noexcept
{
    // Output accumulates no more samples than the input has, and reaching the target here ends the
    // measurement.
    if (! active || outputCount >= inputCount)
        return;

    const double outs[2] = { std::isfinite (out1) ? out1 : 0.0, std::isfinite (out2) ? out2 : 0.0 };
    for (size_t k = 0; k < 2; ++k)
    {
        outputSums[k] += outs[k] * outs[k];
        outputPeaks[k] = std::max (outputPeaks[k], std::abs (outs[k]));
    }
    for (const auto rig : { rig1, rig2 })
        if (std::isfinite (rig))
            unclippedPeak = std::max (unclippedPeak, (double) std::abs (rig));

    if (++outputCount >= target)
        finish();
}

void CalibrationAnalyser::finish() noexcept
{
    // The divisor is at least 1, so a zero target cannot divide by zero.
    const auto u = (double) std::max<std::uint64_t> (target, 1);
    const auto rmsDb = decibels (std::sqrt (inputSum / u));
    const auto peakDb = decibels (inputPeakValue);
    const bool valid = peakDb > -45.0f && rmsDb > -65.0f;

    auto level = presetOutput;
    if (unclippedPeak > 0.001)
        level = std::clamp (presetOutput - 6.0f - decibels (unclippedPeak), -60.0f, 6.0f);

    results[inputRms].store (rmsDb, relaxed);
    results[inputPeak].store (peakDb, relaxed);
    // The trim aims the input peak at -12 dB: a peak of -20 dB suggests +8. An invalid signal
    // suggests 0.
    results[trim].store (valid ? std::clamp (-12.0f - peakDb, -24.0f, 24.0f) : 0.0f, relaxed);
    results[outputLevel].store (level, relaxed);
    results[output1Rms].store (decibels (std::sqrt (outputSums[0] / u)), relaxed);
    results[output2Rms].store (decibels (std::sqrt (outputSums[1] / u)), relaxed);
    results[output1Peak].store (decibels (outputPeaks[0]), relaxed);
    results[output2Peak].store (decibels (outputPeaks[1]), relaxed);
    for (size_t k = 0; k < bands.size(); ++k)
        results[firstBand + k].store (bands[k].usable ? decibels (std::sqrt (energies[k] / u)) : -120.0f, relaxed);

    // The input counts as clipped when its peak reaches full scale, 1.0.
    resultFlags.store ((valid ? 1 : 0) | (inputPeakValue >= 1.0 ? 2 : 0), relaxed);
    active = false;
    progress.store (1.0f, relaxed);
    // The relaxed result stores precede this release, so a reader that acquires complete sees
    // them.
    stateFlag.store (complete, std::memory_order_release);
}

void CalibrationAnalyser::publishProgress() noexcept
{
    // Example: 48000 outputs of a 96000 target publish 0.5.
    if (active && target > 0)
        progress.store ((float) ((double) outputCount / (double) target), relaxed);
}

CalibrationReadings CalibrationAnalyser::readings() const noexcept
{
    CalibrationReadings r;
    const auto word = request.load (std::memory_order_acquire);
    if ((std::uint32_t) (word >> 32) != acceptedGeneration.load (std::memory_order_acquire))
    {
        // A request not yet taken up shows as measuring unless it is a cancel. It never exposes
        // older results.
        r.measuring = (word & durationMask) != 0;
        return r;
    }

    const auto current = stateFlag.load (std::memory_order_acquire);
    r.measuring = current == measuring;
    r.progress = progress.load (relaxed);
    if (current != complete)
        return r;

    const auto flags = resultFlags.load (relaxed);
    r.complete = true;
    r.signalValid = (flags & 1) != 0;
    r.clipped = (flags & 2) != 0;
    r.inputRmsDb = results[inputRms].load (relaxed);
    r.inputPeakDb = results[inputPeak].load (relaxed);
    r.suggestedInputTrimDb = results[trim].load (relaxed);
    r.suggestedOutputDb = results[outputLevel].load (relaxed);
    r.output1RmsDb = results[output1Rms].load (relaxed);
    r.output2RmsDb = results[output2Rms].load (relaxed);
    r.output1PeakDb = results[output1Peak].load (relaxed);
    r.output2PeakDb = results[output2Peak].load (relaxed);
    auto& eq = r.eqBandDb.emplace();
    for (size_t k = 0; k < eq.size(); ++k)
        eq[k] = results[firstBand + k].load (relaxed);
    for (size_t k = 0; k < r.octaveBandDb.size(); ++k)
        r.octaveBandDb[k] = results[firstBand + eq.size() + k].load (relaxed);
    return r;
}

std::array<float, 6> CalibrationAnalyser::suggestEqMatch (const CalibrationReadings& reference,
                                                          const CalibrationReadings& current) noexcept
{
    std::array<float, 6> gains {};
    const auto usable = [] (const CalibrationReadings& r) {
        return r.complete && r.signalValid && ! r.clipped && std::isfinite (r.inputRmsDb);
    };
    if (! usable (reference) || ! usable (current))
        return gains;

    const auto bandOf = [] (const CalibrationReadings& r, size_t k) {
        // A missing band array reads -120, which fails the -100 test, so that gain stays 0.
        return r.eqBandDb.has_value() ? (*r.eqBandDb)[k] : -120.0f;
    };
    for (size_t k = 0; k < gains.size(); ++k)
    {
        const auto c = bandOf (current, k), ref = bandOf (reference, k);
        if (std::isfinite (c) && std::isfinite (ref) && c > -100.0f && ref > -100.0f)
            gains[k] = std::clamp ((c - current.inputRmsDb) - (ref - reference.inputRmsDb), -3.0f, 3.0f);
    }
    return gains;
}

} // namespace ombrel
