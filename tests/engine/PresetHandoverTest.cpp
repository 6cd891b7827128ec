/*
 * Tests how the engine hands a preset from the message thread to the audio side. requestPreset()
 * validates the preset and raises the requested generation, and a preparation worker builds a rig
 * from a pool. A later process() call adopts the offered rig and crossfades, while
 * presetTransitionStatus() reports progress. Handover renders one engine offline in 128-sample
 * blocks through EngineInspector and records every pooled rig that goes live. It also renders
 * until a generation is adopted or the crossfade has passed, or polls until a failure shows. Tests
 * cover generation counting, stale requests and edits, tempo rounding, per-voice publishing, a
 * full pool, capture reuse and failure, and waiting for preparation.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "EngineInspector.h"
#include "EngineTestSupport.h"
#include "engine/PreparationWorker.h"
#include "model/InstanceGraph.h"
#include "support/TempHome.h"

namespace presetHandoverTest
{
using ombrel::EffectType;
using ombrel::typeIndex;
using ombrel::Engine;
using ombrel::EngineInspector;
using ombrel::State;

namespace
{
constexpr int block = 128;

/** An empty chain at unity output; `delay` adds an enabled Delay, which rings on as a tail. */
State plainState (float outputDb = 0.0f, bool delay = false)
{
    // Every effect is first marked absent; then only the delay is set present and enabled when
    // `delay` is true.
    State state;
    state.outputDb = outputDb;
    for (auto& present : state.present)
        present = false;
    state.present[typeIndex (EffectType::delay)] = delay;
    state.enabled[typeIndex (EffectType::delay)] = delay;
    return state;
}

/** An engine prepared for 128-sample blocks, rendered offline block by block as a device would. */
struct Handover
{
    explicit Handover (double rate = 48000.0)
    {
        // The state is set before prepare(), so the first rig starts from the empty chain.
        // prepare() also moves both generations from 1 to 2.
        EngineInspector::currentState (engine) = plainState();
        engine.prepare (rate, block);
        buffer.clear();
    }

    // The engine's own Impl. It acts as the rig until a pooled rig is adopted, and again after
    // prepare() (see ARequestBuiltAfterPrepareStartsFromAnEmptyPool).
    Engine::Impl& host() { return EngineInspector::host (engine); }

    void render (int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
        {
            // Cleared every block, so the engine always processes silent input.
            buffer.clear();
            engine.process (buffer);
            // Records only pooled rigs, so liveRigs.size() counts the distinct rigs the pool
            // handed out.
            if (host().activeRig != &host())
                liveRigs.insert (host().activeRig);
        }
    }

    /** Renders until the audio thread has adopted `generation` (no other engine call meanwhile). */
    bool renderUntilAdopted (std::uint64_t generation, int timeoutMs = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        // Each pass renders a block so the audio side can adopt, then sleeps briefly so the worker
        // gets time. Returns false once the deadline passes.
        while (host().publishedGeneration.load() != generation)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            render();
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return true;
    }

    /** Renders until the crossfade (and so the hand-over) has ended. */
    void renderPastCrossfade() { render (20); }

    /** Requests a preset and renders until it is live and accepted. */
    std::uint64_t change (const State& preset)
    {
        // EXPECT rather than ASSERT, so a failed request is reported and the helper still returns
        // the generation.
        EXPECT_TRUE (engine.requestPreset (preset).wasOk());
        const auto generation = engine.presetTransitionStatus().requestedGeneration;
        EXPECT_TRUE (renderUntilAdopted (generation)) << "generation " << generation;
        renderPastCrossfade();
        engine.presetTransitionStatus(); // accepts the adopted rig, as the interface's poll does
        return generation;
    }

    /** Waits for the worker to report a failure of the requested preset. */
    Engine::PresetTransitionStatus waitForFailure (int timeoutMs = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        auto status = engine.presetTransitionStatus();
        // Polls every 2 ms until an error appears or time runs out. On timeout the last status is
        // returned with an empty error.
        while (status.error.isEmpty() && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            status = engine.presetTransitionStatus();
        }
        return status;
    }

