#include "SynthTestSupport.h"

#include <gtest/gtest.h>

namespace synthWavesTest
{
namespace
{
using namespace synthtest;

double rms (const std::vector<float>& x, size_t start, size_t length)
{
    double sum = 0.0;
    for (size_t n = start; n < start + length; ++n)
        sum += (double) x[n] * x[n];
    return std::sqrt (sum / (double) length);
}

/** Sub-sample position of the extreme of d around n (parabola through three points). */
double refine (const std::vector<double>& d, size_t n)
{
    const auto a = d[n - 1], b = d[n], c = d[n + 1];
    const auto denominator = a - 2.0 * b + c;
    return (double) n + (denominator == 0.0 ? 0.0 : 0.5 * (a - c) / denominator);
}

/** Duty cycle of a pulse train: time from each steepest rise to the next steepest fall over the
    period between rises, averaged. Both edges go through the same filters, so they shift alike. */
double measuredDuty (const std::vector<float>& y, size_t start, size_t length)
{
    std::vector<double> slope (length);
    for (size_t n = 1; n < length; ++n)
        slope[n] = (double) y[start + n] - y[start + n - 1];
    const auto steepest = *std::max_element (slope.begin(), slope.end());
    const auto deepest = *std::min_element (slope.begin(), slope.end());

    std::vector<double> rises, falls;
    for (size_t n = 2; n + 1 < length; ++n)
    {
        if (slope[n] > 0.5 * steepest && slope[n] >= slope[n - 1] && slope[n] > slope[n + 1])
            rises.push_back (refine (slope, n));
        if (slope[n] < 0.5 * deepest && slope[n] <= slope[n - 1] && slope[n] < slope[n + 1])
            falls.push_back (refine (slope, n));
    }

    double sum = 0.0;
    int cycles = 0;
    size_t f = 0;
    for (size_t r = 0; r + 1 < rises.size(); ++r)
    {
        while (f < falls.size() && falls[f] < rises[r])
            ++f;
        if (f == falls.size() || falls[f] > rises[r + 1])
            continue;
        sum += (falls[f] - rises[r]) / (rises[r + 1] - rises[r]);
        ++cycles;
    }
    return cycles > 0 ? sum / cycles : -1.0;
}

// chipOctave is rounded (halves away from zero) and clamped to -1..2 octaves.
TEST (SynthWaves, ChiptuneOctave)
{
    struct Case
    {
        float octave;
        double multiplier;
    };
    const double rate = 48000.0;
    for (const auto& c : { Case { 1.6f, 4.0 }, Case { -0.6f, 0.5 }, Case { 0.4f, 1.0 }, Case { 2.6f, 4.0 }, Case { -1.7f, 0.5 } })
    {
        GuitarSynthVoice synth (GuitarSynthVoice::chiptune);
        auto p = synthParameters();
        p.chipOctave = c.octave;
        synth.prepare (rate, p);

        const auto out = render (synth, sawtooth (110.0, 0.3, rate, 0.6), p);
        const auto expected = 110.0 * c.multiplier;
        const auto measured = peakFrequency (out.left, (size_t) (0.2 * rate), (size_t) (0.4 * rate), rate, 0.95 * expected, 1.05 * expected);
        EXPECT_NEAR (measured, expected, 0.005 * expected) << c.octave;
        // The note's own octave is not what sounds (unless asked for).
        if (c.multiplier != 1.0)
        {
            EXPECT_LT (magnitudeAt (out.left, (size_t) (0.2 * rate), (size_t) (0.4 * rate), rate, measured / c.multiplier),
                       0.01 * magnitudeAt (out.left, (size_t) (0.2 * rate), (size_t) (0.4 * rate), rate, measured))
                << c.octave;
        }
    }
}

// The pulse keeps the duty it is given, read back from the waveform's edges.
TEST (SynthWaves, ChiptuneDuty)
{
    const double rate = 48000.0;
    for (auto duty : { 0.25f, 0.125f, 0.5f })
    {
        GuitarSynthVoice synth (GuitarSynthVoice::chiptune);
        auto p = synthParameters();
        p.chipDuty = duty;
        synth.prepare (rate, p);

        const auto out = render (synth, sawtooth (110.0, 0.3, rate, 0.6), p);
        const auto measured = measuredDuty (out.left, (size_t) (0.2 * rate), (size_t) (0.4 * rate));
        EXPECT_NEAR (measured, duty, 0.01 * duty) << duty;
    }
}

// The arpeggiator walks its pattern one step per 1 / arpRate seconds from the tracked note, and every
// step dips to 75 % level over its first and last 2.5 %.
TEST (SynthWaves, ArpeggiatorPatterns)
{
    struct Case
    {
        float pattern;
        std::vector<int> intervals;
    };
    const double rate = 48000.0;
    const double root = 1000.0;
    const size_t step = 6000; // 48000 / arpRate 8
    for (const auto& c : { Case { 2.0f, { 0, 4, 7, 12, 7, 4 } }, Case { 0.0f, { 0, 4, 7, 12 } }, Case { 1.0f, { 12, 7, 4, 0 } },
                           Case { 2.6f, { 0, 4, 7, 12, 7, 4 } }, Case { -0.4f, { 0, 4, 7, 12 } } })
    {
        GuitarSynthVoice synth (GuitarSynthVoice::arpeggiator);
        auto p = synthParameters();
        p.arpPattern = c.pattern;
        synth.prepare (rate, p);

        const auto out = render (synth, sawtooth (root, 0.3, rate, 1.9), p);

        for (size_t s = 2; s < 15; ++s)
        {
            const auto ratio = std::exp2 (c.intervals[s % c.intervals.size()] / 12.0);
            const auto measured = peakFrequency (out.left, s * step + 600, 4800, rate, 0.9 * root, 2.2 * root);
            EXPECT_NEAR (measured / root, ratio, 0.005 * ratio) << "pattern " << c.pattern << " step " << s;

            // Level: 75 % → 100 % over the first 150 samples, 100 % → 75 % over the last 150 (about 81 %
            // on average over each half of them; 75-sample windows hold a cycle and a half, hence the
            // wide bounds).
            const auto level = rms (out.left, s * step + 600, 4800);
            EXPECT_NEAR (rms (out.left, s * step, 75) / level, 0.81, 0.08) << "step " << s;
            EXPECT_NEAR (rms (out.left, s * step + 150, 75) / level, 1.0, 0.09) << "step " << s;
            EXPECT_NEAR (rms (out.left, (s + 1) * step - 225, 75) / level, 1.0, 0.09) << "step " << s;
            EXPECT_NEAR (rms (out.left, (s + 1) * step - 75, 75) / level, 0.81, 0.08) << "step " << s;
        }
    }
}

/** Renders a stereo input whose channels differ. */
juce::AudioBuffer<float> renderStereo (GuitarSynthVoice& synth, const Parameters& p, double rate, double seconds)
{
    const auto left = sawtooth (196.0, 0.3, rate, seconds);
    const auto right = sines ({ 196.0, 330.0 }, 0.1, rate, seconds);
    juce::AudioBuffer<float> all (2, (int) left.size());
    all.copyFrom (0, 0, left.data(), (int) left.size());
    all.copyFrom (1, 0, right.data(), (int) right.size());
    for (int start = 0; start < all.getNumSamples(); start += 128)
    {
        juce::AudioBuffer<float> block (all.getArrayOfWritePointers(), 2, start, std::min (128, all.getNumSamples() - start));
        synth.process (block, p);
    }
    return all;
}

// Mix 0 leaves every channel exactly dry; mix 1 leaves only the synthesized signal, the same on both.
TEST (SynthWaves, MixEnds)
{
    const double rate = 48000.0;
    for (auto kind : { GuitarSynthVoice::guitarSynth, GuitarSynthVoice::chiptune, GuitarSynthVoice::arpeggiator })
    {
        auto p = synthParameters (0.0f);
        p.synthMix = p.chipMix = p.arpMix = 0.0f;
        GuitarSynthVoice dry (kind);
        dry.prepare (rate, p);
        const auto dryOut = renderStereo (dry, p, rate, 0.5);
        const auto left = sawtooth (196.0, 0.3, rate, 0.5);
        const auto right = sines ({ 196.0, 330.0 }, 0.1, rate, 0.5);
        for (int n = 0; n < dryOut.getNumSamples(); ++n)
        {
            ASSERT_EQ (dryOut.getSample (0, n), left[(size_t) n]) << kind;
            ASSERT_EQ (dryOut.getSample (1, n), right[(size_t) n]) << kind;
        }

        p.synthMix = p.chipMix = p.arpMix = 1.0f;
        GuitarSynthVoice wet (kind);
        wet.prepare (rate, p);
        const auto wetOut = renderStereo (wet, p, rate, 0.5);
        EXPECT_GT (wetOut.getMagnitude (0, 0, wetOut.getNumSamples()), 0.05f) << kind;
        for (int n = 0; n < wetOut.getNumSamples(); ++n)
            ASSERT_EQ (wetOut.getSample (0, n), wetOut.getSample (1, n)) << kind;
    }
}

// synthLevelDb scales the Guitar Synth only; Chiptune and Arpeggiator play at unity.
TEST (SynthWaves, LevelActsOnGuitarSynthOnly)
{
    const double rate = 48000.0;
    const auto input = sawtooth (196.0, 0.3, rate, 0.4);
    const auto gain = std::pow (10.0f, -6.0f / 20.0f);
    for (auto kind : { GuitarSynthVoice::guitarSynth, GuitarSynthVoice::chiptune, GuitarSynthVoice::arpeggiator })
    {
        auto p = synthParameters (0.0f);
        GuitarSynthVoice unity (kind), quieter (kind);
        unity.prepare (rate, p);
        const auto reference = render (unity, input, p);
        p.synthLevelDb = -6.0f;
        quieter.prepare (rate, p);
        const auto out = render (quieter, input, p);

        const auto expected = kind == GuitarSynthVoice::guitarSynth ? gain : 1.0f;
        for (size_t n = 0; n < input.size(); ++n)
            ASSERT_NEAR (out.left[n], expected * reference.left[n], 1.0e-6f) << kind << " sample " << n;
    }
}

// The six basic waves: with the harmonics switched off (gated character 0.5) they are their base
// values whatever the character says; at character 0 they are their pure fundamentals.
TEST (SynthWaves, CharacterBlendOfTheBasicWaves)
{
    const double rate = 48000.0;
    const auto input = sawtooth (196.0, 0.3, rate, 0.5);
    const auto render = [&] (float wave, bool active, float character)
    {
        auto p = synthParameters (wave);
        p.synthHarmonicsActive = active;
        p.synthCharacter = character;
        p.synthReleaseMs = 4000.0f; // keeps "Cinema Hit" from decaying away
        GuitarSynthVoice synth (GuitarSynthVoice::guitarSynth);
        synth.prepare (rate, p);
        auto out = synthtest::render (synth, input, p);
        int loudest = 0;
        for (int i = 1; i < GuitarSynthVoice::voiceCount; ++i)
            if (synth.voice (i).amplitude > synth.voice (loudest).amplitude)
                loudest = i;
        return std::make_pair (out.left, synth.voice (loudest).frequency);
    };

    for (auto wave : { 0.0f, 1.0f, 2.0f, 8.0f, 9.0f, 11.0f })
    {
        const auto base = render (wave, true, 0.5f).first;
        EXPECT_EQ (render (wave, false, 0.0f).first, base) << wave;
        EXPECT_EQ (render (wave, false, 1.0f).first, base) << wave;
        EXPECT_NE (render (wave, true, 1.0f).first, base) << wave;

        const auto [pure, f] = render (wave, true, 0.0f);
        ASSERT_NEAR (f, 196.0f, 1.0f) << wave;
        const auto start = (size_t) (0.2 * rate), length = (size_t) (0.25 * rate);
        const auto fundamental = magnitudeAt (pure, start, length, rate, f);
        EXPECT_GT (fundamental, 0.05) << wave;
        for (int h = 2; h <= 5; ++h)
            EXPECT_LT (magnitudeAt (pure, start, length, rate, h * f), 0.002 * fundamental) << wave << " harmonic " << h;
        EXPECT_GT (magnitudeAt (base, start, length, rate, 3.0 * f), 0.01 * fundamental) << wave;
    }
}

// Partials at or above 0.43 fs are left out, not folded: at 8 kHz the limit is 3440 Hz.
TEST (SynthWaves, PartialsAboveTheLimitAreSkipped)
{
    struct Case
    {
        double note;
        int harmonic;
        bool present;
    };
    const double rate = 8000.0;
    for (const auto& c : { Case { 700.0, 3, true }, Case { 700.0, 5, false }, Case { 1200.0, 3, false } })
    {
        auto p = synthParameters (11.0f); // "Console Bass": 0.8 sin x + 0.07 sin 3x + 0.02 sin 5x
        GuitarSynthVoice synth (GuitarSynthVoice::guitarSynth);
        synth.prepare (rate, p);
        const auto out = render (synth, sines ({ c.note }, 0.3, rate, 0.6), p);

        const auto f = (double) synth.voice (1).frequency;
        ASSERT_NEAR (f, c.note, 0.005 * c.note);
        const auto start = (size_t) (0.2 * rate), length = (size_t) (0.4 * rate);
        const auto ratio = magnitudeAt (out.left, start, length, rate, c.harmonic * f) / magnitudeAt (out.left, start, length, rate, f);
        EXPECT_EQ (ratio > 0.05, c.present) << c.note << " harmonic " << c.harmonic << ": " << ratio;
        EXPECT_EQ (ratio < 0.001, ! c.present) << c.note << " harmonic " << c.harmonic << ": " << ratio;
    }
}

} // namespace

namespace
{
/** Largest departure (Hz) from `note` of the pitch read in 30 ms windows every 5 ms of y[from, to). */
double largestDeviation (const std::vector<float>& y, double rate, double note, size_t from, size_t to)
{
    const auto length = (size_t) (0.03 * rate);
    double largest = 0.0;
    for (auto start = from; start + length <= to; start += (size_t) (0.005 * rate))
        largest = std::max (largest, std::abs (peakFrequency (y, start, length, rate, 0.95 * note, 1.05 * note) - note));
    return largest;
}
} // namespace

// With motion the pitch wobbles by up to ±1.25 % at 5.2 Hz; "Chapel Organ" and "Pixel Bell" never take
// it, "Solo Violin" fades it in over the first 220 ms of the note.
TEST (SynthWaves, Vibrato)
{
    struct Case
    {
        float wave;
        double early;  // largest deviation in the note's first 60 ms, as a share of the full one
        double steady; // largest deviation after 300 ms, in Hz
    };
    const double rate = 48000.0;
    const double note = 196.0;
    const auto full = note * (std::exp2 (0.018) - 1.0);
    for (const auto& c : { Case { 2.0f, 1.0, full }, Case { 4.0f, 0.3, full }, Case { 5.0f, 0.0, 0.0 }, Case { 10.0f, 0.0, 0.0 } })
    {
        auto p = synthParameters (c.wave);
        p.synthMotion = 1.0f;
        p.synthReleaseMs = 4000.0f;
        GuitarSynthVoice synth (GuitarSynthVoice::guitarSynth);
        synth.prepare (rate, p);

        long start = -1;
        const auto out = render (synth, sawtooth (note, 0.3, rate, 0.9), p, 32, [&] (long done)
        {
            if (start < 0 && soundingVoices (synth) > 0)
                start = done;
        });
        ASSERT_GT (start, 0);

        const auto s = (size_t) start;
        const auto steady = largestDeviation (out.left, rate, note, s + (size_t) (0.3 * rate), out.left.size());
        EXPECT_NEAR (steady, c.steady, 0.2 * full) << c.wave;
        const auto early = largestDeviation (out.left, rate, note, s, s + (size_t) (0.06 * rate));
        EXPECT_LE (early, c.early * full + 0.2 * full) << c.wave;
    }
}

} // namespace synthWavesTest
