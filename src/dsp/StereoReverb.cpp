/*
 * Builds the Reverb effect from four feedback-network tanks. Each block, StereoReverb::process
 * refreshes the tank gains through update, sets the ramp targets and splits the buffer into chunks
 * of at most 64 samples. processChunk then runs the pre-delay and the shimmer's octave-up taps
 * over a chunk and hands the delayed signal to every running tank. Finally it blends the tank
 * outputs by the model weights, applies the width and mixes with the dry input. The tanks keep
 * their line positions and filter states between calls, so they must be prepared before
 * processing; reset only clears them.
 */
#include "dsp/StereoReverb.h"

#include "dsp/DelayLine.h"

#include <algorithm>
#include <cmath>

namespace ombrel
{

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr int combBase[] { 1423, 1601, 1867, 2053, 2251, 2399, 2647, 2797 };
constexpr int diffuserBase[] { 113, 337 };
constexpr float diffuserGain = 0.65f;
} // namespace

void ReverbTank::prepare (double newSampleRate, bool isLarge, float sizeScale)
{
    sampleRate = newSampleRate;
    large = isLarge;
    const auto factor = large ? 1.47 : 0.71;
    for (int k = 0; k < lines; ++k)
    {
        // Line lengths scale with the rate relative to 48 kHz, by 1.47 for large tanks and 0.71
        // for small ones, and then by sizeScale. For example, the first hall line at 48 kHz holds
        // 2091 samples. The floor of 32 keeps a small rate or scale from leaving an empty line.
        const auto length = std::max ((int) (sampleRate * combBase[k] / 48000.0 * factor * (double) sizeScale), 32);
        combs[(size_t) k].assign ((size_t) length, 0.0f);
    }
    for (int k = 0; k < 2; ++k)
    {
        auto length = (int) (sampleRate * diffuserBase[k] / 48000.0);
        if (length < 5)
            length = 4;
        diffusers[(size_t) k].assign ((size_t) length, 0.0f);
    }
    combIndex.fill (0);
    diffuserIndex.fill (0);
    combState.fill (0.0f);
    combGain.fill (0.0f);
    dampCoefficient = 0.0f;
    // Forces the next update to recompute, since new line lengths change every gain.
    updated = false;
}

void ReverbTank::clear() noexcept
{
    for (auto& line : combs)
        std::fill (line.begin(), line.end(), 0.0f);
    for (auto& line : diffusers)
        std::fill (line.begin(), line.end(), 0.0f);
    combState.fill (0.0f);
}

void ReverbTank::update (float decay, float damping) noexcept
{
    // The exact comparison skips the per-line pow while the controls are re-sent unchanged. The
    // updated flag makes the first call after prepare recompute even if the values match.
    if (updated && decay == lastDecay && damping == lastDamping)
        return;
    updated = true;
    lastDecay = decay;
    lastDamping = damping;

    // Decay 0 to 1 maps to 0.7 to 11.2 s for a large tank and 0.35 to 6.85 s for a small one.
    decayTime = std::clamp (decay, 0.0f, 1.0f) * (large ? 10.5f : 6.5f) + (large ? 0.7f : 0.35f);
    for (int k = 0; k < lines; ++k)
    {
        const auto seconds = (float) ((double) combs[(size_t) k].size() / sampleRate);
        // Each pass through a line of `seconds` loses 3·seconds/decayTime decades, so the level
        // falls 60 dB after decayTime. For example, a 2091-sample hall line at 48 kHz (0.0436 s)
        // with decay 0.5 (5.95 s) gets a gain of about 0.951.
        combGain[(size_t) k] = std::pow (10.0f, -3.0f * seconds / decayTime);
    }

    // A negative damping counts as none.
    const auto frequency = std::min (14000.0f - 12500.0f * std::clamp (damping, 0.0f, 1.0f), (float) (0.4 * sampleRate));
    // Damping 0 puts the line low-pass at 14000 Hz and damping 1 at 1500 Hz, never above 0.4 of
    // the rate. The coefficient feeds y = x(1 − c) + c·y_prev in process.
    dampCoefficient = std::exp (-twoPi * frequency / (float) sampleRate);
}

