#include <gtest/gtest.h>

#include "TestDevices.h"
#include "WorkspaceTestSupport.h"
#include "app/selfcheck/ProductRun.h"
#include "board/SignalBoard.h"
#include "model/PresetBank.h"
#include "selfcheck/SelfCheckAccess.h"
#include "services/ContentArtwork.h"
#include "support/JackServer.h"
#include "support/TempHome.h"
#include "ui/GearArtworkCache.h"
#include "ui/artwork/ArtworkTestSupport.h"

// The product run's frame: where it refuses to start, the wire check its routing groups share, and its report.
namespace productRunTest
{
namespace
{
using ombrel::MainComponent;
using ombrel::ProductRun;
using namespace korvane::test;

const juce::String refusal ("Product smoke requires the isolated device-free harness.");

using RunScope = SelfCheckRunScope;

/** A picture in a colour of its own for every name the running edition may ask the artwork cache for, so that
    every snapshot's artwork wait ends and no two models share pixels. */
struct DistinctPictures
{
    DistinctPictures()
    {
        const auto names = ombrel::contentPictureNames();
        std::map<juce::String, juce::MemoryBlock> pictures;
        for (size_t i = 0; i < names.size(); ++i)
            pictures.emplace (names[i], pngPicture (120, 160, juce::Colour ((float) i / (float) names.size(), 0.8f, 0.8f, 1.0f)));
        freshCache (std::move (pictures));
    }
    ~DistinctPictures() { freshCache(); }
};

/** The engine plays the rig the run started with, field for field. */
void expectSavedRigPlays (MainComponent& workspace, const ProductRun& run)
{
    EXPECT_EQ (ombrel::MainInterfaceRun::presetText (workspace.getEngine().state()),
               ombrel::MainInterfaceRun::presetText (run.savedState));
}
} // namespace

// A workspace that plays through an audio device is refused before anything is counted or written.
TEST (ProductRunFrame, AWorkspaceOnAJackDeviceIsRefusedAndNothingIsWritten)
{
    JackWorkspaceHome jackHome;
    if (! jackHome.jack.available())
        GTEST_SKIP() << jackHome.jack.whyUnavailable();
    ASSERT_TRUE (jackHome.start());

    MainComponent workspace (true, false);
    ASSERT_NE (ombrel::SelfCheckAccess::deviceManager (workspace).getCurrentAudioDevice(), nullptr) << ombrel::WorkspaceTestAccess::deviceError (workspace);

    const auto folder = jackHome.home.root().getChildFile ("product-run");
    const auto result = workspace.runProductUISmoke (folder);
    EXPECT_EQ (result.getErrorMessage(), refusal);
    EXPECT_FALSE (folder.exists());
}

// Right angles joined by rounded corners pass, as does an empty path; a diagonal or a cubic curve fails.
TEST (ProductRunFrame, OrthogonalPathCheck)
{
    const auto corner = [] {
        juce::Path path;
        path.startNewSubPath (0.0f, 10.0f);
        path.lineTo (40.0f, 10.0f);
        path.quadraticTo (50.0f, 10.0f, 50.0f, 20.0f);
        path.lineTo (50.0f, 60.0f);
        path.quadraticTo (50.0f, 70.0f, 60.0f, 70.0f);
        path.lineTo (90.005f, 70.0f);
        return path;
    };

    struct Case
    {
        const char* what;
        juce::Path path;
        bool passes;
    };

    auto diagonal = corner();
    diagonal.lineTo (120.0f, 100.0f);
    auto cubic = corner();
    cubic.cubicTo (100.0f, 70.0f, 110.0f, 80.0f, 110.0f, 90.0f);
    auto secondWire = corner();
    secondWire.startNewSubPath (200.0f, 0.0f);
    secondWire.lineTo (200.0f, 30.0f);
    secondWire.closeSubPath();

    const Case cases[] { { "lines and quadratic corners", corner(), true },
                         { "an empty path", juce::Path(), true },
                         { "a second straight wire", secondWire, true },
                         { "a diagonal line", diagonal, false },
                         { "a cubic curve", cubic, false } };

    RunScope scope;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProductRun run (*scope.workspace, scope.runFolder);
        run.checkOrthogonalPath (c.path, "Wire turns at right angles");
        EXPECT_EQ (run.checks, 1);
        EXPECT_EQ (run.failures.isEmpty(), c.passes);
    }
}

