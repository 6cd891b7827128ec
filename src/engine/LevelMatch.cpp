/*
 * Measures how loud a preset plays a recorded dry phrase and solves the output level that brings
 * it to a loudness target. analyse checks the preset, the phrase and the target, then renders the
 * phrase through a fresh Engine set 30 dB down, once as recorded and once 6 dB louder. It measures
 * the first render's gated integrated loudness, with K-weighting filters warped to the sample
 * rate, and hands that loudness and both peaks to solveOutputLevel. A render fails on non-finite
 * output, clip flags from the engine's meters or cancellation, and every failure returns the
 * unchanged preset with a message.
 */
#include "engine/LevelMatch.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "model/Preset.h"

namespace ombrel
{
namespace
{
constexpr float silentDb = -120.0f;
constexpr int renderBlock = 256;

bool supportedRate (double rate) noexcept
{
    // Bounds the rates the analysis accepts; validateReference and integratedLoudness both apply
    // this check.
    return std::isfinite (rate) && rate >= 8000.0 && rate <= 192000.0;
}

/** One biquad section in double precision (b0, b1, b2; 1, a1, a2), direct form I. */
struct Section
{
    double b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    /** The same analogue response at `rate`: z^-1 -> (z^-1 + B) / (1 + B z^-1), B = (48000 - rate) / (48000 + rate). */
    Section warpedTo (double rate) const noexcept
    {
        // At 48000 Hz B is 0 and the coefficients come back unchanged; at 44100 Hz B = 3900 /
        // 92100 ≈ 0.042.
        const auto B = (48000.0 - rate) / (48000.0 + rate);
        const auto D = 1.0 + a1 * B + a2 * B * B;
        return { (b0 + b1 * B + b2 * B * B) / D,
                 (2.0 * B * (b0 + b2) + b1 * (1.0 + B * B)) / D,
                 (b0 * B * B + b1 * B + b2) / D,
                 (2.0 * B * (1.0 + a2) + a1 * (1.0 + B * B)) / D,
                 (B * B + a1 * B + a2) / D };
    }

