/*
 * Tests the engine's device callback by calling it directly through DeviceBuffers, with no audio
 * device. Most tests first make the current preset a unity rig and then prepare, because the
 * preset takes effect only at prepare. After that the device output should be the soft-clipped
 * input times the output-enable ramp. The tests check how long device blocks are cut into slices,
 * how the recording tap fills and stops, the limits prepare applies to rate and block size, input
 * and output channel handling, the stop and MIDI paths, and that the callback neither allocates
 * nor locks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EngineInspector.h"
#include "support/AllocationGuard.h"

namespace engineCallbackTest
{
using ombrel::DiagnosticCapture;
using ombrel::Engine;
using ombrel::EngineInspector;
using korvane::test::DeviceBuffers;

namespace
{
// Samples of an input that crosses the clipper's knee in both directions.
float testSignal (int i) { return 1.5f * std::sin (0.01f * static_cast<float> (i)); }

// Each sample is testSignal(offset + i), so passing block * blockSize as the offset continues one
// sine across blocks. For example, the third block of 256 starts at testSignal(512).
void fillInputs (DeviceBuffers& device, int numSamples, int offset = 0)
{
    // Every input channel gets the same signal, so whichever channel the engine reads gives the
    // same result.
    for (auto& channel : device.in)
        for (int i = 0; i < numSamples; ++i)
            channel[(size_t) i] = testSignal (offset + i);
}

/** An engine prepared at 48 kHz with the output already fully on. */
void prepareWithOutputOn (Engine& engine, int blockSize)
{
    // Enabling the output before prepare is what leaves it fully on rather than ramping in, which
    // is why the slicing test expects full-level output from sample 0.
    engine.audioEnabled = true;
    // useUnityRig must come before prepare, since the preset only takes effect at the next
    // prepare.
    korvane::test::useUnityRig (engine);
    engine.prepare (48000.0, blockSize);
}
} // namespace

TEST (EngineCallback, ZeroSamplesLeaveEverythingAsItWas)
{
    Engine engine;
    korvane::test::useUnityRig (engine);
    engine.prepare (48000.0, 128);
    korvane::test::armRecording (engine, 1000);
    engine.audioEnabled = true;

    DeviceBuffers device (2, 2, 128);
    // A zero-sample callback must leave the recording position, the take's state and the output
    // ramp exactly as they were.
    device.run (engine, 0);

    EXPECT_EQ (engine.capture.position, 0);
    EXPECT_EQ (engine.capture.state.load(), DiagnosticCapture::recording);
    // The output ramp has not moved: the next block starts it from its first step.
    EXPECT_EQ (EngineInspector::host (engine).outputEnable.getCurrentValue(), 0.0f);
    device.in[0].assign (128, 0.5f);
    device.run (engine, 128);
    // The first ramp step is 1/720. Input 0.5 is below the knee, so softClip leaves it at 0.5 and
    // the expected output is 0.5 / 720.
    EXPECT_NEAR (device.out[0][0], 0.5f / 720.0f, 1e-7);
}

TEST (EngineCallback, ALongDeviceBlockIsCutIntoSlicesOfThePreparedSize)
{
    Engine engine;
    // Prepared for 128 samples, a 1024-sample device block is processed as eight slices.
    prepareWithOutputOn (engine, 128);
    DeviceBuffers device (2, 2, 1024);
    fillInputs (device, 1024);

    // A stop request ends the take at the end of the first slice, so the slice length shows.
    korvane::test::armRecording (engine, 4096);
    // The stop request is honoured at the end of the first slice, so the finished position shows
    // the slice length: 128.
    engine.capture.stopRequested = true;
    device.run (engine, 1024);

    EXPECT_EQ (engine.capture.position, 128);
    EXPECT_EQ (engine.capture.state.load(), DiagnosticCapture::finished);
    for (int i = 0; i < 1024; ++i)
    {
        const auto expected = ombrel::softClip (testSignal (i));
        ASSERT_FLOAT_EQ (device.out[0][(size_t) i], expected) << "sample " << i;
        ASSERT_FLOAT_EQ (device.out[1][(size_t) i], expected) << "sample " << i;
    }
    for (int i = 0; i < 128; ++i)
    {
        // Channel 0 of the take holds the raw input exactly, so it is compared with ASSERT_EQ
        // rather than a float tolerance.
        ASSERT_EQ (engine.capture.buffer.getSample (0, i), testSignal (i));
        ASSERT_FLOAT_EQ (engine.capture.buffer.getSample (1, i), ombrel::softClip (testSignal (i)));
    }
    // armRecording cleared the buffer, so sample 128 staying at zero shows that nothing was
    // written past the first slice.
    EXPECT_EQ (engine.capture.buffer.getSample (0, 128), 0.0f);
}

