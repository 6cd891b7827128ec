/*
 * Drives the engine's tuner, metronome and session looper from the audio side. runBlocks() writes
 * a sine into the first input of DeviceBuffers and runs the engine one 128-sample block at a time.
 * One test runs every looper command under a RealtimeGuard and expects no allocation, free or
 * lock. The other records a loop, then checks that a device stop clears it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EngineInspector.h"
#include "support/AllocationGuard.h"

namespace practiceToolsTest
{
using ombrel::Engine;
using ombrel::SessionLooper;
using korvane::test::DeviceBuffers;

namespace
{
constexpr int blockSize = 128;

// `sample` belongs to the caller and keeps counting across calls, so the input sine stays
// continuous between runs.
void runBlocks (Engine& engine, DeviceBuffers& device, int blocks, int& sample)
{
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i, ++sample)
            device.in[0][(size_t) i] = 0.3f * std::sin (0.0144f * (float) sample);
        device.run (engine, blockSize);
    }
}
} // namespace

TEST (PracticeTools, TunerMetronomeAndLooperNeverAllocateOrLockInTheCallback)
{
    Engine engine;
    korvane::test::useUnityRig (engine);
    engine.audioEnabled = true;
    engine.prepare (48000.0, blockSize);
    engine.metronomeEnabled = true;
    DeviceBuffers device (1, 2, blockSize);
    int sample = 0;

    korvane::test::RealtimeGuard guard;
    // Each command is held for 400 blocks, so the looper spends time in every state while the
    // guard watches.
    for (auto command : { SessionLooper::record, SessionLooper::play, SessionLooper::overdub, SessionLooper::stop,
                          SessionLooper::clear })
    {
        engine.looper.command = command;
        runBlocks (engine, device, 400, sample);
    }
    // Violations are read before release(), which ends the guard's watch.
    const auto violations = guard.violations();
    guard.release();

    EXPECT_EQ (violations.allocations, 0);
    EXPECT_EQ (violations.frees, 0);
    EXPECT_EQ (violations.locks, 0);
}

TEST (PracticeTools, DeviceStopClearsTheLoop)
{
    Engine engine;
    korvane::test::useUnityRig (engine);
    engine.audioEnabled = true;
    engine.prepare (48000.0, blockSize);
    DeviceBuffers device (1, 2, blockSize);
    int sample = 0;

    engine.looper.command = SessionLooper::record;
    runBlocks (engine, device, 10, sample);
    engine.looper.command = SessionLooper::play;
    runBlocks (engine, device, 1, sample);
    ASSERT_EQ (engine.looper.state.load(), SessionLooper::play);
    // Ten recorded blocks give a loop of 1280 samples.
    ASSERT_EQ (engine.looper.length, 10 * blockSize);

    engine.audioDeviceStopped();
    // The clearing is checked only after the next block has run.
    runBlocks (engine, device, 1, sample);

    EXPECT_EQ (engine.looper.state.load(), SessionLooper::stop);
    EXPECT_EQ (engine.looper.length, 0);
    EXPECT_EQ (engine.looper.lengthSeconds.load(), 0.0f);
}

} // namespace practiceToolsTest
