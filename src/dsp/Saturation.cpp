/*
 * Four stereo shaping blocks (a fuzz, tape saturation, an octaver and a power amp), each run at
 * twice the device rate through its own oversampler. `prepare` must come before `process`: it sets
 * that rate, sizes the oversampler, snaps the control ramps to their starting values, clears every
 * memory and designs the filters whose corners never move. `process` sets new ramp targets, then
 * steps the ramps once per oversampled sample inside the oversampler's callback. The ramped
 * filters are designed again every `coefficientInterval` samples, except in the power amp, which
 * designs its filters once per call.
 */
#include "dsp/Saturation.h"

#include "dsp/BiquadLanes.h"
#include "dsp/Shaping.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{
namespace
{
// Ramped filter coefficients are designed again once per 32 oversampled samples rather than per
// sample; at a 48 kHz device rate (96 kHz inside) that is every third of a millisecond.
constexpr int coefficientInterval = 32;

// Each ramp glides over 25 ms at `rate` and starts settled on its value, so the first `process`
// call ramps from `values` towards the controls it is given.
template <std::size_t N>
void startRamps (detail::SmoothControls<N>& ramps, double rate, const std::array<float, N>& values) noexcept
{
    for (std::size_t k = 0; k < N; ++k)
    {
        ramps[k].reset (rate, 0.025);
        ramps[k].setCurrentAndTargetValue (values[k]);
    }
}

/** Runs `sample` (j, block, i) for every oversampled sample index of the call, j counting from 0 across
    the pieces an over-long buffer is cut into. */
template <typename PerSample>
void forEachOversampled (detail::Oversampler& oversampler, juce::AudioBuffer<float>& buffer, PerSample&& sample) noexcept
{
    // `j` keeps counting from one piece of the buffer to the next. It restarts at 0 on each call,
    // so the first sample of every call lands on a coefficient update.
    int j = 0;
    oversampler.process (buffer, [&] (detail::Oversampler::Block& block) {
        for (int i = 0; i < block.numSamples; ++i, ++j)
            sample (j, block, i);
    });
}
} // namespace

//==============================================================================
void Fuzz::prepare (double deviceSampleRate, int maximumBlockSize, const Controls& start)
{
    // Ramp times and filter corners are all given at this rate, the rate the per-sample code runs
    // at.
    rate = 2.0 * deviceSampleRate;
    oversampler.prepare (maximumBlockSize);
    startRamps (ramps, rate, { start.gain, start.tone, start.level, start.bias });
    // Memories are cleared first, then the fixed-corner filters get their coefficients; the tone
    // filter waits for the first `process` sample, where `j` is 0.
    reset();
    inputHighPass.highPass (rate, 45.0f);
    dcBlock.highPass (rate, 18.0f);
}

void Fuzz::reset() noexcept
{
    oversampler.reset();
    for (auto* f : { &inputHighPass, &toneLowPass, &dcBlock })
        f->clear();
}

void Fuzz::process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    ramps.target ({ controls.gain, controls.tone, controls.level, controls.bias });

    forEachOversampled (oversampler, buffer, [&] (int j, detail::Oversampler::Block& block, int i) {
        const auto [gain, tone, level, bias] = ramps.tick();
        // Tone 0..1 maps the low-pass corner linearly from 800 Hz to 9300 Hz.
        if (j % coefficientInterval == 0)
            toneLowPass.lowPass (rate, 800.0f + 8500.0f * tone);

        // With a bias of -1..1, beta spans -1.3..1.3. `offsetOf` starts as NaN, which compares
        // unequal to every value, so the offset is taken on the first sample and afterwards only
        // while the bias ramp is moving.
        const auto beta = 1.3f * bias;
        if (beta != offsetOf)
        {
            offset = std::tanh (beta);
            offsetOf = beta;
        }
        // Gain 0..1 gives a drive of 2 to 82 times the high-passed input.
        const auto drive = 2.0f + 80.0f * gain;
        for (int c = 0; c < block.numChannels; ++c)
        {
            auto& x = block.channels[c][i];
            const auto h = inputHighPass.tick (x, c);
            // Subtracting tanh(beta) makes a zero input give exactly zero here, whatever the bias.
            auto y = std::tanh (beta + drive * h) - offset;
            // The clamp is lopsided: y = 0.7 becomes 0.945 after the gain and is cut to 0.88,
            // while y = -0.7 is cut to -0.78.
            y = std::clamp (1.35f * y, -0.78f, 0.88f);
            // The 18 Hz high-pass takes out the DC that the asymmetric clamp leaves, before the
            // tone low-pass.
            y = toneLowPass.tick (dcBlock.tick (y, c), c);
            x = 0.7f * level * y;
        }
    });
}

