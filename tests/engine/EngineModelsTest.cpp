/*
 * Exercises the engine's loading and unloading of amplifier captures and impulse responses, both
 * on a quiet engine rendered by hand and while a separate thread plays it. The Models fixture
 * gives the engine a preset with every effect absent and prepares it at 48 kHz with 128-sample
 * blocks. Its change helper requests a preset and renders until the host reports that generation
 * published. PlayingDevice instead runs a device thread that feeds a tone through the engine under
 * a real-time guard, so loads made on the test thread can be checked for silent blocks,
 * allocations, frees and locks. EngineInspector reaches the host rig, the active rig and the
 * current state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "EngineInspector.h"
#include "EngineTestSupport.h"
#include "support/AllocationGuard.h"
#include "support/TempHome.h"

namespace engineModelsTest
{
using ombrel::EffectType;
using ombrel::typeIndex;
using ombrel::Engine;
using ombrel::EngineInspector;
using ombrel::State;

namespace
{
// Block size in samples for every preparation and render in this file.
constexpr int block = 128;

// The capture fixture for the amplifier tests; callers assert existsAsFile first, so a missing
// fixture fails plainly instead of as a load error.
juce::File capture() { return korvane::test::testFixture ("nam/lstm.nam"); }

// Writes the short test response as room.wav; its stem "room" is the irName the exchange test
// expects after its final load.
juce::File impulseResponse (const korvane::test::TempFolder& folder)
{
    return korvane::test::writeImpulseResponse (folder / "room.wav");
}

// Every effect is marked absent, so only the output level shapes the signal; enabled flags keep
// State's defaults.
State plainState (float outputDb = 0.0f)
{
    State state;
    state.outputDb = outputDb;
    for (auto& present : state.present)
        present = false;
    return state;
}

struct Models
{
    Models()
    {
        // The state is replaced before prepare because prepare builds the rig from it.
        EngineInspector::currentState (engine) = plainState();
        engine.prepare (48000.0, block);
    }

    // The engine's own rig; after a preset change, activeRig may point to a separately built rig
    // instead.
    Engine::Impl& host() { return EngineInspector::host (engine); }

    void render (int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
        {
            // Each block starts from silence, so the output holds only what the engine produced.
            buffer.clear();
            engine.process (buffer);
        }
    }

    /** Requests a preset and renders until it is live and accepted. */
    void change (const State& preset)
    {
        ASSERT_TRUE (engine.requestPreset (preset).wasOk());
        // Read right after the request, so the loop waits for this request's generation and not an
        // earlier one.
        const auto generation = engine.presetTransitionStatus().requestedGeneration;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        // Rendering is what drives the handover, so the loop must call process. The 30 s deadline
        // stops a worker that never publishes from hanging the test; the final assertion then
        // fails.
        while (host().publishedGeneration.load() != generation && std::chrono::steady_clock::now() < deadline)
        {
            render();
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        // Twenty more blocks let a published generation become the live one before it is checked.
        render (20);
        ASSERT_EQ (engine.presetTransitionStatus().liveGeneration, generation);
    }

    Engine engine;
    juce::AudioBuffer<float> buffer { 2, block };
};

/** A device thread that calls the engine back without pause with a steady 220 Hz tone, counting
    callbacks and, once `counting` is set, the blocks whose output is silent; every callback runs
    under the real-time guard. */
struct PlayingDevice
{
    explicit PlayingDevice (Engine& e) : engine (e)
    {
        // The thread starts in the body, after every member, atomics included, has been
        // initialised.
        thread = std::thread ([this] { play(); });
    }

    // Joining here means an early ASSERT return still stops the thread before the engine, declared
    // earlier in each test, is destroyed.
    ~PlayingDevice() { stop(); }

    void stop()
    {
        stopping = true;
        // stop runs twice, explicitly and then from the destructor; joinable makes the second call
        // a no-op.
        if (thread.joinable())
            thread.join();
    }

    /** Waits, bounded, until the device has called back `blocks` more times. */
    bool renderMore (int blocks)
    {
        // The target is relative to the current count. The call returns false if the device stalls
        // for 30 s.
        const auto target = callbacks.load() + blocks;
        return korvane::test::waitFor ([&] { return callbacks.load() >= target; }, std::chrono::seconds (30));
    }

