/*
 * Tests the stereo reverb through the shared effect helpers. It measures each model's decay by
 * Schroeder integration and checks that zero mix gives exactly dry output. Pre-delay must act as a
 * pure sample shift with a 200 ms limit, and the shimmer tank must keep running once engaged. It
 * also checks mono running like the left of identical stereo and line lengths scaled to the rate.
 * Responses come from a settle on silence followed by an impulse fed in blocks.
 */
#include "EffectTestSupport.h"

#include "dsp/Biquad.h"
#include "dsp/StereoReverb.h"

#include <vector>

namespace stereoReverbTest
{
namespace
{
using ombrel::Parameters;
using ombrel::StereoReverb;
using namespace korvane::test;

constexpr double rate = 48000.0;
// The model weights glide for 120 ms; 8192 samples leave every ramp at rest.
constexpr int settle = 8192;

// Fully wet, full width, no damping and no pre-delay, so the response comes from the given mode's
// tank alone.
Parameters wetOnly (int mode, float decay)
{
    Parameters p;
    p.reverbMode = mode;
    p.reverbDecay = decay;
    p.reverbDamping = 0.0f;
    p.reverbMix = 1.0f;
    p.reverbWidth = 1.0f;
    p.reverbPreDelay = 0.0f;
    return p;
}

juce::AudioBuffer<float> impulseResponse (StereoReverb& reverb, const Parameters& p, int length)
{
    const auto process = [&] (juce::AudioBuffer<float>& b) { reverb.process (b, p); };
    // The reverb must already be prepared. Settling lets the model weights finish gliding before
    // the impulse.
    runSilence (settle, process);
    auto buffer = impulse (2, length);
    runInBlocks (buffer, process);
    return buffer;
}

/** Reverberation time from Schroeder's backward integration of the 500 Hz .. 4 kHz band of the left
    output: the time the energy decay curve takes from -5 dB to -35 dB, times two. The damping filter
    shortens the upper part of the band, so the band's time sits somewhat below the low-frequency one. */
double rt60 (const juce::AudioBuffer<float>& response)
{
    // Two 500 Hz high passes and two 4 kHz low passes band-limit the left channel before its
    // energy is taken.
    ombrel::detail::Biquad band[4];
    band[0].highPass (rate, 500.0f);
    band[1].highPass (rate, 500.0f);
    band[2].lowPass (rate, 4000.0f);
    band[3].lowPass (rate, 4000.0f);

    const auto n = response.getNumSamples();
    std::vector<double> energy ((size_t) n + 1, 0.0);
    std::vector<double> filtered ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        auto y = response.getSample (0, i);
        for (auto& b : band)
            y = b.tick (y, 0);
        filtered[(size_t) i] = (double) y * y;
    }
    // Backward cumulative sum: energy[i] holds all filtered energy from i to the end, so energy[0]
    // is the total and the curve never rises.
    for (int i = n - 1; i >= 0; --i)
        energy[(size_t) i] = energy[(size_t) i + 1] + filtered[(size_t) i];

    // Returns the first index where the decay curve is db below its start, or n if it never gets
    // there.
    const auto crossing = [&] (double db)
    {
        for (int i = 0; i < n; ++i)
            if (10.0 * std::log10 (energy[(size_t) i] / energy[0]) <= db)
                return i;
        return n;
    };
    // From -5 to -35 dB is 30 dB of decay, and doubling extrapolates to 60 dB. A 0.35 s plate
    // should cross in about 0.175 s, or 8400 samples.
    return 2.0 * (crossing (-35.0) - crossing (-5.0)) / rate;
}

TEST (StereoReverb, DecayTimesMatchTheModels)
{
    struct Case { int mode; float decay; double seconds; };
    const Case cases[] {
        { 0, 0.0f, 0.35 },  // plate, shortest
        { 2, 1.0f, 2.3 },   // room: it receives 0.3 of the decay
        { 1, 1.0f, 11.2 },  // hall, longest
    };
    for (const auto& c : cases)
    {
        StereoReverb reverb;
        reverb.prepare (rate);
        // The response lasts 1.2 times the expected time plus half a second, for example 0.92 s
        // for the plate. The measurement must be within 15 percent, while the tank must report its
        // decay exactly.
        const auto response = impulseResponse (reverb, wetOnly (c.mode, c.decay), (int) ((1.2 * c.seconds + 0.5) * rate));
        const auto measured = rt60 (response);
        EXPECT_NEAR (measured, c.seconds, 0.15 * c.seconds) << "mode " << c.mode << " decay " << c.decay;
        EXPECT_FLOAT_EQ (reverb.tank (c.mode).decaySeconds(), (float) c.seconds);
    }
}

TEST (StereoReverb, MixZeroIsExactlyDry)
{
    StereoReverb reverb;
    reverb.prepare (rate);
    auto p = wetOnly (1, 0.7f);
    // The reverb settles at mix 0 before the noise, so no mix ramp is still moving when the
    // comparison starts.
    p.reverbMix = 0.0f;
    const auto process = [&] (juce::AudioBuffer<float>& b) { reverb.process (b, p); };
    runSilence (settle, process);
    auto buffer = noise (2, 20000);
    const auto dry = buffer;
    runInBlocks (buffer, process);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), dry.getSample (c, i)) << c << " " << i;
}

