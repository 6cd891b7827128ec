/*
 * Tests the capture that records a take and publishes it to a folder. Each test arms a take with
 * start, fills the three-channel buffer and position itself as the audio callback would, marks it
 * finished, then calls save. save writes input.wav from channel 0 and output.wav from channels 1
 * and 2 into a hidden staging folder beside the target, runs the caller's writer there, then swaps
 * the folders. The transactionName and moveEntry hooks let tests force a name clash or failing
 * moves; on any failure the take stays finished so the save can be retried.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/DiagnosticCapture.h"
#include "support/AllocationGuard.h"
#include "support/TempHome.h"
#include "support/WavFile.h"

namespace diagnosticCaptureTest
{
using ombrel::DiagnosticCapture;
using korvane::test::readWav;
using korvane::test::TempFolder;
using korvane::test::WavContent;

namespace
{
// Three known signals, one per buffer channel, so each WAV sample can be checked against its
// source; right repeats every 1000 frames inside [-0.25, -0.1501], so a shifted or swapped channel
// shows.
float dry (int i) { return 0.8f * std::sin (0.003f * (float) i); }
float left (int i) { return 0.5f * std::cos (0.011f * (float) i); }
float right (int i) { return -0.25f + 0.0001f * (float) (i % 1000); }

/** Arms a take and writes `frames` known samples as the device callback would, then finishes it. */
void holdTake (DiagnosticCapture& capture, int frames, double rate = 48000.0)
{
    // One second at `rate` gives a capacity of `rate` frames, so `frames` must not exceed it; the
    // tests use at most 30000 at 44100 Hz.
    ASSERT_TRUE (capture.start (rate, 1));
    for (int i = 0; i < frames; ++i)
    {
        // Channel 0 ends up in input.wav and channels 1 and 2 in output.wav, as the checks in the
        // save test show.
        capture.buffer.setSample (0, i, dry (i));
        capture.buffer.setSample (1, i, left (i));
        capture.buffer.setSample (2, i, right (i));
    }
    // position is the frame count save writes; the release store makes the sample writes above
    // visible to a thread that loads the state with acquire.
    capture.position = frames;
    capture.state.store (DiagnosticCapture::finished, std::memory_order_release);
}

/** Every entry below `folder` by relative path, with the text of files ("<folder>" for folders, "<other>" for
    links and pipes, which are never opened). */
std::map<juce::String, juce::String> contentOf (const juce::File& folder)
{
    // Keyed by relative path so two snapshots of a tree compare with a single ==.
    std::map<juce::String, juce::String> content;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        // lstat rather than stat classifies a link itself, never its target, so dangling links and
        // links to folders are recorded as "<other>" too.
        struct stat info {};
        ::lstat (file.getFullPathName().toRawUTF8(), &info);
        // A named pipe is never read, since opening one for reading blocks until some writer
        // appears.
        content[file.getRelativePathFrom (folder)] = S_ISDIR (info.st_mode)   ? juce::String ("<folder>")
                                                     : S_ISREG (info.st_mode) ? file.loadFileAsString()
                                                                              : juce::String ("<other>");
    }
    return content;
}

/** Names in `parent` that start with "." (a staging or previous folder left behind). */
juce::StringArray hiddenEntries (const juce::File& parent)
{
    juce::StringArray names;
    // Not recursive: only entries directly in `parent` count, so a ".hidden" file inside a take
    // folder is not reported.
    for (const auto& file : parent.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        names.add (file.getFileName());
    return names;
}

void symlinkTo (const juce::File& target, const juce::File& link)
{
    // A failed ASSERT here returns only from this helper; the calling test carries on.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
}

/** An existing take folder holding the four files of an older take and files of the user's. */
void writeOlderTake (const juce::File& folder)
{
    // preset-end.ombrel is one the writers replace, while mix.txt, .hidden and the nested notes
    // folder are the user's files that save must carry over.
    folder.getChildFile ("notes").createDirectory();
    folder.getChildFile ("input.wav").replaceWithText ("old input");
    folder.getChildFile ("output.wav").replaceWithText ("old output");
    folder.getChildFile ("preset-end.ombrel").replaceWithText ("old end");
    folder.getChildFile ("mix.txt").replaceWithText ("mine");
    folder.getChildFile (".hidden").replaceWithText ("hidden");
    folder.getChildFile ("notes/take.txt").replaceWithText ("nested");
}
} // namespace

