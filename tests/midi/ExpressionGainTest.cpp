/*
 * Checks that an expression pedal aimed at the "volume" target scales the engine's output by
 * pedal/127 through the MIDI router, that the audio blocks doing so neither allocate nor lock, and
 * that another target leaves the level alone. The rig passes its input through unchanged and the
 * input is a constant 0.25, so each output sample is 0.25 times the expected gain.
 */
#include <gtest/gtest.h>

#include "engine/EngineInspector.h"
#include "support/AllocationGuard.h"

namespace expressionGainTest
{
using ombrel::Engine;
using korvane::test::DeviceBuffers;

TEST (ExpressionGain, ThePedalScalesTheOutputWithoutAllocatingOrLocking)
{
    Engine engine;
    engine.audioEnabled = true;
    korvane::test::useUnityRig (engine);
    engine.prepare (48000.0, 128);
    ombrel::MidiRouter::Config c;
    c.expression.target = "volume";
    ASSERT_TRUE (engine.midiRouter.configure (c).wasOk());

    DeviceBuffers device (2, 2, 128);
    for (auto& channel : device.in)
        channel.assign (128, 0.25f);

    // Each pedal position, then 20 blocks (53 ms) so that the 30 ms output ramp has arrived.
    struct Case
    {
        int pedal;
        float gain;
    };
    // The expected gain is value/127: pedal 64 gives about 0.504, so the output settles near
    // 0.126.
    for (const auto k : { Case { 127, 1.0f }, Case { 64, 64.0f / 127.0f }, Case { 0, 0.0f }, Case { 100, 100.0f / 127.0f } })
    {
        engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 11, k.pedal));
        // Cleared before each guarded run so that the check counts only the twenty blocks of this
        // pedal position.
        korvane::test::resetRealtimeViolations();
        {
            korvane::test::RealtimeGuard guard;
            for (int block = 0; block < 20; ++block)
                device.run (engine, 128);
            EXPECT_TRUE (guard.violations().clean()) << k.pedal;
        }
        // Sample 127 is the last of the final block, the point at which the ramp is furthest
        // along.
        EXPECT_NEAR (device.out[0][127], 0.25f * k.gain, 1e-5f) << k.pedal;
        EXPECT_NEAR (device.out[1][127], 0.25f * k.gain, 1e-5f) << k.pedal;
    }

    // Another target leaves the output at the rig's own level.
    c.expression.target = "volumePosition";
    ASSERT_TRUE (engine.midiRouter.configure (c).wasOk());
    // Pedal 0 would silence a "volume" target; under "volumePosition" the output stays at 0.25.
    engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 11, 0));
    for (int block = 0; block < 20; ++block)
        device.run (engine, 128);
    EXPECT_NEAR (device.out[0][127], 0.25f, 1e-5f);
}

} // namespace expressionGainTest