TEST (StereoReverb, PreDelayShiftsTheResponseBySamples)
{
    auto p = wetOnly (1, 0.5f);
    StereoReverb none, delayed;
    none.prepare (rate);
    delayed.prepare (rate);
    const auto reference = impulseResponse (none, p, 20000);
    // 100 ms is 4800 samples at 48 kHz. The shifted response must be silent before that point and
    // then equal the reference sample for sample.
    p.reverbPreDelay = 100.0f;
    const auto shifted = impulseResponse (delayed, p, 20000 + 4800);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_LT (rms (shifted, c, 1, 4799), 1e-12);
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ (shifted.getSample (c, i + 4800), reference.getSample (c, i)) << c << " " << i;
    }

    // Beyond 200 ms the pre-delay stops growing.
    StereoReverb longest, limited;
    longest.prepare (rate);
    limited.prepare (rate);
    // 200 ms is 9600 samples. A 900 ms request must behave exactly like 200 ms, with nothing
    // before sample 9600.
    p.reverbPreDelay = 200.0f;
    const auto atLimit = impulseResponse (longest, p, 12000);
    p.reverbPreDelay = 900.0f;
    const auto capped = impulseResponse (limited, p, 12000);
    EXPECT_EQ (rms (capped, 0, 0, 9600), 0.0);
    for (int i = 0; i < 12000; ++i)
        ASSERT_EQ (capped.getSample (0, i), atLimit.getSample (0, i)) << i;
}

TEST (StereoReverb, ShimmerTankKeepsRunningAfterItsModelIsLeft)
{
    // Both reverbs hear the same impulse while in the plate model; only the first had used the
    // shimmer model before, so only its room and shimmer tanks carry the impulse into the switch.
    auto p = wetOnly (3, 0.8f);
    StereoReverb used, fresh;
    used.prepare (rate);
    fresh.prepare (rate);
    // The shimmer tank stays disengaged until the shimmer model has been processed.
    EXPECT_FALSE (used.isShimmerEngaged());
    runSilence (settle, [&] (auto& b) { used.process (b, p); });
    EXPECT_TRUE (used.isShimmerEngaged());

    p.reverbMode = 0;
    // Both reverbs now take the impulse in the plate model. The used one's shimmer weight has
    // glided to 0, so its output must match the fresh one exactly.
    const auto a = impulseResponse (used, p, 24000);
    const auto b = impulseResponse (fresh, p, 24000);
    EXPECT_TRUE (used.isShimmerEngaged());
    EXPECT_FALSE (fresh.isShimmerEngaged());
    EXPECT_EQ (used.modelWeight (3).getCurrentValue(), 0.0f);
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << "at weight 0 the shimmer is not heard";

    // Back to shimmer: the fresh reverb engages it only now, while the used one's tank still holds
    // the impulse. Their tails from 6000 to 12000 must therefore differ by more than 1e-4 on
    // average.
    p.reverbMode = 3;
    auto tailUsed = juce::AudioBuffer<float> (2, 12000);
    auto tailFresh = juce::AudioBuffer<float> (2, 12000);
    tailUsed.clear();
    tailFresh.clear();
    runInBlocks (tailUsed, [&] (auto& buf) { used.process (buf, p); });
    runInBlocks (tailFresh, [&] (auto& buf) { fresh.process (buf, p); });
    EXPECT_TRUE (fresh.isShimmerEngaged());

    double difference = 0.0;
    for (int i = 6000; i < 12000; ++i)
        difference += std::abs (tailUsed.getSample (0, i) - tailFresh.getSample (0, i));
    EXPECT_GT (difference / 6000.0, 1e-4) << "the shimmer tail of the earlier impulse is heard";
}

TEST (StereoReverb, MonoBufferRunsLikeTheLeftOfIdenticalStereo)
{
    for (const auto mode : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (mode);
        auto p = wetOnly (mode, 0.6f);
        p.reverbMix = 0.4f;
        p.reverbWidth = 0.7f;
        expectMonoRunsLikeLeftOfIdenticalStereo<StereoReverb> ([] (auto& r) { r.prepare (rate); },
                                                               [&] (auto& r, auto& b) { r.process (b, p); });
    }
}

TEST (StereoReverb, LinesAreSizedForTheRate)
{
    StereoReverb reverb;
    reverb.prepare (44100.0);
    // At 44.1 kHz each length follows the scaling in its comment; for example 1423 · 0.91875 ·
    // 0.71 ≈ 928.
    EXPECT_EQ (reverb.getPreDelayLength(), 11027);
    EXPECT_EQ (reverb.getShimmerLength(), 2213);
    EXPECT_EQ (reverb.tank (0).lineLength (0), 928);    // 1423 · 44100/48000 · 0.71
    EXPECT_EQ (reverb.tank (1).lineLength (7), 3777);   // 2797 · 44100/48000 · 1.47
    EXPECT_EQ (reverb.tank (2).lineLength (0), 324);    // the room, scaled by 0.35
    EXPECT_EQ (reverb.tank (1).diffuserLength (0), 103);

    // At 1000 Hz the scaled first plate line would be about 21 samples, yet 32 is expected, and
    // the first diffuser is expected at 4.
    StereoReverb tiny;
    tiny.prepare (1000.0);
    EXPECT_EQ (tiny.tank (0).lineLength (0), 32);
    EXPECT_EQ (tiny.tank (0).diffuserLength (0), 4);
    EXPECT_EQ (tiny.getShimmerLength(), 58);

    StereoReverb slow;
    slow.prepare (400.0);
    EXPECT_EQ (slow.getShimmerLength(), 40);  // a window of at least 32 samples
}

} // namespace

} // namespace stereoReverbTest