// Capacity is rate times the seconds clamped to 1..120: 0 and -3 seconds give one second, 500
// gives 120; 22050.5 Hz for 2 s gives 44101. Rates outside 8000..192000 Hz, NaN and infinity are
// refused.
TEST (DiagnosticCapture, StartArmsATakeOfOneTo120SecondsAtARecordableRate)
{
    struct Case
    {
        double rate;
        int seconds;
        int capacity; // 0: refused
    };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& c : { Case { 48000.0, 0, 48000 }, Case { 48000.0, 500, 48000 * 120 }, Case { 44100.0, 20, 882000 },
                           Case { 8000.0, -3, 8000 }, Case { 192000.0, 8, 1536000 }, Case { 22050.5, 2, 44101 },
                           Case { 7999.0, 20, 0 }, Case { 192001.0, 20, 0 }, Case { nan, 20, 0 },
                           Case { std::numeric_limits<double>::infinity(), 20, 0 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.seconds) + " s");
        DiagnosticCapture capture;
        // Set beforehand so a successful start is seen to clear it and a refusal to leave it set.
        capture.stopRequested = true;
        const bool armed = capture.start (c.rate, c.seconds);
        EXPECT_EQ (armed, c.capacity > 0);
        if (! armed)
        {
            // A refusal leaves no buffer behind: state idle, capacity 0 and an empty buffer.
            EXPECT_EQ (capture.state.load(), DiagnosticCapture::idle);
            EXPECT_EQ (capture.capacity, 0);
            EXPECT_EQ (capture.buffer.getNumSamples(), 0);
            EXPECT_TRUE (capture.stopRequested.load()) << "a refusal changes nothing";
            continue;
        }
        EXPECT_EQ (capture.state.load(), DiagnosticCapture::recording);
        EXPECT_EQ (capture.capacity, c.capacity);
        EXPECT_EQ (capture.sampleRate, c.rate);
        EXPECT_EQ (capture.position, 0);
        EXPECT_FALSE (capture.stopRequested.load());
        EXPECT_EQ (capture.buffer.getNumChannels(), 3);
        EXPECT_EQ (capture.buffer.getNumSamples(), c.capacity);
    }
}

// A second start neither replaces a running take (capacity stays 48000 × 2) nor discards a
// finished one that has not been saved.
TEST (DiagnosticCapture, StartRefusesWhileATakeRunsOrIsHeld)
{
    DiagnosticCapture capture;
    ASSERT_TRUE (capture.start (48000.0, 2));
    EXPECT_FALSE (capture.start (44100.0, 1));
    EXPECT_EQ (capture.capacity, 96000);

    capture.position = 10;
    // Stored directly to model a take the callback has finished.
    capture.state = DiagnosticCapture::finished;
    EXPECT_FALSE (capture.start (48000.0, 1));
    EXPECT_EQ (capture.position, 10);
    EXPECT_EQ (capture.state.load(), DiagnosticCapture::finished);
}

// Re-arming at the same rate and length must reuse the same memory and clear what the previous
// take wrote.
TEST (DiagnosticCapture, ATakeOfTheSameLengthReusesTheBufferWithoutAllocatingAndStartsSilent)
{
    DiagnosticCapture capture;
    holdTake (capture, 480);
    const auto* memory = capture.buffer.getReadPointer (0);
    // Dropping the held take by hand, since start refuses while a take is finished.
    capture.state = DiagnosticCapture::idle;

    // Cleared first so allocations made while holding the earlier take are not counted against
    // start.
    korvane::test::resetRealtimeViolations();
    {
        korvane::test::RealtimeGuard guard;
        ASSERT_TRUE (capture.start (48000.0, 1));
        const auto violations = guard.violations();
        EXPECT_TRUE (violations.clean()) << violations.allocations << " allocations, " << violations.frees << " frees";
    }
    EXPECT_EQ (capture.buffer.getReadPointer (0), memory);
    // Only the first 480 frames held samples, so those are the ones that must now read zero.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ (capture.buffer.findMinMax (channel, 0, 480), juce::Range<float> (0.0f, 0.0f)) << channel;
}

