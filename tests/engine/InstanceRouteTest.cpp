/*
 * Tests the engine's instance routing, in which a preset lists voices that each play one effect
 * type, and route steps that run them or split the signal into two branches with their own levels
 * and outputs. HostGraph writes a preset into the engine's current state and prepares it, so the
 * host rig compiles the route directly. impulseResponse then feeds a 0.5 impulse, and the tests
 * read where and when it comes out. The cases cover an empty route, latency alignment between a
 * latent branch and an empty one, live edits against stale parameter blocks, failure on a bad
 * voice index or capture, and the limit on branch latency differences.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "EngineInspector.h"
#include "EngineTestSupport.h"
#include "engine/InstanceRoute.h"
#include "model/Preset.h"
#include "support/TempHome.h"

namespace instanceRouteTest
{
using ombrel::Engine;
using ombrel::EngineInspector;
using ombrel::RouteStep;
using ombrel::State;

namespace
{
constexpr int block = 128;
// The effect type the tests treat as the latent Octaver.
constexpr int octaverType = 26;

/** A voice that plays one effect type. */
State voiceOf (int type)
{
    State voice;
    // instanceEffect names the voice's type, and that type alone is present and enabled.
    voice.instanceEffect = type;
    for (auto& present : voice.present)
        present = false;
    voice.present[(size_t) type] = true;
    voice.enabled[(size_t) type] = true;
    return voice;
}

/** A graph preset at unity output with these voices and this route. */
State graphOf (std::vector<State> voices, std::vector<RouteStep> routing)
{
    State state;
    // Unity output with no top-level effects, so only the voices and route shape the impulse.
    state.outputDb = 0.0f;
    for (auto& present : state.present)
        present = false;
    state.instanceRouting = true;
    state.voices = std::move (voices);
    state.routing = std::move (routing);
    return state;
}

// The voice index is not checked here; one test relies on it naming a voice that does not exist.
RouteStep instance (int voice, int id)
{
    RouteStep step;
    step.id = id;
    step.voice = voice;
    return step;
}

/** A split whose branch A holds the Octaver voice 0, muted, and whose branch B is empty. */
RouteStep octaverSplit (int routeA, int routeB)
{
    RouteStep split;
    split.id = 1;
    split.a = { instance (0, 2) };
    // With level A at 0, only branch B (at half level) is heard, yet branch A's latency still
    // governs alignment.
    split.levelA = 0.0f;
    split.levelB = 0.5f;
    // From the cases below, route 0 is the main output; for branch B, route 1 lands on channel 0
    // and route 2 on channel 1.
    split.routeA = routeA;
    split.routeB = routeB;
    return split;
}

/** The engine's host rig prepared with `preset` at 48000 Hz, 128-sample blocks. */
struct HostGraph
{
    explicit HostGraph (const State& preset)
    {
        // The state is set before prepare so the route compiles from it.
        EngineInspector::currentState (engine) = preset;
        engine.prepare (48000.0, block);
    }

    Engine::Impl& host() { return EngineInspector::host (engine); }

    /** Renders a unit impulse (in both channels) followed by silence; returns the output. */
    juce::AudioBuffer<float> impulseResponse (int length = 4 * block)
    {
        // The default length is 512 samples, four blocks, leaving room for a delayed impulse to
        // appear.
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        buffer.setSample (1, 0, 0.5f);
        engine.process (buffer);
        return buffer;
    }

    Engine engine;
};

int firstNonZero (const juce::AudioBuffer<float>& buffer, int channel)
{
    // The 1e-6 threshold ignores float residue; a result of -1 means nothing rose above it.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > 1.0e-6f)
            return i;
    return -1;
}
} // namespace

TEST (InstanceRoute, AnEmptyRouteRendersTheInputUnchanged)
{
    HostGraph rig (graphOf ({}, {}));
    ASSERT_TRUE (rig.host().routeReady);
    const auto out = rig.impulseResponse();
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_NEAR (out.getSample (channel, 0), 0.5f, 1.0e-4f);
        // The impulse passes at sample 0, undelayed.
        EXPECT_EQ (firstNonZero (out, channel), 0);
        EXPECT_NEAR (out.getMagnitude (channel, 1, out.getNumSamples() - 1), 0.0f, 1.0e-6f);
    }
    EXPECT_FALSE (rig.host().splitOutputsActive);
}

TEST (InstanceRoute, AnEmptyBranchIsDelayedLikeTheLatentOneUnlessTheyGoToSeparateOutputs)
{
    struct Case
    {
        int routeA, routeB;
        bool aligned;
        int heardOn; // the channel that carries branch B
    };
    // In {0,0} and {0,1}, B stays aligned with A's latency even when B has its own output. In
    // {1,2} the branches go to separate outputs, so B is heard at once on channel 1.
    for (const auto [routeA, routeB, aligned, heardOn] :
         { Case { 0, 0, true, 0 }, Case { 0, 1, true, 0 }, Case { 1, 2, false, 1 } })
    {
        HostGraph rig (graphOf ({ voiceOf (octaverType) }, { octaverSplit (routeA, routeB) }));
        ASSERT_TRUE (rig.host().routeReady) << rig.host().routeError;
        ASSERT_EQ (rig.host().route.size(), 1u);
        const auto latency = rig.host().route[0].latencyA;
        ASSERT_GT (latency, 0) << "the Octaver is oversampled";
        EXPECT_EQ (rig.host().route[0].latencyB, 0);

        const auto out = rig.impulseResponse();
        EXPECT_EQ (firstNonZero (out, heardOn), aligned ? latency : 0) << routeA << "/" << routeB;
        if (routeB != 0)
        {
            // routeB 1 checks channel 1, and routeB 2 checks channel 0: the output B did not go
            // to.
            EXPECT_EQ (firstNonZero (out, 1 - (routeB - 1)), -1) << "the other output gets nothing of B";
        }
    }
}