// The report counts every check and lists each failure after "FAIL "; the file has CR LF line breaks while a
// failed run's message keeps "\n". The theme evidence names the edition's colours and what was read on X11.
TEST (ProductRunFrame, ReportAndThemeEvidenceTexts)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<bool, juce::String>> checks;
        juce::String report;
    };

    const Case cases[] {
        { "every check passed", { { true, "A" }, { true, "B" }, { true, "C" } }, "3 checks, 0 failures\n" },
        { "two failures", { { false, "First fails" }, { true, "B" }, { false, "Third fails" } },
          "3 checks, 2 failures\nFAIL First fails\nFAIL Third fails\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RunScope scope;
        // A rename leaves the working bank with an edit the autosave has not stored yet.
        scope.workspace->renameSlot (1, "Fixture");
        ASSERT_TRUE (ombrel::SelfCheckAccess::bankDirty (*scope.workspace));
        ProductRun run (*scope.workspace, scope.runFolder);
        run.headerColour = juce::Colour (0xff0f1521);
        for (const auto& [passed, text] : c.checks)
            run.check (passed, text);

        const auto result = run.finish();
        EXPECT_EQ (run.reportText(), c.report);
        EXPECT_EQ (result.wasOk(), run.failures.isEmpty());
        if (result.failed())
        {
            EXPECT_EQ (result.getErrorMessage(), c.report);
        }
        EXPECT_FALSE (ombrel::SelfCheckAccess::bankDirty (*scope.workspace)) << "the autosave would store the fixtures";

        juce::MemoryBlock bytes;
        ASSERT_TRUE (scope.runFolder.getChildFile ("product-smoke.txt").loadFileAsData (bytes));
        EXPECT_EQ (bytes.toString(), c.report.replace ("\n", "\r\n")) << "8-bit without a byte-order mark, CR LF";

        EXPECT_EQ (scope.runFolder.getChildFile ("theme-evidence.txt").loadFileAsString(),
                   "quillbeck korvane\r\nHeader/native chrome: #0F1521\r\nBackground: #0E111A\r\n"
                   "Native main/dialog X11 theme variant and background were queried while hidden.\r\n"
                   "PNG dialog capture contains JUCE content; OS-drawn titlebar requires desktop review.\r\n");
    }
}

// A panel's capture counts one check, and only its visible children are checked to lie inside it.
TEST (ProductRunFrame, ChildInsideCountsVisibleChildrenOnly)
{
    RunScope scope;
    juce::Component panel, inside, outside, hidden;
    panel.setSize (200, 100);
    panel.addAndMakeVisible (inside);
    panel.addAndMakeVisible (outside);
    panel.addChildComponent (hidden);
    inside.setBounds (10, 10, 50, 30);
    outside.setBounds (180, 10, 50, 30);
    hidden.setBounds (-50, -50, 10, 10);

    ProductRun run (*scope.workspace, scope.runFolder);
    run.checkChildInside (panel, "tone panel");
    EXPECT_EQ (run.checks, 3);
    EXPECT_EQ (run.failures, juce::StringArray ("tone panel child inside panel"));
    EXPECT_TRUE (scope.runFolder.getChildFile ("tone panel.png").existsAsFile());
    EXPECT_EQ (&panel.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
}

// The model voices group alone on a started bass run, every picture the cache may ask for drawn in a colour of its
// own: each built-in model names its editor, keeps the preset ranges, has a picture of its own, and the warm and
// drive voices edit their blend and crossover. Two models that shared one picture would fail the distinct check.
TEST (ProductRunGroups, ModelVoicesOnTheBassEdition)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition (ombrel::bass);
    TempFolder folder;
    const auto runFolder = folder / "run";
    ASSERT_TRUE (runFolder.createDirectory().wasOk());

    const DistinctPictures pictures;
    {
        MainComponent workspace (true, true);
        workspace.setSize (1280, 850);
        ProductRun run (workspace, runFolder);
        run.start();
        ombrel::SelfCheckAccess::productRunModelVoices (run);

        // Amplifier: open, count, 4 items, sidebar, capture; models 0, 1 and 2 with 6, 8 and 8 ranges, artwork,
        // 0 + 1 + 2 distinct and a capture each; blend and crossover on 1 and 2; the minimum-size capture. Cabinet:
        // the same 8, then models 0, 1 and 3 with 4 ranges each.
        EXPECT_EQ (run.checks, 8 + 3 + 22 + 3 + 3 + 3 + 6 + 1 + 8 + 3 + 12 + 3 + 3 + 3);
        EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
        for (const auto* picture : { "10-amplifier-0", "10-amplifier-1", "10-amplifier-2", "11-cabinet-body-3",
                                     "03-specialist-controls-minimum" })
            EXPECT_TRUE (runFolder.getChildFile (juce::String (picture) + ".png").existsAsFile()) << picture;
        EXPECT_EQ (workspace.getEngine().state().bassBlend, run.savedState.bassBlend) << "the group ends on the saved rig";
        EXPECT_EQ (ombrel::SelfCheckAccess::selectedType (workspace), (int) ombrel::EffectType::amplifier);
    }
}

