#include <gtest/gtest.h>

#include "KeptRun.h"
#include "model/EffectNames.h"
#include "model/Json.h"
#include "model/PresetBank.h"
#include "platform/PngImage.h"
#include "support/JackServer.h"
#include "support/Subprocess.h"
#include "support/TempHome.h"
#include "support/TestSigner.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>
#include <optional>
#include <set>

// Each test starts one self-check of the real application through its test launcher, on an X server of its own,
// with a fixture sound library made for the run, and judges what the run left behind.
namespace selfCheckTest
{
namespace
{
using namespace korvane::test;

const juce::String screenSize ("2560x1600x24");
const juce::String screenDpi ("96");
constexpr int snapshotWidth = 1920;
constexpr int snapshotHeight = 1275;
/** Far fewer colours than a drawn workspace has: a blank or single-colour image. */
constexpr size_t fewestSnapshotColours = 64;

juce::File selfCheckSources()
{
    return sourceTree().getChildFile ("tests/selfcheck");
}

juce::File selfCheckBinary (const juce::String& name)
{
    return buildTree().getChildFile ("tests/selfcheck").getChildFile (name);
}

/** The run's time budget in seconds from expected.json; 0 when it is not listed. */
int budgetSeconds (const juce::String& run)
{
    juce::var expected;
    if (ombrel::Json::parse (selfCheckSources().getChildFile ("expected.json").loadFileAsString(), expected).failed())
        return 0;
    return (int) expected["runs"][juce::Identifier (run)]["budgetSeconds"];
}

/** The main run's check count: the sum of its groups' shares in expected.json, each share checked against the
    rows of its arithmetic where it lists them, and the sum against the run's total written there (so a group that
    skips, or a share or total written wrong, fails). */
int mainRunChecks()
{
    juce::var expected;
    if (ombrel::Json::parse (selfCheckSources().getChildFile ("expected.json").loadFileAsString(), expected).failed())
        return 0;

    int total = 0;
    if (const auto* groups = expected["runs"]["main"]["groups"].getArray())
    {
        for (const auto& group : *groups)
        {
            const int checks = (int) group["checks"];
            if (const auto* rows = group["perType"].getArray())
            {
                int listed = (int) group["after"]["checks"];
                for (const auto& row : *rows)
                    listed += (int) row["checks"];
                EXPECT_EQ (listed, checks) << "the rows of " << group["group"].toString() << " in expected.json";
            }
            total += checks;
        }
    }
    EXPECT_EQ (total, (int) expected["runs"]["main"]["checks"]) << "the main run's total in expected.json";
    return total;
}

/** Where a run's count of each group differs from its share in `groups` (expected.json's list of {group, checks}),
    a line per group: a group counted differently, one the run printed no count for, and one the list does not name
    that counted any check (a group that skips on an edition may be left out). The run prints `label`, the group's
    name, ": " and its count, a line per group it performed. Empty when every group matches. */
juce::StringArray groupDifferences (const juce::String& output, const juce::String& label, const juce::var& groups)
{
    std::map<juce::String, int> counted;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (label))
            counted[line.substring (label.length()).upToLastOccurrenceOf (":", false, false)] =
                line.fromLastOccurrenceOf (":", false, false).trim().getIntValue();

