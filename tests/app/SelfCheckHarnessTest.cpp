/*
 * Tests the self-check start-up. One test checks how the path fields of SelfCheckOptions pick the
 * window flags and whether a run starts. The other tests check how runSelfCheck picks a run,
 * drives it against the window, and turns its outcome into an exit code and failure text. RunLog
 * replaces every run with a recorder that can be told to fail or throw, but it wraps the real
 * theme transitions. Windows builds one main window per flag combination, so later cases reuse a
 * window earlier cases have already changed. The helper given() builds options from pairs of
 * member pointers and values.
 */
#include <gtest/gtest.h>

#include "TestDevices.h"
#include "WorkspaceTestSupport.h"
#include "app/SelfCheckHarness.h"
#include "services/AccountLoginPanel.h"
#include "support/TempHome.h"

#include <map>
#include <tuple>
#include <stdexcept>

namespace selfCheckHarnessTest
{
namespace
{
using ombrel::MainComponent;
using ombrel::SelfCheckOptions;
using ombrel::SelfCheckRuns;
using Window = ombrel::OmbrelApplication::Window;
using namespace korvane::test;

/** Stand-ins for the runs: each notes its name and where it ran, then gives the outcome it was told to (ok unless
    told otherwise; "throw" throws). The theme transitions and the snapshot stay the real ones. */
struct RunLog
{
    // Run names in call order; each case compares the whole list, so an extra or missing run fails
    // it.
    std::vector<juce::String> started;
    // Maps a run name to the failure text that run should return; the text "throw" makes it throw
    // instead.
    std::map<juce::String, juce::String> failures;
    MainComponent* workspaceOfLastRun = nullptr;
    juce::File folderOfLastRun;

    // Records the run and its folder, then returns ok for runs not in failures, a failed result
    // with the mapped text, or a thrown exception.
    juce::Result note (const juce::String& run, const juce::File& folder)
    {
        started.push_back (run);
        folderOfLastRun = folder;
        const auto failure = failures.find (run);
        if (failure == failures.end())
            return juce::Result::ok();
        if (failure->second == "throw")
            throw std::runtime_error ("the run called an empty callback");
        return juce::Result::fail (failure->second);
    }

    SelfCheckRuns runs()
    {
        // The standard runs are the starting point so that the theme transitions stay the real
        // ones; every other run is replaced below.
        auto runs = SelfCheckRuns::standard();
        // Builds a replacement for a workspace run that keeps a pointer to the workspace it was
        // handed, so the test can compare it with the window's content afterwards.
        const auto workspaceRun = [this] (const char* name) {
            return [this, name] (MainComponent& workspace, const juce::File& folder) {
                workspaceOfLastRun = &workspace;
                return note (name, folder);
            };
        };
        runs.signInPanel = [this] (ombrel::AccountLoginPanel&, const juce::File& folder) { return note ("sign-in", folder); };
        runs.accountHeader = workspaceRun ("account header");
        runs.input = workspaceRun ("input");
        runs.product = workspaceRun ("product");
        runs.main = workspaceRun ("main");
        // The original is copied before the member is replaced, because the wrapper has to call it
        // and must not call itself.
        const auto transitions = runs.themeTransitions;
        runs.themeTransitions = [this, transitions] (Window& window) {
            started.push_back ("transitions");
            return transitions (window);
        };
        return runs;
    }
};

using Path = juce::String SelfCheckOptions::*;
constexpr Path mainRun = &SelfCheckOptions::mainRunFolder;
constexpr Path snapshot = &SelfCheckOptions::snapshotFile;
constexpr Path productRun = &SelfCheckOptions::productRunFolder;
constexpr Path inputRun = &SelfCheckOptions::inputRunFolder;
constexpr Path accountRun = &SelfCheckOptions::accountRunFolder;
constexpr Path presetFixture = &SelfCheckOptions::presetFixtureFile;

/** Options with the given paths and flag. */
SelfCheckOptions given (std::initializer_list<std::pair<Path, juce::String>> paths, bool openInspector = false)
{
    SelfCheckOptions options;
    for (const auto& [field, value] : paths)
        options.*field = value;
    options.openInspector = openInspector;
    return options;
}

/** The main windows start-up builds, one per kind: cases of the same kind share one. */
struct Windows
{
    Window& for_ (const SelfCheckOptions& options)
    {
        const auto flags = options.windowFlags();
        // A new flag combination inserts an empty pointer here, and the check below then builds
        // the window for it.
        auto& window = made[{ flags.automated, flags.deviceFree, flags.accountCheck }];
        if (window == nullptr)
            window = std::make_unique<Window> (flags.automated, flags.deviceFree, flags.accountCheck);
        return *window;
    }