    Engine engine;
    juce::AudioBuffer<float> buffer { 2, block };
    // Distinct pooled rigs that were ever active, filled in by render().
    std::set<Engine::Impl*> liveRigs;
};

juce::File namCapture()
{
    return korvane::test::testFixture ("nam/lstm.nam");
}
} // namespace

TEST (PresetHandover, GenerationsFollowPrepareRequestAndAdoption)
{
    Engine fresh;
    auto status = fresh.presetTransitionStatus();
    // A fresh engine starts at generation 1, requested and live.
    EXPECT_EQ (status.requestedGeneration, 1u);
    EXPECT_EQ (status.liveGeneration, 1u);
    EXPECT_FALSE (status.pending);
    EXPECT_TRUE (status.error.isEmpty());

    Handover h;
    status = h.engine.presetTransitionStatus();
    // prepare() counts as a generation of its own, raising both to 2.
    EXPECT_EQ (status.requestedGeneration, 2u);
    EXPECT_EQ (status.liveGeneration, 2u);

    auto preset = plainState (-3.0f);
    preset.name = "Requested";
    ASSERT_TRUE (h.engine.requestPreset (preset).wasOk());
    status = h.engine.presetTransitionStatus();
    EXPECT_EQ (status.requestedGeneration, 3u);
    EXPECT_EQ (status.liveGeneration, 2u);
    // Accepted but not live yet: requested is 3, live is still 2.
    EXPECT_TRUE (status.pending);

    ASSERT_TRUE (h.renderUntilAdopted (3));
    status = h.engine.presetTransitionStatus();
    EXPECT_EQ (status.liveGeneration, 3u);
    EXPECT_FALSE (status.pending);
    // Adopted, but still crossfading from the old rig.
    EXPECT_TRUE (status.transitionBusy);
    EXPECT_EQ (h.engine.state(), preset);
    EXPECT_EQ (status.state, preset);

    h.renderPastCrossfade();
    EXPECT_FALSE (h.engine.presetTransitionStatus().transitionBusy);
}

