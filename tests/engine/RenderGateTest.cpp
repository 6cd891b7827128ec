#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "EngineInspector.h"

namespace renderGateTest
{
using ombrel::Engine;
using ombrel::EngineInspector;
using ombrel::RenderGate;
using korvane::test::DeviceBuffers;

TEST (RenderGate, SuspensionsNestAndClosePassesUntilTheLastIsReleased)
{
    RenderGate gate;
    EXPECT_TRUE (RenderGate::Pass (gate).isOpen());
    {
        const RenderGate::Suspension outer (gate);
        {
            const RenderGate::Suspension inner (gate);
            EXPECT_FALSE (RenderGate::Pass (gate).isOpen());
        }
        EXPECT_FALSE (RenderGate::Pass (gate).isOpen());
    }
    EXPECT_FALSE (gate.isSuspended());
    EXPECT_TRUE (RenderGate::Pass (gate).isOpen());
}

TEST (RenderGate, TheCallbackIsSilentWhileSuspendedAndRampsBackIn)
{
    Engine engine;
    engine.audioEnabled = true;
    korvane::test::useUnityRig (engine);
    engine.prepare (48000.0, 128);
    DeviceBuffers device (1, 2, 128);
    device.in[0].assign (128, 0.5f);
    device.run (engine, 128);
    EXPECT_EQ (device.out[0][0], 0.5f);

    {
        const RenderGate::Suspension suspension (EngineInspector::renderGate (engine));
        device.out[0].assign (128, 9.0f);
        device.run (engine, 128);
        for (float sample : device.out[0])
            ASSERT_EQ (sample, 0.0f);
    }

    // Back from silence the output ramps in over 15 ms rather than jumping to full level.
    device.run (engine, 128);
    EXPECT_NEAR (device.out[0][0], 0.5f / 720.0f, 1e-7);
    EXPECT_NEAR (device.out[0][127], 0.5f * 128.0f / 720.0f, 1e-5);
}

// A device thread calls back without pause while the message thread re-prepares the engine with
// other block sizes, which reallocates the buffers the callback renders from. The gate must keep
// the two apart (the ThreadSanitizer build checks that no access races).
TEST (RenderGate, PrepareWhileADeviceThreadCallsBack)
{
    Engine engine;
    engine.audioEnabled = true;
    korvane::test::useUnityRig (engine);
    engine.prepare (48000.0, 128);

    std::atomic<bool> stop { false };
    std::atomic<int> callbacks { 0 };
    std::atomic<bool> outOfRange { false };
    std::thread deviceThread ([&] {
        DeviceBuffers device (1, 2, 512);
        device.in[0].assign (512, 0.5f);
        while (! stop.load())
        {
            device.run (engine, 512);
            for (float sample : device.out[0])
                if (! (sample >= 0.0f && sample <= 0.5f))
                    outOfRange = true;
            ++callbacks;
        }
    });

    const int blockSizes[] = { 64, 512, 128, 1, 333 };
    // Fifty preparations pass every block size at both rates five times; each rebuilds the whole rig.
    // ThreadSanitizer finds a race from the order of events, not from luck in timing: there ten
    // preparations, each block size at each rate once, check every pairing at a fifth of the cost.
#if defined(__SANITIZE_THREAD__)
    constexpr int allRounds = 10;
#else
    constexpr int allRounds = 50;
#endif
    int rounds = 0;
    for (; rounds < allRounds; ++rounds)
    {
        engine.prepare (rounds % 2 == 0 ? 48000.0 : 44100.0, blockSizes[rounds % 5]);
        // Let the device thread through between preparations.
        const auto seen = callbacks.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (callbacks.load() < seen + 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (callbacks.load() < seen + 2)
            break;
    }
    stop = true;
    deviceThread.join();

    EXPECT_EQ (rounds, allRounds) << "the device thread stalled";
    EXPECT_FALSE (outOfRange.load());
    EXPECT_EQ (EngineInspector::host (engine).blockSize, blockSizes[(allRounds - 1) % 5]);
}

} // namespace renderGateTest
