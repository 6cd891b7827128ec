/*
 * Turns a pickup signal into an acoustic-guitar tone, one sample at a time for up to two channels.
 * prepare designs the fixed filters, the four body banks and the diffusion delays, and it must run
 * before process. On every call, process retargets the smoothed controls and model weights from
 * the parameters, then redesigns the control-dependent shelves every subBlock samples. Each Biquad
 * shares its coefficients across both channels and keeps memories per channel, so one filter
 * object serves both through its channel index. Envelopes and diffusion lines live in per-channel
 * state.
 */
#include "dsp/AcousticSimulator.h"

#include "model/Parameters.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{
namespace
{
// One body model: a low shelf at 150 Hz, a bell of Q 0.85 and a high shelf set its balance, and
// six band-pass centres, in Hz, add the body modes.
struct BodyDesign
{
    float lowShelfDb;
    float bellFrequency, bellDb;
    float highShelfFrequency, highShelfDb;
    float resonances[6];
};

// Dreadnought, Jumbo, Parlor, Parlor Pick.
constexpr BodyDesign bodyDesigns[AcousticSimulator::models] {
    { 0.2f, 400.0f, -3.5f, 2800.0f, 3.5f, { 98.0f, 190.0f, 290.0f, 430.0f, 690.0f, 1030.0f } },
    { 2.2f, 300.0f, -4.0f, 2400.0f, 2.5f, { 87.0f, 171.0f, 265.0f, 380.0f, 610.0f, 920.0f } },
    { -2.5f, 530.0f, -3.5f, 2800.0f, 3.5f, { 121.0f, 246.0f, 355.0f, 520.0f, 810.0f, 1240.0f } },
    { -2.5f, 640.0f, -3.5f, 2800.0f, 3.5f, { 133.0f, 252.0f, 405.0f, 630.0f, 1030.0f, 1960.0f } },
};

// Per-resonance Q and mix weight, shared by every model; index j pairs with resonances[j], and the
// negative weights subtract those bands from the sum.
constexpr float resonanceQ[6] { 8.0f, 12.0f, 9.0f, 7.0f, 5.0f, 3.5f };
constexpr float resonanceWeight[6] { 0.42f, 0.28f, -0.18f, 0.15f, -0.09f, 0.07f };
// All-pass delays in ms, turned into samples in prepare; at 48 kHz they become 22, 40, 66 and 100
// samples.
constexpr double diffusionMs[4] { 0.45, 0.83, 1.37, 2.09 };
constexpr float allPassGain = 0.32f;
// The diffusion lines are indexed modulo this value, so it has to agree with the 512 of
// ChannelState::lines.
constexpr int lineLength = 512;
} // namespace

std::array<float, AcousticSimulator::controlCount> AcousticSimulator::targetsFor (const Parameters& p) noexcept
{
    const auto unit = [] (float v) { return std::clamp (v, 0.0f, 1.0f); };
    // Level is capped at +12 dB (about 3.98) and held at -24 dB below that; 0.063095726 is
    // 10^(-24/20), so -30 dB still gives the -24 dB gain.
    const auto levelGain = p.acousticSimLevel < -24.0f ? 0.063095726f : std::pow (10.0f, std::min (p.acousticSimLevel, 12.0f) / 20.0f);
    return { unit (p.acousticSimBody), unit (p.acousticSimTop), unit (p.acousticSimAir), unit (p.acousticSimAttack),
             unit (p.acousticSimPickup), unit (p.acousticSimMix), levelGain };
}

