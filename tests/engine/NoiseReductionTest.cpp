/*
 * Drives NoiseReduction on its own and inside Engine with synthetic signals, and checks learning,
 * restoring, clearing, latency, listening to the removed part and the handoff of profiles and
 * commands across threads. The helpers build signals as stateful std::function generators and push
 * them through process in 128-sample blocks, recording input and output per channel. They also
 * build and read profile documents as juce::var objects. A restored profile shows as ready only
 * after a block has been processed, so most checks run at least one block first. The engine tests
 * add a rig and a device callback on top, then run the reduction under an allocation and lock
 * guard and against a separate audio thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "EngineInspector.h"
#include "EngineTestSupport.h"
#include "support/AllocationGuard.h"

namespace noiseReductionTest
{
using ombrel::Engine;
using ombrel::EngineInspector;
using ombrel::NoiseReduction;
using ombrel::NoiseReductionSettings;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;
// Three seconds at 48 kHz, 144000 samples: the length after which a learning run's progress
// reaches 1.
constexpr int learnSamples = 3 * 48000;

// Decibels to linear amplitude: -60 dB gives 0.001 and -40 dB gives 0.01.
float gainOf (double db)
{
    return (float) std::pow (10.0, db / 20.0);
}

/** One sample per call of some test signal. */
using Signal = std::function<float()>;

/** Gaussian white noise of `rmsDb` dBFS RMS. */
Signal whiteNoise (double rmsDb, unsigned seed = 7)
{
    // The generator and distribution live inside a mutable lambda, so each call advances them and
    // a copied Signal carries on from the same state; for zero-mean Gaussian noise the standard
    // deviation is the RMS.
    return [rng = std::mt19937 (seed), d = std::normal_distribution<float> (0.0f, gainOf (rmsDb))]() mutable
    { return d (rng); };
}

Signal sine (double frequency, float amplitude)
{
    // The phase advances before each sample, so the first value is sin(step), not zero; at 440 Hz
    // the step is 2π·440/48000 ≈ 0.0576 rad.
    return [phase = 0.0, step = juce::MathConstants<double>::twoPi * frequency / rate, amplitude]() mutable
    {
        phase += step;
        return amplitude * (float) std::sin (phase);
    };
}

Signal sum (Signal a, Signal b)
{
    // Each call draws one sample from each of the captured copies and adds them.
    return [a, b]() mutable { return a() + b(); };
}

/** What went into and came out of a run, per channel. */
struct Run
{
    // Index 0 and 1 are the channels; in[1] and out[1] stay empty in a mono run.
    std::vector<float> in[2], out[2];
};

/** Runs `samples` of `signal` through `reduction` in 128-sample blocks of `channels` channels.
    Channel 1 gets `second` times channel 0: 1 as the engine feeds a mono instrument, another
    factor where a test must tell the channels apart. */
Run run (NoiseReduction& reduction, int samples, Signal& signal, bool inputAllowed = true, int channels = 2,
         float second = 1.0f)
{
    Run result;
    juce::AudioBuffer<float> buffer (channels, block);
    for (int done = 0; done < samples; done += block)
    {
        // The last slice may be shorter: 72000 samples are 562 full blocks and one of 64.
        const auto n = std::min (block, samples - done);
        // The slice shares the buffer's memory but reports only n samples, so process never sees
        // leftovers past the end of a short last block.
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), channels, n);
        for (int j = 0; j < n; ++j)
        {
            // One generator call per frame; channel 1 is scaled from the same value, so the
            // channels are correlated.
            const auto x = signal();
            for (int k = 0; k < channels; ++k)
            {
                const auto v = k == 0 ? x : second * x;
                slice.setSample (k, j, v);
                result.in[k].push_back (v);
            }
        }
        // Processed in place; the output is read back from the same slice after the call.
        reduction.process (slice, inputAllowed);
        for (int k = 0; k < channels; ++k)
            for (int j = 0; j < n; ++j)
                result.out[k].push_back (slice.getSample (k, j));
    }
    return result;
}

Run run (NoiseReduction& reduction, int samples, Signal&& signal, bool inputAllowed = true, int channels = 2,
         float second = 1.0f)
{
    // Lets a temporary generator be passed, whereas the lvalue overload lets a caller keep drawing
    // from one Signal across several runs.
    return run (reduction, samples, signal, inputAllowed, channels, second);
}

/** A profile document of white noise at `levelDb`: every bin holds the power that noise leaves
    in a windowed frame. */