    std::map<std::tuple<bool, bool, bool>, std::unique_ptr<Window>> made;
};
} // namespace

// Which window a start builds, and whether it schedules a run, for each mix of options.
TEST (SelfCheckHarness, StartUpFlagsFollowTheGivenFields)
{
    struct Case
    {
        const char* name;
        SelfCheckOptions options;
        bool automated, deviceFree, accountCheck, startsRun;
    };
    // Only the snapshot, main, product, input and account fields start a run; a preset fixture or
    // the inspector flag alone does not. Any main run leaves deviceFree false, even when product
    // is also set.
    const Case cases[] = {
        { "no field: the ordinary start", {}, false, false, false, false },
        { "a preset fixture alone starts nothing", given ({ { presetFixture, "/tmp/fixture.ombrel" } }), false, false, false, false },
        { "the open-inspector flag alone starts nothing", given ({}, true), false, false, false, false },
        { "a snapshot: hidden and device-free", given ({ { snapshot, "/tmp/x.png" } }), true, true, false, true },
        { "the main run keeps its audio device", given ({ { mainRun, "/tmp/m" } }), true, false, false, true },
        { "main and product: still not device-free", given ({ { mainRun, "/tmp/m" }, { productRun, "/tmp/p" } }),
          true, false, false, true },
        { "input", given ({ { inputRun, "/tmp/i" } }), true, true, false, true },
        { "account with others: a sign-in panel", given ({ { snapshot, "/tmp/x.png" }, { accountRun, "/tmp/a" } }),
          true, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto flags = c.options.windowFlags();
        EXPECT_EQ (flags.automated, c.automated);
        EXPECT_EQ (flags.deviceFree, c.deviceFree);
        EXPECT_EQ (flags.accountCheck, c.accountCheck);
        EXPECT_EQ (c.options.startsRun(), c.startsRun);
    }
}

// The harness starts exactly one run (or the account pair) in its order of precedence, and turns the outcome into
// the exit code and the logged text.
TEST (SelfCheckHarness, ChoosesOneRunAndReportsItsOutcome)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (ombrel::bass);
    // The main run's window opens an audio device: a test device, never the machine's. It plays, so the isolated
    // workspace's start preset lands at once.
    TestDevices devices { juce::Array<int> { 128 }, DevicePlay::withSilence };
    TempFolder folder;

    struct Case
    {
        const char* name;
        SelfCheckOptions options;
        std::map<juce::String, juce::String> failures;
        std::vector<juce::String> started;
        int exitCode;
        juce::String failure;
    };
    // Turns a child name into a full path inside the temporary folder, so no run writes outside
    // it.
    const auto path = [&folder] (const char* child) { return folder.path().getChildFile (child).getFullPathName(); };
    // Precedence as these cases show it: the account pair comes before every other run. A product
    // run is preceded by the transitions, which refuse when a main run is also set. A failure ends
    // the run with exit code 2 and its text as the failure.
    const Case cases[] = {
        { "main with product: the transitions refuse, the product run never starts",
          given ({ { mainRun, path ("main") }, { productRun, path ("product") } }), {}, { "transitions" }, 2,
          "Theme transition validation requires an isolated snapshot run" },
        { "account with others: only the account pair runs",
          given ({ { mainRun, path ("main") }, { snapshot, path ("x.png") }, { inputRun, path ("input") },
                  { accountRun, path ("account") } }),
          {}, { "sign-in", "account header" }, 0, {} },
        { "a failing sign-in run: no account header run",
          given ({ { accountRun, path ("account") } }), { { "sign-in", "Sign-in panel checks failed." } }, { "sign-in" }, 2,
          "Sign-in panel checks failed." },
        { "input with product: the transitions, then the input run",
          given ({ { productRun, path ("product") }, { inputRun, path ("input") } }), {}, { "transitions", "input" }, 0, {} },
        { "product alone: the transitions, then the product run",
          given ({ { productRun, path ("product") } }), { { "product", "2 checks failed" } }, { "transitions", "product" }, 2,
          "2 checks failed" },
        { "main", given ({ { mainRun, path ("main") } }), {}, { "main" }, 0, {} },
        { "a run that throws fails with its reason",
          given ({ { inputRun, path ("input") } }), { { "input", "throw" } }, { "input" }, 2,
          "Self-check run stopped by an exception: the run called an empty callback" },
    };

    Windows windows;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* window = &windows.for_ (c.options);
        // Kept so that a refused transition can be shown to leave the window's content untouched.
        const auto* shownBefore = window->getContentComponent();
        RunLog log;
        log.failures = c.failures;

        const auto outcome = ombrel::runSelfCheck (c.options, window, log.runs());

        EXPECT_EQ (log.started, c.started);
        EXPECT_EQ (outcome.exitCode, c.exitCode);
        EXPECT_EQ (outcome.failure, c.failure);
        // In the account cases the last run, whether the header or a failed sign-in, received the
        // account folder, and the window still shows the sign-in panel.
        if (c.options.accountRunFolder.isNotEmpty())
        {
            EXPECT_NE (dynamic_cast<ombrel::AccountLoginPanel*> (window->getContentComponent()), nullptr)
                << "the window still shows its sign-in panel";
            EXPECT_EQ (log.folderOfLastRun, juce::File (c.options.accountRunFolder));
        }
        else if (c.exitCode == 0)
        {
            // When the run succeeds it must have driven the window's current content, even after
            // the transitions replaced that content.
            EXPECT_EQ (log.workspaceOfLastRun, window->getContentComponent()) << "the run drove the window's workspace";
        }
        else if (log.started.size() == 1 && log.started.front() == "transitions")
        {
            EXPECT_EQ (window->getContentComponent(), shownBefore) << "a refused switch keeps the workspace";
        }
    }

    // After the transitions the window shows a new workspace of the edition that ran before them.
    EXPECT_EQ (ombrel::selectedRigInstrument.load(), (int) ombrel::bass);
}

// A plain snapshot with no workspace in the window fails with its own text.
TEST (SelfCheckHarness, MissingWorkspaceFails)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    TempFolder folder;
    const auto options = given ({ { snapshot, (folder / "x.png").getFullPathName() } });
    Window window (true, true, false);
    // Removing the content leaves the snapshot run with no workspace to capture.
    window.clearContentComponent();

    const auto outcome = ombrel::runSelfCheck (options, &window, SelfCheckRuns::standard());

    EXPECT_EQ (outcome.exitCode, 2);
    EXPECT_EQ (outcome.failure, "Missing app content");
    // A failed snapshot must not leave a file behind.
    EXPECT_FALSE ((folder / "x.png").exists());
}
} // namespace selfCheckHarnessTest
