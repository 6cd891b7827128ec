/*
 * Tests the host rig's process step: adopting offered rigs by generation, the 1920-sample
 * crossfade, stale offers, delay tails, tuner bypass and looper handling. It also checks soft
 * clipping, that the audio path allocates nothing, and how Engine::process handles channels. The
 * Rigs fixture prepares an Engine, builds pooled rigs and offers them the way a worker would. It
 * stores the newest requested generation, marks the rig as offered and then publishes it in
 * offeredRig. run then drives one constant slice through host().process. Across these tests
 * poolState is 1 for a prepared rig, 2 once offered, 3 once adopted, and back to 0 when it is
 * returned to the pool.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "EngineInspector.h"
#include "support/AllocationGuard.h"

namespace rigProcessTest
{
using ombrel::EffectType;
using ombrel::typeIndex;
using ombrel::Engine;
using ombrel::EngineInspector;
using ombrel::SessionLooper;
using ombrel::State;

namespace
{
// The block size shared by prepare, the fixture buffer and every slice.
constexpr int block = 128;

/** A State with a unity output stage and an empty chain; `withDelay` adds an enabled Delay. */
State plainState (bool withDelay = false, float outputDb = 0.0f)
{
    State state;
    state.outputDb = outputDb;
    for (auto& present : state.present)
        present = false;
    // The Delay is both present and enabled only when withDelay is true; otherwise the chain is
    // empty.
    state.present[typeIndex (EffectType::delay)] = withDelay;
    state.enabled[typeIndex (EffectType::delay)] = withDelay;
    return state;
}

/** An engine prepared for 128-sample blocks with the host rig rendering `state`. */
struct Rigs
{
    explicit Rigs (const State& hostState = plainState())
    {
        // The state is written before prepare, so the host rig renders it from the start.
        EngineInspector::currentState (engine) = hostState;
        engine.prepare (48000.0, block);
    }

    Engine::Impl& host() { return EngineInspector::host (engine); }

    /** A pooled rig prepared for `state` with generation `generation`. */
    std::unique_ptr<Engine::Impl> pooled (const State& state, std::uint64_t generation)
    {
        auto rig = std::make_unique<Engine::Impl> (engine, false);
        rig->prepare (48000.0, block, state);
        // The rig's generation and its parameters' generation are set to the same value, and
        // adoption compares that value with the request.
        rig->rigGeneration = generation;
        rig->currentParameters.generation = generation;
        rig->poolState = 1;
        return rig;
    }

    /** Offers `rig` the way the preparation worker does, with `requested` the newest request. */
    void offer (Engine::Impl& rig, std::uint64_t requested)
    {
        // requestedGeneration is stored before offeredRig is published, so when the host sees the
        // offer it already has the newest request to compare the rig against.
        host().requestedGeneration.store (requested);
        rig.poolState = 2;
        host().offeredRig.store (&rig);
    }

    /** One slice of a constant input through the host step; returns the output. */
    juce::AudioBuffer<float>& run (float input = 0.25f, bool bypass = false, bool outputActive = true)
    {
        // The buffer is refilled on every slice because process overwrites it in place.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), input, block);
        host().process (buffer, bypass, outputActive);
        return buffer;
    }

    Engine engine;
    juce::AudioBuffer<float> buffer { 2, block };
};
} // namespace

// 1920 samples of crossfade over 128-sample blocks take 15 slices: the transition is busy through
// slice 14 and ends on slice 15.
TEST (RigProcess, ACrossfadeRunsFifteenBlocksAndTheOldRigIsReleased)
{
    Rigs rigs;
    auto next = rigs.pooled (plainState(), 10);
    rigs.offer (*next, 10);

    for (int b = 1; b <= 14; ++b)
    {
        rigs.run();
        EXPECT_TRUE (rigs.host().transitionBusy.load()) << b;
    }
    rigs.run();
    EXPECT_FALSE (rigs.host().transitionBusy.load());
    EXPECT_EQ (rigs.host().activeRig, next.get());
    // The outgoing host has no Delay, so it leaves neither a previous rig nor a tail.
    EXPECT_EQ (rigs.host().previousRig, nullptr);
    EXPECT_EQ (rigs.host().tailRig, nullptr);
    // The adopted rig is marked 3, and its generation 10 becomes the published one.
    EXPECT_EQ (next->poolState.load(), 3);
    EXPECT_EQ (rigs.host().publishedGeneration.load(), 10u);
}