    juce::StringArray differences;
    if (groups.getArray() == nullptr)
        return { "expected.json lists no groups" };
    for (const auto& group : *groups.getArray())
    {
        const auto name = group["group"].toString();
        const int share = (int) group["checks"];
        const auto found = counted.find (name);
        if (found == counted.end())
            differences.add (name + ": the run printed no count (expected.json: " + juce::String (share) + ")");
        else if (found->second != share)
            differences.add (name + ": the run counted " + juce::String (found->second) + " (expected.json: "
                             + juce::String (share) + ")");
        if (found != counted.end())
            counted.erase (found);
    }
    for (const auto& [name, checks] : counted)
        if (checks != 0)
            differences.add (name + ": the run counted " + juce::String (checks) + ", expected.json does not list it");
    return differences;
}

/** The main run's groups in expected.json. */
juce::var mainRunGroups()
{
    juce::var expected;
    if (ombrel::Json::parse (selfCheckSources().getChildFile ("expected.json").loadFileAsString(), expected).failed())
        return {};
    return expected["runs"]["main"]["groups"];
}

/** A PNG a run wrote: it decodes, has its size and is no blank or single-colour image. */
void expectDrawnPng (const juce::File& png, int width, int height)
{
    SCOPED_TRACE (png.getFileName());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (png.loadFileAsData (bytes)) << "missing";
    const auto image = ombrel::platform::png::decode (bytes.getData(), bytes.getSize(), 4096);
    ASSERT_TRUE (image.isValid()) << "the snapshot does not decode";
    EXPECT_EQ (image.getWidth(), width);
    EXPECT_EQ (image.getHeight(), height);

    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            colours.insert (image.getPixelAt (x, y).getARGB());
    EXPECT_GE (colours.size(), fewestSnapshotColours) << "the snapshot is flat";
}

struct Ended
{
    bool finished = false;
    int exitCode = -1;
    juce::String output; ///< standard output and error together
    double seconds = 0.0;
};

/** Runs a program to its end, its standard error read with its output; bounded by CTest's own timeout. */
Ended runToEnd (const juce::StringArray& arguments)
{
    Ended ended;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    Subprocess process;
    if (! process.start (arguments))
        return ended;

    ended.output = process.readAllProcessOutput();
    ended.finished = process.waitForProcessToFinish (60000);
    ended.exitCode = ended.finished ? (int) process.getExitCode() : -1;
    ended.seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    return ended;
}

/** A fresh home and temporary folder, an empty run folder and the run's fixture sound library. */
class SelfCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto tmp = home.root().getChildFile ("tmp");
        ASSERT_TRUE (tmp.createDirectory().wasOk());
        if (const char* previous = std::getenv ("TMPDIR"))
            previousTmp = previous;
        ::setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);

        ASSERT_TRUE (runFolder.createDirectory().wasOk());
        const auto built = runToEnd ({ selfCheckBinary ("korvane-selfcheck-content").getFullPathName(),
                                       selfCheckSources().getChildFile ("content/banks.json").getFullPathName(),
                                       library.getFullPathName() });
        ASSERT_EQ (built.exitCode, 0) << built.output;
        const auto lines = juce::StringArray::fromLines (built.output.trim());
        ASSERT_EQ (lines.size(), 2) << built.output;
        keyHex = lines[0];
        keyId = lines[1];
    }

    void TearDown() override
    {
        // What the last run left and printed, for a person to look at after CTest (build/selfcheck/<run>).
        keepRunFolder (runFolder, { { "launcher-output.txt", lastOutput } });

        if (previousTmp.has_value())
            ::setenv ("TMPDIR", previousTmp->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

    /** The launcher on an X server of its own, with the library installed under `key`. */
    Ended launch (const juce::StringArray& runArguments, const juce::String& key)
    {
        juce::StringArray arguments { sourceTree().getChildFile ("tests/support/run-on-own-display").getFullPathName(),
                                      "--screen", screenSize, "--dpi", screenDpi,
                                      selfCheckBinary ("korvane-selfcheck").getFullPathName(),
                                      "--content", library.getFullPathName(), "--content-key", key,
                                      "--content-key-id", keyId };
        arguments.addArray (runArguments);
        auto ended = runToEnd (arguments);
        lastOutput = ended.output;
        return ended;
    }

    TempHome home;
    std::optional<std::string> previousTmp;
    /** Apart from the home's runtime folder ("run"), so that what is kept of the run holds only what it wrote. */
    juce::File runFolder = home.root().getChildFile ("selfcheck-run");
    juce::File library = home.root().getChildFile ("library");
    juce::String keyHex, keyId;
    juce::String lastOutput;
};
} // namespace

// The plain snapshot of the default workspace: exit code 0 and a drawn 1920 x 1275 picture.
TEST_F (SelfCheck, Snapshot)
{
    const auto png = runFolder.getChildFile ("plain.png");
    const auto ended = launch ({ "--snapshot", png.getFullPathName() }, keyHex);
    std::cout << "snapshot run took " << juce::String (ended.seconds, 1) << " s (budget " << budgetSeconds ("snapshot")
              << " s)" << std::endl;

    ASSERT_TRUE (ended.finished) << ended.output;
    EXPECT_EQ (ended.exitCode, 0) << ended.output;
    ASSERT_TRUE (png.existsAsFile()) << ended.output;
    expectDrawnPng (png, snapshotWidth, snapshotHeight);
}