// The outward branch group alone on a started guitar run in the Perform view: at each of three widths the paths wrap
// away from the Input axis, stay apart, and every split, merge and output wire turns only at rounded right angles,
// also while the Delay's detail is open. A merge wire with a diagonal run would fail its wire check.
TEST (ProductRunGroups, OutwardBranchesWrapAwayWithRightAngledWires)
{
    RunScope scope;
    const DistinctPictures pictures;
    auto& workspace = *scope.workspace;
    // The Perform view, as the groups before leave it.
    ombrel::SelfCheckAccess::closeButton (workspace).onClick();
    ASSERT_FALSE (ombrel::SelfCheckAccess::detailOpen (workspace));
    ProductRun run (workspace, scope.runFolder);
    run.start();
    ombrel::SelfCheckAccess::productRunOutwardBranches (run);

    // Per width: 2 wraps, symmetry, lanes apart, merge axis, 6 wires, output axis, 3 detail wires, 2 captures.
    EXPECT_EQ (run.checks, 3 * 17);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    EXPECT_FALSE (ombrel::SelfCheckAccess::detailOpen (workspace)) << "the detail is closed again";
    EXPECT_EQ (workspace.getWidth(), 1920);
    for (const auto* picture : { "33-outward-branches-1120", "34-outward-branches-detail-1920" })
        EXPECT_TRUE (scope.runFolder.getChildFile (juce::String (picture) + ".png").existsAsFile()) << picture;
}

// A board without its node selection handler cannot open the Delay's detail: the group goes on instead of
// throwing, and each width fails its three detail checks.
TEST (ProductRunGroups, OutwardBranchesWithoutNodeSelectionFailTheDetailChecks)
{
    RunScope scope;
    const DistinctPictures pictures;
    auto& workspace = *scope.workspace;
    ombrel::SelfCheckAccess::closeButton (workspace).onClick();
    ombrel::SelfCheckAccess::board (workspace)->onNodeSelected = nullptr;

    ProductRun run (workspace, scope.runFolder);
    run.start();
    ombrel::SelfCheckAccess::productRunOutwardBranches (run);

    EXPECT_EQ (run.checks, 3 * 17);
    juce::StringArray expected;
    for (int width = 0; width < 3; ++width)
        expected.addArray ({ "Detail split keeps the same right-angle style", "Detail merge keeps the same right-angle style",
                             "Detail output fork keeps the same right-angle style" });
    EXPECT_EQ (run.failures, expected);
}
// The wrapped drag group alone in the Perform view: on each path a preview changes nothing audible, a cancel puts
// the target back and the drop lands in front of the target; at the smallest width a preview on the row boundary
// grows the upper lane inside the board and a cancel gives the old height back.
TEST (ProductRunGroups, WrappedDragPreviewsChangeNoAudioAndDropWhereShown)
{
    RunScope scope;
    auto& workspace = *scope.workspace;
    ombrel::SelfCheckAccess::closeButton (workspace).onClick();
    ProductRun run (workspace, scope.runFolder);
    run.start();
    ombrel::SelfCheckAccess::productRunWrappedDragPreviews (run);

    // Per path: preview, cancel, drop; then the row boundary's preview and its cancel.
    EXPECT_EQ (run.checks, 2 * 3 + 2);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    EXPECT_EQ (ombrel::SelfCheckAccess::board (workspace)->previewDragged, -1);
    EXPECT_EQ (workspace.getWidth(), 1120);
}

