#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include <juce_audio_formats/juce_audio_formats.h>

#include "EngineTestSupport.h"
#include "PracticeTracks.h"
#include "engine/Engine.h"
#include "engine/LevelMatch.h"
#include "engine/PracticePlayer.h"
#include "model/Preset.h"
#include "platform/AudioFileCheck.h"
#include "support/AllocationGuard.h"
#include "support/TempHome.h"

// Every place that opens a user's audio file (a cabinet response, a backing track, an acoustic body
// response, the responses of a preset being level-matched) goes through the framework's WAV and AIFF
// readers, which trust the file's chunk headers.
namespace userAudioFilesTest
{
using ombrel::EffectType;
using ombrel::Engine;
using ombrel::PracticePlayer;
using ombrel::State;
using ombrel::typeIndex;

namespace
{
constexpr double rate = 48000.0;
const juce::String incompleteResponse = "The WAV impulse response is incomplete or unreadable.";
const juce::String responseLayout = "Use a mono/stereo WAV IR at 8-384 kHz.";
const juce::String undecodableTrack = "Could not decode the backing track.";
const juce::String trackChannels = "This track's channel layout cannot be played. Choose audio with 1 to 64 channels.";

/** An input that once broke a reader, as kept among the fuzzing seeds. */
juce::File knownBadInput (const char* target, const char* name)
{
    return korvane::test::sourceTree().getChildFile ("tests/fuzz/corpus").getChildFile (target).getChildFile (name);
}

/** A preset whose one block is a cabinet playing the user's response in `file`. */
State userResponsePreset (const juce::File& file)
{
    State state;
    for (auto& present : state.present)
        present = false;
    state.present[typeIndex (EffectType::cabinet)] = state.enabled[typeIndex (EffectType::cabinet)] = true;
    state.cabMode = 2;
    state.irPath = file.getFullPathName();
    return state;
}

juce::String openAsCabinetResponse (const juce::File& file)
{
    Engine engine;
    return engine.loadIR (file).getErrorMessage();
}

/** The way a body response chosen in the acoustic tools arrives: in a preset, prepared in the background and
    adopted by the audio thread. Empty once the preset plays with its response loaded. */
juce::String openAsPresetResponse (const juce::File& file)
{
    Engine engine;
    engine.prepare (rate, 128);
    if (engine.requestPreset (userResponsePreset (file)).failed())
        return "refused before preparation";
    juce::AudioBuffer<float> block (2, 128);
    juce::String error = "not adopted";
    korvane::test::waitFor ([&] {
        block.clear();
        engine.process (block);
        const auto status = engine.presetTransitionStatus();
        if (status.error.isNotEmpty())
            error = status.error;
        else if (! status.pending && status.liveGeneration == status.requestedGeneration)
            error = engine.irLoaded() ? juce::String() : juce::String ("adopted without its response");
        return error != "not adopted";
    }, std::chrono::seconds (60));
    return error;
}

juce::String openForLevelMatch (const juce::File& file)
{
    juce::AudioBuffer<float> phrase (1, (int) (2.5 * rate));
    for (int i = 0; i < phrase.getNumSamples(); ++i)
        phrase.setSample (0, i, 0.3f * (float) std::sin (0.0256 * i));
    const auto result = ombrel::LevelMatch::analyse (userResponsePreset (file), phrase, rate, -23.0f, {});
    return result.ok ? juce::String() : result.message;
}

juce::String openAsBackingTrack (const juce::File& file)
{
    PracticePlayer player;
    player.load (file, 1.0f);
    return korvane::test::waitForResult (player).error;
}

struct Opening
{
    const char* what;
    std::function<juce::String (const juce::File&)> open;
};

const Opening openings[] {
    { "cabinet response", openAsCabinetResponse },
    { "body response in a preset", openAsPresetResponse },
    { "response of a level-matched preset", openForLevelMatch },
    { "backing track", openAsBackingTrack },
};

/** Writes a short mono file with the framework's own writer for its extension, with `metadata` as the writer
    turns it into chunks of its own. */
juce::File writeWithFrameworkWriter (const juce::File& file, int bits, const juce::StringPairArray& metadata, int channels = 1)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (format == nullptr || stream == nullptr)
        return file;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) channels, bits, metadata, 0));
    if (writer == nullptr)
        return file;
    stream.release(); // the writer owns it now
    juce::AudioBuffer<float> samples (channels, (int) (0.25 * rate));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples.getNumSamples(); ++i)
            samples.setSample (c, i, 0.5f * std::exp (-(float) i / 20.0f));
    writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    return file;
}
} // namespace

// The fixture is a 1 KB WAV file whose "smpl" chunk claims 544 MB: the framework's reader allocated that much
// and then filled millions of loop entries. Every opening now refuses it with its own text first.
TEST (UserAudioFiles, AChunkClaimingMoreThanTheFileHoldsIsRefusedWithoutALargeAllocation)
{
    const auto lying = knownBadInput ("impulse_response", "wav-smpl-chunk-544MB.wav");
    ASSERT_TRUE (lying.existsAsFile()) << lying.getFullPathName();
    ASSERT_LT (lying.getSize(), 2048);
    EXPECT_EQ (ombrel::platform::audiofile::check (lying).verdict, ombrel::platform::audiofile::Verdict::damaged);

    const juce::String expected[] { incompleteResponse, incompleteResponse, incompleteResponse, undecodableTrack };
    for (size_t i = 0; i < std::size (openings); ++i)
    {
        korvane::test::LargestAllocationWatch watch;
        EXPECT_EQ (openings[i].open (lying), expected[i]) << openings[i].what;
        // Every opening itself allocates far less; the refused claim alone was 544 MB.
        EXPECT_LT (watch.largest(), std::size_t { 64 } << 20) << openings[i].what;
    }
}