juce::var flatProfile (double levelDb, double sampleRate = rate)
{
    juce::Array<juce::var> power;
    for (int k = 0; k < NoiseReduction::binCount; ++k)
        power.add (128.0 * std::pow (10.0, levelDb / 10.0));
    auto* object = new juce::DynamicObject();
    // The refusal test spoils these fields one by one, so each is something restoreProfile checks.
    object->setProperty ("schema", 1);
    object->setProperty ("sampleRate", sampleRate);
    object->setProperty ("fftSize", 256);
    object->setProperty ("hopSize", 64);
    object->setProperty ("noiseRmsDb", levelDb);
    object->setProperty ("power", power);
    return juce::var (object);
}

/** Restores `document` and lets one block take it up. */
void restore (NoiseReduction& reduction, const juce::var& document)
{
    // restoreProfile only accepts the document; the profile becomes ready once process has run,
    // hence the block of noise before the check.
    ASSERT_TRUE (reduction.restoreProfile (document));
    run (reduction, block, whiteNoise (-60.0));
    ASSERT_TRUE (reduction.status().profileReady);
}

void learn (NoiseReduction& reduction, double rmsDb = -60.0)
{
    reduction.startLearning();
    // One block beyond the three seconds lets the run complete inside process; seed 11 keeps this
    // noise apart from the noise the tests feed afterwards.
    run (reduction, learnSamples + block, whiteNoise (rmsDb, 11));
    ASSERT_TRUE (reduction.status().profileReady);
}

/** The powers of a document as the reduction stores them. */
std::vector<float> powersOf (const juce::var& document)
{
    std::vector<float> result;
    // A document without a power array, such as the void export of an empty reduction, gives an
    // empty vector.
    if (const auto* powers = document["power"].getArray())
        for (const auto& p : *powers)
            result.push_back ((float) (double) p);
    return result;
}

/** The profile in force is still the one exported as `kept` when the status was `before`. */
void expectProfileKept (NoiseReduction& reduction, const ombrel::NoiseReductionStatus& before, const juce::var& kept)
{
    const auto status = reduction.status();
    EXPECT_TRUE (status.profileReady);
    EXPECT_EQ (status.noiseRmsDb, before.noiseRmsDb);
    // The generation must also match: a refused command that swapped in an equal profile would
    // still have raised it.
    EXPECT_EQ (status.profileGeneration, before.profileGeneration);
    EXPECT_EQ (powersOf (reduction.exportProfile()), powersOf (kept));
}

double weightedSum (const std::vector<float>& power)
{
    double total = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
        total += (k == 0 || k + 1 == power.size() ? 1.0 : 2.0) * power[k];
    return total;
}

double rmsDb (const std::vector<float>& x, size_t from)
{
    double total = 0.0;
    for (auto i = from; i < x.size(); ++i)
        total += (double) x[i] * x[i];
    // Mean square in dB of the samples from `from` on; with 4800 the first 100 ms of a run is left
    // out.
    return 10.0 * std::log10 (total / (double) (x.size() - from));
}

juce::var deepCopy (const juce::var& document)
{
    // A JSON round trip builds a fresh object, so the restored document shares no DynamicObject
    // with the exporting reduction's var.
    return juce::JSON::parse (juce::JSON::toString (document));
}
} // namespace

TEST (NoiseReduction, LearningSteadyNoiseGivesAProfileAndSwitchesTheReductionOn)
{
    NoiseReduction reduction;
    const auto before = reduction.status();
    EXPECT_FALSE (before.profileReady);
    // Before any profile the reported noise level is -120 dB and the export is void.
    EXPECT_EQ (before.noiseRmsDb, -120.0f);
    EXPECT_TRUE (reduction.exportProfile().isVoid());

    reduction.startLearning();
    // 72000 samples are half of learnSamples, so progress must read about 0.5.
    run (reduction, learnSamples / 2, whiteNoise (-60.0));
    const auto halfway = reduction.status();
    EXPECT_TRUE (halfway.learning);
    EXPECT_NEAR (halfway.progress, 0.5f, 0.01f);
    EXPECT_FALSE (halfway.profileReady);

    // A new seed gives fresh noise; the extra block lets the run finish.
    run (reduction, learnSamples / 2 + block, whiteNoise (-60.0, 8));
    const auto status = reduction.status();
    EXPECT_TRUE (status.profileReady);
    EXPECT_FALSE (status.learning);
    EXPECT_FALSE (status.learningFailed);
    EXPECT_EQ (status.failure, 0);
    EXPECT_EQ (status.progress, 1.0f);
    EXPECT_NEAR (status.noiseRmsDb, -60.0f, 0.5f);
    // A successful learn raises the generation by one and switches the reduction on by itself.
    EXPECT_EQ (status.profileGeneration, before.profileGeneration + 1);
    EXPECT_TRUE (reduction.settings().enabled);
    // The reported latency equals the document's fftSize of 256.
    EXPECT_EQ (status.latencySamples, 256);

    // White noise fills every bin alike, and the powers add up to what its level predicts.
    const auto document = reduction.exportProfile();
    EXPECT_EQ ((int) document["schema"], 1);
    EXPECT_EQ ((double) document["sampleRate"], rate);
    EXPECT_EQ ((int) document["fftSize"], 256);
    EXPECT_EQ ((int) document["hopSize"], 64);
    EXPECT_EQ ((float) (double) document["noiseRmsDb"], status.noiseRmsDb);
    const auto power = powersOf (document);
    ASSERT_EQ (power.size(), 129u);
    EXPECT_NEAR (weightedSum (power) / (32768.0 * 1.0e-6), 1.0, 0.05);
    // A single bin must land within 20% of 128·1e-6, a looser bound than the sum's 5% since one
    // bin's estimate varies more.
    EXPECT_NEAR (power[64] / (128.0 * 1.0e-6), 1.0, 0.2);
}