void AcousticSimulator::prepare (double rate, const Parameters& parameters) noexcept
{
    sampleRate = rate;

    const auto targets = targetsFor (parameters);
    for (size_t k = 0; k < controlCount; ++k)
    {
        // Controls glide over 35 ms and weights over 40 ms; starting them at the preset with no
        // ramp keeps the first block from fading in.
        controls[k].reset (rate, 0.035);
        controls[k].setCurrentAndTargetValue (targets[k]);
    }
    for (int k = 0; k < models; ++k)
    {
        weights[(size_t) k].reset (rate, 0.04);
        // Exactly one model starts at weight 1; process moves these targets later, and the ramps
        // cross-fade.
        weights[(size_t) k].setCurrentAndTargetValue (parameters.acousticSimMode == k ? 1.0f : 0.0f);
    }

    for (int k = 0; k < models; ++k)
    {
        const auto& d = bodyDesigns[k];
        auto& bank = bodies[(size_t) k];
        bank.lowShelf.shelf (rate, 150.0f, d.lowShelfDb, false);
        bank.bell.bell (rate, d.bellFrequency, d.bellDb, 0.85f);
        bank.highShelf.shelf (rate, d.highShelfFrequency, d.highShelfDb, true);
        for (size_t r = 0; r < 6; ++r)
            bank.resonances[r].bandPass (rate, d.resonances[r], resonanceQ[r]);
    }

    inputHighPass.highPass (rate, 55.0f);
    attackHighPass.highPass (rate, 1800.0f);
    harmonicHighPass.highPass (rate, 90.0f);
    // The harmonic low-pass stays at 2200 Hz unless 0.14 of the rate is lower, e.g. 1120 Hz at 8
    // kHz; the output one likewise stops at 0.38 of the rate.
    harmonicLowPass.lowPass (rate, std::min ((float) (0.14 * rate), 2200.0f));
    harmonicOutHighPass.highPass (rate, 200.0f);
    harmonicOutLowPass.lowPass (rate, std::min ((float) (0.38 * rate), 6200.0f));
    pickBodyHighPass.highPass (rate, 900.0f);
    diffusionHighPass.highPass (rate, 650.0f);
    outputLowPass.lowPass (rate, 15000.0f);

    // fast and slow pull toward the input by these coefficients, while hold and peak decay by
    // theirs on each sample.
    fastCoefficient = detail::onePoleCoefficient (rate, 1.5f);
    slowCoefficient = detail::onePoleCoefficient (rate, 25.0f);
    holdCoefficient = detail::onePoleCoefficient (rate, 140.0f);
    peakCoefficient = detail::onePoleCoefficient (rate, 55.0f);

    for (size_t j = 0; j < delays.size(); ++j)
    {
        // At 384 kHz the longest delay rounds to 803 samples and is cut to 511; a delay rounding
        // below 2 is set to 1, so the read always lags the write.
        auto delay = (int) std::round (rate * diffusionMs[j] / 1000.0);
        if (delay < 2)
            delay = 1;
        delays[j] = std::min (delay, lineLength - 1);
    }

    // Last, so every filter, envelope and line at the new rate starts from silence.
    reset();
}

void AcousticSimulator::reset() noexcept
{
    for (auto& bank : bodies)
    {
        bank.lowShelf.clear();
        bank.bell.clear();
        bank.highShelf.clear();
        for (auto& r : bank.resonances)
            r.clear();
    }
    for (auto* f : { &inputHighPass, &attackHighPass, &harmonicHighPass, &harmonicLowPass, &harmonicOutHighPass, &harmonicOutLowPass,
                     &pickBodyHighPass, &diffusionHighPass, &outputLowPass, &pickupLowShelf, &pickupBell, &pickupHighShelf, &bodyShelf,
                     &topShelf, &airShelf })
        f->clear();
    // Zeroes the envelopes, diffusion lines and write positions of both channels.
    channelStates = {};
}

// Rebuilt from the current smoothed values: pickup 0 gives -1.5, -2.5 and +2.5 dB, pickup 1 gives
// -4, -4.5 and +4.5 dB; body 0.5, top 0.5 and air 0.35 leave their shelves flat.
void AcousticSimulator::designControlFilters() noexcept
{
    const auto p = controls[pickup].getCurrentValue();
    const auto b = controls[body].getCurrentValue();
    const auto t = controls[top].getCurrentValue();
    const auto a = controls[air].getCurrentValue();

    pickupLowShelf.shelf (sampleRate, 220.0f, -2.5f * p - 1.5f, false);
    pickupBell.bell (sampleRate, 1600.0f, -2.0f * p - 2.5f, 0.7f);
    pickupHighShelf.shelf (sampleRate, 3200.0f, 2.0f * p + 2.5f, true);
    bodyShelf.shelf (sampleRate, 180.0f, (b - 0.5f) * 6.0f, false);
    topShelf.shelf (sampleRate, 2400.0f, (t - 0.5f) * 8.0f, true);
    airShelf.shelf (sampleRate, 7000.0f, (a - 0.35f) * 6.0f, true);
}