TEST (DiagnosticCapture, SaveWritesTwo24BitFilesOfTheWrittenSamplesAndReturnsToIdle)
{
    TempFolder temp;
    const auto folder = (temp / "Ombrel Recordings").getChildFile ("20260101-120000-0a1b2c3d");
    DiagnosticCapture capture;
    holdTake (capture, 30000, 44100.0);

    juce::File stagingSeen;
    // The writer runs in the staging folder after both WAV files exist, and its Result decides
    // whether the take is published.
    const auto result = capture.save (folder, [&] (const juce::File& staging) {
        stagingSeen = staging;
        EXPECT_TRUE (staging.getChildFile ("input.wav").existsAsFile());
        EXPECT_TRUE (staging.getChildFile ("output.wav").existsAsFile());
        return staging.getChildFile ("preset-end.ombrel").replaceWithText ("end") ? juce::Result::ok()
                                                                                  : juce::Result::fail ("no end");
    });
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // Only a successful save releases the take; the failure tests below expect finished.
    EXPECT_EQ (capture.state.load(), DiagnosticCapture::idle);

    // The staging folder is hidden beside the take folder and named after it and one full UUID.
    EXPECT_EQ (stagingSeen.getParentDirectory(), folder.getParentDirectory());
    EXPECT_TRUE (stagingSeen.getFileName().startsWith (".20260101-120000-0a1b2c3d.staging-"));
    // The part after the last hyphen has 32 characters, so the UUID carries no hyphens of its own.
    EXPECT_EQ (stagingSeen.getFileName().fromLastOccurrenceOf ("-", false, false).length(), 32);
    // After publishing, neither the staging folder nor a folder for the previous take is left
    // beside the target.
    EXPECT_FALSE (stagingSeen.exists());
    EXPECT_TRUE (hiddenEntries (folder.getParentDirectory()).isEmpty());
    EXPECT_EQ (folder.getChildFile ("preset-end.ombrel").loadFileAsString(), "end");

    // Values go through 24-bit integers: each is within one step (2^-23) of what was captured, as the writer keeps
    // the upper 24 bits of each sample.
    constexpr float step = 1.0f / 8388608.0f;
    const auto input = readWav (folder.getChildFile ("input.wav"));
    const auto output = readWav (folder.getChildFile ("output.wav"));
    for (const WavContent* wav : { &input, &output })
    {
        EXPECT_EQ (wav->bits, 24);
        EXPECT_FALSE (wav->floating);
        // The rate given to start reaches the files unchanged.
        EXPECT_EQ (wav->rate, 44100.0);
        EXPECT_EQ (wav->frames, 30000);
    }
    ASSERT_EQ (input.channels, 1);
    ASSERT_EQ (output.channels, 2);
    // ASSERT stops at the first differing frame instead of reporting up to 90000 failures.
    for (int i = 0; i < 30000; ++i)
    {
        ASSERT_NEAR (input.samples.getSample (0, i), dry (i), step) << i;
        ASSERT_NEAR (output.samples.getSample (0, i), left (i), step) << i;
        ASSERT_NEAR (output.samples.getSample (1, i), right (i), step) << i;
    }

    // A finished take of nothing gives two empty files.
    const auto empty = temp / "empty";
    // Zero frames still arm, finish and save; output.wav keeps its two channels with no frames.
    holdTake (capture, 0);
    // An empty writer function is accepted and only the two WAV files are written.
    ASSERT_TRUE (capture.save (empty, {}).wasOk());
    EXPECT_EQ (readWav (empty.getChildFile ("input.wav")).frames, 0);
    EXPECT_EQ (readWav (empty.getChildFile ("output.wav")).channels, 2);
}

// Existing entries are copied into staging before the writer runs, so files save does not write
// survive and preset-end.ombrel is whatever the writer leaves.
TEST (DiagnosticCapture, SavingIntoAnExistingFolderKeepsItsOtherFilesAndReplacesTheTakes)
{
    TempFolder temp;
    const auto folder = temp / "take";
    writeOlderTake (folder);
    DiagnosticCapture capture;
    holdTake (capture, 4800);

    const auto result = capture.save (folder, [] (const juce::File& staging) {
        EXPECT_EQ (staging.getChildFile ("mix.txt").loadFileAsString(), "mine") << "copied before the writer runs";
        staging.getChildFile ("preset-end.ombrel").replaceWithText ("new end");
        return juce::Result::ok();
    });
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ (folder.getChildFile ("mix.txt").loadFileAsString(), "mine");
    EXPECT_EQ (folder.getChildFile (".hidden").loadFileAsString(), "hidden");
    EXPECT_EQ (folder.getChildFile ("notes/take.txt").loadFileAsString(), "nested");
    EXPECT_EQ (folder.getChildFile ("preset-end.ombrel").loadFileAsString(), "new end");
    EXPECT_EQ (readWav (folder.getChildFile ("input.wav")).frames, 4800);
    EXPECT_EQ (readWav (folder.getChildFile ("output.wav")).frames, 4800);
    EXPECT_TRUE (hiddenEntries (temp.path()).isEmpty()) << hiddenEntries (temp.path()).joinIntoString (", ");
}