TEST (NoiseReduction, AFailedLearningRunKeepsTheProfileInForce)
{
    struct Case
    {
        const char* name;
        std::function<Signal()> signal;
        bool inputAllowed;
        // The failure code status() must report after the run.
        int failure;
        /** Samples after which the run has ended. */
        int endsWithin;
    };
    // An amplitude of 0.447 is about 0.316 RMS, roughly -10 dBFS; going from -60 to -40 dB raises
    // the noise tenfold in amplitude.
    const Case cases[] = {
        { "strings ringing at -10 dBFS", [] { return sine (220.0, 0.447f); }, true, 2, learnSamples + block },
        { "input not allowed", [] { return whiteNoise (-60.0); }, false, 3, block },
        { "a sample of 0.98",
          []
          {
              // Sample 1000 falls in the eighth block, samples 896 to 1023, so the run must have
              // failed by 1024.
              return [i = 0]() mutable { return ++i == 1000 ? 0.98f : 0.0001f; };
          },
          true, 1, 1024 },
        { "a sample that is not finite",
          []
          {
              // Sample 300 falls in the third block, samples 256 to 383, hence 384.
              return [i = 0]() mutable { return ++i == 300 ? std::numeric_limits<float>::quiet_NaN() : 0.0001f; };
          },
          true, 1, 384 },
        { "silence", [] { return [] { return 0.0f; }; }, true, 3, learnSamples + block },
        { "noise that grows tenfold halfway",
          []
          {
              return [quiet = whiteNoise (-60.0), loud = whiteNoise (-40.0), i = 0]() mutable
              { return ++i < learnSamples / 2 ? quiet() : loud(); };
          },
          true, 5, learnSamples + block },
    };

    // Every case first learns a good profile, so the failed run has one to keep.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoiseReduction reduction;
        learn (reduction);
        const auto kept = reduction.exportProfile();
        const auto before = reduction.status();

        reduction.startLearning();
        auto signal = c.signal();
        // Runs only as far as the case says learning ends, so a failure reported later would not
        // pass.
        run (reduction, c.endsWithin, signal, c.inputAllowed);

        const auto status = reduction.status();
        EXPECT_FALSE (status.learning);
        EXPECT_TRUE (status.learningFailed);
        EXPECT_EQ (status.failure, c.failure);
        EXPECT_EQ (status.progress, 0.0f);
        expectProfileKept (reduction, before, kept);
    }
}

TEST (NoiseReduction, CancellingStopsLearningAndANewRunClearsTheFailure)
{
    NoiseReduction reduction;
    reduction.startLearning();
    // Input that is not allowed fails the run at once with code 3.
    run (reduction, block, whiteNoise (-60.0), false);
    EXPECT_EQ (reduction.status().failure, 3);

    // A new start clears the earlier failure while learning goes on.
    reduction.startLearning();
    run (reduction, 10 * block, whiteNoise (-60.0));
    EXPECT_TRUE (reduction.status().learning);
    EXPECT_EQ (reduction.status().failure, 0);

    reduction.cancelLearning();
    // After a cancel, a full three seconds of noise must neither finish a run nor leave a profile.
    run (reduction, learnSamples, whiteNoise (-60.0));
    const auto status = reduction.status();
    EXPECT_FALSE (status.learning);
    EXPECT_FALSE (status.profileReady);
    EXPECT_EQ (status.progress, 0.0f);
}