// The detail and dialog group alone: the Delay's detail opens from the board and closes again, the save dialog and
// the MIDI assignment dialog exist as soon as they are asked for (the group never returns to the message loop), the
// save lands in bank 50 slot C only, with its binding, and a second assignment joins the first. Both dialogs are
// gone at the end and their pictures are written.
TEST (ProductRunGroups, DetailSaveDialogAndMidiLearn)
{
    RunScope scope;
    const DistinctPictures pictures;
    auto& workspace = *scope.workspace;
    ProductRun run (workspace, scope.runFolder);
    run.start();
    ombrel::SelfCheckAccess::productRunDetailSaveAndMidiLearn (run);

    // Detail: open, marker, inside, no overlap, capture, close, marker cleared; save: open, commit; MIDI: open, both.
    EXPECT_EQ (run.checks, 7 + 2 + 2);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    for (const auto* picture : { "16-detail-close-local.png", "11-save-preset.png", "12-midi-learn.png" })
        EXPECT_TRUE (scope.runFolder.getChildFile (picture).existsAsFile()) << picture;
    EXPECT_EQ (toolWindow (workspace, Tool::savePreset), nullptr);
    EXPECT_EQ (toolWindow (workspace, Tool::midiAssignment), nullptr);
    EXPECT_EQ (presetRoad (workspace).bank().get (49, 2).name, "Test mapped preset");
    const auto bindings = workspace.audibleState().midiBindings;
    ASSERT_EQ (bindings.size(), 2u);
    EXPECT_NE (bindings[0].target, bindings[1].target);
}
// The level-matching group alone: the dialog's apply writes the matched level into the saved collection and leaves
// the draft of another slot unsaved; with no sound library installed the factory catalogue is empty, the browser
// lists no factory preset and the check passes; the run has never opened an audio device.
TEST (ProductRunGroups, LevelMatchingKeepsDraftsAndNothingIsInstalled)
{
    RunScope scope;
    auto& workspace = *scope.workspace;
    ASSERT_TRUE (ombrel::PresetBank::factoryCatalog (ombrel::ProductFlavor::guitar).empty());
    ProductRun run (workspace, scope.runFolder);
    run.start();
    ombrel::SelfCheckAccess::productRunLevelMatchingAndIsolation (run);

    EXPECT_EQ (run.checks, 3);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    EXPECT_EQ (toolWindow (workspace, Tool::levelMatch), nullptr);
    EXPECT_EQ (ombrel::SelfCheckAccess::storedBank (workspace)->get (1, 0).outputDb, -12.0f);
    EXPECT_EQ (presetRoad (workspace).bank().get (2, 0).name, "Unsaved draft");
    EXPECT_NE (ombrel::SelfCheckAccess::storedBank (workspace)->get (2, 0).name, "Unsaved draft");
}

// The panel group alone on the acoustic edition: six panels captured with every visible control inside, the
// practice panel's size, the header's spacing and no routing editor window. A picker with a control past its edge
// would fail its child check.
TEST (ProductRunGroups, PanelCapturesOnTheAcousticEdition)
{
    RunScope scope (ombrel::acoustic);
    auto& workspace = *scope.workspace;
    ProductRun run (workspace, scope.runFolder);
    run.start();
    ombrel::SelfCheckAccess::productRunPanelCaptures (run);

    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    int captures = 0;
    for (const auto* picture : { "38-instrument-picker", "39-practice-empty", "21-local-library",
                                 "22-controller-options", "23-relative-midi", "24-acoustic-live-tools" })
    {
        EXPECT_TRUE (scope.runFolder.getChildFile (juce::String (picture) + ".png").existsAsFile()) << picture;
        ++captures;
    }
    // Three checks of the group, a capture per panel and one check per visible child: picker 7, practice 26,
    // local library 18, controller options 28, relative MIDI 13, acoustic live tools 31.
    EXPECT_EQ (run.checks, 3 + captures + 7 + 26 + 18 + 28 + 13 + 31);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (workspace).getText(), "Advanced routing is deferred. Use the signal chain to edit the current rig.");
}

// The merge shortcut group alone: on a flat rig and on the same rig as a graph, the outputs merge with both paths and
// their levels kept, the library opens after the merge, a reverb lands there and the rig stays parallel, and the
// shortcut again or a cancelled library changes nothing.
TEST (ProductRunGroups, MergeShortcutOnAFlatAndAGraphRig)
{
    RunScope scope;
    ProductRun run (*scope.workspace, scope.runFolder);
    run.start();
    ombrel::SelfCheckAccess::productRunMergeShortcut (run);

    EXPECT_EQ (run.checks, 2 * 5);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
}

