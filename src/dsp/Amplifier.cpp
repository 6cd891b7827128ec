/*
 * Runs two families of guitar amplifier inside the oversampler's callback, in place on the
 * up-sampled samples. Each process call redesigns the tone filters from the parameters and sets
 * new control targets. Inside the callback, the per-sample drive and level are written to shared
 * rows first, then each stage passes over the whole block before the next one begins. Amplifier
 * filters both channels together through BiquadLanes; ExpandedAmplifier works one channel at a
 * time and feeds an envelope-driven sag factor, stored per sample, to each of its clipping stages.
 * prepare must run before process, because it sets the rate and sizes the oversampler and rows.
 */
#include "dsp/Amplifier.h"
#include "dsp/BiquadLanes.h"
#include "dsp/Shaping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ombrel
{
namespace
{
// Keeps knob values in 0..1, so out-of-range parameters cannot push the filter gains or drive past
// their spans.
float unit (float v) noexcept
{
    return std::clamp (v, 0.0f, 1.0f);
}

/** One voicing of the expanded amplifier: fourteen float columns, then the stage count. */
struct Voicing
{
    // Frequencies are in Hz and the dB values feed the shelf and bell; bias is added before the
    // first tanh, sag scales the supply droop, and drive at gain g is driveBase + driveSpan·g.
    float inputHighPassHz, preEmphasisDb, interstageHighPassHz, interstageLowPassHz, midHz, midOffsetDb,
        bias, sag, releaseMs, finalLowPassHz, driveBase, driveSpan, interstageGain, outputTrim;
    // Clipping stage count, 1 to 3 in the table; the two interstage filter pairs serve stages two
    // and three.
    std::int32_t stages;
};
} // namespace

void Amplifier::prepare (double deviceSampleRate, int maximumBlockSize)
{
    rate = 2.0 * deviceSampleRate;
    oversampler.prepare (maximumBlockSize);
    // Two rows, per-sample drive and level, sized for the largest oversampled block.
    rows.prepare (2, oversampler.maximumBlockSize() * oversampler.factor());
    reset();

    inputHighPass.highPass (rate, 65.0f);
    outputHighPass.highPass (rate, 20.0f);

    // Ramps are timed at the oversampled rate because they tick once per oversampled sample.
    drive.reset (rate, 0.04);
    drive.setCurrentAndTargetValue (1.0f);
    level.reset (rate, 0.03);
    level.setCurrentAndTargetValue (0.7f);
}

void Amplifier::reset() noexcept
{
    oversampler.reset();
    for (auto* f : { &bass, &mid, &treble, &presence, &inputHighPass, &outputHighPass })
        f->clear();
}

void Amplifier::process (juce::AudioBuffer<float>& buffer, const Parameters& p) noexcept
{
    // An out-of-range mode takes the nearest model, so 4 and above play the lead model.
    const auto mode = std::clamp (p.ampMode, 0, 2);

    // Redesigned on every call; a knob at 0.5 is flat, bass and treble span ±8 dB, mid ±9 dB and
    // presence ±6 dB.
    bass.shelf (rate, 180.0f, (unit (p.ampBass) - 0.5f) * 16.0f, false);
    mid.bell (rate, mode < 1 ? 750.0f : 900.0f, (unit (p.ampMid) - 0.5f) * 18.0f, 0.7f);
    treble.shelf (rate, 2200.0f, (unit (p.ampTreble) - 0.5f) * 16.0f, true);
    presence.shelf (rate, 4200.0f, (unit (p.ampPresence) - 0.5f) * 12.0f, true);

    const auto g = unit (p.ampGain);
    static constexpr float driveBase[] { 1.0f, 2.0f, 5.0f };
    static constexpr float driveSpan[] { 3.5f, 12.0f, 30.0f };
    // The clean model at gain 0 drives by 1.0; the lead model at gain 1 drives by 5 + 30 = 35.
    drive.setTargetValue (driveBase[mode] + driveSpan[mode] * g);
    level.setTargetValue (1.5f * unit (p.ampLevel));

    // Subtracted after each tanh, paired with the 0.06 bias added before the first one.
    const auto offset = detail::fastTanhOffset (0.06f);
    const bool lead = mode > 1;

    // Stage by stage over the whole oversampled block, so the shaper runs four samples at a time and
    // the filters run both channels together.
    oversampler.process (buffer, [&] (detail::Oversampler::Block& block) {
        const auto n = block.numSamples;
        const auto channels = block.numChannels;
        auto* drives = rows[0];
        auto* levels = rows[1];
        // The ramps advance even when there are no channels, so they stay in step with time.
        for (int i = 0; i < n; ++i)
        {
            drives[i] = drive.getNextValue();
            levels[i] = level.getNextValue();
        }
        if (channels == 0)
            return;

        detail::BiquadLanes<1> input ({ &inputHighPass });
        for (int i = 0; i < n; ++i)
            detail::storeLanes (block.channels, channels, i,
                                drives[i] * input.tick (detail::laneSamples (block.channels, channels, i)) + 0.06f);
        // Writes the memories back before the lanes object ends; without this, the next block
        // would restart from the old filter state.
        input.store (channels);

        for (int c = 0; c < channels; ++c)
        {
            if (lead)
                detail::shapeInPlace (block.channels[c], n, [offset] (detail::Floats4 v) noexcept {
                    // The lead model adds a second tanh at 1.7 times the first's output, scaled by
                    // 0.72.
                    return 0.72f * detail::tanh4 (1.7f * (detail::tanh4 (v) - offset));
                });
            else
                detail::shapeInPlace (block.channels[c], n,
                                      [offset] (detail::Floats4 v) noexcept { return detail::tanh4 (v) - offset; });
        }

        detail::BiquadLanes<5> toneStack ({ &bass, &mid, &treble, &presence, &outputHighPass });
        for (int i = 0; i < n; ++i)
            detail::storeLanes (block.channels, channels, i,
                                levels[i] * toneStack.tick (detail::laneSamples (block.channels, channels, i)));
        // As with the input stage, the five sections' memories go back to their Biquads here.
        toneStack.store (channels);
    });
}

void ExpandedAmplifier::prepare (double deviceSampleRate, int maximumBlockSize)
{
    rate = 2.0 * deviceSampleRate;
    oversampler.prepare (maximumBlockSize);
    rows.prepare (4, oversampler.maximumBlockSize() * oversampler.factor());

    // Gain starts at 0.28 and level at 0.7; each glides over 25 ms once it is retargeted.
    controls[0].reset (rate, 0.025);
    controls[0].setCurrentAndTargetValue (0.28f);
    controls[1].reset (rate, 0.025);
    controls[1].setCurrentAndTargetValue (0.7f);
    reset();
}

void ExpandedAmplifier::reset() noexcept
{
    oversampler.reset();
    for (auto* f : { &inputHighPass, &preEmphasis, &bass, &mid, &treble, &presence, &highPass18, &finalLowPass,
                     &interstageHighPass[0], &interstageHighPass[1], &interstageLowPass[0], &interstageLowPass[1] })
        f->clear();
    // The sag envelopes restart at zero, so the first note after a reset plays with undiminished
    // drive.
    envelope[0] = envelope[1] = 0.0f;
}

void ExpandedAmplifier::process (juce::AudioBuffer<float>& buffer, const Parameters& p) noexcept
{
    // "Glass Clean", "Chime Class A", "Tweed Breakup", "Crown Crunch", "Obsidian High Gain".
    static constexpr Voicing voices[5] {
        { 38.0f, 1.4f, 45.0f, 13000.0f, 620.0f, -2.2f, 0.025f, 0.03f, 35.0f, 15000.0f, 1.15f, 4.0f, 1.0f, 1.0f, 1 },
        { 62.0f, 3.2f, 90.0f, 10500.0f, 1350.0f, 1.2f, 0.16f, 0.55f, 70.0f, 10500.0f, 1.8f, 9.0f, 1.5f, 0.82f, 2 },
        { 45.0f, -1.3f, 55.0f, 7200.0f, 520.0f, 1.8f, 0.24f, 0.9f, 135.0f, 7800.0f, 1.7f, 10.0f, 1.65f, 0.84f, 2 },
        { 75.0f, 1.6f, 125.0f, 9000.0f, 1050.0f, 2.0f, 0.08f, 0.26f, 60.0f, 10500.0f, 2.3f, 19.0f, 1.9f, 0.82f, 2 },
        { 105.0f, 2.1f, 170.0f, 8000.0f, 760.0f, -1.4f, 0.035f, 0.12f, 40.0f, 8400.0f, 3.5f, 32.0f, 2.15f, 0.86f, 3 },
    };
    // ampMode 4..8 picks voice 0..4; lower modes fall to voice 0 and higher ones to voice 4.
    const auto& v = voices[std::clamp (p.ampMode, 4, 8) - 4];

    inputHighPass.highPass (rate, v.inputHighPassHz);
    preEmphasis.shelf (rate, 1600.0f, v.preEmphasisDb, true);
    // For voice 4, the second stage passes 195.5 Hz to 7300 Hz and the third 221 Hz to 6600 Hz.
    interstageHighPass[0].highPass (rate, 1.15f * v.interstageHighPassHz);
    interstageLowPass[0].lowPass (rate, v.interstageLowPassHz - 700.0f);
    interstageHighPass[1].highPass (rate, 1.3f * v.interstageHighPassHz);
    interstageLowPass[1].lowPass (rate, v.interstageLowPassHz - 1400.0f);
    bass.shelf (rate, 160.0f, (unit (p.ampBass) - 0.5f) * 16.0f, false);
    // The bell adds the voicing's offset to the knob: voice 0 at mid 0.5 cuts 2.2 dB at 620 Hz.
    mid.bell (rate, v.midHz, v.midOffsetDb + (unit (p.ampMid) - 0.5f) * 18.0f, 0.75f);
    treble.shelf (rate, 2400.0f, (unit (p.ampTreble) - 0.5f) * 16.0f, true);
    presence.shelf (rate, 4300.0f, (unit (p.ampPresence) - 0.5f) * 12.0f, true);
    finalLowPass.lowPass (rate, v.finalLowPassHz);
    highPass18.highPass (rate, 18.0f);

    controls.target ({ unit (p.ampGain), unit (p.ampLevel) });

    const auto attack = detail::onePoleCoefficient (rate, 3.0f);
    // Release comes from the voicing, from 35 ms on voice 0 to 135 ms on voice 2.
    const auto release = detail::onePoleCoefficientForControl (rate, v.releaseMs);
    const auto stages = v.stages;
    const auto firstOffset = detail::fastTanhOffset (v.bias);
    // Stage j = 1 is biased by minus half the first bias, e.g. -0.0175 for voice 4; stage 2 runs
    // unbiased.
    const float oddBias = -0.5f * v.bias;
    const auto oddOffset = detail::fastTanhOffset (oddBias);
    // For example, 1.23 for voice 1.
    const auto trim = 1.5f * v.outputTrim;

    // Bass, mid and treble only; presence follows the last stage for every stage count.
    auto toneStack = [this] (float y, int c) noexcept {
        y = bass.tick (y, c);
        y = mid.tick (y, c);
        return treble.tick (y, c);
    };

    // Stage by stage over the whole oversampled block, so each clipping stage runs four samples at
    // a time; the sag factor of every sample is kept for the later stages.
    oversampler.process (buffer, [&] (detail::Oversampler::Block& block) {
        const auto n = block.numSamples;
        auto* drives = rows[0];
        auto* levels = rows[1];
        for (int i = 0; i < n; ++i)
        {
            const auto [g, l] = controls.tick();
            drives[i] = v.driveBase + v.driveSpan * g;
            levels[i] = l;
        }
        for (int c = 0; c < block.numChannels; ++c)
        {
            auto* samples = block.channels[c];
            auto* sag = rows[2 + c];
            // The envelope carries over between blocks and is written back after the loop.
            auto e = envelope[c];
            for (int i = 0; i < n; ++i)
            {
                const auto x = preEmphasis.tick (inputHighPass.tick (samples[i], c), c);
                const auto magnitude = std::abs (x);
                // Uses the attack coefficient while the level rises above the envelope, and the
                // voicing's release while it falls.
                e = magnitude + (e - magnitude) * (magnitude > e ? attack : release);
                // Voice 2 (sag 0.9) at envelope 0.5 gives 1/(1 + 7·0.9·0.5) ≈ 0.24, about a
                // quarter of the drive; at envelope 0 it is 1.
                const auto s = 1.0f / (1.0f + 7.0f * v.sag * e);
                sag[i] = s;
                samples[i] = v.bias + s * drives[i] * x;
            }
            envelope[c] = e;
            detail::shapeInPlace (samples, n,
                                  [firstOffset] (detail::Floats4 x) noexcept { return detail::tanh4 (x) - firstOffset; });

            // Each later stage filters the previous stage's output through its pair and clips it;
            // the tone stack goes in before the last stage.
            for (int j = 1; j < stages; ++j)
            {
                const bool odd = (j & 1) != 0;
                const auto beta = odd ? oddBias : 0.0f;
                const auto betaOffset = odd ? oddOffset : 0.0f;
                for (int i = 0; i < n; ++i)
                {
                    auto y = interstageHighPass[j - 1].tick (samples[i], c);
                    y = interstageLowPass[j - 1].tick (y, c);
                    if (j == stages - 1)
                        y = toneStack (y, c);
                    // Reuses the first stage's per-sample sag, so the droop compresses every stage
                    // alike.
                    samples[i] = beta + sag[i] * v.interstageGain * y;
                }
                detail::shapeInPlace (samples, n, [betaOffset] (detail::Floats4 x) noexcept {
                    return 0.78f * (detail::tanh4 (x) - betaOffset);
                });
            }

            for (int i = 0; i < n; ++i)
            {
                auto y = samples[i];
                // With one stage the loop above never runs, so the tone stack is applied here
                // instead.
                if (stages == 1)
                    y = toneStack (y, c);
                y = presence.tick (y, c);
                y = finalLowPass.tick (y, c);
                y = highPass18.tick (y, c);
                samples[i] = levels[i] * trim * y;
            }
        }
    });
}

} // namespace ombrel