TEST (NoiseReduction, AtZeroDecibelsTheOutputIsTheInputExactly256SamplesLate)
{
    // Mono and stereo; the second channel is scaled by -0.5, so a mix-up between channels would
    // show.
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        NoiseReduction reduction;
        restore (reduction, flatProfile (-60.0));
        reduction.setSettings ({ true, 0.0f });

        const auto result = run (reduction, 24000, sum (sine (440.0, 0.3f), whiteNoise (-40.0)), true, channels, -0.5f);
        // From sample 2000 on, each output sample must equal the input 256 samples earlier, within
        // 1e-5.
        EXPECT_EQ (reduction.status().latencySamples, 256);

        // After the 15 ms fade-in only float rounding of the transforms separates the two.
        for (int k = 0; k < channels; ++k)
            for (size_t i = 2000; i < result.out[k].size(); ++i)
                ASSERT_NEAR (result.out[k][i], result.in[k][i - 256], 1.0e-5f) << "channel " << k << " sample " << i;
    }
}

TEST (NoiseReduction, SwitchedOffTheInputPassesUntouched)
{
    NoiseReduction reduction;
    restore (reduction, flatProfile (-60.0));
    // Off with 12 dB still asked for: the output must be bit-equal to the input and the latency 0,
    // so bypass drops the delay as well.
    reduction.setSettings ({ false, 12.0f });
    const auto result = run (reduction, 4096, sum (sine (440.0, 0.3f), whiteNoise (-40.0)));
    EXPECT_EQ (result.out[0], result.in[0]);
    EXPECT_EQ (result.out[1], result.in[1]);
    EXPECT_EQ (reduction.status().latencySamples, 0);
}

TEST (NoiseReduction, TheLearnedNoiseIsLoweredWhileASignalAboveItPasses)
{
    NoiseReduction reduction;
    learn (reduction);
    reduction.setSettings ({ true, 12.0f });

    // On noise alone the output must end up more than 12 dB below the input over the last 43200
    // samples.
    const auto noiseOnly = run (reduction, 48000, whiteNoise (-60.0, 3));
    EXPECT_LT (rmsDb (noiseOnly.out[0], 4800), rmsDb (noiseOnly.in[0], 4800) - 12.0);

    // A sine of amplitude 0.1 (about -23 dBFS RMS) lies far above the -60 dB noise, so the total
    // level must change by under 1 dB.
    const auto played = run (reduction, 48000, sum (sine (440.0, 0.1f), whiteNoise (-60.0, 4)));
    EXPECT_NEAR (rmsDb (played.out[0], 4800), rmsDb (played.in[0], 4800), 1.0);
}

TEST (NoiseReduction, ListeningGivesTheDelayedInputMinusTheProcessedSignal)
{
    // Two reductions with the same profile and settings, only one of them listening.
    NoiseReduction reducing, listening;
    for (auto* reduction : { &reducing, &listening })
    {
        restore (*reduction, flatProfile (-60.0));
        reduction->setSettings ({ true, 12.0f });
    }
    listening.setListenRemoved (true);
    EXPECT_TRUE (listening.status().listening);
    EXPECT_FALSE (reducing.status().listening);

    const auto input = sum (sine (440.0, 0.01f), whiteNoise (-60.0, 5));
    // Signal(input) copies the generator, so both runs see the same samples.
    const auto reduced = run (reducing, 24000, Signal (input), true, 2, -0.5f);
    const auto removed = run (listening, 24000, Signal (input), true, 2, -0.5f);
    // Listening output plus reduced output must add up to the input delayed by 256 samples, within
    // 1e-6.
    for (int k = 0; k < 2; ++k)
        for (size_t i = 2000; i < removed.out[k].size(); ++i)
            ASSERT_NEAR (removed.out[k][i], removed.in[k][i - 256] - reduced.out[k][i], 1.0e-6f)
                << "channel " << k << " sample " << i;

    // Switching the reduction off ends listening too.
    listening.setSettings ({ false, 12.0f });
    EXPECT_FALSE (listening.status().listening);
    // Switching back on does not bring listening back; it has to be asked for again.
    listening.setSettings ({ true, 12.0f });
    EXPECT_FALSE (listening.status().listening);
}