    void play()
    {
        korvane::test::DeviceBuffers device (1, 2, block);
        // The phase carries across blocks, so the sine is continuous. At 48 kHz a 220 Hz cycle is
        // about 218 samples, so each 128-sample block spans about 211 degrees. Every block of a
        // live tone therefore reaches near the 0.3 peak.
        long long phase = 0;
        while (! stopping.load())
        {
            for (auto& sample : device.in[0])
                sample = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) phase++ / 48000.0);
            {
                // The guard covers only the engine call; generating the tone and measuring the
                // peak are not counted.
                korvane::test::RealtimeGuard guard;
                device.run (engine, block);
                // The totals are plain fields that only this thread writes; the tests read them
                // after stop has joined the thread.
                const auto seen = guard.violations();
                violations.allocations += seen.allocations;
                violations.frees += seen.frees;
                violations.locks += seen.locks;
            }
            // Only the left output is measured.
            const auto range = juce::FloatVectorOperations::findMinAndMax (device.out[0].data(), block);
            const auto peak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
            if (counting.load())
            {
                // load followed by store is not one atomic step, but only this thread writes the
                // value.
                quietestPeak = std::min (quietestPeak.load(), peak);
                // A held-off block is written as zeros; the quietest pairing of these models
                // peaks near 8e-4 on this tone, 60 dB above the floor.
                if (peak < 1.0e-6f)
                    ++quietBlocks;
            }
            // The count rises after the block is measured, so renderMore's wait always covers the
            // measured blocks.
            ++callbacks;
        }
    }

    Engine& engine;
    // counting stays false through the output's ramp-in, so those blocks are not taken for
    // silence.
    std::atomic<bool> stopping { false }, counting { false };
    std::atomic<int> callbacks { 0 }, quietBlocks { 0 };
    // Starts far above any peak, so the first counted block sets it.
    std::atomic<float> quietestPeak { 1.0e9f };
    korvane::test::RealtimeViolations violations;
    std::thread thread;
};

State ampAndCabinetState()
{
    // No capture or response path is set; the models come from later loadNam and loadIR calls.
    auto rig = plainState();
    rig.present[typeIndex (EffectType::amplifier)] = rig.enabled[typeIndex (EffectType::amplifier)] = true;
    rig.present[typeIndex (EffectType::cabinet)] = rig.enabled[typeIndex (EffectType::cabinet)] = true;
    return rig;
}
} // namespace

TEST (EngineModels, LoadingAnImpulseResponseSelectsItInThePreset)
{
    korvane::test::TempFolder folder;
    const auto file = impulseResponse (folder);
    Models m;
    const auto result = m.engine.loadIR (file);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    const auto state = m.engine.state();
    // The test expects a loaded response to set cabMode to 2 and record the path, and the host rig
    // to hold the same file.
    EXPECT_EQ (state.cabMode, 2);
    EXPECT_EQ (state.irPath, file.getFullPathName());
    EXPECT_TRUE (m.engine.irLoaded());
    EXPECT_EQ (m.host().loadedIrPath, file.getFullPathName());
    EXPECT_EQ (m.engine.irName(), m.host().blocks.cabinet.name());

    m.engine.unloadIR();
    // Unloading is expected to return cabMode to 0 and clear the path.
    EXPECT_EQ (m.engine.state().cabMode, 0);
    EXPECT_TRUE (m.engine.state().irPath.isEmpty());
    EXPECT_FALSE (m.engine.irLoaded());
}

TEST (EngineModels, UnloadingTheAmplifierCaptureReturnsToABuiltInModel)
{
    ASSERT_TRUE (capture().existsAsFile());
    Models m;
    ASSERT_TRUE (m.engine.loadNam (capture()).wasOk());
    // The test expects a loaded capture to set ampMode 3; unloading it returns ampMode to 0.
    EXPECT_EQ (m.engine.state().ampMode, 3);
    EXPECT_EQ (m.engine.state().namPath, capture().getFullPathName());
    EXPECT_TRUE (m.engine.namLoaded());
    EXPECT_FALSE (m.engine.namName().isEmpty());

    m.engine.unloadNam();
    EXPECT_EQ (m.engine.state().ampMode, 0);
    EXPECT_TRUE (m.engine.state().namPath.isEmpty());
    EXPECT_FALSE (m.engine.namLoaded());
    EXPECT_TRUE (m.host().loadedNamPath.isEmpty());
}

TEST (EngineModels, AFailedLoadReturnsTheBackEndTextAndKeepsThePreset)
{
    korvane::test::TempFolder folder;
    const auto missing = folder / "missing.nam";
    ombrel::NamBackend probe;
    // The expected text comes from a standalone back end loading the same missing file, so the
    // test does not hard-code it.
    const auto expected = probe.load (missing).getErrorMessage();

    Models m;
    const auto before = m.engine.state();
    const auto result = m.engine.loadNam (missing);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), expected);
    // The whole state is compared: a failed load changes nothing in the preset.
    EXPECT_EQ (m.engine.state(), before);
    EXPECT_FALSE (m.engine.namLoaded());
}