TEST (RigProcess, TheCrossfadeMixesTheOutgoingAndTheAdoptedRig)
{
    Rigs rigs;                                          // host at unity
    auto quieter = rigs.pooled (plainState (false, -6.0f), 10);
    rigs.offer (*quieter, 10);
    const auto oldOut = 0.25f;
    const auto newOut = 0.25f * std::pow (10.0f, -6.0f / 20.0f);

    std::vector<float> out;
    for (int b = 0; b < 16; ++b)
    {
        const auto& slice = rigs.run (0.25f);
        out.insert (out.end(), slice.getReadPointer (0), slice.getReadPointer (0) + block);
    }
    // The ramp adds its float step sample by sample, so late values drift by a few 1e-6.
    for (int j : { 0, 127, 959, 1918 })
    {
        // At sample j the crossfade weight is (j + 1)/1920, so sample 959 is an even mix of the
        // two rigs and sample 1919 is fully the new one.
        const auto c = (float) (j + 1) / 1920.0f;
        EXPECT_NEAR (out[(size_t) j], newOut * c + oldOut * (1.0f - c), 1e-5f) << j;
    }
    EXPECT_FLOAT_EQ (out[1919], newOut);
    EXPECT_FLOAT_EQ (out[2047], newOut);
}

TEST (RigProcess, AnOfferDuringACrossfadeWaitsForItsEnd)
{
    Rigs rigs;
    auto first = rigs.pooled (plainState(), 10);
    auto second = rigs.pooled (plainState(), 11);
    rigs.offer (*first, 10);
    rigs.run();
    // The second offer arrives while the first crossfade is busy.
    rigs.offer (*second, 11);

    for (int b = 2; b <= 15; ++b)
    {
        rigs.run();
        // The second offer waits in offeredRig for the whole first crossfade, and the first rig
        // stays active.
        EXPECT_EQ (rigs.host().offeredRig.load(), second.get()) << b;
        EXPECT_EQ (rigs.host().activeRig, first.get()) << b;
    }
    // On the 16th slice the second rig is adopted and a new crossfade begins.
    rigs.run();
    EXPECT_EQ (rigs.host().activeRig, second.get());
    EXPECT_EQ (rigs.host().offeredRig.load(), nullptr);
    EXPECT_TRUE (rigs.host().transitionBusy.load());
}

TEST (RigProcess, WithoutACrossfadeTheNewRigIsHeardAtFullLevelOnItsFirstSample)
{
    Rigs rigs;
    // With a crossfade length of 0 the switch happens at once, with no mix and no previous rig
    // kept.
    rigs.host().crossfadeLength = 0;
    auto quieter = rigs.pooled (plainState (false, -6.0f), 10);
    rigs.offer (*quieter, 10);

    const auto& out = rigs.run (0.25f);
    EXPECT_FLOAT_EQ (out.getSample (0, 0), 0.25f * std::pow (10.0f, -6.0f / 20.0f));
    EXPECT_FALSE (rigs.host().transitionBusy.load());
    EXPECT_EQ (rigs.host().previousRig, nullptr);
}

TEST (RigProcess, AStaleOfferGoesBackToThePool)
{
    Rigs rigs;
    auto stale = rigs.pooled (plainState(), 5);
    // The rig's generation 5 is older than the requested 6, so it is handed back with poolState 0
    // and the host stays active.
    rigs.offer (*stale, 6);
    rigs.run();

    EXPECT_EQ (stale->poolState.load(), 0);
    EXPECT_EQ (rigs.host().offeredRig.load(), nullptr);
    EXPECT_EQ (rigs.host().activeRig, &rigs.host());
    EXPECT_FALSE (rigs.host().transitionBusy.load());
}

TEST (RigProcess, ADelayRigPlaysItsTailForTwelveSeconds)
{
    Rigs rigs (plainState (true));
    auto next = rigs.pooled (plainState(), 10);
    rigs.offer (*next, 10);
    for (int b = 0; b < 15; ++b)
        rigs.run();

    // An outgoing rig with a Delay is kept as tailRig for 576000 samples, which is 12 s at 48 kHz.
    EXPECT_EQ (rigs.host().tailRig, &rigs.host());
    EXPECT_EQ (rigs.host().tailRemaining, 576000);

    // 576000 samples are 4500 blocks: the tail runs through block 4499 and is gone after 4500.
    for (int b = 0; b < 4499; ++b)
        rigs.run();
    EXPECT_EQ (rigs.host().tailRig, &rigs.host());
    rigs.run();
    EXPECT_EQ (rigs.host().tailRig, nullptr);
    EXPECT_EQ (rigs.host().tailRemaining, 0);
}

TEST (RigProcess, TunerBypassReleasesTheOldRigDespiteItsDelay)
{
    Rigs rigs;
    auto delayRig = rigs.pooled (plainState (true), 10);
    auto next = rigs.pooled (plainState(), 11);
    rigs.offer (*delayRig, 10);
    for (int b = 0; b < 15; ++b)
        rigs.run();
    ASSERT_EQ (rigs.host().activeRig, delayRig.get());

    rigs.offer (*next, 11);
    // With bypass on during the transition, the outgoing Delay rig goes back to the pool at once
    // instead of playing a tail.
    for (int b = 0; b < 15; ++b)
        rigs.run (0.25f, true);

    EXPECT_EQ (rigs.host().activeRig, next.get());
    EXPECT_EQ (rigs.host().tailRig, nullptr);
    EXPECT_EQ (delayRig->poolState.load(), 0);
}