TEST (InstanceRoute, SwitchingOffTheLatentInstanceRealignsAtOnceAndForeignBlocksAreIgnored)
{
    const auto preset = graphOf ({ voiceOf (octaverType) }, { octaverSplit (0, 0) });
    HostGraph rig (preset);
    auto& host = rig.host();
    // The rig of the Octaver instance in branch A of the first step.
    auto& instanceRig = *host.route[0].a[0].rig;
    ASSERT_GT (host.route[0].latencyA, 0);

    // A block stamped for another rig generation does not reach the instance.
    auto foreign = ombrel::Parameters::from (preset.voices[0]);
    foreign.enabled[octaverType] = false;
    // Stamped 100 generations ahead of the rig's, so this block is not applied to the instance.
    foreign.generation = host.rigGeneration + 100;
    host.voiceParameterBuffers[0].write (foreign);
    rig.impulseResponse (block);
    EXPECT_TRUE (instanceRig.currentParameters.enabled[octaverType]);
    EXPECT_GT (host.route[0].latencyA, 0);

    // A live edit of the voice does, and the branches line up again in the same slice.
    auto edit = preset;
    edit.voices[0].enabled[octaverType] = false;
    // setState is only tried with a preset that passes validation.
    if (! ombrel::Preset::valid (edit))
        GTEST_SKIP() << "hand-built graph is not a valid preset";
    rig.engine.setState (edit);
    rig.impulseResponse (block);
    EXPECT_FALSE (instanceRig.currentParameters.enabled[octaverType]);
    // The latency drops to 0 within the same render that applied the edit.
    EXPECT_EQ (host.route[0].latencyA, 0);
}

TEST (InstanceRoute, AStepNamingAMissingVoiceFailsTheRouteInsteadOfReadingPastTheVoices)
{
    // The step names voice 3, but the preset has a single voice.
    HostGraph rig (graphOf ({ voiceOf (octaverType) }, { instance (3, 1) }));
    rig.engine.audioEnabled = true;
    // Preparing again with audio enabled shows the failed route switching audio off.
    rig.engine.prepare (48000.0, block);

    EXPECT_FALSE (rig.host().routeReady);
    EXPECT_TRUE (rig.host().route.empty());
    EXPECT_FALSE (rig.engine.audioEnabled.load());
    const auto status = rig.engine.presetTransitionStatus();
    EXPECT_EQ (status.error, "Invalid preset parameters or routing.");
    EXPECT_FALSE (status.pending);

    // It renders silence until prepared with a route that compiles.
    const auto out = rig.impulseResponse();
    EXPECT_EQ (firstNonZero (out, 0), -1);
}

TEST (InstanceRoute, AnInstanceCaptureThatFailsToLoadFailsTheRouteOnTheHostAndThePreparation)
{
    korvane::test::TempFolder folder;
    const auto missing = folder / "missing.nam";
    ombrel::NamBackend probe;
    const auto loadError = probe.load (missing).getErrorMessage();

    auto amplifier = voiceOf (4);
    amplifier.ampMode = 3;
    amplifier.namPath = missing.getFullPathName();
    const auto preset = graphOf ({ amplifier }, { instance (0, 1) });

    HostGraph rig (preset);
    EXPECT_FALSE (rig.host().routeReady);
    // On the host the error is the back end's text unchanged.
    EXPECT_EQ (rig.engine.presetTransitionStatus().error, loadError);

    // Through the preset road the same graph fails its preparation.
    HostGraph road (graphOf ({}, {}));
    if (! ombrel::Preset::valid (preset))
        GTEST_SKIP() << "hand-built graph is not a valid preset";
    ASSERT_TRUE (road.engine.requestPreset (preset).wasOk());
    auto status = road.engine.presetTransitionStatus();
    // The lambda refreshes status, so the checks below see the failed status.
    ASSERT_TRUE (korvane::test::waitFor ([&] {
        status = road.engine.presetTransitionStatus();
        return status.error.isNotEmpty();
    }, std::chrono::seconds (30))) << "the worker reported no failure";
    // The preparation worker prefixes the back-end text.
    EXPECT_EQ (status.error, "Preset preparation failed: " + loadError);
    EXPECT_FALSE (status.pending);
}

// A latent instance adds 6 samples at most (its oversampler), so no route of 32 voices comes near
// the limit: the check is exercised on the branch latencies themselves.
TEST (InstanceRoute, BranchesFurtherApartThanASplitCanLineUpAreRefused)
{
    using RuntimeStep = Engine::Impl::RuntimeStep;
    constexpr auto limit = RuntimeStep::alignmentLimit;
    struct Case
    {
        int latencyA, latencyB;
        bool refused;
    };
    // Only the difference counts. limit+100 against 100 differs by exactly the limit and passes,
    // while limit+100 against 99 differs by limit+1 and is refused.
    for (const auto [latencyA, latencyB, refused] :
         { Case { 0, 0, false }, Case { limit, 0, false }, Case { 0, limit, false }, Case { limit + 100, 100, false },
           Case { limit + 1, 0, true }, Case { 0, limit + 1, true }, Case { limit + 100, 99, true } })
    {
        try
        {
            // A refusal throws std::runtime_error, whose message is checked below.
            RuntimeStep::requireAlignable (latencyA, latencyB);
            EXPECT_FALSE (refused) << latencyA << " against " << latencyB;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_TRUE (refused) << latencyA << " against " << latencyB;
            EXPECT_STREQ (e.what(), "Parallel latency exceeds the compensation limit.");
        }
    }
}

} // namespace instanceRouteTest
