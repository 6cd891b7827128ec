/*
 * Exercises the practice backing-track player from file to output. Each test writes audio into a
 * temporary folder, calls load() or setSpeed() so the worker renders a rendition, and waits in
 * waitForResult until the state leaves preparing. play() then stands in for the audio thread:
 * begin() runs at the start of every 128-sample slice and tick() runs once per sample. The
 * inspector in the ombrel namespace reads the player's lock, kept clips, pending clip and render
 * hook, so tests can check how renditions are kept, offered and retired. The cases cover refusal
 * limits, memory accounting, decoding, speed changes, loops, fades, seeking, output permission and
 * concurrent speed changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "PracticeTracks.h"
#include "engine/PracticePlayer.h"
#include "support/TempHome.h"

using ombrel::PracticePlayer;
using korvane::test::waitForResult;
using korvane::test::writeConstantTrack;
using korvane::test::writeTrack;

namespace ombrel
{
/** Test access to the renditions the player keeps. */
struct PracticePlayerInspector
{
    // Takes the player's own lock before reading the list, so the count is consistent even while
    // the worker adds or retires renditions.
    static size_t keptClips (PracticePlayer& player)
    {
        const juce::ScopedLock sl (player.lock);
        return player.clips.size();
    }
    /** Watches the worker's rendering; call only while the worker is idle. */
    static void onRenderProgress (PracticePlayer& player, std::function<void (std::int64_t, std::int64_t)> hook)
    {
        // The tests use the hook's arguments as the request number and the number of frames
        // rendered so far for that request.
        player.renderProgress = std::move (hook);
    }
    static std::int64_t pendingId (PracticePlayer& player)
    {
        // Zero stands for no rendition on offer. The same value appears as clipId in every failed
        // load below.
        const auto* pending = player.pendingClip.load();
        return pending != nullptr ? pending->id : 0;
    }
};
} // namespace ombrel

namespace
{
// The one sample rate every test prepares the player with, which play() also uses to turn seconds
// into samples.
constexpr double rate = 48000.0;
// The player reports exactly this text for every file it refuses, and RefusesTracksItCannotPlay
// compares it verbatim.
const juce::String unsupported =
    "Choose supported audio up to six minutes long, or a shorter track at high sample rates.";

/** What the audio thread would produce: slices of 128 samples of begin() and tick(). */
struct Played
{
    // One vector per output, each sized to the requested duration and zero-filled before playing.
    std::vector<float> left, right;
};

// For 0.5 s, lround gives 24000 samples, which is 187 full slices plus a last slice of 64. begin()
// is still called before that short slice. When allowed is false, it is passed to every begin()
// call.
Played play (PracticePlayer& player, double seconds, bool allowed = true)
{
    Played out;
    const auto samples = (int) std::lround (seconds * rate);
    out.left.assign ((size_t) samples, 0.0f);
    out.right.assign ((size_t) samples, 0.0f);
    // Each slice opens with begin(), as a device callback would.
    // SeekingPastTheEndLandsOnTheDuration shows a seek request taking effect at that call.
    for (int start = 0; start < samples; start += 128)
    {
        player.begin (allowed);
        for (int i = start; i < std::min (samples, start + 128); ++i)
            player.tick (out.left[(size_t) i], out.right[(size_t) i]);
    }
    return out;
}

/** A WAV header that claims `frames` frames of 8-bit mono audio at `sampleRate` and holds none:
    enough for the player's limits, which are checked before anything is read. */
juce::File writeClaimedTrack (const juce::File& file, int sampleRate, std::uint32_t frames)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts the 36 header bytes after this field plus the data. At one byte per
    // 8-bit mono frame, the data is `frames` bytes.
    out.writeInt ((int) (36 + frames));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);           // PCM
    out.writeShort (1);           // one channel
    out.writeInt (sampleRate);    // frames per second
    out.writeInt (sampleRate);    // bytes per second
    out.writeShort (1);           // bytes per frame
    out.writeShort (8);           // bits per sample
    out.write ("data", 4);
    // The data chunk claims `frames` bytes, but no sample bytes follow it.
    out.writeInt ((int) frames);
    // Overwrites any earlier file of that name, so each case starts from this exact header.
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