void ReverbTank::process (const float* left, const float* right, float* outLeft, float* outRight, int n) noexcept
{
    // Runs of samples where no line wraps: each line is then a plain pointer, and the filter states and gains
    // stay in registers (stored in members they could alias the lines). The arithmetic is the per-sample one.
    std::array<float, lines> state = combState;
    const std::array<float, lines> gain = combGain;
    const auto damp = dampCoefficient, keep = 1.0f - dampCoefficient;
    for (int i = 0; i < n;)
    {
        // A run ends where the first of the ten buffers reaches its end, so no index wraps inside
        // it. Afterwards each index that hit its end goes back to 0.
        auto run = n - i;
        for (int k = 0; k < lines; ++k)
            run = std::min (run, (int) combs[(size_t) k].size() - combIndex[(size_t) k]);
        for (int k = 0; k < 2; ++k)
            run = std::min (run, (int) diffusers[(size_t) k].size() - diffuserIndex[(size_t) k]);

        std::array<float*, lines> line;
        for (int k = 0; k < lines; ++k)
            line[(size_t) k] = combs[(size_t) k].data() + combIndex[(size_t) k];
        auto* const first = diffusers[0].data() + diffuserIndex[0];
        auto* const second = diffusers[1].data() + diffuserIndex[1];

        for (int j = 0; j < run; ++j, ++i)
        {
            const auto c = 0.3f * (left[i] + right[i]);
            // Two all-pass diffusers in series, with gain 0.65, smear the mid input c (0.3 of the
            // channel sum) before it enters the lines.
            const auto e = first[j] - diffuserGain * c;
            first[j] = c + diffuserGain * e;
            const auto f = second[j] - diffuserGain * e;
            second[j] = e + diffuserGain * f;

            std::array<float, lines> y;
            float sum = 0.0f;
            for (size_t k = 0; k < lines; ++k)
            {
                // Each line's output passes its damping low-pass. The filtered values y serve both
                // as the tank's output taps and as the input of the mixing matrix.
                y[k] = line[k][j] * keep + damp * state[k];
                state[k] = y[k];
                sum += y[k];
            }

            const auto s = 0.06f * (left[i] - right[i]);
            // The side signal s and the diffused mid f enter with a different sign pattern per
            // line, so the stereo difference spreads through the network apart from the mid.
            const float injection[lines] { s + f, s - f, s + f, s - f, -s + f, -s - f, -s + f, -s - f };
            for (size_t k = 0; k < lines; ++k)
                line[k][j] = (0.25f * sum - y[k]) * gain[k] + injection[k];

            // Each side sums four lines with alternating signs: left from the even lines, right
            // from the odd ones.
            outLeft[i] = 0.35f * (y[0] + y[2] - y[4] - y[6]);
            outRight[i] = 0.35f * (y[1] + y[3] - y[5] - y[7]);
        }

        for (int k = 0; k < lines; ++k)
            if ((combIndex[(size_t) k] += run) >= (int) combs[(size_t) k].size())
                combIndex[(size_t) k] = 0;
        for (int k = 0; k < 2; ++k)
            if ((diffuserIndex[(size_t) k] += run) >= (int) diffusers[(size_t) k].size())
                diffuserIndex[(size_t) k] = 0;
    }
    combState = state;
}

void StereoReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    tanks[plate].prepare (sampleRate, false, 1.0f);
    tanks[hall].prepare (sampleRate, true, 1.0f);
    // The room is a small tank with its lines shrunk to 0.35; the shimmer uses the same large line
    // set as the hall.
    tanks[room].prepare (sampleRate, false, 0.35f);
    tanks[shimmer].prepare (sampleRate, true, 1.0f);

    // The shimmer window is 50 ms, at least 32 samples. The eight extra samples give the longest
    // tap, window + 2 samples behind the write position, room to interpolate.
    shimmerWindow = std::max ((int) (0.05 * sampleRate), 32);
    shimmerLength = shimmerWindow + 8;
    shimmerLeft.assign ((size_t) shimmerLength, 0.0f);
    shimmerRight.assign ((size_t) shimmerLength, 0.0f);
    shimmerIndex = 0;
    shimmerPhase = 0.0f;
    shimmerEngaged = false;

    // 250 ms plus two samples covers the 200 ms pre-delay ceiling set in process.
    preDelayLength = (int) (0.25 * sampleRate) + 2;
    preDelayLeft.assign ((size_t) preDelayLength, 0.0f);
    preDelayRight.assign ((size_t) preDelayLength, 0.0f);
    preDelayIndex = 0;

    mix.start (sampleRate, 0.04, 0.22f);
    width.start (sampleRate, 0.04, 0.85f);
    preDelaySamples.start (sampleRate, 0.03, (float) (0.025 * sampleRate));
    for (int m = 0; m < 4; ++m)
        weights[(size_t) m].start (sampleRate, 0.12, m == hall ? 1.0f : 0.0f);
}

void StereoReverb::reset() noexcept
{
    for (auto& t : tanks)
        t.clear();
    for (auto* line : { &shimmerLeft, &shimmerRight, &preDelayLeft, &preDelayRight })
        std::fill (line->begin(), line->end(), 0.0f);
}

void StereoReverb::process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto samples = buffer.getNumSamples();
    if (channels < 1 || preDelayLength == 0)
        return;

    tanks[plate].update (parameters.reverbDecay, parameters.reverbDamping);
    tanks[hall].update (parameters.reverbDecay, parameters.reverbDamping);
    // Once a room or shimmer mode is asked for, the extra tanks stay on until the next prepare, so
    // a later model change still glides out of them.
    if (parameters.reverbMode >= 2)
        shimmerEngaged = true;
    if (shimmerEngaged)
    {
        // The room tank decays in 0.3 of the time asked for, and the shimmer tank is damped 0.1
        // more, at most 1.
        tanks[room].update (0.3f * parameters.reverbDecay, parameters.reverbDamping);
        tanks[shimmer].update (parameters.reverbDecay, std::min (parameters.reverbDamping + 0.1f, 1.0f));
    }

    mix.setTargetValue (std::clamp (parameters.reverbMix, 0.0f, 1.0f));
    width.setTargetValue (std::clamp (parameters.reverbWidth, 0.0f, 1.0f));
    for (int m = 0; m < 4; ++m)
        weights[(size_t) m].setTargetValue (parameters.reverbMode == m ? 1.0f : 0.0f);
    preDelaySamples.setTargetValue (std::clamp (parameters.reverbPreDelay, 0.0f, 200.0f) * (float) (sampleRate * 0.001));

    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto* last = buffer.getReadPointer (channels - 1);
    for (int start = 0; start < samples; start += chunk)
        processChunk (left + start, right != nullptr ? right + start : nullptr, last + start, std::min (chunk, samples - start));
}