TEST (EngineModels, ALoadDropsAPendingPresetChangeAndLoadsIntoTheCurrentPreset)
{
    korvane::test::TempFolder folder;
    const auto file = impulseResponse (folder);
    Models m;
    m.change (plainState (-2.0f));
    // After a change, the engine plays a rig other than its own.
    EXPECT_NE (m.host().activeRig, &m.host());

    auto* adopted = m.host().activeRig;
    // This second request is left pending. The load that follows must drop it, so -9 dB never
    // takes effect.
    ASSERT_TRUE (m.engine.requestPreset (plainState (-9.0f)).wasOk());
    ASSERT_TRUE (m.engine.loadIR (file).wasOk());

    // The adopted rig plays the current preset on, now with the response; no change is pending.
    EXPECT_EQ (m.host().activeRig, adopted);
    EXPECT_EQ (adopted->loadedIrPath, file.getFullPathName());
    EXPECT_TRUE (m.engine.irLoaded());
    EXPECT_EQ (m.engine.irName(), adopted->blocks.cabinet.name());
    const auto status = m.engine.presetTransitionStatus();
    EXPECT_FALSE (status.pending);
    EXPECT_EQ (status.requestedGeneration, status.liveGeneration);
    EXPECT_EQ (status.state.outputDb, -2.0f);
    EXPECT_EQ (status.state.cabMode, 2);
    // Forty more blocks show that the dropped request does not arrive later.
    m.render (40);
    EXPECT_EQ (m.host().activeRig, adopted);
    EXPECT_EQ (m.engine.state().outputDb, -2.0f);
}

TEST (EngineModels, ACaptureThatStoppedOnAnAdoptedRigReportsItself)
{
    ASSERT_TRUE (capture().existsAsFile());
    Models m;
    // Before any preset change, the engine's own rig reports no error.
    EXPECT_TRUE (m.engine.namError().isEmpty()) << "the engine's own rig reports its back-end";

    auto preset = plainState (-1.0f);
    preset.present[typeIndex (EffectType::amplifier)] = true;
    preset.enabled[typeIndex (EffectType::amplifier)] = true;
    preset.ampMode = 3;
    preset.namPath = capture().getFullPathName();
    // A pedal path with the pedal off: nothing loads it.
    preset.present[typeIndex (EffectType::namZodod)] = true;
    preset.enabled[typeIndex (EffectType::namZodod)] = false;
    preset.namZododPath = capture().getFullPathName();
    m.change (preset);
    EXPECT_TRUE (m.engine.namError().isEmpty());
    // The pedal is present but disabled and never loaded, so it reports the stopped message right
    // after adoption.
    EXPECT_EQ (m.engine.namZododError(),
               "The active NAM pedal stopped processing. Reload the capture or select another preset.");

    // Unloading the capture on the active rig stands in for the amp stopping; one render lets the
    // engine notice.
    m.host().activeRig->blocks.amplifierCapture.unload();
    m.render();
    EXPECT_FALSE (m.engine.namLoaded());
    EXPECT_EQ (m.engine.namError(),
               "The active NAM amp stopped processing. Reload the capture or select another preset.");
    EXPECT_FALSE (m.engine.namName().isEmpty()) << "the name published with the preset stays";
}