// The main interface run of the guitar edition, its workspace playing through a private JACK server with no
// hardware: every check passes, the report and each group count what expected.json lists, and every editor left
// its snapshot.
TEST_F (SelfCheck, MainGuitar)
{
    JackServer jack (48000, 128);
    ASSERT_TRUE (jack.available()) << jack.whyUnavailable();
    ASSERT_TRUE (jack.start()) << jack.log();

    const auto ended = launch ({ "--edition", "guitar", "--main-run", runFolder.getFullPathName() }, keyHex);
    std::cout << "main run took " << juce::String (ended.seconds, 1) << " s (budget " << budgetSeconds ("main")
              << " s)" << std::endl;

    ASSERT_TRUE (ended.finished) << ended.output;
    EXPECT_EQ (ended.exitCode, 0) << ended.output;

    const auto expectedReport = juce::String (mainRunChecks())
                                + " UI checks, 0 failures.\r\n\r\n\r\nNo audio routes changed; monitoring stayed disabled.\r\n";
    EXPECT_EQ (runFolder.getChildFile ("ui-smoke-report.txt").loadFileAsString(), expectedReport) << ended.output;
    const auto differences = groupDifferences (ended.output, "Main run group ", mainRunGroups());
    EXPECT_TRUE (differences.isEmpty()) << "groups whose count differs from expected.json:\n"
                                        << differences.joinIntoString ("\n");
    EXPECT_TRUE (ended.output.contains ("korvane-selfcheck: audio device JACK 48000 Hz 128 samples")) << ended.output;

    // Every picture the run leaves is listed below with its size, and the folder holds no other.
    std::set<juce::String> listed;
    const auto expectListed = [this, &listed] (const juce::String& fileName, int width, int height) {
        listed.insert (fileName);
        expectDrawnPng (runFolder.getChildFile (fileName), width, height);
    };

    juce::StringArray snapshots;
    for (int type = 0; type < ombrel::effectTypeCount; ++type)
        snapshots.add (juce::String (type + 1).paddedLeft ('0', 2) + "-" + juce::String (ombrel::effectTypeName (type)).toLowerCase());
    snapshots.add ("76-bypass-state");
    for (const auto& name : snapshots)
        expectListed (name + ".png", snapshotWidth, snapshotHeight);

    // The library, drag, artwork and EQ groups' workspace pictures, the minimum window at 1120 x 800 and the tuner.
    juce::StringArray later { "74-category-sidebar-drive", "67-library-pitch-category", "68-library-modulation-category",
                              "69-library-synth-games-category", "19-live-drag-gap", "20-add-parallel",
                              "21-simple-parallel", "22-create-parallel-preview", "24-inline-insert-eq",
                              "25-inline-parallel-add", "10a-amp-clean", "10b-amp-edge", "10c-amp-lead",
                              "10d-cab-open212", "10e-cab-closed412" };
    for (const int type : { 6, 7 })
        for (int mode = 1; mode <= 4; ++mode)
            later.add ("23-effect-" + juce::String (type) + "-mode-" + juce::String (mode));
    for (int model = 1; model <= 3; ++model)
        later.add ("18-eq-model-" + juce::String (model));
    for (const auto& name : later)
        expectListed (name + ".png", snapshotWidth, snapshotHeight);
    expectListed ("09-minimum-window.png", 1680, 1200);

    // The routing, port, output and insertion cue groups' pictures, at the workspace size each was taken at (1.5 times
    // its pixels): a workspace the screen had clamped would give the 2560-pixel pictures away.
    struct Sized
    {
        juce::String name;
        int width, height;
    };
    std::vector<Sized> routing { { "11-library", 1280, 850 }, { "12-drag-destination-preview", 1280, 850 },
                                 { "13-parallel-routing", 1280, 850 }, { "14-parallel-minimum", 1120, 800 },
                                 { "15-library-minimum", 1120, 800 }, { "16-all-effects-in-one-branch", 1120, 800 },
                                 { "28-parallel-long-output-1120", 1120, 800 }, { "28-parallel-long-output-1280", 1280, 800 },
                                 { "29-parallel-sparse", 1280, 850 }, { "30-parallel-empty-branch", 1280, 850 },
                                 { "31-input-neutral-reset", 1120, 800 }, { "32-parallel-shared-scrolled", 1120, 800 },
                                 { "33-parallel-cross-lane-drop", 1120, 800 }, { "34-parallel-empty-input-preview", 1120, 800 },
                                 { "39-split-sparse-wide", 1920, 850 }, { "40-serial-sparse-wide", 1920, 850 },
                                 { "52-legacy-output-trunk-1920", 1920, 850 }, { "53-legacy-output-trunk-2560", 2560, 850 },
                                 { "54-legacy-post-output-trunk-2560", 2560, 850 },
                                 { "55-legacy-sparse-output-trunk-1920", 1920, 850 },
                                 { "41-split-output-inspector", 1120, 800 }, { "46-independent-output-controls", 1120, 800 },
                                 { "47-linked-output-controls", 1120, 800 }, { "100-input-cable-add", 1120, 800 },
                                 { "42-library-before-amplifier", 1120, 800 }, { "43-library-chain-end", 1120, 800 },
                                 { "75-sidebar-small-parallel", 1120, 800 }, { "44-library-upper-path", 1120, 800 },
                                 { "45-library-lower-path", 1120, 800 }, { "51-library-empty-branch", 1120, 800 },
                                 { "48-library-scrolled-target", 1120, 800 }, { "49-library-wide-target", 1920, 850 },
                                 { "50-library-legacy-post", 1120, 800 } };
    for (const int width : { 1120, 1280, 1920 })
    {
        routing.push_back ({ "27-parallel-long-input-" + juce::String (width), width, 850 });
        routing.push_back ({ "38-split-outputs-" + juce::String (width), width, 850 });
    }
    for (int port = 0; port < 3; ++port)
        routing.push_back ({ "31-port-" + juce::String (port), 1120, 800 });
    for (const auto& picture : routing)
        expectListed (picture.name + ".png", picture.width * 3 / 2, picture.height * 3 / 2);

    expectListed ("35-bank-50C.png", 1120 * 3 / 2, 800 * 3 / 2);
    expectListed ("56-port-meter-safe-caution-high.png", 1280 * 3 / 2, 850 * 3 / 2);
    expectListed ("116-node-frequency-graphs-minimum.png", 1280 * 3 / 2, 850 * 3 / 2);
    for (const int width : { 1120, 1920 })
        for (const auto* name : { "118-dual-spectrum-detail-", "120-dual-spectrum-scrolled-" })
            expectListed (name + juce::String (width) + ".png", width * 3 / 2,
                            (width == 1120 ? 800 : 1000) * 3 / 2);
    expectListed ("119-pedal-boundary-meters.png", 1920 * 3 / 2, 1100 * 3 / 2);
    expectListed ("122-inline-pedal-frequency-details.png", 1920 * 3 / 2, 1100 * 3 / 2);
    expectListed ("117-node-frequency-graphs-wide.png", 1720 * 3 / 2, 1000 * 3 / 2);
    expectListed ("57-port-meter-clip-minimum-parallel.png", 1120 * 3 / 2, 800 * 3 / 2);
    expectListed ("58-port-meter-wide-legacy.png", 1920 * 3 / 2, 850 * 3 / 2);

    expectListed ("37-bottom-presets-tempo.png", 1920 * 3 / 2, 850 * 3 / 2);
    expectListed ("00-ombrel-default.png", 1280 * 3 / 2, 850 * 3 / 2);
    expectListed ("71-creative-neon-lead.png", 1280 * 3 / 2, 850 * 3 / 2);

    // The closing groups: the positioned Volume pedal, the dense chain at the minimum window, the two worship presets.
    expectListed ("64-dense-insertion-visible.png", 1120 * 3 / 2, 800 * 3 / 2);
    for (const auto* name : { "72-positioned-volume-pedal.png", "65-worship-lead.png", "66-worship-shimmer.png" })
        expectListed (name, 1280 * 3 / 2, 850 * 3 / 2);

    // The dialogs and stand-alone views, at their own sizes, and the discovery run's pictures.
    juce::StringArray views { "17-tuner-dialog.png", "36-controller-settings.png", "121-pedal-frequency-detail.png",
                              "122-audio-midi-compact.png", "123-modern-curated-guitar.png", "124-modern-curated-bass.png",
                              "125-modern-curated-acoustic.png", "126-retired-and-preview-library-policy.png",
                              "94-tone3000-pedal.png", "96-tone3000-selected-fixture.png", "59-preset-library.png",
                              "70-creative-sounds-library.png", "60-guitar-setup.png", "61-tone3000-library.png",
                              "62-audio-setup.png", "90-tone-assist-local-draft.png", "98-tone-assist-advanced.png",
                              "91-guitar-setup-input-eq.png", "96-replace-effect-target.png",
                              "97-active-bypass-guitar-artwork.png", "99-my-effects-library.png", "92-metronome.png",
                              "95-preset-level-match.png", "93-preset-details.png", "63-midi-expression-and-feedback.png",
                              "73-positioned-volume-mapping.png" };
    for (const auto* discovery : { "97-tone3000-initial-shell", "98-tone3000-auth-offline", "99-tone3000-filtered-results",
                                   "100-tone3000-creator-profile", "101-tone3000-back-results",
                                   "102-tone3000-catalog-rate-limit", "103-tone3000-detail-loading",
                                   "104-tone3000-detail-error", "105-tone3000-signed-out", "106-tone3000-account-menu",
                                   "107-tone3000-creator-during-audition" })
        views.add (juce::String (discovery) + ".png");
    for (const auto& dialog : views)
    {
        const auto picture = juce::ImageFileFormat::loadFrom (runFolder.getChildFile (dialog));
        ASSERT_TRUE (picture.isValid()) << dialog;
        expectListed (dialog, picture.getWidth(), picture.getHeight());
    }

    juce::StringArray unlisted;
    for (const auto& png : runFolder.findChildFiles (juce::File::findFiles, false, "*.png"))
        if (listed.count (png.getFileName()) == 0)
            unlisted.add (png.getFileName());
    EXPECT_TRUE (unlisted.isEmpty()) << "pictures the list above does not name: " << unlisted.joinIntoString (", ");

    // The saved-tone groups' fixture folder in the run's temporary folder went with them.
    EXPECT_FALSE (home.root().getChildFile ("tmp/ombrel-saved-tone-smoke").exists());

    // The session the preset bar group saved beside a bank file in the run's folder: the drafts and the selection.
    ombrel::PresetBank session (ombrel::guitar);
    ASSERT_TRUE (ombrel::PresetBank::load (runFolder.getChildFile ("preset-session.json"), session).wasOk());
    EXPECT_EQ (session.get (0, 1).name, "Evening praise");
    EXPECT_EQ (session.get (session.selectedBank, session.selectedSlot).bpm, 138.0f);
}