TEST (PresetHandover, OnlyTheNewestOfBackToBackRequestsGoesLive)
{
    Handover h;
    h.change (plainState (-1.0f));
    ASSERT_TRUE (h.engine.requestPreset (plainState (-2.0f)).wasOk());
    ASSERT_TRUE (h.engine.requestPreset (plainState (-4.0f)).wasOk());
    // Two more requests make generations 4 and 5 before any block runs.
    EXPECT_EQ (h.engine.presetTransitionStatus().requestedGeneration, 5u);

    // Whatever the worker finished for generation 4 is stale and never adopted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (h.host().publishedGeneration.load() != 5 && std::chrono::steady_clock::now() < deadline)
    {
        h.render();
        // Generation 4 is already superseded when its rig would be offered, so the audio side
        // never publishes it.
        EXPECT_NE (h.host().publishedGeneration.load(), 4u);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    EXPECT_EQ (h.engine.presetTransitionStatus().liveGeneration, 5u);
    EXPECT_EQ (h.engine.state().outputDb, -4.0f);
}

TEST (PresetHandover, AnInvalidPresetIsRefusedAndChangesNothing)
{
    Handover h;
    auto invalid = plainState();
    invalid.bpm = 1000.0f;
    const auto before = h.engine.presetTransitionStatus();

    const auto result = h.engine.requestPreset (invalid);
    // A tempo of 1000 is rejected up front, without raising any generation.
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Invalid preset parameters or routing.");

    const auto after = h.engine.presetTransitionStatus();
    EXPECT_EQ (after.requestedGeneration, before.requestedGeneration);
    EXPECT_EQ (after.liveGeneration, before.liveGeneration);
    EXPECT_FALSE (after.pending);
    EXPECT_EQ (after.state, before.state);

    // An invalid edit is dropped as silently.
    h.engine.setState (invalid);
    EXPECT_EQ (h.engine.state(), before.state);
}

TEST (PresetHandover, TempoIsRoundedToWholeBeatsHalvesAwayFromZero)
{
    struct Case
    {
        float bpm;
        float expected;
    };
    // Halves round away from zero: 120.5 goes to 121, 119.5 to 120, and 90.4 rounds down to 90.
    for (const auto [bpm, expected] : { Case { 120.5f, 121.0f }, Case { 119.5f, 120.0f }, Case { 90.4f, 90.0f } })
    {
        Handover h;
        auto preset = plainState();
        preset.bpm = bpm;
        h.change (preset);
        EXPECT_EQ (h.engine.state().bpm, expected) << "request " << bpm;

        // Edits are rounded the same way, e.g. 121.5 to 122, and the rig in use carries the new
        // tempo after one block.
        preset.bpm = bpm + 1.0f;
        h.engine.setState (preset);
        EXPECT_EQ (h.engine.state().bpm, expected + 1.0f) << "edit " << bpm + 1.0f;
        h.render();
        EXPECT_EQ (h.host().activeRig->currentParameters.bpm, expected + 1.0f);
    }
}

TEST (PresetHandover, AnEditRightAfterAdoptionIsDroppedAndTheNextApplies)
{
    Handover h;
    const auto preset = plainState (-6.0f);
    ASSERT_TRUE (h.engine.requestPreset (preset).wasOk());
    ASSERT_TRUE (h.renderUntilAdopted (3));

    // Made on the old preset: the device already plays the new one.
    auto stale = plainState (-20.0f);
    // The stale edit is ignored; state() still reports the adopted preset.
    h.engine.setState (stale);
    EXPECT_EQ (h.engine.state(), preset);
    h.render();
    EXPECT_EQ (h.host().activeRig->currentParameters.outputDb, -6.0f);

    auto edit = preset;
    edit.outputDb = -9.0f;
    h.engine.setState (edit);
    EXPECT_EQ (h.engine.state(), edit);
    h.render();
    EXPECT_EQ (h.host().activeRig->currentParameters.outputDb, -9.0f);
    // An edit changes the rig's parameters but keeps the preset's generation, 3.
    EXPECT_EQ (h.host().activeRig->currentParameters.generation, 3u);
}

TEST (PresetHandover, AnEditWhilePendingIsHeardUntilTheNewPresetGoesLive)
{
    Handover h;
    const auto requested = plainState (-6.0f);
    ASSERT_TRUE (h.engine.requestPreset (requested).wasOk());

    auto edit = plainState (-12.0f);
    // With a request pending, an edit still applies to what is playing now.
    h.engine.setState (edit);
    EXPECT_EQ (h.engine.state(), edit);
    EXPECT_EQ (h.host().currentParameters.outputDb, 0.0f);
    h.render();
    // One block later the playing rig, here the host itself, takes the edit.
    EXPECT_EQ (h.host().currentParameters.outputDb, -12.0f) << "the playing rig takes the edit";

    ASSERT_TRUE (h.renderUntilAdopted (3));
    // Adoption then replaces the edit with the requested preset.
    EXPECT_EQ (h.engine.state(), requested);
    EXPECT_EQ (h.host().activeRig->currentParameters.outputDb, -6.0f);
}

TEST (PresetHandover, AnEditOfAGraphPublishesTheRootAndOneBlockPerVoice)
{
    auto flat = plainState();
    for (auto type : { 0, 8, 12 })
        flat.present[(size_t) type] = true;
    // Migration turns the three present types into an instance graph with one voice each.
    const auto graph = ombrel::InstanceGraph::migrate (flat);
    ASSERT_TRUE (graph.instanceRouting);
    ASSERT_EQ (graph.voices.size(), 3u);

    Handover h;
    const auto generation = h.change (graph);
    auto& host = h.host();
    // Drains every buffer, so a later read() returns true only for a fresh publish.
    host.parameterBuffer.read();
    for (auto& buffer : host.voiceParameterBuffers)
        buffer.read();

    auto edit = graph;
    edit.voices[1].eqLevel = 3.0f;
    h.engine.setState (edit);

    EXPECT_TRUE (host.parameterBuffer.read());
    EXPECT_EQ (host.parameterBuffer.latest().generation, generation);
    for (size_t v = 0; v < host.voiceParameterBuffers.size(); ++v)
    {
        const bool fresh = host.voiceParameterBuffers[v].read();
        // Changing voice 1 alone still publishes a fresh block to each of the three voices. Voice
        // slots past the third receive nothing.
        EXPECT_EQ (fresh, v < 3) << "voice " << v;
        if (fresh)
        {
            EXPECT_EQ (host.voiceParameterBuffers[v].latest().generation, generation);
        }
    }
    EXPECT_EQ (host.voiceParameterBuffers[1].latest().eqLevel, 3.0f);
}

TEST (PresetHandover, ThePrewarmRunsASixthOfASecondInWholeBlocks)
{
    using Worker = Engine::Impl::PreparationWorker;
    struct Case
    {
        double rate;
        int samples;
        int blocks;
    };
    // 7680 samples at 48 kHz and 7056 at 44.1 kHz. In whole blocks, (7056 + 127) / 128 = 56 by
    // integer division; 7680 divides into exactly 60.
    for (const auto [rate, samples, blocks] : { Case { 48000.0, 7680, 60 }, Case { 44100.0, 7056, 56 } })
    {
        EXPECT_EQ (Worker::prewarmLength (rate), samples) << rate;
        EXPECT_EQ ((samples + block - 1) / block, blocks) << rate;
    }
}

TEST (PresetHandover, WithLivePreviousAndTailBusyTheNextPreparationWaitsForTheTail)
{
    Handover h;
    // Audio must be enabled for the delay to ring on as a tail rig.
    h.engine.audioEnabled = true;
    h.change (plainState (-1.0f, true)); // rig 1, with a tail
    h.change (plainState (-2.0f, true)); // rig 2; rig 1 rings on as the tail
    ASSERT_NE (h.host().tailRig, nullptr);

    // Rig 3 is adopted; stop in the middle of its crossfade: live, previous and tail all busy.
    ASSERT_TRUE (h.engine.requestPreset (plainState (-3.0f)).wasOk());
    ASSERT_TRUE (h.renderUntilAdopted (5));
    ASSERT_NE (h.host().previousRig, nullptr);
    ASSERT_NE (h.host().tailRig, nullptr);

    // The worker takes the request up, finds every pooled rig busy and waits.
    const auto waitsBefore = h.host().worker->poolFullWaits.load();
    ASSERT_TRUE (h.engine.requestPreset (plainState (-4.0f)).wasOk());
    ASSERT_TRUE (korvane::test::waitFor ([&] { return h.host().worker->poolFullWaits.load() > waitsBefore; },
                                         std::chrono::seconds (30)));
    EXPECT_EQ (h.host().offeredRig.load(), nullptr) << "no fourth rig is built";
    EXPECT_TRUE (h.engine.presetTransitionStatus().pending);
    // The worker is blocked only on the device, so waiting with a zero timeout already reports
    // true.
    EXPECT_TRUE (h.engine.awaitPresetPreparation (0)) << "only the device can let a rig go: nothing to wait for";

    // The end of the crossfade lets the tail go; the waiting request gets that rig.
    ASSERT_TRUE (h.renderUntilAdopted (6));
    h.renderPastCrossfade();
    EXPECT_EQ (h.engine.state().outputDb, -4.0f);
    // The pool never handed out more than three distinct rigs.
    EXPECT_EQ (h.liveRigs.size(), 3u);
}

TEST (PresetHandover, ARequestBuiltAfterPrepareStartsFromAnEmptyPool)
{
    Handover h;
    h.change (plainState (-1.0f));
    auto* first = h.host().activeRig;
    ASSERT_NE (first, &h.host());

    // prepare() drops the worker and returns the host to being the active rig.
    h.engine.prepare (48000.0, block);
    EXPECT_EQ (h.host().activeRig, &h.host());
    EXPECT_EQ (h.host().worker, nullptr);
    // A new worker and pool serve the next request.
    h.change (plainState (-2.0f));
    EXPECT_NE (h.host().activeRig, &h.host());
    EXPECT_EQ (h.engine.state().outputDb, -2.0f);
}

//==================================================================================================
// Model files on the preset road

namespace
{
struct CaptureCopy
{
    CaptureCopy() { EXPECT_TRUE (namCapture().copyFileTo (file)); }
    // Declared before `file`, whose initializer uses it; the copy runs in the constructor body
    // once both exist.
    korvane::test::TempFolder folder;
    juce::File file { (folder / "amp.nam") };
};

State namPreset (const juce::File& capture, float outputDb)
{
    auto state = plainState (outputDb);
    state.present[typeIndex (EffectType::amplifier)] = true;
    state.enabled[typeIndex (EffectType::amplifier)] = true;
    state.ampMode = 3;
    state.namPath = capture.getFullPathName();
    return state;
}
} // namespace

TEST (PresetHandover, AFreeRigHoldingTheCaptureIsReusedWithoutLoadingItAgain)
{
    ASSERT_TRUE (namCapture().existsAsFile());
    CaptureCopy capture;

    Handover h;
    h.engine.audioEnabled = true;
    h.change (plainState (-1.0f, true));          // rig A, rings on as a tail afterwards
    h.change (namPreset (capture.file, -2.0f));   // rig B loads the capture
    auto* holder = h.host().activeRig;
    EXPECT_TRUE (h.engine.namLoaded());
    // The reported model name comes from the active rig's amplifier capture.
    EXPECT_EQ (h.engine.namName(), h.host().activeRig->blocks.amplifierCapture.name());
    // Rig C goes live, and A and B return to the pool. B still holds the capture.
    h.change (plainState (-3.0f));                // rig C; A and B go back to the pool
    ASSERT_EQ (h.liveRigs.size(), 3u);

    // Without the file, only a rig that already holds it can play the preset.
    ASSERT_TRUE (capture.file.deleteFile());
    h.change (namPreset (capture.file, -4.0f));
    // The preset lands on B, the rig that already holds the capture, and reports no error.
    EXPECT_EQ (h.host().activeRig, holder);
    const auto status = h.engine.presetTransitionStatus();
    EXPECT_TRUE (status.error.isEmpty()) << status.error;
    EXPECT_EQ (h.engine.state().outputDb, -4.0f);

    // A prepare empties the pool: the capture must be loaded again, and now it cannot be.
    h.engine.prepare (48000.0, block);
    ASSERT_TRUE (h.engine.requestPreset (namPreset (capture.file, -5.0f)).wasOk());
    const auto failed = h.waitForFailure();
    EXPECT_FALSE (failed.error.isEmpty());
    EXPECT_FALSE (failed.pending);
}

TEST (PresetHandover, AwaitingThePreparationEndsWhereOnlyTheDeviceCanGoOn)
{
    Handover h;
    // With nothing requested, even a zero timeout reports true.
    EXPECT_TRUE (h.engine.awaitPresetPreparation (0)) << "nothing requested";

    // Offered: the very next block makes the preset live.
    ASSERT_TRUE (h.engine.requestPreset (plainState (-3.0f)).wasOk());
    // True once the rig is offered; it goes live only when the next block adopts it.
    ASSERT_TRUE (h.engine.awaitPresetPreparation (30000));
    h.render();
    EXPECT_EQ (h.engine.presetTransitionStatus().liveGeneration, 3u);
    EXPECT_TRUE (h.engine.awaitPresetPreparation (0)) << "adopted";

    // Failed: the failure is there without any block.
    korvane::test::TempFolder folder;
    ASSERT_TRUE (h.engine.requestPreset (namPreset (folder / "missing.nam", -2.0f)).wasOk());
    // A failed load also ends the wait, and the error is visible with no block rendered.
    ASSERT_TRUE (h.engine.awaitPresetPreparation (30000));
    EXPECT_FALSE (h.engine.presetTransitionStatus().error.isEmpty());

    // Held: the preparation never finishes until it is let go.
    h.engine.holdPresetPreparationForTesting (true);
    ASSERT_TRUE (h.engine.requestPreset (plainState (-5.0f)).wasOk());
    // While held, the wait times out after 50 ms and no rig is offered.
    EXPECT_FALSE (h.engine.awaitPresetPreparation (50));
    EXPECT_EQ (h.host().offeredRig.load(), nullptr);
    h.engine.holdPresetPreparationForTesting (false);
    ASSERT_TRUE (h.engine.awaitPresetPreparation (30000));
    ASSERT_TRUE (h.renderUntilAdopted (5));
    EXPECT_EQ (h.engine.state().outputDb, -5.0f);
}

TEST (PresetHandover, ALoadFailureKeepsTheLivePresetAndTheNextRequestClearsIt)
{
    korvane::test::TempFolder folder;
    const auto missing = (folder / "missing.nam");
    ombrel::NamBackend probe;
    // A standalone backend supplies the exact load error text the engine is expected to report.
    const auto expected = probe.load (missing).getErrorMessage();
    ASSERT_FALSE (expected.isEmpty());

    Handover h;
    const auto live = h.engine.state();
    ASSERT_TRUE (h.engine.requestPreset (namPreset (missing, -2.0f)).wasOk());
    const auto status = h.waitForFailure();
    EXPECT_EQ (status.error, expected);
    EXPECT_FALSE (status.pending);
    // The failure keeps generation 2 live and requested at 3, and the state is unchanged.
    EXPECT_EQ (status.liveGeneration, 2u);
    EXPECT_EQ (status.requestedGeneration, 3u);
    EXPECT_EQ (status.state, live);
    h.render (5);
    // Five blocks later still nothing is offered, and the host is still the active rig.
    EXPECT_EQ (h.host().offeredRig.load(), nullptr);
    EXPECT_EQ (h.host().activeRig, &h.host());

    ASSERT_TRUE (h.engine.requestPreset (plainState (-7.0f)).wasOk());
    const auto next = h.engine.presetTransitionStatus();
    // A new request clears the old error at once and shows pending.
    EXPECT_TRUE (next.error.isEmpty());
    EXPECT_TRUE (next.pending);
    ASSERT_TRUE (h.renderUntilAdopted (4));
    EXPECT_EQ (h.engine.state().outputDb, -7.0f);
}

TEST (PresetHandover, ADisabledPedalCaptureIsNotLoaded)
{
    ASSERT_TRUE (namCapture().existsAsFile());
    Handover h;
    auto preset = plainState (-2.0f);
    preset.present[typeIndex (EffectType::namZodod)] = true;
    // The pedal is present but disabled, with a valid capture path set.
    preset.enabled[typeIndex (EffectType::namZodod)] = false;
    preset.namZododPath = namCapture().getFullPathName();
    h.change (preset);
    EXPECT_FALSE (h.host().activeRig->blocks.pedalCapture.isLoaded());
    // A disabled pedal's capture is neither loaded nor recorded as loaded.
    EXPECT_TRUE (h.host().activeRig->loadedNamZododPath.isEmpty());

    preset.enabled[typeIndex (EffectType::namZodod)] = true;
    preset.outputDb = -3.0f;
    h.change (preset);
    // Once enabled, the same path is loaded into the pedal capture.
    EXPECT_TRUE (h.host().activeRig->blocks.pedalCapture.isLoaded());
    EXPECT_TRUE (h.engine.namZododLoaded());
}

} // namespace presetHandoverTest
