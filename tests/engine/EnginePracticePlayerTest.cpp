#include <gtest/gtest.h>

#include "EngineInspector.h"
#include "PracticeTracks.h"
#include "support/AllocationGuard.h"
#include "support/TempHome.h"

namespace enginePracticePlayerTest
{
using ombrel::Engine;
using ombrel::PracticePlayer;
using korvane::test::DeviceBuffers;

namespace
{
void runBlocks (Engine& engine, DeviceBuffers& device, int blocks)
{
    for (int b = 0; b < blocks; ++b)
        device.run (engine, 512);
}
} // namespace

// The backing track through the device callback: both outputs, added to the rig before the output
// clipper, with hand-over, seek and the whole audio-thread path free of allocations and locks.
TEST (EnginePracticePlayer, MixesTheTrackIntoBothOutputsWithoutAllocating)
{
    korvane::test::TempFolder folder;
    const auto file = korvane::test::writeConstantTrack (folder / "dc.wav", 48000.0, 2, 2.0, 0.5f);

    Engine engine;
    engine.audioEnabled = true;
    korvane::test::useUnityRig (engine);
    engine.prepare (48000.0, 128);
    DeviceBuffers device (2, 2, 512);

    auto& player = engine.practicePlayer;
    player.load (file, 1.0f);
    ASSERT_EQ (korvane::test::waitForResult (player).state, PracticePlayer::ready);
    player.levelDb = 0.0f;
    player.playing = true;
    {
        korvane::test::RealtimeGuard guard;
        runBlocks (engine, device, 20);
        EXPECT_TRUE (guard.violations().clean());
    }
    EXPECT_NEAR (device.out[0][511], 0.5f, 1e-3f);
    EXPECT_NEAR (device.out[1][511], 0.5f, 1e-3f);
    EXPECT_NEAR (player.position.load(), 20 * 512 / 48000.0, 1e-6);

    // A new rendition is adopted and a seek taken inside the callback.
    player.setSpeed (0.8f);
    ASSERT_EQ (korvane::test::waitForResult (player).state, PracticePlayer::ready);
    player.playing = true;
    player.seekRequest = 1.0;
    for (auto& channel : device.in)
        channel.assign (512, 0.5f);
    {
        korvane::test::RealtimeGuard guard;
        runBlocks (engine, device, 10);
        EXPECT_TRUE (guard.violations().clean());
    }
    EXPECT_NEAR (player.position.load(), 1.0 + 0.8 * 10 * 512 / 48000.0, 1e-6);
    // Rig and track meet before the clipper: 0.5 + 0.5 is clipped once, not added after clipping.
    EXPECT_NEAR (device.out[0][511], ombrel::softClip (1.0f), 2e-3f);
    EXPECT_NEAR (device.out[1][511], ombrel::softClip (1.0f), 2e-3f);

    // The tuner's mute silences the track and holds its place.
    engine.tunerMute = true;
    for (auto& channel : device.in)
        channel.assign (512, 0.0f);
    runBlocks (engine, device, 10);
    const auto held = player.position.load();
    runBlocks (engine, device, 2);
    EXPECT_EQ (player.position.load(), held);
    EXPECT_EQ (device.out[0][511], 0.0f);
    engine.tunerMute = false;

    // A stopped device and a new preparation both stop playback.
    engine.audioDeviceStopped();
    EXPECT_FALSE (player.playing.load());
    player.playing = true;
    engine.prepare (44100.0, 256);
    EXPECT_FALSE (player.playing.load());
}

} // namespace enginePracticePlayerTest