// A library whose listing is signed with another key is not installed: the start ends with exit code 3 and no run.
TEST_F (SelfCheck, ForeignListingKey)
{
    const TestSigner stranger;
    const auto png = runFolder.getChildFile ("plain.png");
    const auto ended = launch ({ "--snapshot", png.getFullPathName() }, stranger.publicKeyHex());

    ASSERT_TRUE (ended.finished) << ended.output;
    EXPECT_EQ (ended.exitCode, 3) << ended.output;
    EXPECT_TRUE (ended.output.contains ("The fixture sound library did not open")) << ended.output;
    EXPECT_FALSE (png.exists());
}
namespace
{
const juce::String inputPassLine ("PASS neutral reset; unsaved recall discarded; saved recall retained; global trim/EQ "
                                  "retained; custom scopes recall independently; output isolation; noise "
                                  "Learn/Cancel/Reset/enable/reduction/listen callbacks; idle/learning/active "
                                  "screenshots; no device or preset mutation; independent scrolling and fixed header; "
                                  "controls fit at 1120 and 1920.");

/** The pictures of the input run: the stand-alone port editor at scale 1.0, the workspace at scale 1.5. */
struct RunPicture
{
    const char* name;
    int width, height;
};

constexpr RunPicture inputPictures[] = { { "noise-idle.png", 1120, 980 },   { "noise-learning.png", 1120, 980 },
                                         { "noise-active.png", 1120, 980 }, { "input-1120.png", 1680, 1275 },
                                         { "input-1920.png", 2880, 1275 } };

/** The number of checks a whole run evaluates, from expected.json; 0 when it is not listed. */
int expectedChecks (const juce::String& run)
{
    juce::var expected;
    if (ombrel::Json::parse (selfCheckSources().getChildFile ("expected.json").loadFileAsString(), expected).failed())
        return 0;
    return (int) expected["runs"][juce::Identifier (run)]["checks"];
}

/** The number after `label` on a line of the output; -1 when no line has it. */
int printedCount (const juce::String& output, const juce::String& label)
{
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (label))
            return line.fromFirstOccurrenceOf (label, false, false).trim().getIntValue();
    return -1;
}