/** A player with a rendition of `file` at `speed` adopted by the audio side, playing at unity. */
void startPlaying (PracticePlayer& player, const juce::File& file, float speed = 1.0f)
{
    player.prepare (rate);
    player.load (file, speed);
    // ASSERT in a helper returns only from the helper, so a failed load still lets the calling
    // test go on. The player's error text is printed with the failure.
    ASSERT_EQ (waitForResult (player).state, PracticePlayer::ready) << player.info().error;
    // 0 dB plays at unity, as LevelFollowsItsLawWithinTheTrack checks, so tests can compare output
    // directly with the track's samples.
    player.levelDb = 0.0f;
    player.playing = true;
}

// Writes the three loop fields separately. Each is its own atomic, so the audio side sees them one
// at a time, not as a set.
void setLoop (PracticePlayer& player, double start, double end, bool enabled = true)
{
    player.loopStart = start;
    player.loopEnd = end;
    player.loopEnabled = enabled;
}

// Scans the half-open range [from, to), clamped to the vector's size. An empty range yields 0.
float peak (const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    float result = 0.0f;
    for (size_t i = from; i < std::min (to, samples.size()); ++i)
        result = std::max (result, std::abs (samples[i]));
    return result;
}
} // namespace

TEST (PracticePlayer, RefusesTracksItCannotPlay)
{
    korvane::test::TempFolder folder;
    struct Case
    {
        const char* what;
        juce::File file;
    };
    // The first three files hold only a claimed header, so they can fail only on limits read from
    // it. The 7999 Hz track is real audio one hertz under the floor.
    const Case cases[] = {
        { "192 kHz for 200 s: more frames than the limit", writeClaimedTrack (folder / "high.wav", 192000, 192000u * 200u) },
        { "longer than six minutes", writeClaimedTrack (folder / "long.wav", 8000, 8000u * 361u) },
        { "no frames", writeClaimedTrack (folder / "empty.wav", 48000, 0) },
        { "rate below 8 kHz", writeConstantTrack (folder / "slow.wav", 7999.0, 1, 0.5, 0.1f) },
        { "not audio", [&] { auto f = folder / "notes.wav"; f.replaceWithText ("just words"); return f; }() },
        { "missing", folder / "missing.flac" },
    };
    for (const auto& c : cases)
    {
        // A fresh player for each case, never prepared. Loading and refusing work without
        // prepare().
        PracticePlayer player;
        player.load (c.file, 1.0f);
        const auto info = waitForResult (player);
        EXPECT_EQ (info.state, PracticePlayer::failed) << c.what;
        EXPECT_EQ (info.error, unsupported) << c.what;
        // The name comes from the file even when the file does not exist or is not audio.
        EXPECT_EQ (info.name, c.file.getFileNameWithoutExtension()) << c.what;
        EXPECT_EQ (info.duration, 0.0) << c.what;
        // A clipId of 0 means no rendition was made for this request.
        EXPECT_EQ (info.clipId, 0) << c.what;
    }
}