//==============================================================================
void TapeSaturation::prepare (double deviceSampleRate, int maximumBlockSize, const Controls& start)
{
    rate = 2.0 * deviceSampleRate;
    oversampler.prepare (maximumBlockSize);
    startRamps (ramps, rate, { start.drive, start.tone, start.mix });
    reset();
    // Only the input high-pass has a fixed corner; the emphasis, head-bump and tone sections
    // follow the ramps and are designed in `process`.
    inputHighPass.highPass (rate, 20.0f);
}

void TapeSaturation::reset() noexcept
{
    oversampler.reset();
    for (auto* f : { &inputHighPass, &preEmphasis, &deEmphasis, &headBump, &toneLowPass })
        f->clear();
}

void TapeSaturation::process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    ramps.target ({ controls.drive, controls.tone, controls.mix });

    // The filters before and after the tanh run both channels side by side in one register; they take
    // the memories back whenever the coefficients are designed again.
    int j = 0;
    oversampler.process (buffer, [&] (detail::Oversampler::Block& block) {
        const auto channels = block.numChannels;
        const auto front = [this] { return detail::BiquadLanes<2> ({ &inputHighPass, &preEmphasis }); };
        const auto back = [this] { return detail::BiquadLanes<3> ({ &deEmphasis, &headBump, &toneLowPass }); };
        // The lanes read each Biquad's coefficients when they are built, so they must be rebuilt
        // after every redesign.
        auto before = front();
        auto after = back();
        for (int i = 0; i < block.numSamples; ++i, ++j)
        {
            const auto [drive, tone, mix] = ramps.tick();
            if (j % coefficientInterval == 0)
            {
                // The lanes' memories go back into the Biquads before the redesign, so the rebuilt
                // lanes carry on from the same filter state.
                before.store (channels);
                after.store (channels);
                // The emphasis and de-emphasis shelves mirror each other at 4 kHz: at drive 1 they
                // are +4 dB and -4 dB and cancel for small signals. Only the tanh between them
                // changes the treble.
                preEmphasis.shelf (rate, 4000.0f, 4.0f * drive, true);
                deEmphasis.shelf (rate, 4000.0f, -4.0f * drive, true);
                headBump.shelf (rate, 130.0f, 1.5f * drive, false);
                // Tone 0..1 moves the low-pass corner from 2200 Hz to 16000 Hz.
                toneLowPass.lowPass (rate, 2200.0f + 13800.0f * tone);
                before = front();
                after = back();
            }
            // With no channels the ramps and coefficients still advance, so their timing matches
            // the samples that went by.
            if (channels == 0)
                continue;

            const auto k = 1.0f + 7.0f * drive;
            // For small signals the stage gain is k / sqrt(k) = sqrt(k): at drive 1, k = 8,
            // normalise ≈ 0.354 and the gain is about 2.83.
            const auto normalise = 1.0f / std::sqrt (k);
            auto s = before.tick (detail::laneSamples (block.channels, channels, i));
            for (int c = 0; c < channels; ++c)
                s[c] = std::tanh (k * s[c]) * normalise;
            s = after.tick (s);
            for (int c = 0; c < channels; ++c)
            {
                auto& x = block.channels[c][i];
                // Mix 0 keeps the dry sample, mix 1 takes only the saturated one.
                x = x * (1.0f - mix) + mix * s[c];
            }
        }
        // Storing at the end of each block lets the next block, or the next call, resume from
        // these memories.
        before.store (channels);
        after.store (channels);
    });
}

//==============================================================================
void Octaver::prepare (double deviceSampleRate, int maximumBlockSize, const Controls& start)
{
    rate = 2.0 * deviceSampleRate;
    oversampler.prepare (maximumBlockSize);
    startRamps (ramps, rate, { start.down, start.up, start.dry, start.tone });
    reset();
    // The 600 Hz low-pass smooths the signal the crossing detector watches; the envelope and the
    // up octave use the unfiltered input.
    detector.lowPass (rate, 600.0f);
    upHighPass.highPass (rate, 20.0f);
    downHighPass.highPass (rate, 18.0f);
}