/** What is wrong with a run's picture: missing, undecodable, of another size or flat; empty when nothing is. */
juce::String pictureProblem (const juce::File& png, int width, int height)
{
    juce::MemoryBlock bytes;
    if (! png.loadFileAsData (bytes))
        return png.getFileName() + " is missing";
    const auto image = ombrel::platform::png::decode (bytes.getData(), bytes.getSize(), 4096);
    if (! image.isValid())
        return png.getFileName() + " does not decode";
    // A decoder stops at the first end chunk, so a picture appended to an older one would still decode.
    const char endChunk[] = { 'I', 'E', 'N', 'D' };
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto* end = std::search (data, data + bytes.getSize(), endChunk, endChunk + 4);
    if (end + 8 != data + bytes.getSize())
        return png.getFileName() + " holds more than one picture";
    if (image.getWidth() != width || image.getHeight() != height)
        return png.getFileName() + " is " + juce::String (image.getWidth()) + " x " + juce::String (image.getHeight());

    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return colours.size() < fewestSnapshotColours ? png.getFileName() + " is flat" : juce::String();
}

void expectInputPictures (const juce::File& folder)
{
    for (const auto& picture : inputPictures)
    {
        const auto problem = pictureProblem (folder.getChildFile (picture.name), picture.width, picture.height);
        EXPECT_TRUE (problem.isEmpty()) << problem;
    }
}
} // namespace