TEST (EngineCallback, ARecordingEndsExactlyAtItsCapacity)
{
    Engine engine;
    prepareWithOutputOn (engine, 256);
    korvane::test::armRecording (engine, 1000);
    DeviceBuffers device (1, 2, 256);

    for (int block = 0; block < 4; ++block)
    {
        fillInputs (device, 256, block * 256);
        device.run (engine, 256);
        // Blocks 0 to 2 each record a full 256 samples, reaching position 768.
        if (block < 3)
        {
            EXPECT_EQ (engine.capture.pendingCount, 256);
            EXPECT_EQ (engine.capture.state.load(), DiagnosticCapture::recording);
        }
    }
    // The fourth block only has room for 1000 - 768 = 232 samples, so the take stops exactly at
    // its capacity.
    EXPECT_EQ (engine.capture.pendingCount, 232);
    EXPECT_EQ (engine.capture.position, 1000);
    EXPECT_EQ (engine.capture.state.load(), DiagnosticCapture::finished);
    // Indices 767 and 768 straddle the boundary between the third and fourth blocks, and 999 is
    // the last sample of the take.
    for (int i : { 0, 767, 768, 999 })
    {
        EXPECT_EQ (engine.capture.buffer.getSample (0, i), testSignal (i)) << i;
        EXPECT_FLOAT_EQ (engine.capture.buffer.getSample (2, i), ombrel::softClip (testSignal (i))) << i;
    }

    // A finished take is left alone by later blocks.
    device.run (engine, 256);
    // Once the take is finished, a later block records nothing and does not move the position.
    EXPECT_EQ (engine.capture.pendingCount, 0);
    EXPECT_EQ (engine.capture.position, 1000);
}