// RF64 files whose "ds64" chunk gives a RIFF size of -16 or 2^63 - 1: the framework's reader takes it unsigned and
// reads every chunk, the check took it signed and read none. Behind it, 2000 channels (a frame wider than the
// reader's pass: the player hung, and its end with it) or a "smpl" chunk claiming 16 MB (1.2 GB of metadata).
TEST (UserAudioFiles, Rf64FilesWhoseSizesNoFileHasAreRefusedByEveryOpening)
{
    const juce::String expected[] { incompleteResponse, incompleteResponse, incompleteResponse, undecodableTrack };
    for (const auto* name : { "rf64-negative-riff-size-2000-channels.wav", "rf64-riff-size-overflow-2000-channels.wav",
                              "rf64-negative-riff-size-smpl-chunk-16MB.wav" })
    {
        const auto file = knownBadInput ("backing_track", name);
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_EQ (ombrel::platform::audiofile::check (file).verdict, ombrel::platform::audiofile::Verdict::damaged) << name;
        for (size_t i = 0; i < std::size (openings); ++i)
        {
            korvane::test::LargestAllocationWatch watch;
            EXPECT_EQ (openings[i].open (file), expected[i]) << name << " as " << openings[i].what;
            EXPECT_LT (watch.largest(), std::size_t { 64 } << 20) << name << " as " << openings[i].what;
        }
    }
}

// An AIFF file claiming 32769 channels has a frame wider than the framework's reader decodes per pass: it read
// 0 frames per pass for ever, and the player's end waited on it.
TEST (UserAudioFiles, ABackingTrackWithMoreChannelsThanCanBeReadFailsAndThePlayerEnds)
{
    const auto wide = knownBadInput ("backing_track", "aiff-32769-channels.aif");
    ASSERT_TRUE (wide.existsAsFile()) << wide.getFullPathName();
    {
        PracticePlayer player;
        player.load (wide, 1.0f);
        const auto info = korvane::test::waitForResult (player);
        EXPECT_EQ (info.state, PracticePlayer::failed);
        EXPECT_EQ (info.error, trackChannels);
    } // the player's end returns: its worker is not stuck in a read

    EXPECT_EQ (openAsCabinetResponse (wide), "Choose a mono or stereo WAV cabinet impulse response.");
}

// A WAV file of 65 channels from the framework's own writer: every opening names the channels as the fault.
TEST (UserAudioFiles, AFileWithTooManyChannelsIsRefusedForItsChannels)
{
    korvane::test::TempFolder folder;
    const auto wide = writeWithFrameworkWriter (folder / "wide.wav", 16, {}, 65);
    ASSERT_EQ (ombrel::platform::audiofile::check (wide).verdict, ombrel::platform::audiofile::Verdict::unsupportedChannels);

    const juce::String expected[] { responseLayout, responseLayout, responseLayout, trackChannels };
    for (size_t i = 0; i < std::size (openings); ++i)
        EXPECT_EQ (openings[i].open (wide), expected[i]) << openings[i].what;
}

TEST (UserAudioFiles, FilesFromTheFrameworksOwnWritersStillOpen)
{
    korvane::test::TempFolder folder;
    juce::StringPairArray wavChunks; // "bext", "smpl", "cue " and "LIST"
    wavChunks.set (juce::WavAudioFormat::bwavDescription, "take 3");
    wavChunks.set ("NumSampleLoops", "1");
    wavChunks.set ("Loop0Start", "100");
    wavChunks.set ("Loop0End", "9000");
    wavChunks.set ("NumCuePoints", "1");
    wavChunks.set ("Cue0Identifier", "1");
    wavChunks.set ("Cue0Offset", "480");
    wavChunks.set ("IART", "the band");
    juce::StringPairArray aiffChunks; // "MARK", "COMT" and "INST"
    aiffChunks.set ("NumCuePoints", "1");
    aiffChunks.set ("Cue0Identifier", "1");
    aiffChunks.set ("Cue0Offset", "480");
    aiffChunks.set ("CueLabel0Identifier", "1");
    aiffChunks.set ("CueLabel0Text", "verse");
    aiffChunks.set ("NumCueNotes", "1");
    aiffChunks.set ("CueNote0Identifier", "1");
    aiffChunks.set ("CueNote0Text", "louder");
    aiffChunks.set ("MidiUnityNote", "60");

    struct Case
    {
        const char* name;
        int bits;
        const juce::StringPairArray* chunks;
    };
    const juce::StringPairArray none;
    const Case cases[] {
        { "plain16.wav", 16, &none }, { "plain24.wav", 24, &none }, { "float32.wav", 32, &none },
        { "chunks16.wav", 16, &wavChunks }, { "chunks24.wav", 24, &wavChunks }, { "chunks32.wav", 32, &wavChunks },
        { "plain16.aif", 16, &none }, { "plain24.aif", 24, &none },
        { "chunks16.aif", 16, &aiffChunks }, { "chunks24.aif", 24, &aiffChunks },
    };
    for (const auto& c : cases)
    {
        const auto file = writeWithFrameworkWriter (folder / c.name, c.bits, *c.chunks);
        const auto layout = ombrel::platform::audiofile::check (file);
        EXPECT_EQ (layout.verdict, ombrel::platform::audiofile::Verdict::readable) << c.name;
        EXPECT_GT (layout.dataOffset, 0) << c.name;

        for (const auto& opening : openings)
        {
            // Responses are WAV files only; a backing track may be either.
            if (file.hasFileExtension ("wav") || juce::String (opening.what) == "backing track")
            {
                EXPECT_EQ (opening.open (file), juce::String()) << c.name << " as " << opening.what;
            }
        }
    }
}
} // namespace userAudioFilesTest
