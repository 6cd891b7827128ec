#include <gtest/gtest.h>

#include "model/EffectNames.h"
#include "model/Json.h"
#include "platform/PngImage.h"
#include "support/JackServer.h"
#include "support/Subprocess.h"
#include "support/TempHome.h"
#include "support/TestSigner.h"

#include <algorithm>
#include <cstdlib>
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
    rows of its arithmetic where it lists them (so a group that skips, or a share written wrong, fails). */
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
    return total;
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
        return runToEnd (arguments);
    }

    TempHome home;
    std::optional<std::string> previousTmp;
    juce::File runFolder = home.root().getChildFile ("run");
    juce::File library = home.root().getChildFile ("library");
    juce::String keyHex, keyId;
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
// hardware: every check passes, the report counts what expected.json lists, and every editor left its snapshot.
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
    EXPECT_TRUE (ended.output.contains ("korvane-selfcheck: audio device JACK 48000 Hz 128 samples")) << ended.output;

    juce::StringArray snapshots;
    for (int type = 0; type < ombrel::effectTypeCount; ++type)
        snapshots.add (juce::String (type + 1).paddedLeft ('0', 2) + "-" + juce::String (ombrel::effectTypeName (type)).toLowerCase());
    snapshots.add ("76-bypass-state");
    for (const auto& name : snapshots)
        expectDrawnPng (runFolder.getChildFile (name + ".png"), snapshotWidth, snapshotHeight);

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
        expectDrawnPng (runFolder.getChildFile (name + ".png"), snapshotWidth, snapshotHeight);
    expectDrawnPng (runFolder.getChildFile ("09-minimum-window.png"), 1680, 1200);

    const auto tuner = juce::ImageFileFormat::loadFrom (runFolder.getChildFile ("17-tuner-dialog.png"));
    ASSERT_TRUE (tuner.isValid());
    expectDrawnPng (runFolder.getChildFile ("17-tuner-dialog.png"), tuner.getWidth(), tuner.getHeight());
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
} // namespace selfCheckTest