TEST (EngineCallback, TheOutputIsTheRampTimesTheSoftClippedRig)
{
    // Here the output is enabled only after prepare, so it ramps in from zero.
    Engine engine; // output off at construction
    korvane::test::useUnityRig (engine);
    engine.prepare (48000.0, 128);
    engine.audioEnabled = true;
    DeviceBuffers device (2, 2, 128);

    // 720 samples (15 ms) of ramp, measured on a constant input below the knee.
    std::vector<float> gains;
    // Eight blocks of 128 give 1024 gains, covering the 720-sample ramp plus 304 samples at full
    // level.
    for (int block = 0; block < 8; ++block)
    {
        for (auto& channel : device.in)
            std::fill (channel.begin(), channel.end(), 0.5f);
        device.run (engine, 128);
        for (int i = 0; i < 128; ++i)
            gains.push_back (device.out[0][(size_t) i] / 0.5f);
    }
    for (size_t i = 0; i < 720; ++i)
        ASSERT_NEAR (gains[i], static_cast<float> (i + 1) / 720.0f, 1e-5) << "sample " << i;
    // This loop starts at 719 on purpose, overlapping the ramp, to require an exact 1.0 at the end
    // of the ramp and after it.
    for (size_t i = 719; i < gains.size(); ++i)
        ASSERT_EQ (gains[i], 1.0f) << "sample " << i;

    // Fully on, every sample is the soft-clipped input. Turning the switch off ramps out again.
    fillInputs (device, 128);
    device.run (engine, 128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (device.out[1][(size_t) i], ombrel::softClip (testSignal (i)));

    // Muting for the tuner ramps the output back down over the same length: sample i gets 1 - (i +
    // 1) / 720.
    engine.tunerMute = true;
    fillInputs (device, 128);
    device.run (engine, 128);
    for (int i = 0; i < 128; ++i)
        ASSERT_NEAR (device.out[0][(size_t) i], (1.0f - (i + 1) / 720.0f) * ombrel::softClip (testSignal (i)), 1e-5);
}

TEST (EngineCallback, SoftClipFollowsItsCurve)
{
    struct Case
    {
        float in, out;
    };
    // The curve passes values up to 0.8 through unchanged, is odd-symmetric, compresses above 0.8
    // (1.0 gives about 0.9448), and gives 0.98 at an input of 10.
    for (const auto c : { Case { 0.0f, 0.0f }, Case { 0.5f, 0.5f }, Case { 0.8f, 0.8f }, Case { -0.8f, -0.8f },
                          Case { 0.9f, 0.89084103f }, Case { 1.0f, 0.94480186f }, Case { -1.0f, -0.94480186f },
                          Case { 10.0f, 0.98f } })
        EXPECT_NEAR (ombrel::softClip (c.in), c.out, 1e-6) << c.in;
}

TEST (EngineCallback, PrepareMendsAnUnusableRateAndBlockSize)
{
    struct Case
    {
        double rate;
        int block;
        double expectedRate;
        int expectedBlock;
    };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    // A rate that is non-finite or outside 8000 to 384000 becomes 48000. A block size below 1
    // becomes 1, and one above 32768 becomes 32768.
    const Case cases[] { { nan, 128, 48000.0, 128 },         { inf, 128, 48000.0, 128 },
                         { -inf, 128, 48000.0, 128 },        { 7999.0, 128, 48000.0, 128 },
                         { 384001.0, 128, 48000.0, 128 },    { 8000.0, 0, 8000.0, 1 },
                         { 8000.0, -5, 8000.0, 1 },          { 384000.0, 64, 384000.0, 64 },
                         { 44100.0, 40000, 44100.0, 32768 }, { 96000.0, 32768, 96000.0, 32768 } };
    // Only this thread drives the engine, so ThreadSanitizer has little to find here, and the three largest
    // rigs (the highest rate, the longest blocks) cost it half a minute: that build checks the other cases,
    // every other build checks them all.
#if defined(__SANITIZE_THREAD__)
    constexpr size_t checked = std::size (cases) - 3;
#else
    // Under ThreadSanitizer the last three cases are skipped: 384000 with 64, 44100 with 40000,
    // and 96000 with 32768.
    constexpr size_t checked = std::size (cases);
#endif
    for (size_t i = 0; i < checked; ++i)
    {
        const auto& c = cases[i];
        // A fresh engine per case keeps one case's prepare from affecting the next.
        Engine engine;
        engine.prepare (c.rate, c.block);
        EXPECT_EQ (engine.sampleRate.load(), c.expectedRate) << c.rate;
        EXPECT_EQ (EngineInspector::host (engine).blockSize, c.expectedBlock) << c.block;
        EXPECT_EQ (EngineInspector::host (engine).sampleRate, c.expectedRate) << c.rate;
    }
}

TEST (EngineCallback, EveryPrepareIssuesANewGenerationForTheHostRig)
{
    Engine engine;
    auto& host = EngineInspector::host (engine);
    // Construction gives generation 1. After prepare returns, the rig, accepted, requested and
    // published generations and the parameters' generation all read 2.
    EXPECT_EQ (host.rigGeneration, 1u);
    engine.prepare (44100.0, 256);
    EXPECT_EQ (host.rigGeneration, 2u);
    EXPECT_EQ (host.acceptedGeneration, 2u);
    EXPECT_EQ (host.requestedGeneration.load(), 2u);
    EXPECT_EQ (host.publishedGeneration.load(), 2u);
    EXPECT_EQ (host.currentParameters.generation, 2u);
}

TEST (EngineCallback, AnUnusableInputChannelGivesSilence)
{
    struct Case
    {
        int channel;
        bool allowed;
        bool heard;
    };
    // Channels 0 and 1 are heard, and the sign of their constant input tells them apart. Channel 2
    // (beyond the two inputs), channel -1, and any channel with input disallowed all give silence.
    for (const auto c : { Case { 0, true, true }, Case { 1, true, true }, Case { 2, true, false },
                          Case { -1, true, false }, Case { 0, false, false } })
    {
        Engine engine;
        prepareWithOutputOn (engine, 128);
        engine.inputChannel = c.channel;
        engine.inputAllowed = c.allowed;
        DeviceBuffers device (2, 2, 128);
        device.in[0].assign (128, 0.25f);
        device.in[1].assign (128, -0.25f);
        device.run (engine, 128);
        const auto expected = ! c.heard ? 0.0f : (c.channel == 0 ? 0.25f : -0.25f);
        // Sample 64 is checked because the output is already fully on, so the input comes through
        // unchanged by the ramp or the soft clip.
        EXPECT_EQ (device.out[0][64], expected) << "channel " << c.channel << " allowed " << c.allowed;
        EXPECT_EQ (device.out[1][64], expected) << "channel " << c.channel << " allowed " << c.allowed;
    }
}

TEST (EngineCallback, SeparateOutputsWithoutTwoDeviceOutputsAreSilent)
{
    struct Case
    {
        int numOutputs;
        bool secondIsNull;
        bool heard;
    };
    for (const auto c : { Case { 2, false, true }, Case { 1, false, false }, Case { 2, true, false },
                          Case { 4, false, true } })
    {
        Engine engine;
        auto& state = EngineInspector::currentState (engine);
        // The routing is set before prepare, because the state only reaches the rig at prepare.
        state.parallel = true;
        state.splitOutputs = true;
        state.routeA = 1;
        state.routeB = 2;
        state.branchALevel = 1.0f;
        state.branchBLevel = 1.0f;
        prepareWithOutputOn (engine, 128);

        DeviceBuffers device (1, c.numOutputs, 128);
        if (c.secondIsNull)
            device.outputPointers[1] = nullptr;
        for (auto& channel : device.out)
            channel.assign (128, 9.0f);
        device.in[0].assign (128, 0.25f);
        device.run (engine, 128);

        EXPECT_EQ (device.out[0][100], c.heard ? 0.25f : 0.0f) << c.numOutputs << " outputs";
        // When the split outputs cannot be served, the output-enable ramp stays at 0 instead of
        // advancing.
        EXPECT_EQ (EngineInspector::host (engine).outputEnable.getCurrentValue(), c.heard ? 1.0f : 0.0f);
        for (size_t channel = 2; channel < device.out.size(); ++channel)
            EXPECT_EQ (device.out[channel][100], 0.0f);
    }
}

TEST (EngineCallback, WiderDevicesGetSilenceBeyondTheFirstTwoOutputs)
{
    Engine engine;
    prepareWithOutputOn (engine, 128);
    DeviceBuffers device (2, 8, 256);
    for (auto& channel : device.out)
        channel.assign (256, 9.0f);
    // A null pointer must be skipped: channel 5's vector keeps its 9.0, while the other extra
    // channels are zeroed.
    device.outputPointers[5] = nullptr;
    device.in[0].assign (256, 0.25f);
    device.run (engine, 256);

    // Sample 255 lies in the second 128-sample slice of this 256-sample block.
    EXPECT_EQ (device.out[0][255], 0.25f);
    EXPECT_EQ (device.out[1][255], 0.25f);
    for (size_t channel = 2; channel < device.out.size(); ++channel)
        EXPECT_EQ (device.out[channel][255], channel == 5 ? 9.0f : 0.0f) << channel;
}

TEST (EngineCallback, DeviceStopReturnsTheEngineToIdle)
{
    Engine engine;
    korvane::test::armRecording (engine, 1000);
    engine.tunerFrequency = 110.0f;
    engine.tunerConfidence = 0.99f;
    engine.feedbackSearchRequested = true;

    // Stopping the device finishes a running take, zeroes the tuner's readings, withdraws input
    // permission and clears a pending feedback search.
    engine.audioDeviceStopped();

    EXPECT_EQ (engine.capture.state.load(), DiagnosticCapture::finished);
    EXPECT_EQ (engine.tunerFrequency.load(), 0.0f);
    EXPECT_EQ (engine.tunerConfidence.load(), 0.0f);
    EXPECT_FALSE (engine.inputAllowed.load());
    EXPECT_FALSE (engine.feedbackSearchRequested.load());

    // An idle tap stays idle.
    Engine idle;
    idle.audioDeviceStopped();
    // An idle take is not turned into a finished one.
    EXPECT_EQ (idle.capture.state.load(), DiagnosticCapture::idle);
}

TEST (EngineCallback, MidiReachesTheRouterWithTheInputsHash)
{
    Engine engine;
    EXPECT_EQ (engine.midiRouter.driveSwitch.load(), -1);
    EXPECT_EQ (engine.midiRouter.expressionGain(), 1.0f);

    // A message without an input object carries the hash 0.
    engine.midiRouter.accept (juce::MidiMessage::controllerEvent (1, 20, 5), 0x1234u);
    EXPECT_EQ (engine.midiRouter.lastControl.load() >> 24, 0x1234u);
    engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (3, 20, 5));
    // Value, controller and channel fill bits 0–7, 8–15 and 16–23, and the hash sits above bit 24.
    // Channel 3, controller 20, value 5 packs to 0x031405, with a null source giving hash 0.
    EXPECT_EQ (engine.midiRouter.lastControl.load(), 5u | (20u << 8) | (3u << 16));

    struct Case
    {
        int controller, value, driveSwitch;
    };
    // The cases run in order on one engine. Controller 64 sets the switch from its value (64 or
    // more gives 1, below 64 gives 0). Controller 65 leaves the 1 that the case before it set.
    for (const auto c : { Case { 64, 64, 1 }, Case { 64, 63, 0 }, Case { 64, 127, 1 }, Case { 65, 0, 1 },
                          Case { 64, 0, 0 } })
    {
        engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, c.controller, c.value));
        EXPECT_EQ (engine.midiRouter.driveSwitch.load(), c.driveSwitch) << c.controller << " = " << c.value;
    }
    EXPECT_EQ (engine.midiRouter.expressionGain(), 1.0f);
}