TEST (DiagnosticCapture, AFailedSaveKeepsTheTakeAndLeavesTheFolderAsItWas)
{
    struct Case
    {
        const char* what;
        // prepare builds whatever should already sit at the take path; an empty writer means ok.
        std::function<void (const juce::File& folder)> prepare; // the folder's parent exists; the folder does not
        std::function<juce::Result (const juce::File& folder, const juce::File& staging)> writer;
        juce::String expected; // the error, or its beginning when it ends with a path
        // false where the writer itself changes the folder, so its contents are not compared.
        bool folderUnchanged = true;
    };
    const juce::String links ("Cannot save a recording folder containing symbolic links.");
    const juce::String abnormal ("Choose a normal recording folder.");
    const juce::String unchanged ("Cannot publish recording. The original folder is unchanged; retry saving.");

    const Case cases[] {
        { "a link nested two folders down",
          [&] (const juce::File& f) {
              writeOlderTake (f);
              f.getChildFile ("notes/deeper").createDirectory();
              symlinkTo (f.getChildFile ("mix.txt"), f.getChildFile ("notes/deeper/link.txt"));
          },
          {}, links },
        { "a dangling link", [&] (const juce::File& f) {
              writeOlderTake (f);
              symlinkTo (f.getSiblingFile ("nowhere"), f.getChildFile ("gone"));
          },
          {}, links },
        { "a linked folder", [&] (const juce::File& f) {
              writeOlderTake (f);
              symlinkTo (f.getParentDirectory(), f.getChildFile ("up"));
          },
          {}, links },
        { "folders nested 66 deep", [&] (const juce::File& f) {
              writeOlderTake (f);
              auto deep = f;
              for (int i = 0; i < 66; ++i)
                  deep = deep.getChildFile ("d");
              deep.createDirectory();
          },
          {}, "Recording folder nesting is too deep." },
        { "a named pipe", [&] (const juce::File& f) {
              writeOlderTake (f);
              ASSERT_EQ (::mkfifo (f.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
          },
          {}, "Cannot preserve an existing recording file." },
        { "a take folder that is a link", [&] (const juce::File& f) {
              // The take path itself is a link to a real folder beside it.
              f.getSiblingFile ("real").createDirectory();
              symlinkTo (f.getSiblingFile ("real"), f);
          },
          {}, abnormal },
        { "a take folder that is a file", [] (const juce::File& f) { f.replaceWithText ("file"); }, {}, abnormal },
        { "a failing extra writer", [] (const juce::File& f) { writeOlderTake (f); },
          [] (const juce::File&, const juce::File&) { return juce::Result::fail ("Cannot write preset."); },
          "Cannot write preset." },
        { "a folder that appears meanwhile", [] (const juce::File&) {},
          [] (const juce::File& f, const juce::File&) {
              // The target did not exist when save began; publishing then refuses to put the new
              // take over a folder that appeared meanwhile.
              f.createDirectory();
              return juce::Result::ok();
          },
          unchanged, false },
        { "an existing folder that goes away meanwhile", [] (const juce::File& f) { writeOlderTake (f); },
          [] (const juce::File& f, const juce::File&) {
              // With the old folder gone, moving it aside fails before the new take is moved in.
              f.deleteRecursively();
              return juce::Result::ok();
          },
          "Cannot preserve the original recording folder before publishing.", false },
        // The staging folder vanishes, so the new content cannot be moved in: the older take is moved back.
        { "a staging folder that goes away meanwhile", [] (const juce::File& f) { writeOlderTake (f); },
          [] (const juce::File&, const juce::File& staging) {
              // Removing staging makes the move in fail after the old take was moved aside, so it
              // is moved back and the folder reads as before.
              staging.deleteRecursively();
              return juce::Result::ok();
          },
          unchanged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder temp;
        const auto folder = temp / "take";
        c.prepare (folder);
        const auto before = contentOf (folder);

        DiagnosticCapture capture;
        holdTake (capture, 960);
        // Passes the case's writer the take path as well as staging, so a case can change the
        // target mid-save.
        const auto result = capture.save (folder, [&] (const juce::File& staging) {
            return c.writer ? c.writer (folder, staging) : juce::Result::ok();
        });

        EXPECT_EQ (result.getErrorMessage(), c.expected);
        // Every failure keeps the take and its 960 frames held, so the user can retry saving.
        EXPECT_EQ (capture.state.load(), DiagnosticCapture::finished) << "the take stays held";
        EXPECT_EQ (capture.position, 960);
        if (c.folderUnchanged)
        {
            EXPECT_EQ (contentOf (folder), before);
        }
        // Nothing hidden may remain in the parent, whichever step failed.
        EXPECT_TRUE (hiddenEntries (temp.path()).isEmpty()) << hiddenEntries (temp.path()).joinIntoString (", ");
    }
}

TEST (DiagnosticCapture, ATransactionNameInUseIsRefusedBeforeAnythingIsWritten)
{
    for (const char* taken : { ".take.staging-t1", ".take.previous-t1" })
    {
        SCOPED_TRACE (taken);
        TempFolder temp;
        const auto folder = temp / "take";
        writeOlderTake (folder);
        (temp / taken).getChildFile ("mine.txt").create();
        const auto before = contentOf (temp.path());

        DiagnosticCapture capture;
        // A fixed transaction name makes the staging and previous names known in advance:
        // ".take.staging-t1" and ".take.previous-t1".
        capture.transactionName = [] { return juce::String ("t1"); };
        holdTake (capture, 960);
        bool wrote = false;
        const auto result = capture.save (folder, [&] (const juce::File&) {
            wrote = true;
            return juce::Result::ok();
        });

        // The clash is found before the writer runs, and the entry in the way, with its file, is
        // left as it was.
        EXPECT_EQ (result.getErrorMessage(), "Cannot create a unique recording transaction.");
        EXPECT_FALSE (wrote);
        EXPECT_EQ (capture.state.load(), DiagnosticCapture::finished) << "the take stays held";
        EXPECT_EQ (contentOf (temp.path()), before) << "the folder and the entry in the way are untouched";
    }
}

TEST (DiagnosticCapture, APublishWhoseMoveBackFailsNamesWhereTheOlderTakeIsKept)
{
    TempFolder temp;
    const auto folder = temp / "take";
    writeOlderTake (folder);
    const auto older = contentOf (folder);

    // Moving the older take aside works; moving the new take in and the older one back both fail.
    DiagnosticCapture capture;
    capture.transactionName = [] { return juce::String ("t2"); };
    std::vector<std::pair<juce::String, juce::String>> moves;
    // Each move is recorded; only the first (the size is 1 right after that call's emplace_back)
    // really happens, so the older take ends up aside and both later moves fail.
    capture.moveEntry = [&] (const juce::File& from, const juce::File& to) {
        moves.emplace_back (from.getFileName(), to.getFileName());
        return moves.size() == 1 && from.moveFileTo (to);
    };
    holdTake (capture, 960);
    const auto result = capture.save (folder, {});

    const auto previous = temp / ".take.previous-t2";
    EXPECT_EQ (result.getErrorMessage(),
               "Recording publish failed. Original files are retained at " + previous.getFullPathName());
    // Publish order: old folder aside, staging in, and after that fails, the old folder back.
    const std::vector<std::pair<juce::String, juce::String>> expectedMoves {
        { "take", ".take.previous-t2" }, { ".take.staging-t2", "take" }, { ".take.previous-t2", "take" }
    };
    EXPECT_EQ (moves, expectedMoves);
    // The take path is left empty and the message points at the previous folder, where the older
    // take is whole.
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (contentOf (previous), older) << "the older take is whole where the message says";
    // The staging folder is removed even though publishing failed.
    EXPECT_EQ (hiddenEntries (temp.path()), juce::StringArray (".take.previous-t2")) << "the staging folder is gone";
    EXPECT_EQ (capture.state.load(), DiagnosticCapture::finished) << "the take stays held";
    EXPECT_EQ (capture.position, 960);
}

TEST (DiagnosticCapture, SaveRefusesATakeThatIsNotFinishedAndAnEmptyFolder)
{
    TempFolder temp;
    DiagnosticCapture capture;
    // Idle and recording takes are both refused with the same message, and the target folder is
    // not created.
    EXPECT_EQ (capture.save (temp / "idle", {}).getErrorMessage(), "Recording is not ready");
    ASSERT_TRUE (capture.start (48000.0, 1));
    EXPECT_EQ (capture.save (temp / "running", {}).getErrorMessage(), "Recording is not ready");
    EXPECT_FALSE ((temp / "running").exists());

    capture.state = DiagnosticCapture::finished;
    // A default-constructed File has no path and is refused like an abnormal folder.
    EXPECT_EQ (capture.save (juce::File(), {}).getErrorMessage(), "Choose a normal recording folder.");

    // A parent that cannot be created reports the file layer's reason.
    (temp / "blocked").replaceWithText ("a file where the recordings folder belongs");
    // The recordings folder's path is taken by a file, so creating the parent fails and its reason
    // is passed on; the take stays held.
    const auto blocked = capture.save ((temp / "blocked").getChildFile ("take"), {});
    EXPECT_TRUE (blocked.failed());
    EXPECT_TRUE (blocked.getErrorMessage().isNotEmpty());
    EXPECT_EQ (capture.state.load(), DiagnosticCapture::finished);
}

} // namespace diagnosticCaptureTest
