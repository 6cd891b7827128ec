#pragma once

#include "dsp/SmoothControls.h"
#include "model/Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <utility>
#include <vector>

namespace ombrel
{

/** One reverberator: two diffusing all-passes in front of an eight-line feedback network whose
    mixing matrix is lossless, so each line's gain alone sets the decay time. */
class ReverbTank
{
public:
    /** Sizes and clears the lines; `large` picks the longer line set and decay range, `sizeScale`
        shrinks the lines (the room). Allocates. */
    void prepare (double sampleRate, bool large, float sizeScale);

    /** Sets the per-line gains for a 60 dB decay after the time the decay control asks for, and the
        damping filter. Cheap when the controls have not changed. */
    void update (float decay, float damping) noexcept;

    /** n stereo samples in, n out; the outputs may not alias the inputs. */
    void process (const float* left, const float* right, float* outLeft, float* outRight, int n) noexcept;

    void clear() noexcept;

    /** The decay time in seconds the last update asked for. */
    float decaySeconds() const noexcept { return decayTime; }
    int lineLength (int k) const noexcept { return (int) combs[(size_t) k].size(); }
    int diffuserLength (int k) const noexcept { return (int) diffusers[(size_t) k].size(); }

private:
    static constexpr int lines = 8;

    std::array<std::vector<float>, lines> combs;
    std::array<int, lines> combIndex {};
    std::array<float, lines> combState {};
    std::array<float, lines> combGain {};
    std::array<std::vector<float>, 2> diffusers;
    std::array<int, 2> diffuserIndex {};
    double sampleRate = 48000.0;
    float dampCoefficient = 0.0f;
    bool large = false;

    float lastDecay = -1.0f, lastDamping = -1.0f;
    float decayTime = 0.0f;
    bool updated = false;
};

/** The Reverb effect: plate, hall, room and shimmer reverberators blended by gliding weights, behind a
    pre-delay, with a stereo width control. Mixes its own wet signal; works in place on one or two
    channels. The room and shimmer tanks cost nothing until a room or shimmer model is first chosen;
    from then on they keep running (at weight 0 when not chosen) until the next preparation. */
class StereoReverb
{
public:
    /** Sizes and clears every line; the ramps start from the hall model at mix 0.22, width 0.85 and a
        25 ms pre-delay. Allocates. */
    void prepare (double sampleRate);

    /** Audio thread: reads the reverb fields of `parameters` and processes `buffer` in place. A mono
        buffer gets channel 0 only. */
    void process (juce::AudioBuffer<float>& buffer, const Parameters& parameters) noexcept;

    /** Clears every line and tank (silence), keeping the ramps and the shimmer engagement. */
    void reset() noexcept;

    bool isShimmerEngaged() const noexcept { return shimmerEngaged; }
    const ReverbTank& tank (int model) const noexcept { return tanks[(size_t) model]; }
    const detail::LinearRamp& modelWeight (int model) const noexcept { return weights[(size_t) model]; }
    int getShimmerLength() const noexcept { return shimmerLength; }
    int getPreDelayLength() const noexcept { return preDelayLength; }

private:
    enum Model { plate, hall, room, shimmer };

    std::array<ReverbTank, 4> tanks;
    std::vector<float> shimmerLeft, shimmerRight;
    int shimmerWindow = 32;
    int shimmerLength = 40;
    int shimmerIndex = 0;
    float shimmerPhase = 0.0f;
    bool shimmerEngaged = false;
    std::vector<float> preDelayLeft, preDelayRight;
    detail::LinearRamp mix, width, preDelaySamples;
    std::array<detail::LinearRamp, 4> weights;
    double sampleRate = 48000.0;
    int preDelayLength = 0;
    int preDelayIndex = 0;

    /** Samples the reverb runs stage by stage: the pre-delay and shimmer taps, then each tank, then the mix. */
    static constexpr int chunk = 64;
    void processChunk (float* left, float* right, const float* last, int n) noexcept;
};

} // namespace ombrel