// The input controls run: every check evaluated, the one PASS line, the editor's and the workspace's pictures.
TEST_F (SelfCheck, InputRun)
{
    const auto ended = launch ({ "--input-run", runFolder.getFullPathName() }, keyHex);
    std::cout << "input run took " << juce::String (ended.seconds, 1) << " s (budget " << budgetSeconds ("input")
              << " s)" << std::endl;

    ASSERT_TRUE (ended.finished) << ended.output;
    EXPECT_EQ (ended.exitCode, 0) << ended.output;
    EXPECT_EQ (printedCount (ended.output, "Input run evaluated checks:"), expectedChecks ("input")) << ended.output;
    EXPECT_EQ (runFolder.getChildFile ("result.txt").loadFileAsString(), inputPassLine + "\r\n");
    expectInputPictures (runFolder);
}

// A second run into the same folder replaces the port editor's pictures instead of appending to them.
TEST_F (SelfCheck, InputRunTwiceIntoOneFolder)
{
    for (int run = 1; run <= 2; ++run)
    {
        const auto ended = launch ({ "--input-run", runFolder.getFullPathName() }, keyHex);
        ASSERT_TRUE (ended.finished) << ended.output;
        EXPECT_EQ (ended.exitCode, 0) << "run " << run << ": " << ended.output;
        expectInputPictures (runFolder);
    }
}
namespace
{
/** The product run's entry for an edition in expected.json: its check count and its groups' shares. */
juce::var productEdition (const juce::String& edition)
{
    juce::var expected;
    if (ombrel::Json::parse (selfCheckSources().getChildFile ("expected.json").loadFileAsString(), expected).failed())
        return {};
    return expected["runs"]["product"]["editions"][juce::Identifier (edition)];
}

/** The product run's check count on an edition, from expected.json, its groups' shares checked to add up to it;
    0 when it is not listed. */
int productChecks (const juce::String& edition)
{
    const auto listed = productEdition (edition);
    int shares = 0;
    if (const auto* groups = listed["groups"].getArray())
        for (const auto& group : *groups)
            shares += (int) group["checks"];
    EXPECT_EQ (shares, (int) listed["checks"]) << "the " << edition << " product run's groups in expected.json";
    return (int) listed["checks"];
}

/** The pictures the product run leaves on every edition, then those of the guitar edition alone, those of the bass
    and acoustic editions, and the library picture of each of these two. */
const juce::StringArray productPictures { "quillbeck-studio-logo", "12-tuner-dialog-content", "13-nam-calibration-minimum",
                                          "13b-nam-calibration-compact-tall", "14-smooth-lead-minimum",
                                          "00-default-1120", "00-default-1280", "00-default-1920",
                                          "00-editor-compact-tall", "13-first-library-minimum", "01-amplifier-library",
                                          "02-cabinet-library", "03-specialist-controls-minimum",
                                          "05-parallel-minimum", "06-parallel-wide", "07-input-inspector",
                                          "10-perform-stack", "18-perform-short-serial", "19-perform-short-parallel",
                                          "20-perform-short-split-outputs", "14-perform-wrapped-serial",
                                          "15-perform-wrapped-parallel", "17-perform-wrapped-output",
                                          "31-wrapped-input-junction-1120", "31-wrapped-input-junction-1280",
                                          "31-wrapped-input-junction-1920", "32-wrapped-input-split-outputs",
                                          "33-outward-branches-1120", "33-outward-branches-1280",
                                          "33-outward-branches-1920", "34-outward-branches-detail-1120",
                                          "34-outward-branches-detail-1280", "34-outward-branches-detail-1920",
                                          "37-stereo-post-1-1120", "37-stereo-post-1-1280", "37-stereo-post-1-1920",
                                          "37-stereo-post-2-1120", "37-stereo-post-2-1280", "37-stereo-post-2-1920",
                                          "37-stereo-post-9-1120", "37-stereo-post-9-1280", "37-stereo-post-9-1920",
                                          "35-wrapped-fit-no-scroll", "36-wrapped-real-overflow",
                                          "16-detail-close-local", "11-save-preset", "12-midi-learn",
                                          "38-instrument-picker", "39-practice-empty", "21-local-library",
                                          "22-controller-options", "23-relative-midi", "30-fixed-centred-routing",
                                          "25-unified-instance-routing", "27-live-setlist-scenes",
                                          "practice-760x600-page-0", "practice-760x600-page-1",
                                          "practice-760x600-page-2", "practice-960x660-page-0",
                                          "practice-960x660-page-1", "practice-960x660-page-2",
                                          "practice-1120x700-page-0", "practice-1120x700-page-1",
                                          "practice-1120x700-page-2" };
const juce::StringArray guitarProductPictures { "40-acoustic-simulator-1120", "40-acoustic-simulator-1280",
                                                "40-acoustic-simulator-1920", "41-acoustic-simulator-library",
                                                "42-acoustic-parlor-pick-editor", "43-acoustic-art-model-0",
                                                "43-acoustic-art-model-1", "43-acoustic-art-model-2",
                                                "43-acoustic-art-model-3", "14b-parallel-delay-minimum",
                                                "14c-parallel-delay-showcase" };
const juce::StringArray instrumentProductPictures { "15-compatible-replacement-minimum", "10-amplifier-0", "10-amplifier-1",
                                                    "10-amplifier-2", "11-cabinet-body-0", "11-cabinet-body-1",
                                                    "11-cabinet-body-3", "04-instrument-input", "08-manual-parametric-eq" };
const juce::StringArray bassProductPictures { "14-direct-drive-library-minimum" };
const juce::StringArray acousticProductPictures { "14-direct-space-library-minimum", "24-acoustic-live-tools" };

/** What is wrong with a picture of any size: missing, undecodable, more than one picture or flat. */
juce::String productPictureProblem (const juce::File& png)
{
    juce::MemoryBlock bytes;
    if (! png.loadFileAsData (bytes))
        return png.getFileName() + " is missing";
    const auto image = ombrel::platform::png::decode (bytes.getData(), bytes.getSize(), 4096);
    return pictureProblem (png, image.getWidth(), image.getHeight());
}
} // namespace

