/*
 * Checks that every oversampled nonlinear block forgets its past on reset: AllBlocks prepares one
 * of each at 48 kHz with 128-sample blocks, subjects() wraps each behind the same process and
 * reset functions, and the test plays a loud sine through each, resets it, then feeds silence. The
 * reset and the silent pass run under RealtimeGuard and must report no violations, and the output
 * must be exactly zero.
 */
#include "dsp/Amplifier.h"
#include "dsp/Drive.h"
#include "dsp/InstrumentAmplifier.h"
#include "dsp/Saturation.h"
#include "support/AllocationGuard.h"

#include "SignalMeasures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace nonlinearResetTest
{
namespace
{
using namespace korvane::test;

constexpr double rate = 48000.0;
constexpr int blockSize = 128;

/** One oversampled block behind a common face: process a buffer, reset. */
struct Subject
{
    const char* name;
    std::function<void (juce::AudioBuffer<float>&)> process;
    std::function<void()> reset;
};

struct AllBlocks
{
    ombrel::Amplifier amplifier;
    ombrel::ExpandedAmplifier expanded;
    ombrel::InstrumentAmplifier instrument;
    ombrel::Drive drive;
    ombrel::HighGainDistortion highGain;
    ombrel::SmoothLeadDistortion smoothLead;
    ombrel::Fuzz fuzz;
    ombrel::TapeSaturation tape;
    ombrel::Octaver octaver;
    ombrel::PowerAmp powerAmp;
    ombrel::Parameters guitar, bass;

    AllBlocks()
    {
        guitar.ampMode = 8;
        guitar.ampGain = guitar.ampLevel = 0.8f;
        // Copied after the guitar fields are set, so bass keeps gain and level 0.8 and changes
        // only product, mode, crossover and blend.
        bass = guitar;
        bass.product = 1;
        bass.ampMode = 2;
        bass.bassCrossover = 150.0f;
        bass.bassBlend = 1.0f;

        amplifier.prepare (rate, blockSize);
        expanded.prepare (rate, blockSize);
        // The instrument amplifier is prepared with the same bass parameters its subject processes
        // with.
        instrument.prepare (rate, blockSize, bass);
        drive.prepare (rate, blockSize);
        highGain.prepare (rate, blockSize);
        smoothLead.prepare (rate, blockSize);
        // These settings match the ones each subject passes to process.
        fuzz.prepare (rate, blockSize, { 0.8f, 0.5f, 0.8f, 0.3f });
        tape.prepare (rate, blockSize, { 0.8f, 0.5f, 1.0f });
        octaver.prepare (rate, blockSize, { 1.0f, 1.0f, 1.0f, 0.5f });
        powerAmp.prepare (rate, blockSize);
    }

    std::vector<Subject> subjects()
    {
        // amp2 is captured by copy, so the amplifier lambda owns it; the other lambdas capture
        // this and read members, so the subjects are valid only while this AllBlocks lives.
        auto amp2 = guitar;
        amp2.ampMode = 2;
        return {
            { "amplifier", [=, this] (auto& b) { amplifier.process (b, amp2); }, [this] { amplifier.reset(); } },
            { "expanded amplifier", [this] (auto& b) { expanded.process (b, guitar); }, [this] { expanded.reset(); } },
            { "instrument amplifier", [this] (auto& b) { instrument.process (b, bass); }, [this] { instrument.reset(); } },
            { "drive", [this] (auto& b) { drive.process (b, 0.8f, 0.5f, 0.8f, false); }, [this] { drive.reset(); } },
            { "high gain", [this] (auto& b) { highGain.process (b, 0.8f, 0.5f, 0.8f); }, [this] { highGain.reset(); } },
            { "smooth lead", [this] (auto& b) { smoothLead.process (b, 0.8f, 0.5f, 0.8f); }, [this] { smoothLead.reset(); } },
            { "fuzz", [this] (auto& b) { fuzz.process (b, { 0.8f, 0.5f, 0.8f, 0.3f }); }, [this] { fuzz.reset(); } },
            { "tape", [this] (auto& b) { tape.process (b, { 0.8f, 0.5f, 1.0f }); }, [this] { tape.reset(); } },
            { "octaver", [this] (auto& b) { octaver.process (b, { 1.0f, 1.0f, 1.0f, 0.5f }); }, [this] { octaver.reset(); } },
            { "power amp", [this] (auto& b) { powerAmp.process (b, { 1, 0.8f, 0.8f, 0.8f, 0.5f, 0.5f }); },
              [this] { powerAmp.reset(); } },
        };
    }
};

// The rig resets a block that leaves the layout: when it comes back, nothing of what it played before
// may sound, however loud it was.
TEST (NonlinearBlocks, ResetLeavesNoTailOfEarlierSound)
{
    // The subjects point into this object, which lives until the end of the test.
    auto blocks = std::make_unique<AllBlocks>();
    for (auto& subject : blocks->subjects())
    {
        auto loud = sineBuffer (97.0, rate, 2048, 0.9f);
        // The loud sine runs in 128-sample calls and leaves state in the block before the reset.
        inBlocks (loud, blockSize, subject.process);

        juce::AudioBuffer<float> silence (2, 2048);
        silence.clear();
        {
            // The guard covers only the reset and the silent pass, not the loud pass before it.
            RealtimeGuard guard;
            subject.reset();
            inBlocks (silence, blockSize, subject.process);
            EXPECT_TRUE (guard.violations().clean()) << subject.name;
        }
        // Exactly zero, not merely quiet: any leftover sample, however small, fails.
        EXPECT_TRUE (exactlySilent (silence)) << subject.name;
    }
}

} // namespace

} // namespace nonlinearResetTest