void Octaver::reset() noexcept
{
    oversampler.reset();
    for (auto* f : { &detector, &upHighPass, &downHighPass, &upToneLowPass, &downToneLowPass })
        f->clear();
    // Each channel starts disarmed with a positive square, so the first crossing above the
    // threshold makes it negative.
    for (int c = 0; c < 2; ++c)
    {
        envelope[c] = 0.0f;
        sign[c] = 1.0f;
        armed[c] = false;
    }
}

void Octaver::process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    ramps.target ({ controls.down, controls.up, controls.dry, controls.tone });
    // One-pole coefficients for a 3 ms attack and an 80 ms release, worked out again on each call
    // from the current rate.
    const auto attack = detail::onePoleCoefficient (rate, 3.0f);
    const auto release = detail::onePoleCoefficient (rate, 80.0f);

    forEachOversampled (oversampler, buffer, [&] (int j, detail::Oversampler::Block& block, int i) {
        const auto [downLevel, upLevel, dryLevel, tone] = ramps.tick();
        if (j % coefficientInterval == 0)
        {
            downToneLowPass.lowPass (rate, 350.0f + 2650.0f * tone);
            upToneLowPass.lowPass (rate, 1000.0f + 6000.0f * tone);
        }

        for (int c = 0; c < block.numChannels; ++c)
        {
            auto& x = block.channels[c][i];
            const auto a = std::abs (x);
            auto& e = envelope[c];
            // A coefficient near 1 keeps most of the old envelope. The faster attack applies while
            // the rectified input is above it.
            e = a + (e - a) * (a > e ? attack : release);

            // A Schmitt trigger: the sign flips once per positive-going crossing, halving the frequency.
            const auto d = detector.tick (x, c);
            // The threshold is 6% of the envelope. The floor keeps it above zero in silence, where
            // a zero threshold would flip the square on any tiny positive value.
            const auto threshold = std::max (0.06f * e, 0.00001f);
            // Hysteresis: the detector arms, and the square flips, only after rising above
            // +threshold, and re-arms only after falling below -threshold. One input cycle gives
            // one flip, so the square repeats every two cycles.
            if (! armed[c] && d > threshold)
            {
                armed[c] = true;
                sign[c] = -sign[c];
            }
            else if (d < -threshold)
            {
                armed[c] = false;
            }

            // The down octave is a square whose height is 0.8 times the envelope. It is
            // high-passed at 18 Hz, then low-passed at 350..3000 Hz by tone.
            const auto down = downToneLowPass.tick (downHighPass.tick (0.8f * e * sign[c], c), c);
            // Full-wave rectifying doubles the frequency. The 20 Hz high-pass removes the
            // rectifier's DC, and the tone low-pass runs at 1000..7000 Hz.
            const auto up = upToneLowPass.tick (upHighPass.tick (1.5f * a, c), c);
            x = up * upLevel + x * dryLevel + down * downLevel;
        }
    });
}

//==============================================================================
namespace
{
// One row per mode, in field order: input high-pass corner, resonance bell centre, tanh bias, sag
// release time in ms, drive scale, output low-pass corner and sag depth.
struct PowerAmpVoicing
{
    float inputHighPassHz, resonanceHz, bias, sagReleaseMs, driveScale, lowPassHz, sagAmount;
};

// "Clean Solid", "Warm Class A", "British Push-Pull", "Modern Punch".
constexpr PowerAmpVoicing powerAmpVoicings[4] {
    { 20.0f, 95.0f, 0.0f, 35.0f, 2.5f, 18000.0f, 0.3f },
    { 28.0f, 150.0f, 0.2f, 150.0f, 7.0f, 9000.0f, 6.0f },
    { 40.0f, 115.0f, 0.015f, 75.0f, 9.0f, 12000.0f, 3.0f },
    { 62.0f, 80.0f, 0.0f, 45.0f, 6.0f, 14500.0f, 1.8f },
};

// Clamps a control to 0..1.
float unit (float v) noexcept
{
    return std::clamp (v, 0.0f, 1.0f);
}
} // namespace