    double tick (double x) noexcept
    {
        // Direct form I: past inputs and past outputs are kept separately and shifted after each
        // output.
        const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The two K-weighting stages at 48 kHz: the high-shelf pre-filter and the RLB high-pass.
constexpr Section preFilter48k { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
constexpr Section highPass48k { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

struct Render
{
    juce::AudioBuffer<float> audio;
    float peakDb = silentDb;
    bool ok = true;
};

/** The phrase (plus two seconds of silence for the tails) through the engine at `inputGain`. */
Render render (Engine& engine, const State& state, const juce::AudioBuffer<float>& phrase, double rate, float inputGain,
               const std::function<bool()>& cancelled)
{
    engine.setState (state);
    engine.prepare (rate, renderBlock);

    const auto length = phrase.getNumSamples();
    Render result;
    result.audio.setSize (2, length);
    result.audio.clear();

    // The two extra seconds, 96000 samples at 48 kHz, let tails reach the peak measurement, though
    // only the phrase's length is kept as audio.
    const auto total = length + (int) (2.0 * rate);
    const auto* left = phrase.getReadPointer (0);
    // A mono phrase feeds channel 0 to both engine inputs.
    const auto* right = phrase.getReadPointer (std::min (1, phrase.getNumChannels() - 1));
    juce::AudioBuffer<float> work (2, renderBlock);
    auto peak = 0.0f;
    for (int start = 0; start < total; start += renderBlock)
    {
        if (cancelled && cancelled())
        {
            result.ok = false;
            break;
        }
        const auto n = std::min (renderBlock, total - start);
        work.clear();
        const auto phraseSamples = std::clamp (length - start, 0, n);
        if (phraseSamples > 0)
        {
            work.copyFrom (0, 0, left + start, phraseSamples);
            work.copyFrom (1, 0, right + start, phraseSamples);
        }
        work.applyGain (inputGain);

        // Wraps work's channels with this block's length, so a shorter final block passes only n
        // samples.
        juce::AudioBuffer<float> slice (work.getArrayOfWritePointers(), 2, n);
        engine.process (slice);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto y = slice.getSample (c, i);
                // Non-finite output fails the render; finite samples raise the peak, which covers
                // the tails too.
                if (! std::isfinite (y))
                    result.ok = false;
                else
                    peak = std::max (peak, std::abs (y));
            }
        for (int c = 0; c < 2 && phraseSamples > 0; ++c)
            result.audio.copyFrom (c, start, slice, c, 0, phraseSamples);
    }

    // The floor keeps silence finite at -240 dB.
    result.peakDb = 20.0f * std::log10 (std::max (peak, 1.0e-12f));
    // Clip flags read after the whole render fail it, so a rig that clipped anywhere in the render
    // is refused.
    const auto meters = engine.consumeMeterReadings();
    if (meters.inputClip || meters.output1Clip || meters.output2Clip)
        result.ok = false;
    return result;
}

/** Loads the user models the preset plays, through the engine's own loaders; the first failure's text. */
juce::Result loadModels (Engine& engine, const State& s)
{
    // A model is loaded only for an effect that is both present and enabled, and only in the modes
    // tested; the first failing load stops the rest.
    const auto playing = [&s] (EffectType type) { return s.present[typeIndex (type)] && s.enabled[typeIndex (type)]; };
    if (playing (EffectType::amplifier) && s.ampMode == 3)
        if (auto r = engine.loadNam (juce::File (s.namPath)); r.failed())
            return r;
    if (playing (EffectType::cabinet) && s.cabMode == 2)
        if (auto r = engine.loadIR (juce::File (s.irPath)); r.failed())
            return r;
    if (playing (EffectType::namZodod))
        if (auto r = engine.loadNamZodod (juce::File (s.namZododPath)); r.failed())
            return r;
    return juce::Result::ok();
}
} // namespace

juce::Result LevelMatch::validateReference (const juce::AudioBuffer<float>& phrase, double sampleRate)
{
    // At 48 kHz this needs at least 96000 samples on exactly one channel.
    if (! supportedRate (sampleRate) || phrase.getNumChannels() != 1 || phrase.getNumSamples() < (int) (2.0 * sampleRate))
        return juce::Result::fail ("Record at least two seconds of mono dry guitar.");

    const auto* x = phrase.getReadPointer (0);
    const auto n = phrase.getNumSamples();
    double sum = 0.0;
    int audible = 0;
    for (int i = 0; i < n; ++i)
    {
        // A sample at or above 0.999 in magnitude, or a non-finite one, rejects the take at once.
        if (! std::isfinite (x[i]) || std::abs (x[i]) >= 0.999f)
            return juce::Result::fail ("The input clipped. Lower the interface input gain and record again.");
        sum += (double) x[i] * (double) x[i];
        audible += std::abs (x[i]) > 0.003f ? 1 : 0;
    }

    const auto rmsDb = 20.0 * std::log10 (std::max (std::sqrt (sum / n), 1.0e-12));
    // Example at 48 kHz: the phrase needs an RMS of at least -50 dBFS and at least 4800 samples
    // above 0.003.
    if (rmsDb < -50.0 || audible < (int) (0.1 * sampleRate))
        return juce::Result::fail ("Not enough guitar signal. Play a steady phrase and record again.");
    return juce::Result::ok();
}

float LevelMatch::integratedLoudness (const juce::AudioBuffer<float>& audio, double rate)
{
    const auto channels = std::min (audio.getNumChannels(), 2);
    const auto n = audio.getNumSamples();
    // At least one 400 ms block is needed, e.g. 19200 samples at 48 kHz.
    if (! supportedRate (rate) || channels == 0 || n < (int) (0.4 * rate))
        return silentDb;

    // Running sum of the squared K-weighted samples of every channel.
    std::vector<double> running ((size_t) n + 1, 0.0);
    for (int c = 0; c < channels; ++c)
    {
        // Fresh filter states for each channel, so one channel's history does not carry into the
        // next.
        auto pre = preFilter48k.warpedTo (rate);
        auto rlb = highPass48k.warpedTo (rate);
        const auto* x = audio.getReadPointer (c);
        for (int i = 0; i < n; ++i)
        {
            if (! std::isfinite (x[i]))
                return silentDb;
            const auto y = rlb.tick (pre.tick (x[i]));
            running[(size_t) i + 1] += y * y;
        }
    }
    // Prefix sum: the sum over samples [s, e) is running[e] - running[s], so each block costs two
    // lookups.
    for (int i = 0; i < n; ++i)
        running[(size_t) i + 1] += running[(size_t) i];

    // 400 ms blocks every 100 ms, gated at -70 LUFS and then 10 LU below their mean.
    const auto blockLength = (int) std::lround (0.4 * rate);
    const auto hop = (int) std::lround (0.1 * rate);
    std::vector<double> kept;
    for (int start = 0; start + blockLength <= n; start += hop)
    {
        const auto meanSquare = (running[(size_t) (start + blockLength)] - running[(size_t) start]) / blockLength;
        // The absolute gate: -70 LUFS is a mean square of 10^((-70 + 0.691) / 10) ≈ 1.17e-7.
        if (meanSquare > 1.1724653e-7)
            kept.push_back (meanSquare);
    }
    if (kept.empty())
        return silentDb;

    double mean = 0.0;
    for (const auto m : kept)
        mean += m;
    // A tenth of the mean power lies 10 LU below it.
    const auto relative = 0.1 * mean / (double) kept.size();

    double sum = 0.0;
    int count = 0;
    for (const auto m : kept)
        if (m >= relative)
        {
            sum += m;
            ++count;
        }
    if (count == 0)
        return silentDb;
    // The -0.691 offset turns the K-weighted mean square into LUFS.
    return (float) (-0.691 + 10.0 * std::log10 (sum / count));
}

float LevelMatch::solveOutputLevel (float loudnessLufs, float peakDb, float peakPlus6Db, float targetLufs) noexcept
{
    // Example: loudness -50, peaks -40 and -34, target -23: headroom = min(31, 34) = 31 and target
    // - loudness = 27, so the level is 27 - 30 = -3 dB.
    const auto headroom = std::min (-3.0f - peakPlus6Db, -6.0f - peakDb);
    const auto level = std::min (headroom, targetLufs - loudnessLufs) - 30.0f;
    if (level < -60.0f)
        return -60.0f;
    // In double, so that the product cannot round up past the next hundredth.
    return (float) (std::floor ((double) std::min (level, 6.0f) * 100.0) / 100.0);
}

LevelMatchResult LevelMatch::analyse (const State& preset, const juce::AudioBuffer<float>& phrase, double sampleRate,
                                      float targetLufs, const std::function<bool()>& cancelled)
{
    LevelMatchResult result;
    result.current = preset;
    result.matched = preset;

    if (! Preset::valid (preset))
    {
        result.message = "This preset contains invalid parameters.";
        return result;
    }
    if (const auto reference = validateReference (phrase, sampleRate); reference.failed())
    {
        result.message = reference.getErrorMessage();
        return result;
    }
    if (preset.output1Muted || preset.output2Muted)
    {
        result.message = "Unmute both output channels before matching.";
        return result;
    }
    if (! std::isfinite (targetLufs) || targetLufs < -36.0f || targetLufs > -16.0f)
    {
        result.message = "Choose a target between -36 and -16 LUFS.";
        return result;
    }

    // Rendered 30 dB down, so that the rig's own output stage stays far from clipping.
    auto rendered = preset;
    rendered.outputDb = -30.0f;
    auto engine = std::make_unique<Engine>();
    engine->setState (rendered);
    engine->prepare (sampleRate, renderBlock);
    if (const auto loaded = loadModels (*engine, rendered); loaded.failed())
    {
        result.message = loaded.getErrorMessage();
        return result;
    }

    const auto nominal = render (*engine, rendered, phrase, sampleRate, 1.0f, cancelled);
    const auto louder = render (*engine, rendered, phrase, sampleRate, 1.9952623f, cancelled);
    // Checked once more, for a cancellation that came after the last block was polled.
    if (! nominal.ok || ! louder.ok || (cancelled && cancelled()))
    {
        result.message = "Measurement stopped or this rig exceeds safe internal headroom.";
        return result;
    }

    const auto loudness = integratedLoudness (nominal.audio, sampleRate);
    if (! std::isfinite (loudness) || loudness < -80.0f)
    {
        result.message = "This preset was silent or too quiet to match reliably.";
        return result;
    }

    const auto p1 = nominal.peakDb, p2 = louder.peakDb;
    const auto level = solveOutputLevel (loudness, p1, p2, targetLufs);

    result.matched.outputDb = level;
    // The render ran at -30 dB, so adding back 30 dB plus either the preset's or the solved level
    // gives the figures at that level.
    result.loudnessBeforeLufs = loudness + preset.outputDb + 30.0f;
    result.loudnessAfterLufs = loudness + level + 30.0f;
    result.peakAfterDb = p1 + level + 30.0f;
    result.peakAfterPlus6Db = p2 + level + 30.0f;
    // Example: a target of -23 reached only as -26 because of the headroom limit is marked as
    // limited.
    result.headroomLimited = result.loudnessAfterLufs < targetLufs - 0.1f;
    result.ok = true;
    result.message = result.headroomLimited ? "Headroom limited" : "Matched";
    return result;
}

} // namespace ombrel
