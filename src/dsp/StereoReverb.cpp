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

float diffuse (std::vector<float>& line, int index, float input) noexcept
{
    const auto out = line[(size_t) index] - diffuserGain * input;
    line[(size_t) index] = input + diffuserGain * out;
    return out;
}
} // namespace

void ReverbTank::prepare (double newSampleRate, bool isLarge, float sizeScale)
{
    sampleRate = newSampleRate;
    large = isLarge;
    const auto factor = large ? 1.47 : 0.71;
    for (int k = 0; k < lines; ++k)
    {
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
    if (updated && decay == lastDecay && damping == lastDamping)
        return;
    updated = true;
    lastDecay = decay;
    lastDamping = damping;

    decayTime = std::clamp (decay, 0.0f, 1.0f) * (large ? 10.5f : 6.5f) + (large ? 0.7f : 0.35f);
    for (int k = 0; k < lines; ++k)
    {
        const auto seconds = (float) ((double) combs[(size_t) k].size() / sampleRate);
        combGain[(size_t) k] = std::pow (10.0f, -3.0f * seconds / decayTime);
    }

    // A negative damping counts as none.
    const auto frequency = std::min (14000.0f - 12500.0f * std::clamp (damping, 0.0f, 1.0f), (float) (0.4 * sampleRate));
    dampCoefficient = std::exp (-twoPi * frequency / (float) sampleRate);
}

std::pair<float, float> ReverbTank::tick (float left, float right) noexcept
{
    const auto c = 0.3f * (left + right);
    const auto e = diffuse (diffusers[0], diffuserIndex[0], c);
    const auto f = diffuse (diffusers[1], diffuserIndex[1], e);

    std::array<float, lines> y;
    float sum = 0.0f;
    for (int k = 0; k < lines; ++k)
    {
        const auto read = combs[(size_t) k][(size_t) combIndex[(size_t) k]];
        y[(size_t) k] = read * (1.0f - dampCoefficient) + dampCoefficient * combState[(size_t) k];
        combState[(size_t) k] = y[(size_t) k];
        sum += y[(size_t) k];
    }

    const auto s = 0.06f * (left - right);
    const float injection[lines] { s + f, s - f, s + f, s - f, -s + f, -s - f, -s + f, -s - f };
    for (int k = 0; k < lines; ++k)
    {
        const auto index = (size_t) combIndex[(size_t) k];
        combs[(size_t) k][index] = (0.25f * sum - y[(size_t) k]) * combGain[(size_t) k] + injection[k];
        if (++combIndex[(size_t) k] >= (int) combs[(size_t) k].size())
            combIndex[(size_t) k] = 0;
    }
    for (int k = 0; k < 2; ++k)
        if (++diffuserIndex[(size_t) k] >= (int) diffusers[(size_t) k].size())
            diffuserIndex[(size_t) k] = 0;

    return { 0.35f * (y[0] + y[2] - y[4] - y[6]), 0.35f * (y[1] + y[3] - y[5] - y[7]) };
}

void StereoReverb::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    tanks[plate].prepare (sampleRate, false, 1.0f);
    tanks[hall].prepare (sampleRate, true, 1.0f);
    tanks[room].prepare (sampleRate, false, 0.35f);
    tanks[shimmer].prepare (sampleRate, true, 1.0f);

    shimmerWindow = std::max ((int) (0.05 * sampleRate), 32);
    shimmerLength = shimmerWindow + 8;
    shimmerLeft.assign ((size_t) shimmerLength, 0.0f);
    shimmerRight.assign ((size_t) shimmerLength, 0.0f);
    shimmerIndex = 0;
    shimmerPhase = 0.0f;
    shimmerEngaged = false;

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
    if (parameters.reverbMode >= 2)
        shimmerEngaged = true;
    if (shimmerEngaged)
    {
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
    const auto phaseStep = 1.0f / (float) shimmerWindow;

    for (int i = 0; i < samples; ++i)
    {
        const auto inL = left[i];
        const auto inR = last[i];

        preDelayLeft[(size_t) preDelayIndex] = inL;
        preDelayRight[(size_t) preDelayIndex] = inR;
        const auto position = detail::positionBehind (preDelayIndex, preDelaySamples.getCurrentValue(), preDelayLength);
        const auto S = detail::readLinear (preDelayLeft.data(), preDelayLength, position);
        const auto U = detail::readLinear (preDelayRight.data(), preDelayLength, position);
        if (++preDelayIndex >= preDelayLength)
            preDelayIndex = 0;

        const auto [plateL, plateR] = tanks[plate].tick (S, U);
        const auto [hallL, hallR] = tanks[hall].tick (S, U);

        float roomL = 0.0f, roomR = 0.0f, shimmerL = 0.0f, shimmerR = 0.0f;
        if (shimmerEngaged)
        {
            shimmerLeft[(size_t) shimmerIndex] = S;
            shimmerRight[(size_t) shimmerIndex] = U;

            // Two taps half a window apart sweep the window at twice the write speed: an octave up,
            // each tap faded in and out by a raised cosine so their sum stays smooth.
            float upL = 0.0f, upR = 0.0f;
            for (const auto phase : { shimmerPhase, shimmerPhase + 0.5f - std::floor (shimmerPhase + 0.5f) })
            {
                const auto tap = detail::positionBehind (shimmerIndex, (1.0f - phase) * (float) shimmerWindow + 2.0f, shimmerLength);
                const auto gain = 0.5f - 0.5f * std::cos (twoPi * phase);
                upL += gain * detail::readLinear (shimmerLeft.data(), shimmerLength, tap);
                upR += gain * detail::readLinear (shimmerRight.data(), shimmerLength, tap);
            }
            shimmerPhase += phaseStep;
            if (shimmerPhase >= 1.0f)
                shimmerPhase -= 1.0f;
            if (++shimmerIndex >= shimmerLength)
                shimmerIndex = 0;

            std::tie (roomL, roomR) = tanks[room].tick (S, U);
            std::tie (shimmerL, shimmerR) = tanks[shimmer].tick (0.55f * S + 0.45f * upL, 0.55f * U + 0.45f * upR);
        }

        const auto m = mix.getNextValue();
        const auto w = width.getNextValue();
        preDelaySamples.getNextValue();
        const auto wp = weights[plate].getNextValue();
        const auto wh = weights[hall].getNextValue();
        const auto wr = weights[room].getNextValue();
        const auto ws = weights[shimmer].getNextValue();

        const auto wetL = wp * plateL + wh * hallL + wr * roomL + ws * shimmerL;
        const auto wetR = wp * plateR + wh * hallR + wr * roomR + ws * shimmerR;
        const auto mid = (wetL + wetR) * 0.5f;
        const auto side = w * (wetL - wetR) * 0.5f;

        left[i] = inL * (1.0f - m) + m * (mid + side);
        if (right != nullptr)
            right[i] = inR * (1.0f - m) + m * (mid - side);
    }
}

} // namespace ombrel