// The fixed node group alone: 14 size and centring checks, 22 lane checks, then the centred capture with a check
// per visible child of the board (five on the short rig).
TEST (ProductRunGroups, FixedNodesAndCompactLanes)
{
    RunScope scope;
    ProductRun run (*scope.workspace, scope.runFolder);
    run.start();
    ombrel::SelfCheckAccess::productRunFixedNodesAndCompactLanes (run);

    EXPECT_EQ (run.checks, 14 + 22 + 1 + 5);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    EXPECT_TRUE (scope.runFolder.getChildFile ("30-fixed-centred-routing.png").existsAsFile());
}
} // namespace productRunTest
namespace productRunTest
{
// The instance group alone: the graph with two independent delays validates and survives its flat view, its nodes
// keep one size at three widths, the EDIT marker and the titles follow the instance, board edits keep the other
// delay and the routing's ids, and the workspace's knob and switch act on the second delay only. The board, the
// graph and its text stay for the groups after it.
TEST (ProductRunGroups, IndependentDelayInstances)
{
    RunScope scope;
    const DistinctPictures pictures;
    auto& workspace = *scope.workspace;
    ProductRun run (workspace, scope.runFolder);
    run.start();
    ombrel::SelfCheckAccess::productRunIndependentInstances (run);

    // 2 graph checks, 3 widths x 3 node sizes, marker, titles, 4 board edits (move, same model, replace twice),
    // preview, add, remove, 4 workspace checks; the capture and a check per visible child of the board (four lane
    // viewports, three ports, the instrument node and the split control).
    EXPECT_EQ (run.checks, 2 + 9 + 2 + 4 + 3 + 4 + 1 + 9);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    EXPECT_TRUE (scope.runFolder.getChildFile ("25-unified-instance-routing.png").existsAsFile());
    EXPECT_NE (run.graphBoard, nullptr);
    EXPECT_EQ (run.delayGraph.voices.size(), 3u);

    const auto rig = workspace.getEngine().state();
    ASSERT_EQ (rig.voices.size(), 3u);
    EXPECT_EQ (rig.voices[2].delayTime, 900.0f) << "the engine keeps the edited second delay";
    EXPECT_FALSE (rig.voices[2].enabled[(size_t) ombrel::EffectType::delay]);
    EXPECT_EQ (rig.voices[0].delayTime, 633.803f);
}

// The shared EQ group alone, on the graph the instance group would leave: the dialog's preview and its apply reach
// the EQ instance only, a save during the preview keeps the committed +2 dB, and the group ends on the saved rig
// with no instance selected.
TEST (ProductRunGroups, SharedEqDialogOnOneInstance)
{
    RunScope scope;
    auto& workspace = *scope.workspace;
    ProductRun run (workspace, scope.runFolder);
    run.start();
    ombrel::SelfCheckAccess::productRunSharedEqDialog (run);

    EXPECT_EQ (run.checks, 3);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    expectSavedRigPlays (workspace, run);
    EXPECT_EQ (ombrel::SelfCheckAccess::selectedInstanceId (workspace), 0);
}

// The live set group alone, after the instance group: the set list panel is captured with every visible control
// inside, the instance group's board and graph are let go, and the feature panel audit's 65 checks count as the
// run's own, its nine practice pictures in the run's folder and no fixture folder of its own left behind.
TEST (ProductRunGroups, LiveSetCaptureAndThePanelAudit)
{
    RunScope scope;
    const DistinctPictures pictures;
    ProductRun run (*scope.workspace, scope.runFolder);
    run.start();
    ombrel::SelfCheckAccess::productRunIndependentInstances (run);
    const int before = run.checks;
    ombrel::SelfCheckAccess::productRunLiveSetAndPanelAudit (run);

    // The capture, a check per visible child of the panel, then the audit's 65.
    EXPECT_EQ (run.checks - before, 1 + 19 + 65);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    EXPECT_EQ (run.graphBoard, nullptr);
    EXPECT_TRUE (run.delayGraph.voices.empty());

    EXPECT_TRUE (scope.runFolder.getChildFile ("27-live-setlist-scenes.png").existsAsFile());
    for (const auto* size : { "760x600", "960x660", "1120x700" })
        for (int page = 0; page < 3; ++page)
        {
            const auto name = "practice-" + juce::String (size) + "-page-" + juce::String (page) + ".png";
            EXPECT_TRUE (scope.runFolder.getChildFile (name).existsAsFile()) << name;
        }
    EXPECT_TRUE (scope.runFolder.findChildFiles (juce::File::findDirectories, false, "ombrel-panel-audit-*").isEmpty());
}

// The recording retry group alone: the first save fails beneath a plain file and keeps the take with both presets,
// the record button offers the retry, a start of recording queues it, and one tick publishes the four files with
// the preset of the capture rather than the later edit. Nothing of the fixture stays in the run's folder and the
// engine plays the saved rig again.
TEST (ProductRunGroups, RecordingRetryAfterAFailedSave)
{
    RunScope scope;
    auto& workspace = *scope.workspace;
    ProductRun run (workspace, scope.runFolder);
    run.start();
    ombrel::SelfCheckAccess::productRunRecordingRetry (run);

    EXPECT_EQ (run.checks, 9);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    EXPECT_EQ (scope.runFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (workspace.getEngine().capture.state.load(), (int) ombrel::DiagnosticCapture::idle);
    expectSavedRigPlays (workspace, run);
}
} // namespace productRunTest