// A device thread calls back without pause while the message thread loads captures and responses
// into the rig it plays. Each load is one exchange: no callback is held off or left silent, none
// allocates, locks or frees (the model given up is freed by the loader), and the ThreadSanitizer
// build checks that the exchange races with nothing.
TEST (EngineModels, LoadsExchangeWhileADeviceThreadPlaysWithoutSilenceOrAllocation)
{
    const auto namFixture = [] (const char* name) { return korvane::test::testFixture ("nam/" + juce::String (name)); };
    korvane::test::TempFolder folder;
    // A 2400-sample (50 ms) decaying response with every seventh sample positive, far longer than
    // room.wav's 64 samples, so each exchange swaps between unlike lengths.
    juce::AudioBuffer<float> longResponse (1, 2400);
    for (int i = 0; i < longResponse.getNumSamples(); ++i)
        longResponse.setSample (0, i, std::exp (-(float) i / 300.0f) * (i % 7 == 0 ? 0.8f : -0.1f));
    const juce::File captures[] { namFixture ("lstm.nam"), namFixture ("wavenet.nam") };
    const juce::File responses[] { impulseResponse (folder), korvane::test::writeResponse (folder / "long.wav", longResponse) };

    Engine engine;
    EngineInspector::currentState (engine) = ampAndCabinetState();
    engine.prepare (48000.0, block);
    ASSERT_TRUE (engine.loadNam (captures[0]).wasOk());
    ASSERT_TRUE (engine.loadIR (responses[0]).wasOk());
    // Both flags are set so the device callback processes its input rather than muting it.
    engine.audioEnabled = true;
    engine.inputAllowed = true;

    PlayingDevice device (engine);
    // Past the output's ramp-in, every block must carry the tone through whichever models play.
    ASSERT_TRUE (device.renderMore (40));
    // Set only after 40 blocks have played, so ramp-in blocks are excluded.
    device.counting = true;
    constexpr int rounds = 6;
    int loads = 0;
    for (int round = 0; round < rounds; ++round)
    {
        // Even rounds load the second capture and the long response, odd rounds the first ones.
        // Round 5 is last, so the run ends on lstm and room.
        const auto& next = round % 2 == 0 ? captures[1] : captures[0];
        const auto& nextResponse = round % 2 == 0 ? responses[1] : responses[0];
        loads += engine.loadNam (next).wasOk() ? 1 : 0;
        // At least two callbacks between loads make the device play through each exchange. On a
        // timeout the loop breaks and the load count falls short.
        if (! device.renderMore (2))
            break;
        loads += engine.loadIR (nextResponse).wasOk() ? 1 : 0;
        if (! device.renderMore (2))
            break;
    }
    // The thread is joined before its counters and violation totals are read.
    device.stop();

    // Two loads per round over six rounds gives 12.
    EXPECT_EQ (loads, 2 * rounds);
    EXPECT_EQ (engine.namName(), "lstm");
    EXPECT_EQ (engine.irName(), "room");
    EXPECT_EQ (device.quietBlocks.load(), 0) << "quietest block peak " << device.quietestPeak.load();
    EXPECT_EQ (device.violations.allocations, 0);
    EXPECT_EQ (device.violations.frees, 0);
    EXPECT_EQ (device.violations.locks, 0);
}

// After a preset change the device plays a rig the preparation worker built. A load then goes into
// that rig while it plays: the engine's own rig is not prepared again behind a silent gate.
TEST (EngineModels, ALoadRightAfterAPresetChangeKeepsTheAdoptedRigPlaying)
{
    const auto namFixture = [] (const char* name) { return korvane::test::testFixture ("nam/" + juce::String (name)); };
    korvane::test::TempFolder folder;
    const auto response = impulseResponse (folder);

    Engine engine;
    EngineInspector::currentState (engine) = ampAndCabinetState();
    engine.prepare (48000.0, block);
    engine.audioEnabled = true;
    engine.inputAllowed = true;

    auto preset = ampAndCabinetState();
    preset.outputDb = -3.0f;
    preset.ampMode = 3;
    preset.namPath = namFixture ("lstm.nam").getFullPathName();
    preset.cabMode = 2;
    preset.irPath = response.getFullPathName();

    PlayingDevice device (engine);
    // The request is made while the device plays, so the preparation worker builds the rig and the
    // device adopts it.
    ASSERT_TRUE (engine.requestPreset (preset).wasOk());
    const auto adopted = [&] {
        const auto status = engine.presetTransitionStatus();
        // Adoption needs all three conditions: no pending request, no transition in progress, and
        // the live generation matching the requested one.
        return ! status.pending && ! status.transitionBusy && status.liveGeneration == status.requestedGeneration;
    };
    ASSERT_TRUE (korvane::test::waitFor (adopted, std::chrono::seconds (30)));
    ASSERT_TRUE (engine.namLoaded());
    ASSERT_TRUE (device.renderMore (40));

    device.counting = true;
    const auto wavenet = namFixture ("wavenet.nam");
    // The load runs on the test thread while the device plays the adopted rig.
    const auto result = engine.loadNam (wavenet);
    ASSERT_TRUE (device.renderMore (20));
    device.stop();

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (device.quietBlocks.load(), 0) << "quietest block peak " << device.quietestPeak.load();
    EXPECT_EQ (device.violations.allocations, 0);
    EXPECT_EQ (device.violations.locks, 0);

    // The adopted preset plays on with the new capture, its other settings as they were.
    auto& host = EngineInspector::host (engine);
    // The rig that plays is still the adopted one, not the engine's own.
    EXPECT_NE (host.activeRig, &host);
    EXPECT_EQ (host.activeRig->loadedNamPath, wavenet.getFullPathName());
    EXPECT_EQ (engine.namName(), "wavenet");
    EXPECT_TRUE (engine.namLoaded());
    EXPECT_TRUE (engine.irLoaded());
    const auto state = engine.state();
    EXPECT_EQ (state.namPath, wavenet.getFullPathName());
    EXPECT_EQ (state.irPath, response.getFullPathName());
    EXPECT_EQ (state.outputDb, -3.0f);
    EXPECT_FALSE (engine.presetTransitionStatus().pending);
}

} // namespace engineModelsTest
