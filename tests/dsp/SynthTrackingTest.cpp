/*
 * Tests the pitch tracking and voice handling of GuitarSynthVoice, using the synthetic signals and
 * analysis helpers from SynthTestSupport.h. Each test builds a voice of one kind, calls prepare at
 * a sample rate with synthParameters, and then feeds input through render in blocks. The optional
 * afterBlock callback reads tracker and voice state between blocks, so timing can be checked to
 * the block. The final state and the output spectrum are then checked: detected frequency, voices,
 * notes and peakFrequency readings. Parameters such as synthWave may change between process calls
 * after prepare, and several tests rely on that.
 */
#include "SynthTestSupport.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <random>

namespace synthTrackingTest
{
namespace
{
using namespace synthtest;

// One instance of the parameterised test: a sample rate and the sawtooth fundamental tracked at
// it.
struct NoteCase
{
    double rate;
    double frequency;
};

class SawtoothNote : public testing::TestWithParam<NoteCase>
{
};

// A clean sawtooth is tracked to within 0.5 % and the voice plays that fundamental from 150 ms on.
// 1000 Hz is finer than the ~6 kHz detector can resolve (6 lags per period) and relies on the
// zero-crossing estimate.
TEST_P (SawtoothNote, IsTrackedAndReproduced)
{
    const auto [rate, frequency] = GetParam();
    GuitarSynthVoice synth (GuitarSynthVoice::guitarSynth);
    const auto p = synthParameters (2.0f);
    synth.prepare (rate, p);

    // 0.6 s of sawtooth at amplitude 0.3 goes through in the default 128-sample blocks, and the
    // tracker state is read after the last block.
    const auto out = render (synth, sawtooth (frequency, 0.3, rate, 0.6), p);

    ASSERT_TRUE (synth.isVoiced());
    EXPECT_NEAR (synth.detectedFrequency(), frequency, 0.005 * frequency);
    EXPECT_EQ (soundingVoices (synth), 1);

    // There are two 0.2 s analysis windows, starting at 150 ms and 350 ms. At 48 kHz they start at
    // samples 7200 and 16800 and are 9600 long, so the later one ends at 26400 of 28800 samples.
    const auto start = (size_t) (0.15 * rate);
    for (auto window : { start, start + (size_t) (0.2 * rate) })
    {
        // The search band is ±5 % around the note. At 48 kHz with 9600 samples, peakFrequency
        // scans in steps of 48000 / 9600 / 4 = 1.25 Hz before refining.
        const auto measured = peakFrequency (out.left, window, (size_t) (0.2 * rate), rate, 0.95 * frequency, 1.05 * frequency);
        EXPECT_NEAR (measured, frequency, 0.005 * frequency) << "window from " << window;
    }
}

INSTANTIATE_TEST_SUITE_P (Notes, SawtoothNote,
                          testing::Values (NoteCase { 48000.0, 110.0 }, NoteCase { 48000.0, 82.41 }, NoteCase { 48000.0, 196.0 },
                                           NoteCase { 48000.0, 440.0 }, NoteCase { 48000.0, 1000.0 }, NoteCase { 44100.0, 82.41 },
                                           NoteCase { 44100.0, 110.0 }, NoteCase { 44100.0, 440.0 }, NoteCase { 44100.0, 1000.0 }));

// The detector needs its whole window (maxLag + 128 decimated samples) before the first estimate,
// and accepts only the second consistent one.
TEST (SynthTracking, NoEstimateBeforeTheDetectorWindowFills)
{
    struct Case
    {
        double rate;
        int decimation;
        int window;
    };
    // The window is maxLag + 128 in decimated samples, so the earliest possible estimate in raw
    // samples is (171 + 128) × 8 = 2392 at 48 kHz and (180 + 128) × 7 = 2156 at 44.1 kHz.
    for (const auto& c : { Case { 48000.0, 8, 171 + 128 }, Case { 44100.0, 7, 180 + 128 } })
    {
        GuitarSynthVoice synth (GuitarSynthVoice::guitarSynth);
        const auto p = synthParameters();
        synth.prepare (c.rate, p);

        long firstEstimate = -1;
        // The block size equals the decimation factor, so the callback sees the tracker after
        // every decimated sample. done is the number of input samples processed so far.
        render (synth, sawtooth (110.0, 0.3, c.rate, 0.1), p, c.decimation, [&] (long done)
        {
            if (firstEstimate < 0 && synth.detectedFrequency() > 0.0f)
                firstEstimate = done;
        });

        EXPECT_GE (firstEstimate, (long) c.window * c.decimation) << c.rate;
        // The upper bound is 70 ms: 3360 samples at 48 kHz and 3087 at 44.1 kHz.
        EXPECT_LE (firstEstimate, (long) (0.07 * c.rate)) << c.rate;
        EXPECT_TRUE (synth.isVoiced());
    }
}

// A step wider than 0.085 octave (in a sawtooth, phase continuous) is a new note on the other mono
// voice while the old one releases; a smaller one glides on the same voice.
TEST (SynthTracking, PitchStepStartsANoteOrGlides)
{
    struct Case
    {
        double to;
        bool newNote;
    };
    const double rate = 48000.0;
    // The step from 110 to 123.5 Hz is log2(1.1227) ≈ 0.167 octave, above 0.085, so it is a new
    // note. The step to 113 Hz is ≈ 0.039 octave, so it is a glide.
    for (const auto& c : { Case { 123.5, true }, Case { 113.0, false } })
    {
        GuitarSynthVoice synth (GuitarSynthVoice::guitarSynth);
        const auto p = synthParameters();
        synth.prepare (rate, p);

        // stepAt is 19200 samples, which is 150 blocks of 128. The callback at done == 19200
        // therefore runs right after the last block that holds only 110 Hz.
        const auto stepAt = (long) (0.4 * rate);
        double phase = 0.0;
        const auto input = signal (rate, 0.8, [&] (long n)
        {
            // Accumulating the phase, rather than computing it from n, keeps the waveform
            // continuous across the frequency change. The floor keeps the phase in [0, 1).
            phase += (n < stepAt ? 110.0 : c.to) / rate;
            phase -= std::floor (phase);
            double sum = 0.0;
            // There are 60 harmonics, so the 123.5 Hz case reaches 7410 Hz, well below Nyquist.
            for (int k = 1; k <= 60; ++k)
                sum += std::sin (2.0 * std::numbers::pi * k * phase) / k;
            return (float) (0.2 * sum);
        });

        int firstVoice = -1;
        bool oldVoiceReleasing = false, otherVoiceEverSounded = false;
        float lastOldAmplitude = 0.0f;
        render (synth, input, p, 128, [&] (long done)
        {
            if (done == stepAt - stepAt % 128)
            {
                // Only voices 0 and 1 are examined, and firstVoice becomes the higher-indexed of
                // them that is sounding at the step.
                for (int i = 0; i < 2; ++i)
                    if (synth.voice (i).amplitude > 0.0f)
                        firstVoice = i;
                // Seeds the amplitude comparison so that the first post-step block is measured
                // against the pre-step level.
                lastOldAmplitude = synth.voice (firstVoice).amplitude;
                return;
            }
            // Blocks before the step are not checked.
            if (firstVoice < 0)
                return;
            const auto& old = synth.voice (firstVoice);
            const auto& other = synth.voice (1 - firstVoice);
            // The release checks run only while both voices sound in the new-note case. From the
            // second such block on, the old voice's amplitude must fall strictly from block to
            // block.
            if (c.newNote && other.amplitude > 0.0f && old.amplitude > 0.0f)
            {
                // Both sound: the old one at its own pitch, on its way down.
                EXPECT_EQ (old.targetAmplitude, 0.0f);
                EXPECT_NEAR (old.frequency, 110.0f, 0.6f);
                if (oldVoiceReleasing)
                {
                    EXPECT_LT (old.amplitude, lastOldAmplitude);
                }
                // Stays true once any overlap block has been seen. The final check requires
                // overlap exactly when a new note is expected.
                oldVoiceReleasing = true;
            }
            lastOldAmplitude = old.amplitude;
            // Only post-step blocks reach this line, so in the glide case the other voice must
            // stay silent from the step to the end.
            otherVoiceEverSounded = otherVoiceEverSounded || other.amplitude > 0.0f;
        });

        ASSERT_GE (firstVoice, 0);
        // In the new-note case the sound is expected on the other voice, and in the glide case on
        // the original one, within 0.5 % of the target.
        const auto& playing = synth.voice (c.newNote ? 1 - firstVoice : firstVoice);
        EXPECT_NEAR (playing.frequency, c.to, 0.005 * c.to) << c.to;
        EXPECT_GT (playing.amplitude, 0.0f);
        EXPECT_EQ (oldVoiceReleasing, c.newNote) << c.to;
        EXPECT_EQ (otherVoiceEverSounded, c.newNote) << c.to;
    }
}

// Voices let go once the input has been silent for 40 ms (mono) or 35 ms (poly), and not before.
TEST (SynthTracking, SilenceReleasesTheVoices)
{
    // A quiet note, so that the silence floor is reached long before the tracking lets go.
    const double rate = 48000.0;
    struct Case
    {
        float wave;
        std::vector<float> input;
        // The seconds of input silence after which every voice's target amplitude should drop to
        // zero.
        float releaseAfter;
    };
    for (auto& c : { Case { 2.0f, sawtooth (110.0, 0.002, rate, 0.4), 0.04f },
                     Case { 3.0f, sines ({ 110.0, 164.8 }, 0.001, rate, 0.4), 0.035f } })
    {
        GuitarSynthVoice synth (GuitarSynthVoice::guitarSynth);
        const auto p = synthParameters (c.wave);
        synth.prepare (rate, p);

        auto input = c.input;
        // The 0.4 s note is padded with zeros to 0.8 s, so the silence starts at sample 19200.
        input.resize ((size_t) (0.8 * rate), 0.0f);

        float silenceAtRelease = -1.0f, silenceBefore = 0.0f;
        bool sounding = false;
        // One-sample blocks let the release be caught at the exact sample. The tolerance below is
        // one sample period, about 20.8 µs at 48 kHz.
        render (synth, input, p, 1, [&] (long done)
        {
            bool anyTarget = false;
            for (int i = 0; i < GuitarSynthVoice::voiceCount; ++i)
                anyTarget = anyTarget || synth.voice (i).targetAmplitude > 0.0f;
            // Release is the first sample after the note ends where some target amplitude was
            // positive on the previous sample and none is now.
            if (done > (long) (0.4 * rate) && sounding && ! anyTarget && silenceAtRelease < 0.0f)
                silenceAtRelease = synth.silenceSeconds();
            // silenceBefore keeps the reading from the sample just before release, so the last
            // check confirms the silence counter was still rising then.
            if (silenceAtRelease < 0.0f)
                silenceBefore = synth.silenceSeconds();
            sounding = anyTarget;
        });

        ASSERT_GT (silenceAtRelease, 0.0f) << c.wave;
        EXPECT_GE (silenceAtRelease, c.releaseAfter - 1.0f / (float) rate) << c.wave;
        EXPECT_LE (silenceAtRelease, c.releaseAfter + 1.0f / (float) rate) << c.wave;
        EXPECT_LT (silenceBefore, silenceAtRelease) << c.wave;
    }
}

// Three notes of a chord become three voices at their own pitches on a polyphonic wave.
TEST (SynthTracking, ChordNotesBecomeVoices)
{
    const std::vector<double> chord { 110.0, 164.8, 277.2 };
    for (auto rate : { 48000.0, 44100.0 })
    {
        GuitarSynthVoice synth (GuitarSynthVoice::guitarSynth);
        const auto p = synthParameters (3.0f);
        synth.prepare (rate, p);

        const auto out = render (synth, sines (chord, 0.1, rate, 0.8), p);

        ASSERT_EQ (synth.noteCount(), 3) << rate;
        EXPECT_EQ (soundingVoices (synth), 3) << rate;
        for (auto f : chord)
        {
            // The spectrum is read from 0.3 to 0.8 s, after tracking has settled, in a ±3 % band
            // around each chord note.
            const auto measured = peakFrequency (out.left, (size_t) (0.3 * rate), (size_t) (0.5 * rate), rate, 0.97 * f, 1.03 * f);
            EXPECT_NEAR (measured, f, 0.01 * f) << rate;
        }
    }
}

// The octave and the twelfth of a single note are its harmonics, never notes of their own.
TEST (SynthTracking, HarmonicsOfOneNoteAreNotNotes)
{
    const double rate = 48000.0;
    // Each set adds those multiples of 130.8 Hz, each at 0.8 of the fundamental's amplitude.
    const std::vector<std::vector<double>> harmonicSets { { 2.0 }, { 3.0 }, { 2.0, 3.0 }, { 2.0, 3.0, 4.0, 5.0 } };
    for (const auto& harmonics : harmonicSets)
    {
        GuitarSynthVoice synth (GuitarSynthVoice::guitarSynth);
        const auto p = synthParameters (3.0f);
        synth.prepare (rate, p);

        const auto input = signal (rate, 0.6, [&] (long n)
        {
            const auto x = 2.0 * std::numbers::pi * 130.8 * (double) n / rate;
            double sum = std::sin (x);
            for (auto h : harmonics)
                sum += 0.8 * std::sin (h * x + h);
            return (float) (0.1 * sum);
        });
        render (synth, input, p);

        ASSERT_EQ (synth.noteCount(), 1) << harmonics.size();
        EXPECT_NEAR (synth.note (0).frequency, 130.8f, 0.01f * 130.8f);
        EXPECT_EQ (soundingVoices (synth), 1) << harmonics.size();
    }
}

// Silence, faint noise and a chord too weak to score give no note and no output at all.
TEST (SynthTracking, WeakInputGivesNothing)
{
    const double rate = 48000.0;
    // A fixed seed keeps the noise input, with a standard deviation of 1e-5, the same on every
    // run.
    std::mt19937 rng (7);
    std::normal_distribution<float> gauss (0.0f, 1.0e-5f);
    const std::vector<std::pair<const char*, std::vector<float>>> inputs {
        { "silence", std::vector<float> ((size_t) rate, 0.0f) },
        { "noise", signal (rate, 1.0, [&] (long) { return gauss (rng); }) },
        { "weak chord", sines ({ 110.0, 164.8, 277.2 }, 3.0e-6, rate, 1.0) },
    };
    for (const auto& [name, input] : inputs)
        for (auto wave : { 0.0f, 3.0f })
        {
            GuitarSynthVoice synth (GuitarSynthVoice::guitarSynth);
            const auto p = synthParameters (wave);
            synth.prepare (rate, p);
            int maxNotes = 0;
            // maxNotes records the highest note count seen after any block, not just the final
            // one.
            const auto out = render (synth, input, p, 128, [&] (long) { maxNotes = std::max (maxNotes, synth.noteCount()); });

            // This confirms that analysis frames did run, so a note count of zero reflects
            // rejection rather than analysis never happening.
            EXPECT_GT (synth.analysisFrameCount(), 0) << name;
            EXPECT_EQ (maxNotes, 0) << name;
            EXPECT_FALSE (synth.isVoiced()) << name;
            EXPECT_EQ (synth.detectedFrequency(), 0.0f) << name;
            EXPECT_EQ (soundingVoices (synth), 0) << name;
            // The output must be exactly zero on every sample, not merely quiet.
            for (size_t n = 0; n < out.left.size(); ++n)
                ASSERT_EQ (out.left[n], 0.0f) << name << " wave " << wave << " sample " << n;
        }
}

// synthWave is rounded (halves away from zero) and clamped; the waves 3, 5, 6, 8 and 10 track chords.
TEST (SynthTracking, WaveSelectionRoundsAndClamps)
{
    struct Case
    {
        float synthWave;
        int wave;
        bool polyphonic;
    };
    // 2.5 and 0.5 round up (away from zero), -1 and 14 clamp to 0 and 11, and 4.4 and 9.6 round to
    // the nearest wave.
    for (const auto& c : { Case { 2.5f, 3, true }, Case { -1.0f, 0, false }, Case { 14.0f, 11, false }, Case { 4.4f, 4, false },
                           Case { 0.5f, 1, false }, Case { 9.6f, 10, true }, Case { 5.0f, 5, true } })
    {
        GuitarSynthVoice synth (GuitarSynthVoice::guitarSynth);
        auto p = synthParameters (0.0f);
        // The voice is prepared on wave 0 and synthWave is changed afterwards, so the selection
        // has to follow the value passed to process.
        synth.prepare (48000.0, p);
        p.synthWave = c.synthWave;
        render (synth, std::vector<float> (2048, 0.0f), p);

        EXPECT_EQ (synth.selectedWave(), c.wave) << c.synthWave;
        EXPECT_EQ (synth.isPolyphonic(), c.polyphonic) << c.synthWave;
        // After 2048 samples the weights are one-hot: exactly 1 for the selected wave and 0 for
        // every other wave.
        for (int k = 0; k < GuitarSynthVoice::waveCount; ++k)
            EXPECT_EQ (synth.waveWeight (k), k == c.wave ? 1.0f : 0.0f) << c.synthWave << " weight " << k;
    }

    // Chiptune and Arpeggiator always follow one note.
    for (auto kind : { GuitarSynthVoice::chiptune, GuitarSynthVoice::arpeggiator })
    {
        GuitarSynthVoice synth (kind);
        const auto p = synthParameters (3.0f);
        synth.prepare (48000.0, p);
        render (synth, std::vector<float> (256, 0.0f), p);
        EXPECT_FALSE (synth.isPolyphonic());
    }
}

// With the harmonics switched off the gated character sits at 0.5; the ungated one still follows.
TEST (SynthTracking, HarmonicsSwitchGatesTheCharacter)
{
    GuitarSynthVoice synth (GuitarSynthVoice::guitarSynth);
    auto p = synthParameters();
    p.synthCharacter = 0.9f;
    p.synthHarmonicsActive = false;
    synth.prepare (48000.0, p);
    EXPECT_EQ (synth.gatedCharacter(), 0.5f);

    render (synth, std::vector<float> (1200, 0.0f), p);
    EXPECT_EQ (synth.gatedCharacter(), 0.5f);
    // The first voice control follows the raw character of 0.9 even while the gated value is held
    // at 0.5.
    EXPECT_EQ (synth.voiceControls()[0].getCurrentValue(), 0.9f);

    // Switched on, it glides to the character over 25 ms.
    p.synthHarmonicsActive = true;
    // A single 600-sample block is 12.5 ms at 48 kHz, half of the 25 ms glide, so the gated value
    // must be strictly between 0.5 and 0.9.
    render (synth, std::vector<float> (600, 0.0f), p, 600);
    EXPECT_GT (synth.gatedCharacter(), 0.5f);
    EXPECT_LT (synth.gatedCharacter(), 0.9f);
    // A second 600-sample block brings the total to 25 ms, and the value must land exactly on 0.9.
    render (synth, std::vector<float> (600, 0.0f), p, 600);
    EXPECT_EQ (synth.gatedCharacter(), 0.9f);
}

// A synth reset while its type was absent plays exactly like a freshly prepared one.
TEST (SynthTracking, ResetStartsFromSilence)
{
    const double rate = 48000.0;
    const auto chord = sines ({ 110.0, 164.8, 277.2 }, 0.1, rate, 0.5);
    const auto note = sawtooth (196.0, 0.3, rate, 0.4);

    for (auto kind : { GuitarSynthVoice::guitarSynth, GuitarSynthVoice::chiptune, GuitarSynthVoice::arpeggiator })
        for (auto wave : { 0.0f, 3.0f, 10.0f })
        {
            const auto p = synthParameters (wave);
            // Both voices are prepared identically. Only used has heard the chord before the
            // reset.
            GuitarSynthVoice used (kind), fresh (kind);
            used.prepare (rate, p);
            fresh.prepare (rate, p);

            render (used, chord, p);
            ASSERT_GT (soundingVoices (used), 0);
            used.resetSignal();

            EXPECT_EQ (soundingVoices (used), 0);
            EXPECT_EQ (used.noteCount(), 0);
            EXPECT_FALSE (used.isVoiced());
            for (int i = 0; i < GuitarSynthVoice::voiceCount; ++i)
            {
                // After resetSignal every voice must hold exactly these frequency, target and
                // phase2 values, matching what the identical comparison with fresh below relies
                // on.
                EXPECT_EQ (used.voice (i).frequency, 0.0f);
                EXPECT_EQ (used.voice (i).targetFrequency, 110.0f);
                EXPECT_EQ (used.voice (i).phase2, 0.23f);
            }

            // Once clean, further resets (one per slice while absent) change nothing.
            used.resetSignal();
            const auto a = render (used, note, p);
            const auto b = render (fresh, note, p);
            // The outputs must match bit for bit, so any state left over from the chord would fail
            // this check.
            for (size_t n = 0; n < a.left.size(); ++n)
                ASSERT_EQ (a.left[n], b.left[n]) << "kind " << kind << " wave " << wave << " sample " << n;
        }
}

// Processing never allocates or locks, through note changes and analysis frames, for every kind.
TEST (SynthTracking, ProcessingIsRealtimeSafe)
{
    const double rate = 48000.0;
    // The input is a 0.5 s four-note chord followed by a 0.3 s note at 523 Hz, 38400 samples in
    // all and exactly 300 blocks of 128.
    auto input = sines ({ 110.0, 164.8, 277.2, 392.0 }, 0.1, rate, 0.5);
    const auto second = sawtooth (523.0, 0.3, rate, 0.3);
    input.insert (input.end(), second.begin(), second.end());

    for (auto kind : { GuitarSynthVoice::guitarSynth, GuitarSynthVoice::chiptune, GuitarSynthVoice::arpeggiator })
        for (auto wave : { 0.0f, 3.0f, 7.0f, 10.0f })
        {
            GuitarSynthVoice synth (kind);
            auto p = synthParameters (wave);
            synth.prepare (rate, p);
            juce::AudioBuffer<float> buffer (2, 128);
            // The guard is created after prepare, so only process and resetSignal are watched.
            korvane::test::RealtimeGuard guard;
            for (size_t start = 0; start + 128 <= input.size(); start += 128)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, input.data() + start, 128);
                // The wave switches to the next index in the second half, so the change of wave
                // also happens under the guard.
                p.synthWave = start > input.size() / 2 ? wave + 1.0f : wave;
                synth.process (buffer, p);
            }
            synth.resetSignal();
            EXPECT_TRUE (guard.violations().clean()) << "kind " << kind << " wave " << wave;
        }
}

} // namespace

} // namespace synthTrackingTest
