/*
 * Runs the feature panel audit into a temporary folder and collects each (passed, text) report it
 * hands to its callback. The first test checks that there are exactly 65 reports, that each
 * matches the expected text at the same position and that each passed. It also checks that the
 * nine practice screenshots decode with enough colours and that no fixture folder is left behind.
 * The second test makes the target's parent read-only and, when running as root, narrows the
 * thread's file-system identity around the call, so the audit must stop after its first check.
 */
#include <gtest/gtest.h>

#include "../KeptRun.h"
#include "platform/PngImage.h"
#include "selfcheck/FeaturePanelAudit.h"
#include "support/TempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// The feature panel audit on its own, as the product run calls it: every check it hands over, in order.
namespace featurePanelAuditTest
{
namespace
{
using korvane::test::TempFolder;
using Reports = std::vector<std::pair<bool, juce::String>>;

// The lambda appends pairs in the order the audit reports them, so a vector index is a check's
// position, which the test compares against expectedTexts.
Reports runAudit (const juce::File& folder)
{
    Reports reports;
    ombrel::FeaturePanelAudit::run ([&reports] (bool ok, const juce::String& text) { reports.emplace_back (ok, text); },
                                    folder);
    return reports;
}

/** The audit with file access checked as an unprivileged user, so that a read-only folder stops it even when the
    tests run as root. The file-system identity belongs to the calling thread alone. */
Reports runAuditWithoutFilePrivilege (const juce::File& folder)
{
    // Only root needs narrowing, since an ordinary user is already refused by the 0555 mode; the
    // gid is switched before the uid and restored after it, in reverse order.
    const bool root = ::geteuid() == 0;
    if (root)
    {
        ::setfsgid (65534);
        ::setfsuid (65534);
    }
    // The audit runs on this same thread, so the switched file-system identity covers all of its
    // file access.
    auto reports = runAudit (folder);
    if (root)
    {
        ::setfsuid (0);
        ::setfsgid (0);
    }
    return reports;
}

/** The texts of the checks in the order the audit makes them. */
juce::StringArray expectedTexts()
{
    // Order is significant: the test compares by index, so inserting, removing or moving a check
    // shifts every later comparison.
    juce::StringArray texts { "Panel audit creates its own writable fixture",
                              "Panel audit writes a short backing fixture",
                              "Panel audit backing preparation completes",
                              "Reopening Practice shows the actual prepared tempo instead of 100 percent",
                              "Keyboard and accessible playback-position changes request a seek",
                              "Playback polling updates the timeline without requesting a seek",
                              "Pending keyboard tempo edit survives status polling",
                              "Mouse drag-end seeking remains available",
                              "Waveform scrubbing seeks through the same accessible timeline",
                              "Paused waveform seek remains visible during status polling before the next audio callback",
                              "Practice position and tempo sliders expose meaningful accessible names",
                              "A and B markers enable a valid phrase repeat section",
                              "Moving A beyond B clears an invalid repeat instead of leaving an inverted loop active",
                              "Looper footswitch mode reaches its settings owner callback",
                              "Finish loop publishes playback instead of replacing the recording in progress",
                              "Looper playback volume updates its own signal path",
                              "Practice metronome controls reach the existing device-only click",
                              "Practice BPM delegates through its preset owner instead of rewriting engine state",
                              "Eight-second original-input takes remain available" };

    // Three sizes times three pages times three texts adds 27 entries; with 19 before and 19
    // after, the total is 65. Only the first text of each triple names its size and page, for
    // example "Every visible Practice control fits at 960x660 page 2".
    for (const auto* size : { "760x600", "960x660", "1120x700" })
        for (int page = 0; page < 3; ++page)
            texts.addArray ({ "Every visible Practice control fits at " + juce::String (size) + " page " + juce::String (page),
                              "Practice content and metronome retain a consistent footer gap",
                              "Practice responsive audit saves its actual component screenshot" });

    texts.addArray ({ "Practice retry audit starts an isolated capture",
                      "Completed unsaved capture exposes enabled Practice retry while locking duration",
                      "Practice retry forwards one owner callback without replacing the retained capture",
                      "Capture remains saveable after the Practice retry request",
                      "Successful save restores Practice recording and duration controls",
                      "Renaming the selected lead scene retains that scene selection",
                      "Replace after rename updates Lead and leaves Intro unchanged",
                      "Failed scene save restores the name and current selection",
                      "Failed scene capture preserves the existing set and selected scene",
                      "Capturing a new scene selects the newly captured sound",
                      "Renaming a song retains its selected scene",
                      "Song reorder retains the song and scene identities",
                      "Live song rows expose song names rather than generic Row numbers",
                      "Deleting the last scene selects the adjacent remaining scene",
                      "Deleting the first scene selects the next scene at the same index",
                      "Failed setlist rename restores the visible title as well as persisted model",
                      "Removing all songs clears stale fields and disables scene actions",
                      "An empty setlist can capture and select a new first song",
                      "Panel interaction checks keep device monitoring disabled" });
    return texts;
}

/** Decodes a PNG and counts its colours on a coarse grid; 0 when it does not decode. */
size_t coloursOf (const juce::File& png, int width, int height)
{
    // An unreadable file, an image that does not decode or one whose size differs returns 0, which
    // fails the caller's minimum of 16.
    juce::MemoryBlock bytes;
    if (! png.loadFileAsData (bytes))
        return 0;
    const auto image = ombrel::platform::png::decode (bytes.getData(), bytes.getSize(), 4096);
    if (! image.isValid() || image.getWidth() != width || image.getHeight() != height)
        return 0;

    // Only every fourth pixel in each direction is sampled. At 760x600 that is 190 x 150 = 28,500
    // samples, and the set keeps each distinct ARGB value once.
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return colours.size();
}
} // namespace

// A whole audit: 65 checks in their order, each passed, the nine practice pictures drawn, no fixture left behind.
TEST (FeaturePanelAudit, EveryCheckPassesInOrder)
{
    // Sets up JUCE's GUI runtime for the panels and drawing the audit does during the test.
    juce::ScopedJuceInitialiser_GUI gui;
    const TempFolder folder;

    // The audit writes its fixtures and screenshots into this folder, which the later checks
    // inspect.
    const auto reports = runAudit (folder.path());
    juce::StringArray outcomes;
    for (const auto& [passed, text] : reports)
        outcomes.add ((passed ? "PASS " : "FAIL ") + text);
    // The outcome record is kept before any assertion, so it is written even when an ASSERT below
    // ends the test early; each line reads "PASS <text>" or "FAIL <text>".
    korvane::test::keepRunFolder (folder.path(), { { "checks.txt", outcomes.joinIntoString ("\n") + "\n" } });

    const auto expected = expectedTexts();
    // Guards the expected list itself, so a mistake in expectedTexts is not mistaken for an audit
    // failure.
    ASSERT_EQ (expected.size(), 65);
    // A fatal assertion, so the index loop below never reads past the end of `reports`.
    ASSERT_EQ ((int) reports.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        // Checks are numbered from 1 in failure messages.
        EXPECT_EQ (reports[(size_t) i].second, expected[i]) << "check " << i + 1;
        EXPECT_TRUE (reports[(size_t) i].first) << "check " << i + 1 << ": " << reports[(size_t) i].second;
    }

    for (const auto size : { juce::Point<int> (760, 600), juce::Point<int> (960, 660), juce::Point<int> (1120, 700) })
        for (int page = 0; page < 3; ++page)
        {
            // The names follow the sizes and pages of expectedTexts, for example
            // "practice-1120x700-page-0.png".
            const auto name = "practice-" + juce::String (size.x) + "x" + juce::String (size.y) + "-page-"
                              + juce::String (page) + ".png";
            // At least 16 distinct sampled colours rules out a missing, blank or single-colour
            // screenshot.
            EXPECT_GE (coloursOf (folder / name, size.x, size.y), 16u) << name << " is missing, undecodable or flat";
        }

    // Only the folder's direct children are searched, for directories matching the audit's fixture
    // pattern.
    EXPECT_EQ (folder.path().findChildFiles (juce::File::findDirectories, false, "ombrel-panel-audit-*").size(), 0)
        << "the fixture folder was left behind";
}

// A folder in which the audit cannot make its fixture folder: one failed check and nothing else.
TEST (FeaturePanelAudit, UnwritableFolderEndsAfterTheFirstCheck)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const TempFolder parent;
    const auto locked = parent / "locked";
    // The fatal assertions stop the test before a chmod could act on a folder that was never made.
    ASSERT_TRUE (locked.createDirectory().wasOk());
    // Mode 0555 leaves the folder readable and enterable but not writable, so the audit cannot
    // create the "run" child inside it.
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);

    // The mode is restored right after the run and before any assertion can return early, so the
    // temporary parent can still be removed.
    const auto reports = runAuditWithoutFilePrivilege (locked.getChildFile ("run"));
    ::chmod (locked.getFullPathName().toRawUTF8(), 0755);

    // The size is asserted fatally before front() is read, so an empty result cannot be
    // dereferenced.
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_FALSE (reports.front().first);
    EXPECT_EQ (reports.front().second, "Panel audit creates its own writable fixture");
}
} // namespace featurePanelAuditTest