TEST (NoiseReduction, SettingsAreClampedAndAnUnusableAmountBecomesTwelve)
{
    NoiseReduction reduction;
    // An amount within 0 to 24 is kept, one outside is clamped to the nearer end, and NaN or
    // infinity become 12.
    const struct
    {
        float asked, stored;
    } cases[] = { { 6.5f, 6.5f }, { -3.0f, 0.0f }, { 40.0f, 24.0f }, { NAN, 12.0f }, { INFINITY, 12.0f } };
    for (const auto& c : cases)
    {
        reduction.setSettings ({ true, c.asked });
        EXPECT_EQ (reduction.settings().reductionDb, c.stored) << c.asked;
    }
}

TEST (NoiseReduction, ARestoredProfileComesBackAsItWasExported)
{
    NoiseReduction learned;
    learn (learned);
    const auto document = deepCopy (learned.exportProfile());

    NoiseReduction reduction;
    const auto before = reduction.status().profileGeneration;
    ASSERT_TRUE (reduction.restoreProfile (document));
    EXPECT_FALSE (reduction.status().profileReady) << "the audio thread takes it up";
    run (reduction, block, whiteNoise (-60.0));

    const auto status = reduction.status();
    EXPECT_TRUE (status.profileReady);
    EXPECT_EQ (status.failure, 0);
    EXPECT_EQ (status.noiseRmsDb, learned.status().noiseRmsDb);
    // A restore counts as a new profile, so the generation rises by one.
    EXPECT_EQ (status.profileGeneration, before + 1);
    EXPECT_EQ (powersOf (reduction.exportProfile()), powersOf (learned.exportProfile()));
}

TEST (NoiseReduction, ARefusedRestoreKeepsTheWorkingProfile)
{
    struct Case
    {
        const char* name;
        // Rate the reduction is prepared at, and that of the good profile restored before each
        // case.
        double engineRate;
        std::function<void (juce::DynamicObject&)> change;
    };
    // Replaces one entry of the power array in place, through the object the var refers to.
    const auto setPower = [] (juce::DynamicObject& o, int index, juce::var value)
    { o.getProperty ("power").getArray()->set (index, value); };
    // Each case spoils one thing in an otherwise good -60 dB document: the rate, the level, the
    // count or sum of the powers, one entry, the schema, the frame size or a missing field.
    const Case cases[] = {
        { "exported at 48000 on a 44100 engine", 44100.0, [] (juce::DynamicObject&) {} },
        { "noiseRmsDb -20", rate, [] (juce::DynamicObject& o) { o.setProperty ("noiseRmsDb", -20.0); } },
        { "noiseRmsDb below -110", rate, [] (juce::DynamicObject& o) { o.setProperty ("noiseRmsDb", -111.0); } },
        { "128 powers", rate, [] (juce::DynamicObject& o) { o.getProperty ("power").getArray()->removeLast(); } },
        { "power sum 20 times the level's prediction", rate,
          [] (juce::DynamicObject& o)
          {
              for (auto& p : *o.getProperty ("power").getArray())
                  p = (double) p * 20.0;
          } },
        { "power sum a 25th of the level's prediction", rate,
          [] (juce::DynamicObject& o)
          {
              for (auto& p : *o.getProperty ("power").getArray())
                  p = (double) p / 25.0;
          } },
        { "a negative power", rate, [setPower] (juce::DynamicObject& o) { setPower (o, 3, -1.0e-6); } },
        { "a power that is not a number", rate, [setPower] (juce::DynamicObject& o) { setPower (o, 3, "0.0001"); } },
        { "schema 2", rate, [] (juce::DynamicObject& o) { o.setProperty ("schema", 2); } },
        { "another frame size", rate, [] (juce::DynamicObject& o) { o.setProperty ("fftSize", 512); } },
        { "no sample rate", rate, [] (juce::DynamicObject& o) { o.removeProperty ("sampleRate"); } },
    };

    EXPECT_FALSE (NoiseReduction().restoreProfile (juce::var())) << "not an object";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoiseReduction reduction;
        reduction.prepare (c.engineRate);
        // The good profile is made for the case's own rate, so in the first case the new 48000 Hz
        // document differs only in rate.
        restore (reduction, flatProfile (-70.0, c.engineRate));
        const auto kept = reduction.exportProfile();
        const auto before = reduction.status();

        auto document = flatProfile (-60.0);
        c.change (*document.getDynamicObject());
        EXPECT_FALSE (reduction.restoreProfile (document));
        // Each refusal reports failure 4, yet the following block must still run on the kept
        // profile.
        EXPECT_EQ (reduction.status().failure, 4);
        run (reduction, block, whiteNoise (-60.0));
        expectProfileKept (reduction, before, kept);
    }
}