/** The product run of one edition: exit 0, the report and each group count what expected.json lists with no
    failure, the theme evidence, the pictures and the NAM fixture it leaves, and no fixture of the recording retry
    or the panel audit. */
class SelfCheckProduct : public SelfCheck
{
protected:
    void runEdition (const juce::String& edition)
    {
        const auto ended = launch ({ "--edition", edition, "--product-run", runFolder.getFullPathName() }, keyHex);
        std::cout << "product run (" << edition << ") took " << juce::String (ended.seconds, 1) << " s (budget "
                  << (int) budgetSeconds ("product") << " s)" << std::endl;

        ASSERT_TRUE (ended.finished) << ended.output;
        EXPECT_EQ (ended.exitCode, 0) << ended.output;
        EXPECT_EQ (runFolder.getChildFile ("product-smoke.txt").loadFileAsString(),
                   juce::String (productChecks (edition)) + " checks, 0 failures\r\n")
            << ended.output;
        const auto differences = groupDifferences (ended.output, "Product run group ", productEdition (edition)["groups"]);
        EXPECT_TRUE (differences.isEmpty()) << "groups whose count differs from expected.json:\n"
                                            << differences.joinIntoString ("\n");

        const auto evidence = juce::StringArray::fromLines (runFolder.getChildFile ("theme-evidence.txt").loadFileAsString());
        ASSERT_GE (evidence.size(), 5);
        EXPECT_EQ (evidence[0], "quillbeck korvane");
        if (edition == "guitar")
        {
            EXPECT_EQ (evidence[1], "Header/native chrome: #0F1521");
            EXPECT_EQ (evidence[2], "Background: #0E111A");
        }

        auto pictures = productPictures;
        if (edition == "guitar")
            pictures.addArray (guitarProductPictures);
        else
            pictures.addArray (instrumentProductPictures);
        if (edition == "bass")
            pictures.addArray (bassProductPictures);
        if (edition == "acoustic")
            pictures.addArray (acousticProductPictures);
        for (const auto& name : pictures)
        {
            const auto problem = productPictureProblem (runFolder.getChildFile (name + ".png"));
            EXPECT_TRUE (problem.isEmpty()) << problem;
        }
        EXPECT_TRUE (runFolder.getChildFile ("drive-calibration-fixture.nam").existsAsFile());
        for (const auto* fixture : { "recording-retry-block-*", "ombrel-panel-audit-*" })
            EXPECT_TRUE (runFolder.findChildFiles (juce::File::findFilesAndDirectories, false, fixture).isEmpty())
                << fixture << " is left behind";
    }
};