void PowerAmp::prepare (double deviceSampleRate, int maximumBlockSize)
{
    rate = 2.0 * deviceSampleRate;
    oversampler.prepare (maximumBlockSize);
    // Drive, sag and level start from these fixed values rather than a preset, and glide to the
    // first call's controls.
    startRamps (ramps, rate, { 0.25f, 0.35f, 0.65f });
    reset();
}

void PowerAmp::reset() noexcept
{
    oversampler.reset();
    for (auto* f : { &inputHighPass, &resonance, &presence, &lowPass, &highPass16 })
        f->clear();
    envelope[0] = envelope[1] = 0.0f;
}

void PowerAmp::process (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    // Any mode below 0 plays as mode 0, any above 3 as mode 3.
    const auto mode = std::clamp (controls.mode, 0, 3);
    const auto& v = powerAmpVoicings[mode];

    // Every filter is designed again once per call, straight from the voicing and the current
    // controls, with no ramp. Resonance and presence give -6..+6 dB around a control of 0.5.
    inputHighPass.highPass (rate, v.inputHighPassHz);
    resonance.bell (rate, v.resonanceHz, (unit (controls.resonance) - 0.5f) * 12.0f, mode == 3 ? 1.1f : 0.75f);
    presence.shelf (rate, mode == 1 ? 2900.0f : 4300.0f, (unit (controls.presence) - 0.5f) * 12.0f, true);
    lowPass.lowPass (rate, v.lowPassHz);
    highPass16.highPass (rate, 16.0f);
    const auto attack = detail::onePoleCoefficient (rate, 4.0f);
    // Attack is 4 ms in every mode; the release comes from the voicing, from 35 ms to 150 ms.
    const auto release = detail::onePoleCoefficient (rate, v.sagReleaseMs);
    ramps.target ({ unit (controls.drive), unit (controls.sag), unit (controls.level) });

    // Taken through std::tanh, like the shaper below, so that a zero input in modes 1 and 2 leaves
    // exactly zero.
    const auto biasOffset = detail::tanhOffset (v.bias);

    // The filters before and after the sag and the shaper run both channels side by side in one register.
    oversampler.process (buffer, [&] (detail::Oversampler::Block& block) {
        const auto channels = block.numChannels;
        // With no channels the ramps still step once per sample, so their progress matches the
        // time that went by.
        if (channels == 0)
        {
            for (int i = 0; i < block.numSamples; ++i)
                ramps.tick();
            return;
        }
        detail::BiquadLanes<2> front ({ &inputHighPass, &resonance });
        detail::BiquadLanes<3> back ({ &presence, &lowPass, &highPass16 });
        for (int i = 0; i < block.numSamples; ++i)
        {
            const auto [drive, sag, level] = ramps.tick();
            // G is the drive gain and V scales the output by 1 / sqrt(G) to hold the level roughly
            // steady. In mode 1 at full drive, G = 8 and V ≈ 0.53 × level.
            const auto G = 1.0f + drive * v.driveScale;
            const auto V = 1.5f * level / std::sqrt (G);
            const auto S = v.sagAmount * sag;

            auto y = front.tick (detail::laneSamples (block.channels, channels, i));
            for (int c = 0; c < channels; ++c)
            {
                const auto magnitude = std::abs (y[c]);
                auto& e = envelope[c];
                e = magnitude + (e - magnitude) * (magnitude > e ? attack : release);
                // Sag divides the drive by 1 + S × envelope: in mode 1 at full sag (S = 6), an
                // envelope of 0.5 cuts the drive to a quarter.
                auto shaped = y[c] * G / (1.0f + S * e);

                switch (mode)
                {
                    // Mode 0 uses a gentle rational curve, mode 3 a scaled tanh, and modes 1 and 2
                    // a biased tanh less its offset.
                    case 0: shaped = shaped / (1.0f + 0.18f * std::abs (shaped)); break;
                    case 3: shaped = 0.87f * std::tanh (1.15f * shaped); break;
                    default: shaped = std::tanh (shaped + v.bias) - biasOffset; break;
                }
                y[c] = shaped;
            }

            const auto out = back.tick (y);
            for (int c = 0; c < channels; ++c)
                block.channels[c][i] = V * out[c];
        }
        // The lanes' memories are written back into the Biquads, which are designed again on the
        // next call.
        front.store (channels);
        back.store (channels);
    });
}

} // namespace ombrel