TEST (NoiseReduction, ARestoreRequestedBeforeAClearDoesNotBringTheNoiseBack)
{
    NoiseReduction reduction;
    restore (reduction, flatProfile (-60.0));
    const auto before = reduction.status().profileGeneration;

    ASSERT_TRUE (reduction.restoreProfile (flatProfile (-70.0)));
    // The clear, given after the restore but before any block, must win: the pending -70 dB
    // profile is dropped and the working -60 dB one cleared.
    reduction.clearProfile();
    run (reduction, block, whiteNoise (-60.0));

    const auto status = reduction.status();
    EXPECT_FALSE (status.profileReady);
    EXPECT_EQ (status.noiseRmsDb, -120.0f);
    // The dropped restore is reported as failure 4, and the generation still moves on.
    EXPECT_EQ (status.failure, 4);
    EXPECT_TRUE (reduction.exportProfile().isVoid());
    EXPECT_GT (status.profileGeneration, before);
}

// Commands given between two blocks are all carried out, in the order they were given.
TEST (NoiseReduction, CommandsBeforeOneBlockAreAllTakenInOrder)
{
    enum Step
    {
        restoreIt,
        learnIt,
        cancelIt
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        bool profileReady, learning;
    };
    // A later restore ends learning, a later start keeps it going, and a cancel given before a
    // start does not stop it.
    const Case cases[] = {
        { "restore, learn", { restoreIt, learnIt }, true, true },
        { "restore, cancel", { restoreIt, cancelIt }, true, false },
        { "learn, restore", { learnIt, restoreIt }, true, false },
        { "learn, cancel", { learnIt, cancelIt }, false, false },
        { "cancel, learn", { cancelIt, learnIt }, false, true },
        { "restore, cancel, learn", { restoreIt, cancelIt, learnIt }, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoiseReduction reduction;
        for (const auto step : c.steps)
        {
            if (step == restoreIt)
                ASSERT_TRUE (reduction.restoreProfile (flatProfile (-60.0)));
            else if (step == learnIt)
                reduction.startLearning();
            else
                reduction.cancelLearning();
        }
        run (reduction, block, whiteNoise (-60.0));

        const auto status = reduction.status();
        EXPECT_EQ (status.profileReady, c.profileReady);
        // A ready profile must be the -60 dB one just restored; without one the level stays at
        // -120.
        EXPECT_EQ (status.noiseRmsDb, c.profileReady ? -60.0f : -120.0f);
        EXPECT_EQ (status.learning, c.learning);
        EXPECT_EQ (status.failure, 0);
    }
}

//==================================================================================================
namespace
{
/** An engine at 48000 Hz whose host rig holds the full default chain at 0 dB output, so that the
    rig audibly changes what it renders. */
struct NoiseEngine
{
    NoiseEngine()
    {
        EngineInspector::currentState (engine).outputDb = 0.0f;
        engine.prepare (rate, block);
    }

    /** A flat -60 dBFS profile on its way, the reduction on at 12 dB, listening to what it removes. */
    void listenToRemovedNoise()
    {
        // This only requests the profile; the first render takes it up.
        ASSERT_TRUE (engine.restoreNoiseProfile (flatProfile (-60.0)));
        engine.setNoiseReductionSettings ({ true, 12.0f });
        engine.setNoiseListenRemoved (true);
    }

    /** `samples` of `signal` on both channels through Engine::process; returns channel 0. */
    std::vector<float> render (int samples, Signal& signal)
    {
        // The whole length goes through a single Engine::process call rather than in 128-sample
        // blocks.
        juce::AudioBuffer<float> buffer (2, samples);
        for (int i = 0; i < samples; ++i)
        {
            const auto x = signal();
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        engine.process (buffer);
        // Only channel 0 is returned, as both channels carry the same input.
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + samples };
    }

    Engine engine;
};

/** An engine with a unity rig and its output on, driven through the device callback; the
    device's one input carries white noise at -60 dBFS RMS. */
struct NoisyDevice
{
    // The input noise is drawn once here and stored in the device's single input buffer.
    explicit NoisyDevice (int capacity) : device (1, 2, capacity)
    {
        korvane::test::useUnityRig (engine);
        engine.prepare (rate, block);
        engine.audioEnabled = true;
        auto noise = whiteNoise (-60.0);
        for (auto& x : device.in[0])
            x = noise();
    }

    Engine engine;
    korvane::test::DeviceBuffers device;
};
} // namespace

TEST (EngineNoiseReduction, ListeningBypassesTheRigSoTheRemovedNoiseIsHeardDry)
{
    NoiseEngine host;
    auto& engine = host.engine;
    host.listenToRemovedNoise();

    // A reduction of its own, fed the same, takes up its profile in the same first block.
    NoiseReduction reference;
    ASSERT_TRUE (reference.restoreProfile (flatProfile (-60.0)));
    reference.setSettings ({ true, 12.0f });
    reference.setListenRemoved (true);

    auto signal = sum (sine (440.0, 0.01f), whiteNoise (-60.0, 5));
    // Copying the generator gives the reference the same sample sequence as the engine.
    auto referenceSignal = signal;
    const auto output = host.render (24000, signal);
    const auto expected = run (reference, 24000, referenceSignal);

    EXPECT_TRUE (engine.noiseReductionStatus().listening);
    // From 100 ms on, the engine's output must match the standalone reduction within 1e-6, so
    // listening skips the rig entirely.
    for (size_t i = 4800; i < output.size(); ++i)
        ASSERT_NEAR (output[i], expected.out[0][i], 1.0e-6f) << "sample " << i;

    // Without listening the rig renders the reduced input again, and that sounds different.
    engine.setNoiseListenRemoved (false);
    reference.setListenRemoved (false);
    // Both generators carry on from where they stopped and stay in step; a largest difference
    // above 1e-3 shows the rig is back in the path.
    const auto rendered = host.render (24000, signal);
    const auto dry = run (reference, 24000, referenceSignal);
    double difference = 0.0;
    for (size_t i = 4800; i < rendered.size(); ++i)
        difference = std::max (difference, (double) std::abs (rendered[i] - dry.out[0][i]));
    EXPECT_GT (difference, 1.0e-3);
}

TEST (EngineNoiseReduction, ANewRateOrInputChannelDropsTheProfile)
{
    struct Case
    {
        const char* name;
        std::function<void (Engine&)> change;
        bool dropped;
    };
    // A new rate or input channel drops the profile; preparing at the same rate or with a new
    // block size keeps it.
    const Case cases[] = {
        { "a new sample rate", [] (Engine& e) { e.prepare (44100.0, block); }, true },
        { "a new input channel", [] (Engine& e) { e.inputChannel = 1; }, true },
        { "the same rate again", [] (Engine& e) { e.prepare (rate, block); }, false },
        { "a new block size", [] (Engine& e) { e.prepare (rate, 256); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoiseEngine host;
        auto& engine = host.engine;
        host.listenToRemovedNoise();
        auto signal = whiteNoise (-60.0);
        // One block to take up the requested profile.
        host.render (block, signal);
        const auto before = engine.noiseReductionStatus();
        ASSERT_TRUE (before.profileReady);

        c.change (engine);
        host.render (block, signal);

        const auto status = engine.noiseReductionStatus();
        EXPECT_EQ (status.profileReady, ! c.dropped);
        EXPECT_EQ (status.listening, ! c.dropped);
        // A drop counts as a new generation, and listening ends along with the profile.
        EXPECT_EQ (status.profileGeneration, before.profileGeneration + (c.dropped ? 1 : 0));
        EXPECT_EQ (status.noiseRmsDb, c.dropped ? -120.0f : -60.0f);
        EXPECT_EQ (status.failure, 0);
        EXPECT_EQ (engine.exportNoiseProfile().isVoid(), c.dropped);
    }
}

TEST (EngineNoiseReduction, AStoppedDeviceCancelsLearningAndListening)
{
    NoiseEngine host;
    auto& engine = host.engine;
    host.listenToRemovedNoise();
    auto signal = whiteNoise (-60.0);
    host.render (block, signal);
    engine.startNoiseLearning();
    // Four blocks in, learning is still running.
    host.render (4 * block, signal);
    ASSERT_TRUE (engine.noiseReductionStatus().learning);

    engine.audioDeviceStopped();
    // Input is allowed again for the next render, so a refused input is not what ends learning.
    engine.inputAllowed = true;
    host.render (block, signal);

    const auto status = engine.noiseReductionStatus();
    EXPECT_FALSE (status.learning);
    EXPECT_FALSE (status.listening);
    EXPECT_EQ (status.progress, 0.0f);
    EXPECT_TRUE (status.profileReady);
    EXPECT_TRUE (engine.noiseReductionSettings().enabled);
}

TEST (EngineNoiseReduction, TheCallbackNeitherAllocatesNorLocksWhileReducing)
{
    // A capacity of 1024 lets the callbacks alternate between 1024 and 100 samples.
    NoisyDevice host (1024);
    auto& engine = host.engine;
    auto& device = host.device;

    ASSERT_TRUE (engine.restoreNoiseProfile (flatProfile (-60.0)));
    engine.setNoiseReductionSettings ({ true, 12.0f });
    // Each step issues one command from the test thread, then eight callbacks run under the guard;
    // the first step issues none.
    const std::function<void()> steps[] = {
        [&] {}, [&] { engine.setNoiseListenRemoved (true); }, [&] { engine.startNoiseLearning(); },
        [&] { engine.cancelNoiseLearning(); }, [&] { engine.clearNoiseProfile(); },
        [&] { EXPECT_TRUE (engine.restoreNoiseProfile (flatProfile (-70.0))); }
    };

    korvane::test::resetRealtimeViolations();
    for (const auto& step : steps)
    {
        step();
        korvane::test::RealtimeGuard guard;
        for (int b = 0; b < 8; ++b)
            device.run (engine, b % 2 == 0 ? 1024 : 100);
        const auto violations = guard.violations();
        EXPECT_TRUE (violations.clean()) << violations.allocations << " allocations, " << violations.frees
                                         << " frees, " << violations.locks << " locks";
    }
    // The last step restores a profile, so one must be ready at the end.
    EXPECT_TRUE (engine.noiseReductionStatus().profileReady);
}

TEST (EngineNoiseReduction, ProfilesAndCommandsCrossWhileTheAudioThreadRuns)
{
    NoisyDevice host (block);
    auto& engine = host.engine;
    auto& device = host.device;

    // Two flat profiles that differ in every bin: a torn profile would mix their powers.
    const juce::var profiles[] = { flatProfile (-60.0), flatProfile (-70.0) };
    const auto powers = std::vector<std::vector<float>> { powersOf (profiles[0]), powersOf (profiles[1]) };

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // The audio thread runs blocks until running is cleared and counts each one.
    std::thread audio (
        [&]
        {
            while (running.load())
            {
                device.run (engine, block);
                blocks.fetch_add (1);
            }
        });

    const auto waitForBlocks = [&] (int count)
    {
        // Waits until `count` more blocks than now have run, for up to 30 s; false means the audio
        // thread stalled.
        const auto target = blocks.load() + count;
        return korvane::test::waitFor ([&] { return blocks.load() >= target; }, std::chrono::seconds (30));
    };

    // A stalled audio thread ends the crossing: every claim below needs its blocks to have run.
    bool stalled = false;
    int torn = 0;
    // Each pass restores the two profiles in turn and cycles through five commands, then waits for
    // a block before reading status.
    for (int i = 0; i < 400 && ! stalled; ++i)
    {
        EXPECT_TRUE (engine.restoreNoiseProfile (profiles[i % 2]));
        switch (i % 5)
        {
            case 0: engine.startNoiseLearning(); break;
            case 1: engine.cancelNoiseLearning(); break;
            case 2: engine.clearNoiseProfile(); break;
            case 3: engine.setNoiseListenRemoved (true); break;
            // On unless i is a multiple of 3, at i mod 25 dB: i=4 gives on at 4 dB, i=9 off at 9
            // dB.
            default: engine.setNoiseReductionSettings ({ i % 3 != 0, (float) (i % 25) }); break;
        }
        stalled = ! waitForBlocks (1);

        const auto status = engine.noiseReductionStatus();
        EXPECT_LE (status.progress, 1.0f);
        const auto exported = powersOf (engine.exportNoiseProfile());
        // A cleared profile exports nothing and is skipped; one whose first bin matches either
        // profile must match that profile in full, or it counts as torn.
        if (! exported.empty() && (exported[0] == powers[0][0] || exported[0] == powers[1][0]))
            torn += exported != powers[0] && exported != powers[1];
    }

    // The last restore wins once the audio thread has taken it up.
    EXPECT_TRUE (engine.restoreNoiseProfile (profiles[0]));
    // Two more blocks must run after the final restore.
    stalled = stalled || ! waitForBlocks (2);
    running = false;
    audio.join();

    ASSERT_FALSE (stalled) << "the audio thread stopped taking blocks";
    EXPECT_EQ (torn, 0);
    // Each of the 400 passes waits for at least one block, and two more follow, so more than 400
    // must have run.
    EXPECT_GT (blocks.load(), 400);
    const auto status = engine.noiseReductionStatus();
    EXPECT_TRUE (status.profileReady);
    EXPECT_EQ (status.noiseRmsDb, -60.0f);
    EXPECT_EQ (powersOf (engine.exportNoiseProfile()), powers[0]);
}

} // namespace noiseReductionTest