TEST_F (SelfCheckProduct, Guitar) { runEdition ("guitar"); }
TEST_F (SelfCheckProduct, Bass) { runEdition ("bass"); }
TEST_F (SelfCheckProduct, Acoustic) { runEdition ("acoustic"); }

// A second run into the same folder replaces the studio logo's picture instead of appending a second one to it.
TEST_F (SelfCheckProduct, TwiceIntoOneFolder)
{
    for (int run = 1; run <= 2; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        runEdition ("acoustic");
    }
}
} // namespace selfCheckTest
namespace selfCheckTest
{
namespace
{
/** The pictures of the account check: the sign-in panel and the account workspace at scale 1.0, the TONE3000
    panel at scale 1.5 (1040 x 720), and its account menu drawn on its own. */
juce::Array<RunPicture> accountPictures()
{
    static const juce::StringArray discovery { "97-tone3000-initial-shell", "98-tone3000-auth-offline",
                                               "99-tone3000-filtered-results", "100-tone3000-creator-profile",
                                               "101-tone3000-back-results", "102-tone3000-catalog-rate-limit",
                                               "103-tone3000-detail-loading", "104-tone3000-detail-error",
                                               "105-tone3000-signed-out", "107-tone3000-creator-during-audition" };
    static juce::StringArray names;
    juce::Array<RunPicture> pictures;
    if (names.isEmpty())
    {
        for (const auto& [width, height] : { std::pair { 1120, 800 }, std::pair { 1280, 850 } })
        {
            for (int state = 0; state < 3; ++state)
                names.add ("login-" + juce::String (width) + "-" + juce::String (state) + ".png");
            names.add ("rig-account-" + juce::String (width) + ".png");
            names.add ("rig-account-long-name-" + juce::String (width) + ".png");
        }
        for (const auto& name : discovery)
            names.add (name + ".png");
        names.add ("106-tone3000-account-menu.png");
    }
    for (const auto& name : names)
    {
        const bool wide = name.contains ("1280");
        const bool panel = name.contains ("tone3000");
        RunPicture picture { name.toRawUTF8(), wide ? 1280 : 1120, wide ? 850 : 800 };
        if (panel)
            picture = { name.toRawUTF8(), 1560, 1080 };
        if (name.startsWith ("106-"))
            picture = { name.toRawUTF8(), 340, 206 };
        pictures.add (picture);
    }
    return pictures;
}

void expectAccountPictures (const juce::File& folder)
{
    for (const auto& picture : accountPictures())
    {
        const auto problem = pictureProblem (folder.getChildFile (picture.name), picture.width, picture.height);
        EXPECT_TRUE (problem.isEmpty()) << problem;
    }
}

/** Both runs of the account check evaluated what expected.json counts for them. */
void expectAccountChecks (const juce::String& output)
{
    EXPECT_EQ (printedCount (output, "Sign-in panel run evaluated checks:")
                   + printedCount (output, "Account header run evaluated checks:"),
               expectedChecks ("account"))
        << output;
}
} // namespace

// The account check: the sign-in panel run, then the account header run with the discovery run, all passing,
// every check evaluated and every picture drawn.
TEST_F (SelfCheck, AccountRun)
{
    const auto ended = launch ({ "--account-run", runFolder.getFullPathName() }, keyHex);
    std::cout << "account check took " << juce::String (ended.seconds, 1) << " s (budget " << budgetSeconds ("account")
              << " s)" << std::endl;

    ASSERT_TRUE (ended.finished) << ended.output;
    EXPECT_EQ (ended.exitCode, 0) << ended.output;
    expectAccountChecks (ended.output);
    EXPECT_EQ (runFolder.getChildFile ("blocked-storage-fixture").loadFileAsString(), "Account test fixture");
    expectAccountPictures (runFolder);
}

// A second account check into the same folder replaces every picture instead of appending to it.
TEST_F (SelfCheck, AccountRunTwiceIntoOneFolder)
{
    for (int run = 1; run <= 2; ++run)
    {
        const auto ended = launch ({ "--account-run", runFolder.getFullPathName() }, keyHex);
        ASSERT_TRUE (ended.finished) << ended.output;
        EXPECT_EQ (ended.exitCode, 0) << "run " << run << ": " << ended.output;
        expectAccountPictures (runFolder);
    }
}
} // namespace selfCheckTest