TEST (RigProcess, TheHostRigIsNeverPooled)
{
    Rigs rigs;
    rigs.host().poolState = 3;
    auto next = rigs.pooled (plainState(), 10);
    rigs.offer (*next, 10);
    for (int b = 0; b < 15; ++b)
        rigs.run();

    EXPECT_EQ (rigs.host().activeRig, next.get());
    // When the host rig is replaced its poolState is left as it was, so it never enters the pool.
    EXPECT_EQ (rigs.host().poolState.load(), 3);
}

TEST (RigProcess, AMutedOutputGetsNoLooperPlayback)
{
    auto state = plainState();
    state.output1Muted = true;
    Rigs rigs (state);

    auto& looper = rigs.engine.looper;
    // The loop is filled directly with 1000 samples of 0.5 at 0 dB, and play is queued as a
    // command.
    looper.length = 1000;
    std::fill (looper.left.begin(), looper.left.begin() + 1000, 0.5f);
    std::fill (looper.right.begin(), looper.right.begin() + 1000, 0.5f);
    looper.levelDb = 0.0f;
    looper.command = SessionLooper::play;

    float heard[2] = {};
    // Six slices are 768 samples, well past the 240-sample fade-in, so output 2 reaches the loop
    // level.
    for (int b = 0; b < 6; ++b)
    {
        const auto& out = rigs.run (0.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                heard[ch] = std::max (heard[ch], std::abs (out.getSample (ch, i)));
    }
    EXPECT_EQ (looper.state.load(), SessionLooper::play);
    EXPECT_EQ (heard[0], 0.0f);
    EXPECT_GT (heard[1], 0.4f);
}

TEST (RigProcess, ALooperCommandWhileBypassedActsAsStop)
{
    Rigs rigs;
    rigs.engine.looper.command = SessionLooper::record;
    // A record command that arrives while bypassed is consumed and leaves the looper stopped.
    rigs.run (0.25f, true);
    EXPECT_EQ (rigs.engine.looper.state.load(), SessionLooper::stop);
    EXPECT_EQ (rigs.engine.looper.command.load(), SessionLooper::none);
}

TEST (RigProcess, TheOutputIsSoftClippedAndTheUnclippedValueKept)
{
    Rigs rigs;
    // 1.5 is beyond the soft-clip knee, so the output differs from the input while unclippedOutput
    // keeps 1.5.
    const auto& out = rigs.run (1.5f);
    EXPECT_FLOAT_EQ (out.getSample (0, 5), ombrel::softClip (1.5f));
    EXPECT_EQ (rigs.host().unclippedOutput.getSample (0, 5), 1.5f);
}

TEST (RigProcess, AdoptionCrossfadeAndTailAllocateNothing)
{
    Rigs rigs (plainState (true));
    auto first = rigs.pooled (plainState (true), 10);
    auto second = rigs.pooled (plainState(), 11);
    auto stale = rigs.pooled (plainState(), 9);
    // One slice runs before the guard is armed, so only the later steps are checked.
    rigs.run();

    // Everything up to release runs under the guard: an adoption with a tail, a crossfade, a
    // rejected stale offer, a second adoption and the tail that follows.
    korvane::test::RealtimeGuard guard;
    rigs.offer (*first, 10);
    for (int b = 0; b < 20; ++b)
        rigs.run();
    // Generation 9 is older than the request for 11, so this offer is rejected in the middle of
    // the sequence.
    rigs.offer (*stale, 11);
    rigs.run();
    rigs.offer (*second, 11);
    for (int b = 0; b < 40; ++b)
        rigs.run();
    guard.release();

    EXPECT_TRUE (guard.violations().clean());
    EXPECT_EQ (rigs.host().activeRig, second.get());
    // The first rig has a Delay, so when the second rig replaces it, it becomes the tail.
    EXPECT_EQ (rigs.host().tailRig, first.get());
}

TEST (EngineProcess, RendersTwoChannelsAndClearsTheRest)
{
    Rigs rigs;
    // 300 samples over three channels: the first two carry the unity chain, and any further
    // channel is cleared.
    juce::AudioBuffer<float> buffer (3, 300);
    for (int ch = 0; ch < 3; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 300);

    rigs.engine.process (buffer);

    for (int i = 0; i < 300; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), 0.25f);
        ASSERT_EQ (buffer.getSample (1, i), 0.25f);
        ASSERT_EQ (buffer.getSample (2, i), 0.0f);
    }
}

TEST (EngineProcess, NoSamplesOrNoChannelsDoNothing)
{
    Rigs rigs;
    // A queued clear shows whether the looper was touched: an empty buffer returns before the
    // command is consumed.
    rigs.engine.looper.command = SessionLooper::clear;

    juce::AudioBuffer<float> empty (2, 0);
    rigs.engine.process (empty);
    juce::AudioBuffer<float> noChannels (0, 128);
    rigs.engine.process (noChannels);

    EXPECT_EQ (rigs.engine.looper.command.load(), SessionLooper::clear);
}

} // namespace rigProcessTest