TEST (EngineCallback, TheCallbackNeitherAllocatesNorLocks)
{
    // Forty outputs exercise the path that silences channels beyond the first two.
    for (const int numOutputs : { 2, 40 })
    {
        Engine engine;
        prepareWithOutputOn (engine, 128);
        // The buffers are allocated before the guard, so anything the guard sees comes from the
        // callback itself.
        korvane::test::armRecording (engine, 48000);
        DeviceBuffers device (2, numOutputs, 1024);
        fillInputs (device, 1024);

        korvane::test::resetRealtimeViolations();
        {
            korvane::test::RealtimeGuard guard;
            for (int block = 0; block < 20; ++block)
                device.run (engine, block % 2 == 0 ? 1024 : 100);
            engine.audioEnabled = false;
            device.run (engine, 1024);
            engine.capture.stopRequested = true;
            device.run (engine, 1024);
            const auto violations = guard.violations();
            EXPECT_TRUE (violations.clean()) << numOutputs << " outputs: " << violations.allocations << " allocations, "
                                             << violations.frees << " frees, " << violations.locks << " locks";
        }

        // Also while the gate keeps the callback away from the rig.
        {
            // While the suspension holds the render gate, the callback stays away from the rig,
            // and it must still neither allocate nor lock.
            const ombrel::RenderGate::Suspension suspension (EngineInspector::renderGate (engine));
            korvane::test::RealtimeGuard guard;
            device.run (engine, 1024);
            EXPECT_TRUE (guard.violations().clean()) << numOutputs << " outputs, suspended";
        }
    }
}

} // namespace engineCallbackTest