TEST (PracticePlayer, MemoryLimitCountsSourceKeptRenditionsAndTheNewOne)
{
    struct Case
    {
        std::int64_t frames;
        std::int64_t keptBytes;
        float speed;
        bool fits;
    };
    // Pairs one frame apart mark the boundary at unity and half speed. Eight kept bytes push the
    // largest fitting track over the limit, and a full limit already kept leaves no room even for
    // 1000 frames.
    const Case cases[] = {
        { 33'550'336, 0, 1.0f, true },
        { 33'550'337, 0, 1.0f, false },
        { 33'550'336, 8, 1.0f, false },
        // At half speed the rendition is twice as long.
        { 22'366'890, 0, 0.5f, true },
        { 22'366'891, 0, 0.5f, false },
        { 1000, PracticePlayer::memoryLimitBytes, 1.0f, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PracticePlayer::fitsMemory (c.frames, c.keptBytes, c.speed), c.fits)
            << c.frames << " frames, " << c.keptBytes << " kept bytes, speed " << c.speed;
}

TEST (PracticePlayer, ATrackTooLargeToRenderAtItsSpeedFails)
{
    korvane::test::TempFolder folder;
    // 96 kHz for four minutes: 184 MB decoded, and at half speed a 369 MB rendition on top.
    const auto file = writeClaimedTrack (folder / "large.wav", 96000, 96000u * 240u);
    PracticePlayer player;
    player.load (file, 0.5f);
    const auto info = waitForResult (player);
    EXPECT_EQ (info.state, PracticePlayer::failed);
    // This refusal has its own message, distinct from `unsupported`, so a memory refusal can be
    // told apart from an unplayable file.
    EXPECT_EQ (info.error, "This track needs too much memory. Use a shorter backing track.");
    EXPECT_EQ (info.name, "large");
    EXPECT_EQ (info.clipId, 0);
    // A refused rendition leaves nothing behind in the kept list.
    EXPECT_EQ (ombrel::PracticePlayerInspector::keptClips (player), 0u);
}

TEST (PracticePlayer, ARenditionNeverTakenIsFreedWhenANewerOneIsOffered)
{
    korvane::test::TempFolder folder;
    const auto file = writeConstantTrack (folder / "track.wav", rate, 2, 0.5, 0.25f);
    PracticePlayer player;

    // No audio thread takes anything: the list must not grow with every speed change.
    for (const auto speed : { 1.0f, 0.8f, 1.2f, 0.6f })
    {
        // Same file, new speed each time. The earlier rendition was only offered and never taken
        // by begin(), so it is freed.
        player.load (file, speed);
        const auto info = waitForResult (player);
        ASSERT_EQ (info.state, PracticePlayer::ready);
        EXPECT_EQ (ombrel::PracticePlayerInspector::keptClips (player), 1u);
        // The newest rendition is always the one on offer.
        EXPECT_EQ (ombrel::PracticePlayerInspector::pendingId (player), info.clipId);
    }

    // The one in use stays next to a newer one; once the newer one is taken, the old one goes.
    player.begin (false);
    player.setSpeed (1.0f);
    ASSERT_EQ (waitForResult (player).state, PracticePlayer::ready);
    // Two kept: the 0.6 rendition in use and the newly offered 1.0.
    EXPECT_EQ (ombrel::PracticePlayerInspector::keptClips (player), 2u);
    // Taking the 1.0 rendition retires the 0.6 one. Offering 1.5 then brings the count back to
    // two.
    player.begin (false);
    player.setSpeed (1.5f);
    ASSERT_EQ (waitForResult (player).state, PracticePlayer::ready);
    EXPECT_EQ (ombrel::PracticePlayerInspector::keptClips (player), 2u);
}

TEST (PracticePlayer, DecodesEveryBasicFormat)
{
    korvane::test::TempFolder folder;
    // One file per format JUCE registers as basic, each written at its largest bit depth by
    // writeTrack.
    for (const auto* name : { "track.wav", "track.aiff", "track.flac", "track.ogg" })
    {
        // 24000 frames at 48 kHz is 0.5 s. The left channel has amplitude 0.5 and the right 0.25.
        const auto file = writeTrack (folder / name, rate, 2, 24000,
                                      [] (int c, int i) { return (c == 0 ? 0.5f : 0.25f) * std::sin (0.0576f * (float) i); });
        PracticePlayer player;
        player.load (file, 1.0f);
        const auto info = waitForResult (player);
        ASSERT_EQ (info.state, PracticePlayer::ready) << name << ": " << info.error;
        EXPECT_EQ (info.name, "track") << name;
        EXPECT_NEAR (info.duration, 0.5, 0.01) << name;
        // The overview's highest value matches the louder channel's 0.5, within 0.05 to allow for
        // lossy Ogg.
        EXPECT_NEAR (*std::max_element (info.overview.begin(), info.overview.end()), 0.5f, 0.05f) << name;
    }
}

TEST (PracticePlayer, AMonoTrackPlaysOnBothOutputs)
{
    korvane::test::TempFolder folder;
    const auto file = writeTrack (folder / "mono.wav", rate, 1, 48000,
                                  [] (int, int i) { return 0.5f * std::sin (0.0576f * (float) i); });
    PracticePlayer player;
    startPlaying (player, file);

    const auto out = play (player, 0.5);
    EXPECT_GT (peak (out.left), 0.3f);
    // Exact equality: the single channel reaches both outputs sample for sample.
    EXPECT_EQ (out.left, out.right);
}

TEST (PracticePlayer, TheSameFileAtAnotherSpeedKeepsPlaceLoopAndOverview)
{
    korvane::test::TempFolder folder;
    // Linear ramps over 96000 frames (2 s). The left rises to 0.3 and the right to 0.6, so the
    // last overview entry shows the louder channel.
    const auto file = writeTrack (folder / "song.wav", rate, 2, 96000,
                                  [] (int c, int i) { return (c == 0 ? 0.3f : 0.6f) * (float) i / 96000.0f; });
    PracticePlayer player;
    startPlaying (player, file);
    const auto before = player.info();
    EXPECT_EQ (before.duration, 2.0);
    // Index 383 is read, so the overview holds at least 384 entries; its last one sits at the end
    // of the ramp.
    EXPECT_NEAR (before.overview[383], 0.6f, 0.01f);
    EXPECT_NEAR (before.overview[0], 0.0f, 0.01f);

    play (player, 0.5);
    const auto place = player.position.load();
    EXPECT_NEAR (place, 0.5, 0.001);
    player.loopStart = 0.25;
    player.loopEnd = 1.5;

    // setSpeed() takes effect at once on the calling thread. It stops playback and shows preparing
    // while keeping the old overview for display.
    player.setSpeed (0.75f);
    EXPECT_FALSE (player.playing.load());
    EXPECT_EQ (player.info().state, PracticePlayer::preparing);
    EXPECT_EQ (player.info().overview, before.overview);

    const auto after = waitForResult (player);
    ASSERT_EQ (after.state, PracticePlayer::ready);
    EXPECT_EQ (after.speed, 0.75f);
    // Each request gets the next clipId, here one more than the first load.
    EXPECT_EQ (after.clipId, before.clipId + 1);
    EXPECT_EQ (after.overview, before.overview);
    EXPECT_EQ (after.duration, 2.0);
    // Position and loop bounds carry over unchanged to the new rendition.
    EXPECT_EQ (player.position.load(), place);
    EXPECT_EQ (player.loopStart.load(), 0.25);
    EXPECT_EQ (player.loopEnd.load(), 1.5);

    // The new rendition continues where the old one was.
    player.playing = true;
    play (player, 1.0);
    // One second of output at 0.75 speed moves 0.75 track seconds, from 0.5 to 1.25.
    EXPECT_NEAR (player.position.load(), place + 0.75, 0.001);
}

TEST (PracticePlayer, AnotherFileResetsPlaceLoopAndOverview)
{
    korvane::test::TempFolder folder;
    const auto first = writeConstantTrack (folder / "first.wav", rate, 2, 1.0, 0.5f);
    const auto second = writeConstantTrack (folder / "second.wav", rate, 2, 1.0, 0.25f);
    PracticePlayer player;
    startPlaying (player, first);
    play (player, 0.4);
    setLoop (player, 0.1, 0.3);

    // load() of another file resets playback, place and loop before the worker has read anything.
    player.load (second, 1.0f);
    EXPECT_FALSE (player.playing.load());
    EXPECT_EQ (player.position.load(), 0.0);
    EXPECT_EQ (player.loopStart.load(), 0.0);
    EXPECT_EQ (player.loopEnd.load(), 0.0);
    EXPECT_FALSE (player.loopEnabled.load());
    // A seekRequest of 0 differs from the -1 that begin() leaves once it has taken a request. The
    // next block therefore starts the new track from its start.
    EXPECT_EQ (player.seekRequest.load(), 0.0);
    const auto preparing = player.info();
    EXPECT_EQ (preparing.name, "second");
    EXPECT_EQ (preparing.duration, 0.0);
    // While preparing, the overview is all zeros and the duration is 0.
    EXPECT_EQ (peak ({ preparing.overview.begin(), preparing.overview.end() }), 0.0f);

    const auto ready = waitForResult (player);
    ASSERT_EQ (ready.state, PracticePlayer::ready) << ready.error;
    // The constant track makes every overview entry 0.25.
    EXPECT_NEAR (ready.overview[100], 0.25f, 1e-6f);
    player.playing = true;
    play (player, 0.1);
    EXPECT_NEAR (player.position.load(), 0.1, 0.001);
}

TEST (PracticePlayer, PositionAdvancesBySpeedSecondsPerSecondOfOutput)
{
    korvane::test::TempFolder folder;
    const auto file = writeConstantTrack (folder / "long.wav", rate, 2, 3.0, 0.25f);
    for (const auto speed : { 0.5f, 1.0f, 1.5f })
    {
        PracticePlayer player;
        startPlaying (player, file, speed);
        play (player, 1.0);
        // After 1 s of output, position equals the speed: 0.5, 1.0 or 1.5. The 3 s track keeps
        // even 1.5 within its length.
        EXPECT_NEAR (player.position.load(), speed, 1e-6) << "speed " << speed;
    }
}

TEST (PracticePlayer, LevelFollowsItsLawWithinTheTrack)
{
    korvane::test::TempFolder folder;
    const auto file = writeConstantTrack (folder / "dc.wav", rate, 2, 1.0, 0.5f);
    struct Case
    {
        float db;
        float gain;
    };
    // −12 dB gives 10^(−12/20) ≈ 0.2511886, and +6 dB is held at unity. At −70 dB the expected
    // gain is 0.001, not 10^(−70/20).
    for (const auto c : { Case { -70.0f, 0.001f }, Case { 6.0f, 1.0f }, Case { 0.0f, 1.0f }, Case { -12.0f, 0.2511886f } })
    {
        PracticePlayer player;
        startPlaying (player, file);
        player.levelDb = c.db;
        const auto out = play (player, 0.5);
        // Sample 12000 is 0.25 s in. The tolerance is 1% of the expected gain, so the quiet cases
        // are judged as strictly as the loud ones.
        EXPECT_NEAR (out.left[12000], 0.5f * c.gain, 0.01f * c.gain) << c.db << " dB";
        EXPECT_NEAR (out.right[12000], 0.5f * c.gain, 0.01f * c.gain) << c.db << " dB";
    }
}

TEST (PracticePlayer, WithoutAValidLoopTheTrackEndsAndStops)
{
    korvane::test::TempFolder folder;
    const auto file = writeConstantTrack (folder / "short.wav", rate, 2, 0.5, 0.5f);
    struct Case
    {
        const char* what;
        bool enabled;
        double start, end;
    };
    // The track lasts 24000 samples. A loop of exactly 50 ms counts as invalid, as does an end
    // before the start, so both behave like no loop.
    const Case cases[] = {
        { "no loop", false, 0.1, 0.3 },
        { "a loop of exactly 50 ms", true, 0.1, 0.15 },
        { "a loop ending before it starts", true, 0.3, 0.1 },
    };
    for (const auto& c : cases)
    {
        PracticePlayer player;
        startPlaying (player, file);
        setLoop (player, c.start, c.end, c.enabled);
        const auto out = play (player, 1.0);
        EXPECT_FALSE (player.playing.load()) << c.what;
        // Reaching the end stops playback and puts the place back at the start.
        EXPECT_EQ (player.position.load(), 0.0) << c.what;
        // After the end nothing more is heard, not even the start of the track fading out.
        EXPECT_EQ (peak (out.left, 24100), 0.0f) << c.what;
        EXPECT_GT (peak (out.left, 0, 24000), 0.45f) << c.what;
    }
}

TEST (PracticePlayer, AValidLoopRepeatsAndEntersAtItsStart)
{
    korvane::test::TempFolder folder;
    const auto file = writeConstantTrack (folder / "short.wav", rate, 2, 0.5, 0.5f);
    PracticePlayer player;
    startPlaying (player, file);
    setLoop (player, 0.2, 0.3);

    // Starting before the loop jumps straight to its start.
    player.begin (true);
    float left = 0.0f, right = 0.0f;
    player.tick (left, right);
    EXPECT_NEAR (player.position.load(), 0.2 + 1.0 / rate, 1e-9);

    // Two seconds of output wrap the 0.1 s loop many times, yet playback continues inside its
    // bounds.
    play (player, 2.0);
    EXPECT_TRUE (player.playing.load());
    EXPECT_GE (player.position.load(), 0.2);
    EXPECT_LE (player.position.load(), 0.3);
}

TEST (PracticePlayer, StartsLoopEdgesAndPausesAreClickFree)
{
    korvane::test::TempFolder folder;
    const auto file = writeConstantTrack (folder / "dc.wav", rate, 2, 1.0, 0.5f);
    PracticePlayer player;
    startPlaying (player, file);
    setLoop (player, 0.2, 0.4);

    auto out = play (player, 1.0);
    player.playing = false;
    const auto pause = play (player, 0.2);
    out.left.insert (out.left.end(), pause.left.begin(), pause.left.end());

    // A hard edge on this track would be a step of 0.5; the fades keep every step tiny.
    float largestStep = std::abs (out.left[0]);
    for (size_t i = 1; i < out.left.size(); ++i)
        largestStep = std::max (largestStep, std::abs (out.left[i] - out.left[i - 1]));
    // Reaching 0.5 in steps under 0.01 takes more than 50 samples, so every start, loop edge and
    // pause is faded at least that long.
    EXPECT_LT (largestStep, 0.01f);
    // The loop edges dip to silence and the pause ends silent, holding its place.
    EXPECT_LT (*std::min_element (out.left.begin() + 24000, out.left.begin() + 48000), 0.01f);
    EXPECT_EQ (out.left.back(), 0.0f);
    const auto held = player.position.load();
    play (player, 0.1);
    // While paused, more blocks leave the place exactly where the fade-out ended.
    EXPECT_EQ (player.position.load(), held);
}

TEST (PracticePlayer, SeekingPastTheEndLandsOnTheDuration)
{
    korvane::test::TempFolder folder;
    const auto file = writeConstantTrack (folder / "short.wav", rate, 2, 0.5, 0.5f);
    PracticePlayer player;
    startPlaying (player, file);

    player.seekRequest = 0.25;
    player.begin (true);
    // begin() applies a pending seek and resets the request to −1, meaning none pending.
    EXPECT_EQ (player.position.load(), 0.25);
    EXPECT_EQ (player.seekRequest.load(), -1.0);

    player.seekRequest = 10.0;
    player.begin (true);
    // A seek beyond the track is clamped to its 0.5 s duration.
    EXPECT_EQ (player.position.load(), 0.5);
    play (player, 0.01);
    EXPECT_FALSE (player.playing.load());
    // From the end, the next slice finishes the track: playback stops and position returns to 0.
    EXPECT_EQ (player.position.load(), 0.0);
}

TEST (PracticePlayer, NothingPlaysWhileTheOutputIsNotAllowed)
{
    korvane::test::TempFolder folder;
    const auto file = writeConstantTrack (folder / "dc.wav", rate, 2, 1.0, 0.5f);
    PracticePlayer player;
    startPlaying (player, file);
    // With output not allowed, every block is silent and the place does not move, but playing
    // stays true.
    const auto out = play (player, 0.2, false);
    EXPECT_EQ (peak (out.left), 0.0f);
    EXPECT_EQ (player.position.load(), 0.0);
    EXPECT_TRUE (player.playing.load());
}

TEST (PracticePlayer, ALoadDuringRenderingIsAbandonedAndOnlyTheNewestPublishes)
{
    korvane::test::TempFolder folder;
    constexpr int longFrames = 60 * 44100;
    const auto longFile = writeConstantTrack (folder / "long.wav", 44100.0, 2, 60.0, 0.25f);
    const auto shortFile = writeConstantTrack (folder / "short.wav", 44100.0, 2, 0.1, 0.25f);
    PracticePlayer player;
    // Request numbers count every load and setSpeed call on this player, starting at 1.
    player.load (longFile, 0.8f); // request 1
    ASSERT_EQ (waitForResult (player).state, PracticePlayer::ready);

    // The rendition at the next speed (request 2) holds still a quarter of the way through until
    // a newer request has been made.
    std::atomic<bool> quarterReached { false }, newerRequested { false };
    std::atomic<std::int64_t> furthest { 0 };
    // Only request 2 is watched. exchange() makes the stall happen just once, at the first report
    // past a quarter, and it lasts until request 3 exists.
    ombrel::PracticePlayerInspector::onRenderProgress (player, [&] (std::int64_t request, std::int64_t frames) {
        if (request != 2)
            return;
        furthest = frames;
        if (frames >= longFrames / 4 && ! quarterReached.exchange (true))
            korvane::test::waitFor ([&] { return newerRequested.load(); }, std::chrono::seconds (60));
    });
    player.setSpeed (0.6f);
    // Request 3 is made only once request 2 is provably mid-render.
    ASSERT_TRUE (korvane::test::waitFor ([&] { return quarterReached.load(); }, std::chrono::seconds (60)));
    player.load (shortFile, 1.0f); // request 3
    newerRequested = true;
    const auto info = waitForResult (player);

    ASSERT_EQ (info.state, PracticePlayer::ready);
    EXPECT_EQ (info.name, "short");
    // The published rendition takes its request's number: 3, not the abandoned 2.
    EXPECT_EQ (info.clipId, 3);
    EXPECT_NEAR (info.duration, 0.1, 1e-9);
    EXPECT_EQ (ombrel::PracticePlayerInspector::pendingId (player), 3);
    // The interrupted rendition went no further than the chunk after the newer request.
    EXPECT_LT (furthest.load(), longFrames / 2);
}

// Speed changes from the message thread while the audio thread plays and the panel reads: the
// hand-over and the retirement of renditions must hold up (run under ThreadSanitizer too).
TEST (PracticePlayer, HammeredSpeedChangesRaceSafelyWithPlayback)
{
    korvane::test::TempFolder folder;
    const auto file = writeConstantTrack (folder / "short.wav", rate, 2, 0.25, 0.5f);
    PracticePlayer player;
    startPlaying (player, file);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    // Stands in for the audio thread, one 128-sample block per pass. The block counter lets the
    // main thread wait for real progress.
    std::thread audio ([&] {
        while (! stop.load())
        {
            player.begin (true);
            float left = 0.0f, right = 0.0f;
            for (int i = 0; i < 128; ++i)
                player.tick (left, right);
            ++blocks;
        }
    });

    // The audio thread plays a few blocks after every tenth change, however slowly the machine runs it.
    const auto playMore = [&] (long count) {
        // The target is taken relative to the count at the time of the call, so each call waits
        // for `count` new blocks.
        const auto target = blocks.load() + count;
        return korvane::test::waitFor ([&] { return blocks.load() >= target; }, std::chrono::seconds (30));
    };
    float lastSpeed = 1.0f;
    int changes = 0;
    for (; changes < 300; ++changes)
    {
        // changes % 11 runs 0 to 10, so speeds cycle from 0.5 to 1.5 in steps of 0.1.
        lastSpeed = 0.5f + 0.1f * (float) (changes % 11);
        player.setSpeed (lastSpeed);
        player.playing = true;
        // Seeks cycle through 0, 0.05, 0.1, 0.15 and 0.2 while the loop is switched on and off
        // every change.
        player.seekRequest = 0.05 * (changes % 5);
        player.loopEnabled = changes % 2 == 0;
        player.loopEnd = 0.2;
        (void) player.info();
        // On a 30 s stall the loop breaks, leaving changes below 300 for the assertion further
        // down.
        if (changes % 10 == 0 && ! playMore (2))
            break;
    }
    const auto info = waitForResult (player);
    // Ten more blocks let the audio thread take the newest rendition before the count is checked.
    const auto playedOn = playMore (10);
    // The thread is joined before any ASSERT can return from the test. Destroying a joinable
    // std::thread would call std::terminate.
    stop = true;
    audio.join();

    ASSERT_EQ (changes, 300) << "the audio thread stalled";
    ASSERT_TRUE (playedOn) << "the audio thread stalled";
    ASSERT_EQ (info.state, PracticePlayer::ready);
    EXPECT_EQ (info.speed, lastSpeed);
    // At most the rendition in use before the last one was taken, that one, and the newest.
    EXPECT_LE (ombrel::PracticePlayerInspector::keptClips (player), 3u);
}