void StereoReverb::processChunk (float* left, float* right, const float* last, int n) noexcept
{
    // The pre-delay and the shimmer's octave taps depend on the input alone, so they run first for the whole
    // chunk, then each tank over it, then the mix.
    float S[chunk] {}, U[chunk] {}, shimmerInL[chunk] {}, shimmerInR[chunk] {};
    const auto phaseStep = 1.0f / (float) shimmerWindow;
    for (int i = 0; i < n; ++i)
    {
        preDelayLeft[(size_t) preDelayIndex] = left[i];
        preDelayRight[(size_t) preDelayIndex] = last[i];
        // The read uses the ramp's present value, and the ramp then steps once per sample, so a
        // pre-delay change glides over 30 ms instead of jumping.
        const auto position = detail::positionBehind (preDelayIndex, preDelaySamples.getCurrentValue(), preDelayLength);
        preDelaySamples.getNextValue();
        S[i] = detail::readLinear (preDelayLeft.data(), preDelayLength, position);
        U[i] = detail::readLinear (preDelayRight.data(), preDelayLength, position);
        if (++preDelayIndex >= preDelayLength)
            preDelayIndex = 0;

        if (shimmerEngaged)
        {
            shimmerLeft[(size_t) shimmerIndex] = S[i];
            shimmerRight[(size_t) shimmerIndex] = U[i];

            // Two taps half a window apart sweep the window at twice the write speed: an octave up,
            // each tap faded in and out by a raised cosine so their sum stays smooth.
            float upL = 0.0f, upR = 0.0f;
            for (const auto phase : { shimmerPhase, shimmerPhase + 0.5f - std::floor (shimmerPhase + 0.5f) })
            {
                // As phase rises by 1/window per sample, the tap's delay shrinks from window + 2
                // to 2 samples. The tap therefore moves through the buffer at two samples per
                // output sample.
                const auto tap = detail::positionBehind (shimmerIndex, (1.0f - phase) * (float) shimmerWindow + 2.0f, shimmerLength);
                // The raised cosine is 0 where a tap jumps back (phase 0 and 1). Because the two
                // taps are half a period apart, their gains add to 1 at every phase.
                const auto gain = 0.5f - 0.5f * std::cos (twoPi * phase);
                upL += gain * detail::readLinear (shimmerLeft.data(), shimmerLength, tap);
                upR += gain * detail::readLinear (shimmerRight.data(), shimmerLength, tap);
            }
            shimmerPhase += phaseStep;
            if (shimmerPhase >= 1.0f)
                shimmerPhase -= 1.0f;
            if (++shimmerIndex >= shimmerLength)
                shimmerIndex = 0;
            // The shimmer tank is fed 0.55 of the pre-delayed signal and 0.45 of its octave-up
            // copy.
            shimmerInL[i] = 0.55f * S[i] + 0.45f * upL;
            shimmerInR[i] = 0.55f * U[i] + 0.45f * upR;
        }
    }

    // The room and shimmer buffers start at zero, so while those tanks are off their weighted
    // terms add nothing.
    float plateL[chunk], plateR[chunk], hallL[chunk], hallR[chunk], roomL[chunk] {}, roomR[chunk] {}, shimmerL[chunk] {},
        shimmerR[chunk] {};
    tanks[plate].process (S, U, plateL, plateR, n);
    tanks[hall].process (S, U, hallL, hallR, n);
    if (shimmerEngaged)
    {
        tanks[room].process (S, U, roomL, roomR, n);
        tanks[shimmer].process (shimmerInL, shimmerInR, shimmerL, shimmerR, n);
    }

    for (int i = 0; i < n; ++i)
    {
        const auto inL = left[i];
        const auto inR = last[i];
        const auto m = mix.getNextValue();
        const auto w = width.getNextValue();
        const auto wp = weights[plate].getNextValue();
        const auto wh = weights[hall].getNextValue();
        const auto wr = weights[room].getNextValue();
        const auto ws = weights[shimmer].getNextValue();

        const auto wetL = wp * plateL[i] + wh * hallL[i] + wr * roomL[i] + ws * shimmerL[i];
        const auto wetR = wp * plateR[i] + wh * hallR[i] + wr * roomR[i] + ws * shimmerR[i];
        const auto mid = (wetL + wetR) * 0.5f;
        // Width 1 keeps the wet stereo image as it is and width 0 collapses it to the mid; a mono
        // buffer gets mid + side on its one channel.
        const auto side = w * (wetL - wetR) * 0.5f;

        left[i] = inL * (1.0f - m) + m * (mid + side);
        if (right != nullptr)
            right[i] = inR * (1.0f - m) + m * (mid - side);
    }
}

} // namespace ombrel