void AcousticSimulator::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    // Targets follow the parameters once per call; the ramps then step once per sample.
    controls.target (targetsFor (parameters));
    for (int k = 0; k < models; ++k)
        weights[(size_t) k].setTargetValue (parameters.acousticSimMode == k ? 1.0f : 0.0f);

    // Only the first two channels are processed; any further channel passes through unchanged.
    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto samples = buffer.getNumSamples();
    auto* const* data = buffer.getArrayOfWritePointers();

    for (int i = 0; i < samples; ++i)
    {
        // Redesigns at samples 0, 16, 32… of each call, before the tick, so coefficients lag the
        // smoothed controls by at most 15 samples.
        if (i % subBlock == 0)
            designControlFilters();

        const auto c = controls.tick();
        const auto b = c[body], A = c[attack], m = c[mix], L = c[level];
        float w[models];
        for (int k = 0; k < models; ++k)
            w[k] = weights[(size_t) k].getNextValue();

        for (int ch = 0; ch < channels; ++ch)
        {
            auto& s = channelStates[(size_t) ch];
            const auto x = data[ch][i];

            // 1. Pickup correction.
            const auto x0 = inputHighPass.tick (x, ch);
            const auto z = pickupHighShelf.tick (pickupBell.tick (pickupLowShelf.tick (x0, ch), ch), ch);

            // 2.-3. Envelopes and the transient detector: a fast rise above the slow level marks a pick attack.
            const auto level = std::abs (z);
            s.fast = level + (s.fast - level) * fastCoefficient;
            s.slow = level + (s.slow - level) * slowCoefficient;
            // With fast 0.003 and slow 0.0015, the first factor is 1 and the second is
            // 0.0015/0.003 = 0.5, so q is 0.5; below 0.0015 the first factor is 0, so low noise
            // never triggers.
            const auto q = std::clamp ((s.fast - 0.0015f) / 0.0015f, 0.0f, 1.0f)
                         * std::clamp ((s.fast - s.slow) / std::max (s.fast, 0.0003f), 0.0f, 1.0f);
            // hold jumps to each new maximum of q and then decays, so an attack keeps its weight
            // after q falls.
            s.hold = std::max (s.hold * holdCoefficient, q);

            // 4. Attack band.
            const auto k = attackHighPass.tick (z, ch);

            // 5. String harmonics: the normalised signal through a second and third Chebyshev term.
            const auto h = harmonicLowPass.tick (harmonicHighPass.tick (z, ch), ch);
            s.peak = std::max (std::abs (h), s.peak * peakCoefficient);
            // The floor of 0.003 keeps near-silence from being raised to full scale.
            const auto u = std::clamp (h / std::max (s.peak, 0.003f), -1.0f, 1.0f);
            // 0.2u² also carries a DC part, which the 200 Hz high-pass removes; with u = 1, r =
            // 0.245·peak, and scaling by peak restores the input's level.
            const auto r = s.peak * (0.2f * u * u + 0.045f * (4.0f * u * u * u - 3.0f * u));
            const auto H = harmonicOutLowPass.tick (harmonicOutHighPass.tick (r, ch), ch);

            // 6. Diffusion: four all-passes in series.
            auto d = z;
            for (size_t j = 0; j < 4; ++j)
            {
                auto& line = s.lines[j];
                auto& position = s.positions[j];
                // Reads the sample written delays[j] writes ago; adding lineLength keeps the index
                // positive because every delay is at most 511.
                const auto v = line[(size_t) ((position - delays[j] + lineLength) % lineLength)];
                const auto out = v - allPassGain * d;
                // The output is the delayed sample minus 0.32·input, and the line stores input
                // plus 0.32·output: a flat magnitude with smeared phase.
                line[(size_t) position] = d + allPassGain * out;
                position = (position + 1) % lineLength;
                d = out;
            }
            const auto D = diffusionHighPass.tick (d, ch);

            // 7. Bodies.
            float B[models];
            for (size_t model = 0; model < (size_t) models; ++model)
            {
                auto& bank = bodies[model];
                float R = 0.0f;
                for (size_t j = 0; j < 6; ++j)
                    R += resonanceWeight[j] * bank.resonances[j].tick (z, ch);
                const auto S = bank.highShelf.tick (bank.bell.tick (bank.lowShelf.tick (z, ch), ch), ch);
                // The resonance share grows with body: 0.25 at body 0, 1.5 at body 1.
                B[model] = S + (0.25f + 1.25f * b) * R;
            }

            // 8.-9. Mix of the bodies, the attack for every model and the pick terms of model 3.
            const auto P = pickBodyHighPass.tick (B[3], ch);
            // e, the attack knob times the held transient, lifts model 3's harmonic, body and pick
            // terms on each attack.
            const auto e = A * s.hold;
            auto wet = 0.65f * A * k * s.fast
                     + w[3] * (1.4f * H * e + (0.12f + 0.18f * b) * D + B[3] * (0.72f + 0.34f * e) + (0.22f + 0.8f * e) * P)
                     + w[0] * B[0] + w[1] * B[1] + w[2] * B[2];

            // 10.-11. Tone shelves, output low-pass and the mix.
            wet = outputLowPass.tick (airShelf.tick (topShelf.tick (bodyShelf.tick (wet, ch), ch), ch), ch);
            // Mix 0.5 and level 1 give half the input plus half the wet signal.
            data[ch][i] = L * (x * (1.0f - m) + m * wet);
        }
    }
}

} // namespace ombrel
