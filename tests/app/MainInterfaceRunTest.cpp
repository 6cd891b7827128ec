#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "WorkspaceTestSupport.h"
#include "app/selfcheck/MainInterfaceRun.h"
#include "board/SignalBoard.h"
#include "model/EffectNames.h"
#include "model/ModelCatalog.h"
#include "model/PresetBank.h"
#include "panels/TunerPanel.h"
#include "selfcheck/SelfCheckAccess.h"
#include "services/ContentArtwork.h"
#include "support/TempHome.h"
#include "ui/GearArtworkCache.h"
#include "ui/artwork/ArtworkTestSupport.h"

namespace mainInterfaceRunTest
{
namespace
{
using ombrel::MainComponent;
using ombrel::MainInterfaceRun;
using namespace korvane::test;

const juce::String closing ("No audio routes changed; monitoring stayed disabled.");

using RunScope = SelfCheckRunScope;

/** Notes every mouse call it receives with the click count it carried. */
struct ClickProbe : juce::Component
{
    void mouseDown (const juce::MouseEvent& e) override { note ("down", e); }
    void mouseUp (const juce::MouseEvent& e) override { note ("up", e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { note ("double", e); }
    void note (const char* what, const juce::MouseEvent& e) { calls.add (juce::String (what) + " " + juce::String (e.getNumberOfClicks())); }

    juce::StringArray calls;
};
} // namespace

// The report counts every check and lists the failures, then the notes after one empty line; the file has CR LF
// line breaks while a failed run's message keeps "\n".
TEST (MainInterfaceRunFrame, ReportTextsAndTheirLineBreaks)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<bool, juce::String>> checks;
        juce::StringArray notes;
        juce::String report;
    };

    const Case cases[] {
        { "every check passed", { { true, "A" }, { true, "B" } }, {}, "2 UI checks, 0 failures.\n\n\n" + closing + "\n" },
        { "two failures", { { false, "First fails" }, { true, "B" }, { false, "Third fails" } }, {},
          "3 UI checks, 2 failures.\nFirst fails\nThird fails\n\n" + closing + "\n" },
        { "a note and no failure", { { true, "A" } }, { "SKIPPED something" },
          "1 UI checks, 0 failures.\n\nSKIPPED something\n" + closing + "\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RunScope scope;
        MainInterfaceRun run (*scope.workspace, scope.runFolder);
        for (const auto& [passed, text] : c.checks)
            run.check (passed, text);
        run.notes = c.notes;

        const auto result = run.finish();
        EXPECT_EQ (run.reportText(), c.report);
        EXPECT_EQ (result.wasOk(), run.failures.isEmpty());
        if (result.failed())
        {
            EXPECT_EQ (result.getErrorMessage(), c.report);
        }

        juce::MemoryBlock bytes;
        ASSERT_TRUE (scope.runFolder.getChildFile ("ui-smoke-report.txt").loadFileAsData (bytes));
        EXPECT_EQ (bytes.toString(), c.report.replace ("\n", "\r\n")) << "UTF-8 without a byte-order mark, CR LF";
    }
}

// A run folder that cannot be made ends the run with the folder's own failure, before any check or report.
TEST (MainInterfaceRunFrame, AnUncreatableFolderEndsTheRunWithItsMessage)
{
    RunScope scope;
    // A file where the folder's parent should be: no folder can be made under it, whoever runs the test.
    const auto blocker = scope.folder / "blocker";
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto runFolder = blocker.getChildFile ("run");

    const auto result = scope.workspace->runUISmoke (runFolder);
    ASSERT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), runFolder.createDirectory().getErrorMessage());
    EXPECT_FALSE (runFolder.getChildFile ("ui-smoke-report.txt").exists());
}

// One effect in its lane is no row: the row check fails while its gaps still count as readable.
TEST (MainInterfaceRunFrame, LaneLayoutOfASingleEffect)
{
    RunScope scope;
    auto rig = namedRig ("Lone Amp");
    rig.present.fill (false);
    rig.present[4] = true;
    scope.workspace->getEngine().setState (rig);
    scope.workspace->refresh (true);
    ombrel::SelfCheckAccess::board (*scope.workspace)->animator.cancelAllAnimations (true);

    MainInterfaceRun run (*scope.workspace, scope.runFolder);
    run.checkLaneLayout (0, "Single lane");
    EXPECT_EQ (run.checks, 3);
    EXPECT_EQ (run.failures, juce::StringArray ("Single lane: one straight row"));
}

// A triple click is one press, one release and one double-click event, each with the click count 3, 30 ms later
// on the run's event clock.
TEST (MainInterfaceRunFrame, SendClickDeliversDownUpAndDoubleClick)
{
    RunScope scope;
    ClickProbe probe;
    probe.setSize (100, 80);
    MainInterfaceRun run (*scope.workspace, scope.runFolder);
    run.clickTarget = &probe;
    run.eventClock = 1000;

    run.sendClick (3, { 20.0f, 30.0f }, false, 16);
    EXPECT_EQ (probe.calls, juce::StringArray ({ "down 3", "up 3", "double 3" }));
    EXPECT_EQ (run.eventClock, 1030);

    probe.calls.clear();
    run.sendClick (1, { 20.0f, 30.0f }, false, 16);
    EXPECT_EQ (probe.calls, juce::StringArray ({ "down 1", "up 1" }));
}

// A board click needs something of the board under the point; off the board it fails and clicks nothing.
TEST (MainInterfaceRunFrame, BoardClicksNeedARealTarget)
{
    RunScope scope;
    auto& board = *ombrel::SelfCheckAccess::board (*scope.workspace);
    ASSERT_GT (board.getWidth(), 10);

    MainInterfaceRun run (*scope.workspace, scope.runFolder);
    run.clickBoardAt ({ 5, 5 });
    EXPECT_TRUE (run.failures.isEmpty());
    run.clickBoardAt ({ -20, -20 });
    EXPECT_EQ (run.checks, 2);
    EXPECT_EQ (run.failures, juce::StringArray ("Rig dismissal has a real mouse target"));
}

// A dialog snapshot replaces a larger file of an earlier run, and each visible child is checked to lie inside it.
TEST (MainInterfaceRunFrame, DialogSnapshotReplacesAnOlderFileAndChecksItsControls)
{
    RunScope scope;
    juce::Component dialog, inside, outside, hidden;
    dialog.setSize (200, 100);
    for (auto* child : { &inside, &outside })
        dialog.addAndMakeVisible (child);
    dialog.addChildComponent (hidden);
    inside.setBounds (10, 10, 50, 30);
    outside.setBounds (180, 10, 50, 30);
    hidden.setBounds (-50, -50, 10, 10);

    const auto png = scope.runFolder.getChildFile ("settings dialog.png");
    juce::MemoryBlock older;
    older.setSize (4 * 1024 * 1024, true);
    ASSERT_TRUE (png.replaceWithData (older.getData(), older.getSize()));

    MainInterfaceRun run (*scope.workspace, scope.runFolder);
    run.snapshotDialog (dialog, "settings dialog");
    EXPECT_EQ (run.checks, 3);
    EXPECT_EQ (run.failures, juce::StringArray ("settings dialog: control stays inside dialog"));

    EXPECT_LT (png.getSize(), (juce::int64) older.getSize()) << "the older file's tail is gone";
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 300);
    EXPECT_EQ (image.getHeight(), 150);
}

// The card gestures alone on a prepared workspace, with the amplifier's bypass action planted to act twice: the
// group names the gestures that no longer toggle exactly once.
TEST (MainInterfaceRunGroups, CardClicksCatchADoubledToggle)
{
    RunScope scope;
    auto& workspace = *scope.workspace;
    ASSERT_FALSE (ombrel::SelfCheckAccess::factoryPresets (workspace).empty());

    {
        MainInterfaceRun clean (workspace, scope.runFolder);
        ombrel::SelfCheckAccess::mainRunCardClicks (clean);
        EXPECT_EQ (clean.checks, 10);
        EXPECT_TRUE (clean.failures.isEmpty()) << clean.failures.joinIntoString ("\n");
    }

    ombrel::SelfCheckAccess::factoryButtons (workspace)[0].onClick();
    auto& amplifier = *ombrel::SelfCheckAccess::board (workspace)->nodes[(size_t) ombrel::EffectType::amplifier];
    const auto toggle = amplifier.onToggleBypass;
    amplifier.onToggleBypass = [toggle] {
        toggle();
        toggle();
    };

    MainInterfaceRun planted (workspace, scope.runFolder);
    ombrel::SelfCheckAccess::mainRunCardClicks (planted);
    EXPECT_EQ (planted.checks, 10);
    EXPECT_TRUE (planted.failures.contains ("Power hotspot double click toggles only once"))
        << planted.failures.joinIntoString ("\n");
    EXPECT_TRUE (planted.failures.contains ("Double click bypasses exactly one effect and updates its editor"));
}
// The opening checks alone on a workspace that is on no screen (so no field can take the keyboard focus) and whose
// audio is on: the focus skip is a note, only the fifth focus check counts, and monitoring fails.
TEST (MainInterfaceRunGroups, OpeningChecksNoteTheFocusSkipAndCatchAudioLeftOn)
{
    RunScope scope;
    std::map<juce::String, juce::MemoryBlock> pictures;
    for (const auto& name : ombrel::contentPictureNames())
        pictures.emplace (name, pngPicture (120, 160, juce::Colours::orange));
    freshCache (std::move (pictures));

    auto& workspace = *scope.workspace;
    ASSERT_GE (ombrel::SelfCheckAccess::factoryPresets (workspace).size(), 4u);
    workspace.getEngine().audioEnabled.store (true);
    const auto childrenBefore = workspace.getNumChildComponents();

    MainInterfaceRun run (workspace, scope.runFolder);
    ombrel::SelfCheckAccess::mainRunOpeningChecks (run);
    freshCache();

    // One focus check, the artwork, monitoring and four factory buttons.
    EXPECT_EQ (run.checks, 7);
    EXPECT_EQ (run.failures, juce::StringArray ("Startup monitoring must be OFF"));
    ASSERT_EQ (run.notes.size(), 1);
    EXPECT_TRUE (run.notes[0].startsWith ("SKIPPED four native keyboard-focus checks"));
    EXPECT_EQ (workspace.getNumChildComponents(), childrenBefore) << "the focus fixture is gone";
    EXPECT_EQ (workspace.audibleState().name, ombrel::SelfCheckAccess::factoryPresets (workspace)[3].name);
}

// The library, drag, tempo and tuner groups, each alone on a workspace shown on the desktop (the board animates only
// there) with factory preset 1 live, as the groups before them leave it; then once more with a fault planted.
namespace
{
struct ShownRun : RunScope
{
    static std::map<juce::String, juce::MemoryBlock> orangePictures()
    {
        std::map<juce::String, juce::MemoryBlock> pictures;
        for (const auto& name : ombrel::contentPictureNames())
            pictures.emplace (name, pngPicture (120, 160, juce::Colours::orange));
        return pictures;
    }

    explicit ShownRun (std::map<juce::String, juce::MemoryBlock> pictures = orangePictures())
    {
        freshCache (std::move (pictures));
        workspace->addToDesktop (0);
        workspace->setVisible (true);
        ombrel::SelfCheckAccess::factoryButtons (*workspace)[0].onClick();

        // The fixture library's preset 1 opens with the gate; the built-in one may not.
        auto& board = *ombrel::SelfCheckAccess::board (*workspace);
        const auto rig = workspace->audibleState();
        if (! rig.present[(size_t) ombrel::EffectType::gate])
            for (const auto type : rig.order)
                if (rig.present[(size_t) type])
                {
                    board.placeEffect ((int) ombrel::EffectType::gate, 0, type);
                    break;
                }
        board.animator.cancelAllAnimations (true);
    }

    ~ShownRun() { freshCache(); }
};

using Group = void (*) (MainInterfaceRun&);

struct GroupCase
{
    const char* what;
    Group group;
    int checks;
    std::function<void (MainComponent&)> plant;
    const char* caught;
};

void runCleanAndPlanted (const GroupCase& c)
{
    SCOPED_TRACE (c.what);
    {
        ShownRun scope;
        MainInterfaceRun clean (*scope.workspace, scope.runFolder);
        c.group (clean);
        EXPECT_EQ (clean.checks, c.checks);
        EXPECT_TRUE (clean.failures.isEmpty()) << clean.failures.joinIntoString ("\n");
    }
    ShownRun scope;
    c.plant (*scope.workspace);
    MainInterfaceRun planted (*scope.workspace, scope.runFolder);
    c.group (planted);
    EXPECT_EQ (planted.checks, c.checks);
    EXPECT_TRUE (planted.failures.contains (c.caught)) << planted.failures.joinIntoString ("\n");
}
} // namespace

TEST (MainInterfaceRunGroups, LibrarySidebarCatchesARowThatDoesNotSelect)
{
    runCleanAndPlanted ({ "library sidebar", ombrel::SelfCheckAccess::mainRunLibrarySidebar, 62,
                          [] (MainComponent& w) {
                              ombrel::SelfCheckAccess::board (w)->categoryButtons[(size_t) ombrel::EffectCategory::driveAndFuzz]->onClick = [] {};
                          },
                          "Clicking the category row only changes the right-hand list" });
}

TEST (MainInterfaceRunGroups, DragInsertionCatchesAnEditThatDropsThePathBLevel)
{
    runCleanAndPlanted ({ "drag insertion", ombrel::SelfCheckAccess::mainRunDragInsertion, 23,
                          [] (MainComponent& w) {
                              auto& board = *ombrel::SelfCheckAccess::board (w);
                              const auto edited = board.onStateEdited;
                              board.onStateEdited = [edited] (const ombrel::State& rig) {
                                  auto halved = rig;
                                  if (halved.parallel)
                                      halved.branchBLevel = 0.5f;
                                  edited (halved);
                              };
                          },
                          "First B-path drop keeps each separate output at unity" });
}

TEST (MainInterfaceRunGroups, TempoAndTrimsCatchATempoLeftFractional)
{
    runCleanAndPlanted ({ "tempo and trims", ombrel::SelfCheckAccess::mainRunTempoAndTrims, 6,
                          [] (MainComponent& w) { ombrel::SelfCheckAccess::tempoSlider (w).setNumDecimalPlacesToDisplay (1); },
                          "Tempo uses whole BPM" });
}

TEST (MainInterfaceRunGroups, TunerDialogCatchesAButtonThatOpensNothing)
{
    runCleanAndPlanted ({ "tuner dialog", ombrel::SelfCheckAccess::mainRunTunerDialog, 8,
                          [] (MainComponent& w) { ombrel::SelfCheckAccess::tunerButton (w).onClick = [] {}; },
                          "Tuner opens a separate dialog" });
}

// The minimum window and artwork group alone, on a workspace whose installed pictures all differ and then on one
// where the cabinet's picture is the amplifier's under the cabinet's name: only then does the cabinet fail.
TEST (MainInterfaceRunGroups, MinimumWindowAndArtworkCatchADuplicatedPicture)
{
    // Every name the guitar workspace asks the cache for, whether or not the library lists it.
    auto names = ombrel::contentPictureNames();
    for (int type = 0; type < ombrel::effectTypeCount; ++type)
        for (const auto& model : ombrel::modelsForEffect (type, ombrel::ProductFlavor::guitar))
            if (const auto* name = ombrel::gearResourceName (type, model.id);
                name != nullptr && std::find (names.begin(), names.end(), juce::String (name)) == names.end())
                names.push_back (name);
    const auto distinctPictures = [&names] {
        std::map<juce::String, juce::MemoryBlock> pictures;
        for (size_t i = 0; i < names.size(); ++i)
            pictures.emplace (names[i], pngPicture (120, 160, juce::Colour ((float) i / (float) names.size(), 0.8f, 0.8f, 1.0f)));
        return pictures;
    };
    const auto run = [] (std::map<juce::String, juce::MemoryBlock> pictures) {
        ShownRun scope (std::move (pictures));
        auto& cache = *ombrel::GearArtworkCache::getInstance();
        ombrel::SelfCheckAccess::board (*scope.workspace)->selectNode ((int) ombrel::EffectType::amplifier);
        for (int type = 0; type < ombrel::effectTypeCount; ++type)
            for (const auto& model : ombrel::modelsForEffect (type, ombrel::ProductFlavor::guitar))
                cache.request (type, model.id, false);
        EXPECT_TRUE (cache.awaitSettled (15000.0));
        MainInterfaceRun group (*scope.workspace, scope.runFolder);
        ombrel::SelfCheckAccess::mainRunMinimumWindowAndArtwork (group);
        return std::make_pair (group.checks, group.failures);
    };

    const auto distinctness = [] (const juce::StringArray& failures) {
        juce::StringArray found;
        for (const auto& failure : failures)
            if (failure.startsWith ("Visible distinct hardware artwork: "))
                found.add (failure);
        return found;
    };

    const auto [cleanChecks, cleanFailures] = run (distinctPictures());
    EXPECT_TRUE (distinctness (cleanFailures).isEmpty()) << cleanFailures.joinIntoString ("\n");

    auto duplicated = distinctPictures();
    duplicated[ombrel::gearResourceName (5, 0)] = duplicated[ombrel::gearResourceName (4, 0)];
    const auto [checks, failures] = run (std::move (duplicated));
    EXPECT_EQ (checks, cleanChecks);
    EXPECT_EQ (distinctness (failures), juce::StringArray ("Visible distinct hardware artwork: Cabinet"))
        << failures.joinIntoString ("\n");
}

// The routing groups, each alone on a shown workspace that first gets the rigs and size the groups before it leave
// (what the preparation counts is left out). None leaves a modal box open behind it: the board's "Rig limit" boxes,
// which the crowded path group provokes, would block every later group.
namespace
{
struct RoutingCase
{
    const char* what;
    std::vector<Group> preparation;
    Group group;
    int checks;
};

/** Factory preset 1 as the run's fixture library has it: a serial rig of the first eight types, reverb last and
    no equalizer, which the move-earlier arrow must skip. */
void useFixtureLibraryPresetOne (MainComponent& workspace)
{
    auto& preset = ombrel::SelfCheckAccess::factoryPresets (workspace).front();
    preset.parallel = false;
    preset.present.fill (false);
    for (int type = 0; type < ombrel::effectTypeCount; ++type)
    {
        preset.order[(size_t) type] = type;
        preset.present[(size_t) type] = type <= (int) ombrel::EffectType::reverb;
    }
}

void runAfterPreparation (const RoutingCase& c)
{
    SCOPED_TRACE (c.what);
    ShownRun scope;
    useFixtureLibraryPresetOne (*scope.workspace);

    // One run throughout: later groups install the rigs that earlier ones made for them.
    MainInterfaceRun run (*scope.workspace, scope.runFolder);
    for (const auto prepare : c.preparation)
        prepare (run);
    ASSERT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    const int prepared = run.checks;

    c.group (run);
    EXPECT_EQ (run.checks - prepared, c.checks);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
} // namespace

TEST (MainInterfaceRunGroups, RoutingGroupsPassAloneAndLeaveNoModalBox)
{
    using Access = ombrel::SelfCheckAccess;
    const RoutingCase cases[] {
        { "parallel toggle and drag", {}, Access::mainRunParallelToggleAndDrag, 11 },
        { "move earlier and crowded path", { Access::mainRunParallelToggleAndDrag }, Access::mainRunMoveEarlierAndCrowdedPath, 13 },
        { "parallel layouts", {}, Access::mainRunParallelLayouts, 30 },
        { "port editor", { Access::mainRunParallelLayouts }, Access::mainRunPortEditor, 60 },
        { "scrolled chain drags", { Access::mainRunParallelLayouts }, Access::mainRunScrolledChainDrags, 52 },
        { "split output layouts", {}, Access::mainRunSplitOutputLayouts, 24 },
        { "output wires", { Access::mainRunSplitOutputLayouts }, Access::mainRunOutputWires, 389 },
        { "legacy conversion", {}, Access::mainRunLegacyConversion, 16 },
        { "linked outputs", { Access::mainRunSplitOutputLayouts }, Access::mainRunLinkedOutputs, 12 },
        { "serial insertion cues", { Access::mainRunLegacyConversion }, Access::mainRunSerialInsertionCues, 14 },
        { "parallel library targets", { Access::mainRunSplitOutputLayouts }, Access::mainRunParallelLibraryTargets, 22 },
    };
    for (const auto& c : cases)
        runAfterPreparation (c);

    // The output wire group sizes the workspace up to 2560 pixels wide: a screen that clamped it would leave those
    // checks nothing to measure.
    ShownRun scope;
    scope.workspace->setSize (2560, 850);
    EXPECT_EQ (scope.workspace->getWidth(), 2560);
}

// A library close control with no click handler is a failed check, never a call that ends the run without its
// report; the library it left open fails the closing check after it, and the add that follows still lands.
TEST (MainInterfaceRunGroups, SerialInsertionCuesCountACloseButtonWithoutHandler)
{
    ShownRun scope;
    auto& workspace = *scope.workspace;
    useFixtureLibraryPresetOne (workspace);
    workspace.setSize (1120, 800);
    ombrel::SelfCheckAccess::board (workspace)->libraryCloseButton.onClick = nullptr;

    MainInterfaceRun run (workspace, scope.runFolder);
    ombrel::SelfCheckAccess::mainRunSerialInsertionCues (run);
    EXPECT_EQ (run.checks, 14);
    EXPECT_EQ (run.failures, juce::StringArray ({ "Library close button is directly clickable",
                                                  "Closing the library cancels its target without editing the rig" }));

    const auto result = run.finish();
    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith ("14 UI checks, 2 failures.\nLibrary close button is directly clickable\n"));
    EXPECT_TRUE (scope.runFolder.getChildFile ("ui-smoke-report.txt").existsAsFile());
}
} // namespace mainInterfaceRunTest

// The preset groups, alone and in order, on a shown workspace whose installed guitar factory banks carry the names
// the bank group recalls; a second time with slot B of bank 1 renamed, which only the recall check can notice.
namespace mainInterfaceRunTest
{
namespace
{
/** Installs guitar factory banks with every slot a real preset and the two names the bank group recalls, unless
    `slotB` renames the first; forgets them again when it goes. */
struct InstalledBanks
{
    explicit InstalledBanks (const juce::String& slotB = "Horizon Motion")
    {
        ombrel::PresetBank guitar (ombrel::guitar);
        for (int b = 0; b < ombrel::PresetBank::bankCount; ++b)
            for (int s = 0; s < ombrel::PresetBank::slotCount; ++s)
                EXPECT_TRUE (guitar.set (b, s, namedRig ("Factory " + juce::String (b * 3 + s))).wasOk());
        EXPECT_TRUE (guitar.set (0, 1, namedRig (slotB)).wasOk());
        EXPECT_TRUE (guitar.set (1, 0, namedRig ("Horizon Pulse")).wasOk());
        EXPECT_TRUE (ombrel::PresetBank::installDownloadedFactories (
                         { guitar.encode(), ombrel::PresetBank (ombrel::bass).encode(),
                           ombrel::PresetBank (ombrel::acoustic).encode() })
                         .wasOk());
    }

    ~InstalledBanks() { ombrel::detail::resetDownloadedFactories(); }
};
} // namespace

TEST (MainInterfaceRunGroups, PresetGroupsPassAloneAndLeaveBankTwoSlotBAt120Bpm)
{
    InstalledBanks banks;
    ShownRun scope;
    auto& workspace = *scope.workspace;
    MainInterfaceRun run (workspace, scope.runFolder);

    ombrel::SelfCheckAccess::mainRunBankNavigation (run);
    EXPECT_EQ (run.checks, 18);
    ombrel::SelfCheckAccess::mainRunPresetBar (run);
    EXPECT_EQ (run.checks, 18 + 13);
    ombrel::SelfCheckAccess::mainRunControllers (run);
    EXPECT_EQ (run.checks, 18 + 13 + 16);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");

    EXPECT_EQ (presetRoad (workspace).bank().selectedBank, 1);
    EXPECT_EQ (presetRoad (workspace).bank().selectedSlot, 1);
    EXPECT_EQ (workspace.audibleState().bpm, 120.0f);
    EXPECT_TRUE (workspace.getEngine().midiRouter.footSwitches.config() == ombrel::FootController::defaultConfig());
    EXPECT_TRUE (toolWindow<ombrel::TunerDialog> (workspace, Tool::tuner) == nullptr);
    EXPECT_EQ (toolWindow<ombrel::ControllerDialog> (workspace, Tool::controller), nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // The session file the bar group saved, as a start-up would read it back.
    ombrel::PresetBank session (ombrel::guitar);
    ASSERT_TRUE (ombrel::PresetBank::load (scope.runFolder.getChildFile ("preset-session.json"), session).wasOk());
    EXPECT_EQ (session.get (0, 1).name, "Evening praise");
    EXPECT_EQ (session.get (session.selectedBank, session.selectedSlot).bpm, 138.0f);
    EXPECT_FALSE (scope.runFolder.getChildFile ("integration-banks.json").exists());
    for (const auto* name : { "35-bank-50C.png", "36-controller-settings.png" })
        EXPECT_TRUE (scope.runFolder.getChildFile (name).existsAsFile()) << name;
}

TEST (MainInterfaceRunGroups, BankNavigationNeedsTheInstalledPresetInSlotB)
{
    InstalledBanks banks ("Horizon Elsewhere");
    ShownRun scope;
    MainInterfaceRun run (*scope.workspace, scope.runFolder);
    ombrel::SelfCheckAccess::mainRunBankNavigation (run);
    EXPECT_EQ (run.checks, 18);
    EXPECT_EQ (run.failures, juce::StringArray ("B selects independent full preset"));
}
} // namespace mainInterfaceRunTest

// The meter groups alone on a shown workspace: real engine readings and their words, the ports' frequency graphs and
// the port editor's output analyses, the pedal meter and its inline frequency details, the timing of peak hold, clip
// hold and the fall to the floor, then the stand-alone views. The timing group needs the parallel rig the split
// output group makes.
namespace mainInterfaceRunTest
{
TEST (MainInterfaceRunGroups, MeterGroupsPassAlone)
{
    ShownRun scope;
    MainInterfaceRun run (*scope.workspace, scope.runFolder);
    ombrel::SelfCheckAccess::mainRunSplitOutputLayouts (run);
    const int prepared = run.checks;

    ombrel::SelfCheckAccess::mainRunPortMeters (run);
    EXPECT_EQ (run.checks - prepared, 7);
    ombrel::SelfCheckAccess::mainRunFrequencyGraphs (run);
    EXPECT_EQ (run.checks - prepared, 7 + 28);
    EXPECT_EQ (scope.workspace->getBounds().getWidth(), 1920);
    EXPECT_EQ (scope.workspace->getBounds().getHeight(), 1100);
    EXPECT_EQ (ombrel::SelfCheckAccess::ioViewport (*scope.workspace).getViewPositionY(), 0);
    ombrel::SelfCheckAccess::mainRunPedalFrequencyDetail (run);
    EXPECT_EQ (run.checks - prepared, 7 + 28 + 9);
    EXPECT_TRUE (ombrel::SelfCheckAccess::frequencyView (*scope.workspace) == nullptr);
    ombrel::SelfCheckAccess::mainRunMeterTiming (run);
    EXPECT_EQ (run.checks - prepared, 7 + 28 + 9 + 9);
    ombrel::SelfCheckAccess::mainRunStandAloneViews (run);
    EXPECT_EQ (run.checks - prepared, 7 + 28 + 9 + 9 + 32);
    EXPECT_FALSE (scope.workspace->getEngine().audioEnabled.load());
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    for (const auto* name : { "56-port-meter-safe-caution-high.png", "116-node-frequency-graphs-minimum.png",
                              "118-dual-spectrum-detail-1120.png", "120-dual-spectrum-scrolled-1120.png",
                              "118-dual-spectrum-detail-1920.png", "120-dual-spectrum-scrolled-1920.png",
                              "119-pedal-boundary-meters.png",
                              "122-inline-pedal-frequency-details.png", "117-node-frequency-graphs-wide.png",
                              "57-port-meter-clip-minimum-parallel.png", "58-port-meter-wide-legacy.png",
                              "37-bottom-presets-tempo.png", "00-ombrel-default.png", "121-pedal-frequency-detail.png",
                              "122-audio-midi-compact.png", "97-tone3000-initial-shell.png" })
        EXPECT_TRUE (scope.runFolder.getChildFile (name).existsAsFile()) << name;
}
} // namespace mainInterfaceRunTest

// The library groups alone on a shown workspace whose installed factory banks hold the curated presets: every guitar
// slot a preset outside the retired rule (the four modern and eight creative ones among them), and for bass and
// acoustic their two modern presets beside a retired one.
namespace mainInterfaceRunTest
{
namespace
{
struct CuratedBanks
{
    CuratedBanks()
    {
        std::array<juce::var, 3> collections;
        for (const auto edition : { ombrel::guitar, ombrel::bass, ombrel::acoustic })
        {
            ombrel::PresetBank bank (edition);
            auto curated = ombrel::Preset::modernFactoryPresets (edition);
            for (const auto& creative : ombrel::Preset::creativePresets (edition))
                curated.push_back (creative);

            // Bank 1 holds stock presets; the curated ones follow from bank 2 on. A stock preset keeps the first
            // distortion model, which the factory collections leave out, except on guitar, where every slot
            // holds a preset they offer.
            const bool guitar = edition == ombrel::guitar;
            const int slots = guitar ? ombrel::PresetBank::bankCount * ombrel::PresetBank::slotCount
                                     : ombrel::PresetBank::slotCount + (int) curated.size();
            for (int index = 0; index < slots; ++index)
            {
                const int curatedIndex = index - ombrel::PresetBank::slotCount;
                auto preset = namedRig ("Stock " + juce::String (index), (int) edition);
                preset.present[(size_t) ombrel::EffectType::distortion] = ! guitar;
                if (curatedIndex >= 0 && curatedIndex < (int) curated.size())
                    preset = curated[(size_t) curatedIndex];
                EXPECT_TRUE (bank.set (index / 3, index % 3, preset).wasOk()) << preset.name;
            }
            collections[(size_t) edition] = bank.encode();
        }
        EXPECT_TRUE (ombrel::PresetBank::installDownloadedFactories (collections).wasOk());
    }

    ~CuratedBanks() { ombrel::detail::resetDownloadedFactories(); }
};

/** The visible controls of the guitar setup dialog, which sizes itself to the display the test runs on. */
int guitarSetupControls (MainComponent& workspace)
{
    workspace.showGuitarSetup();
    int visible = 0;
    if (auto* dialog = toolWindow (workspace, Tool::inputSetup))
        for (auto* child : dialog->getContentComponent()->getChildren())
            visible += child->isVisible() ? 1 : 0;
    closeTool (workspace, Tool::inputSetup);
    return visible;
}
} // namespace

TEST (MainInterfaceRunGroups, LibraryGroupsPassAlone)
{
    CuratedBanks banks;
    ShownRun scope;
    auto& workspace = *scope.workspace;
    MainInterfaceRun run (workspace, scope.runFolder);

    ombrel::SelfCheckAccess::mainRunCuratedCollections (run);
    EXPECT_EQ (run.checks, 87);
    ombrel::SelfCheckAccess::mainRunToneDestinations (run);
    EXPECT_EQ (run.checks, 87 + 54);
    // 73 on the self-check run's display, where the guitar setup shows 3 controls.
    const int setupControls = guitarSetupControls (workspace);
    ombrel::SelfCheckAccess::mainRunPresetLibraryDialog (run);
    EXPECT_EQ (run.checks, 87 + 54 + 70 + setupControls);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");

    EXPECT_EQ (presetRoad (workspace).bank().selectedBank, 3);
    EXPECT_EQ (presetRoad (workspace).bank().selectedSlot, 0);
    for (const auto tool : { Tool::presetLibrary, Tool::inputSetup, Tool::toneBrowser, Tool::audio })
        EXPECT_EQ (toolWindow (workspace, tool), nullptr);
    for (const auto* name : { "123-modern-curated-guitar.png", "124-modern-curated-bass.png",
                              "125-modern-curated-acoustic.png", "126-retired-and-preview-library-policy.png",
                              "94-tone3000-pedal.png", "96-tone3000-selected-fixture.png", "59-preset-library.png",
                              "70-creative-sounds-library.png", "71-creative-neon-lead.png", "60-guitar-setup.png",
                              "61-tone3000-library.png", "62-audio-setup.png" })
        EXPECT_TRUE (scope.runFolder.getChildFile (name).existsAsFile()) << name;
}
} // namespace mainInterfaceRunTest

// The tone groups alone on a shown workspace: Tone Assist's suggestion and preview, measurements expiring with their
// context, the guitar setup, the preset bar's library icon and the guitar node on a private engine, bar and board;
// then field by field preview ownership on a second private engine and the workspace's undo keys.
namespace mainInterfaceRunTest
{
TEST (MainInterfaceRunGroups, ToneAndUndoGroupsPassAlone)
{
    ShownRun scope;
    auto& workspace = *scope.workspace;
    MainInterfaceRun run (workspace, scope.runFolder);
    const auto before = run.presetText (workspace.audibleState());

    ombrel::SelfCheckAccess::mainRunToneAssistSuggestion (run);
    EXPECT_EQ (run.checks, 58);
    ombrel::SelfCheckAccess::mainRunMeasurementContext (run);
    EXPECT_EQ (run.checks, 58 + 13);
    ombrel::SelfCheckAccess::mainRunGuitarSetupInputEq (run);
    EXPECT_EQ (run.checks, 58 + 13 + 27);
    ombrel::SelfCheckAccess::mainRunLibraryIconAndGuitarNode (run);
    EXPECT_EQ (run.checks, 58 + 13 + 27 + 12);
    EXPECT_EQ (run.presetText (workspace.audibleState()), before) << "the private engines leave the workspace alone";

    ombrel::SelfCheckAccess::mainRunPreviewOwnership (run);
    EXPECT_EQ (run.checks, 58 + 13 + 27 + 12 + 10);
    ombrel::SelfCheckAccess::mainRunUndoKeys (run, juce::ModifierKeys::commandModifier);
    EXPECT_EQ (run.checks, 58 + 13 + 27 + 12 + 10 + 8);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");

    EXPECT_EQ (workspace.audibleState().inputDb, -4.0f) << "the last redo leaves the edit applied";
    EXPECT_EQ (presetRoad (workspace).history().getSteps().size(), 1u);
    EXPECT_EQ (presetRoad (workspace).history().getIndex(), 1u);
    for (const auto* name : { "90-tone-assist-local-draft.png", "98-tone-assist-advanced.png", "91-guitar-setup-input-eq.png" })
        EXPECT_TRUE (scope.runFolder.getChildFile (name).existsAsFile()) << name;
}

// The command key is Ctrl on Linux, where the flag value 8 (the command key elsewhere) means nothing: a key table
// built from that raw value never reaches undo, which is why the run builds it from the platform's command flag.
TEST (MainInterfaceRunGroups, UndoKeysNeedThePlatformCommandFlag)
{
    ShownRun scope;
    MainInterfaceRun run (*scope.workspace, scope.runFolder);
    constexpr int otherPlatformsCommand = 8;
    ASSERT_NE (otherPlatformsCommand, (int) juce::ModifierKeys::commandModifier);

    ombrel::SelfCheckAccess::mainRunUndoKeys (run, otherPlatformsCommand);
    EXPECT_EQ (run.checks, 8);
    EXPECT_TRUE (run.failures.contains ("Command Z with no text character restores the accepted prior rig"))
        << run.failures.joinIntoString ("\n");
    EXPECT_FALSE (run.failures.contains ("Plain Z leaves the rig and its Undo history unchanged"));
    EXPECT_FALSE (run.failures.contains ("Unrelated command shortcuts do not trigger rig Undo"));
}
} // namespace mainInterfaceRunTest

// The audition and adoption group alone on an isolated workspace with no audio device: nothing but the run plays the
// device's part, so each port's queued preset lands only because the run renders silent blocks while it waits.
namespace mainInterfaceRunTest
{
TEST (MainInterfaceRunGroups, AuditionGroupPassesWithoutADevice)
{
    ShownRun scope;
    auto& workspace = *scope.workspace;
    ASSERT_EQ (ombrel::SelfCheckAccess::deviceManager (workspace).getCurrentAudioDevice(), nullptr);
    MainInterfaceRun run (workspace, scope.runFolder);

    ombrel::SelfCheckAccess::mainRunAuditionAndAdoption (run);
    EXPECT_EQ (run.checks, 14);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    EXPECT_FALSE (presetRoad (workspace).rigBeforeAudition().has_value());
    EXPECT_EQ (presetRoad (workspace).requested(), 0u);
}

/** TMPDIR pointed into a folder of the test's own while it lives, as the self-check driver points it. */
struct TemporaryFolderScope
{
    explicit TemporaryFolderScope (const juce::File& folder)
    {
        if (const char* old = std::getenv ("TMPDIR"))
            previous = old;
        EXPECT_TRUE (folder.createDirectory().wasOk());
        ::setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryFolderScope()
    {
        if (previous.has_value())
            ::setenv ("TMPDIR", previous->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

    std::optional<std::string> previous;
};

// The replacement and saved-tone groups alone: a private board's replace mode, Change and the library's categories,
// the placement builder, then My Effects on a fixture folder that is gone afterwards.
TEST (MainInterfaceRunGroups, ReplacementAndSavedToneGroupsPassAlone)
{
    ShownRun scope;
    auto& workspace = *scope.workspace;
    const auto temporary = scope.folder / "tmp";
    TemporaryFolderScope tmp (temporary);
    MainInterfaceRun run (workspace, scope.runFolder);
    const auto before = run.presetText (workspace.audibleState());

    ombrel::SelfCheckAccess::mainRunReplaceMode (run);
    EXPECT_EQ (run.checks, 29);
    ombrel::SelfCheckAccess::mainRunChangeAndCategories (run);
    EXPECT_EQ (run.checks, 29 + 49);
    ombrel::SelfCheckAccess::mainRunPlacementBuilder (run);
    EXPECT_EQ (run.checks, 29 + 49 + 8);
    ombrel::SelfCheckAccess::mainRunSavedToneRecords (run);
    EXPECT_EQ (run.checks, 29 + 49 + 8 + 14);
    EXPECT_TRUE (temporary.getChildFile ("ombrel-saved-tone-smoke/saved-tones.json").existsAsFile());
    ombrel::SelfCheckAccess::mainRunMyEffectsTiles (run);
    EXPECT_EQ (run.checks, 29 + 49 + 8 + 14 + 19);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");

    EXPECT_EQ (run.presetText (workspace.audibleState()), before) << "the private boards leave the workspace alone";
    EXPECT_FALSE (temporary.getChildFile ("ombrel-saved-tone-smoke").exists());
    for (const auto* name : { "96-replace-effect-target.png", "97-active-bypass-guitar-artwork.png", "99-my-effects-library.png" })
        EXPECT_TRUE (scope.runFolder.getChildFile (name).existsAsFile()) << name;
}
} // namespace mainInterfaceRunTest

// The closing groups alone on a shown workspace whose installed guitar factory banks hold a preset in every slot:
// the muted start and the tool dialogs, the expression pedal staging and recall, then the dense chain and the
// closing pictures; each once more with a fault planted that one check of its own names.
namespace mainInterfaceRunTest
{
namespace
{
constexpr int amplifierNode = (int) ombrel::EffectType::amplifier;
constexpr int reverbNode = (int) ombrel::EffectType::reverb;
constexpr int acousticSimulatorNode = (int) ombrel::EffectType::acousticSimulator;

/** Mute and unknown devices 2, the metronome 1 + its picture and 9 controls, level matching 1 + its picture and 10
    controls, preset details its picture and 10 controls. */
constexpr int startupChecks = 36;
/** Knob staging 2 + its picture and the MIDI dialog's 13 controls, the Volume button 2 + the same again, the
    positioned Volume 3 (mapping, recall, picture), 18 expanded types x 2, the fast expression 2. */
constexpr int expressionChecks = 73;
} // namespace

TEST (MainInterfaceRunGroups, ClosingGroupsPassAloneAndPutTheMidiSettingsBack)
{
    using Access = ombrel::SelfCheckAccess;
    InstalledBanks banks;
    ShownRun scope;
    auto& workspace = *scope.workspace;
    const auto midiSettings = workspace.getEngine().midiRouter.config();
    MainInterfaceRun run (workspace, scope.runFolder);

    Access::mainRunStartupToolDialogs (run);
    EXPECT_EQ (run.checks, startupChecks);
    for (const auto tool : { Tool::metronome, Tool::levelMatch, Tool::presetDetails })
        EXPECT_EQ (toolWindow (workspace, tool), nullptr);

    Access::mainRunExpressionStaging (run);
    EXPECT_EQ (run.checks, startupChecks + expressionChecks);
    EXPECT_EQ (toolWindow (workspace, Tool::midiAssignment), nullptr);
    EXPECT_TRUE (workspace.getEngine().midiRouter.config() == midiSettings);

    Access::mainRunDenseChainAndFinalSnapshots (run);
    EXPECT_EQ (run.checks, startupChecks + expressionChecks + 9);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");
    EXPECT_FALSE (workspace.getEngine().audioEnabled.load());
    for (const auto* name : { "92-metronome.png", "95-preset-level-match.png", "93-preset-details.png",
                              "63-midi-expression-and-feedback.png", "73-positioned-volume-mapping.png",
                              "72-positioned-volume-pedal.png", "64-dense-insertion-visible.png", "65-worship-lead.png",
                              "66-worship-shimmer.png", "00-ombrel-default.png" })
        EXPECT_TRUE (scope.runFolder.getChildFile (name).existsAsFile()) << name;
}

// The last group alone, started far from where the run ends (bank 3 slot C, the reverb selected, a wide window):
// it leaves bank 1 slot A playing with the amplifier selected at 1280 x 850.
TEST (MainInterfaceRunGroups, DenseChainGroupEndsOnBankOneSlotAWithTheAmplifier)
{
    InstalledBanks banks;
    ShownRun scope;
    auto& workspace = *scope.workspace;
    workspace.selectBankSlot (2, 2);
    ombrel::SelfCheckAccess::board (workspace)->selectNode (reverbNode);
    workspace.setSize (1920, 1100);
    ASSERT_EQ (presetRoad (workspace).bank().selectedBank, 2);
    ASSERT_EQ (ombrel::SelfCheckAccess::selectedType (workspace), reverbNode);

    MainInterfaceRun run (workspace, scope.runFolder);
    ombrel::SelfCheckAccess::mainRunDenseChainAndFinalSnapshots (run);
    EXPECT_EQ (run.checks, 9);
    EXPECT_TRUE (run.failures.isEmpty()) << run.failures.joinIntoString ("\n");

    EXPECT_EQ (presetRoad (workspace).bank().selectedBank, 0);
    EXPECT_EQ (presetRoad (workspace).bank().selectedSlot, 0);
    EXPECT_EQ (workspace.audibleState().name, presetRoad (workspace).bank().get (0, 0).name);
    EXPECT_EQ (ombrel::SelfCheckAccess::selectedType (workspace), amplifierNode);
    EXPECT_EQ (ombrel::SelfCheckAccess::board (workspace)->selectedNode, amplifierNode);
    EXPECT_EQ (workspace.getWidth(), 1280);
    EXPECT_EQ (workspace.getHeight(), 850);
}

TEST (MainInterfaceRunGroups, ClosingGroupsCatchTheirPlantedFaults)
{
    using Access = ombrel::SelfCheckAccess;
    InstalledBanks banks;
    const GroupCase cases[] {
        { "start-up mute", Access::mainRunStartupToolDialogs, startupChecks,
          [] (MainComponent& w) { w.getEngine().audioEnabled.store (true); },
          "Startup is muted with the Mute control housed in Settings" },
        { "expression staging", Access::mainRunExpressionStaging, expressionChecks,
          [] (MainComponent& w) { inspectorOf (w).assignExpression().onClick = [&w] { w.showMidiAssignment ("volume", 0); }; },
          "Volume assignment stages in-chain control without changing the live mapping" },
        { "dense chain", Access::mainRunDenseChainAndFinalSnapshots, 9,
          [] (MainComponent& w) {
              // An edit path that switches every present pedal on, the moved bypassed one included.
              auto& board = *ombrel::SelfCheckAccess::board (w);
              board.onStateEdited = [commit = board.onStateEdited] (const ombrel::State& edited) {
                  auto changed = edited;
                  changed.enabled[(size_t) acousticSimulatorNode] = true;
                  commit (changed);
              };
          },
          "Moving a present bypassed pedal preserves its bypass state" },
    };
    for (const auto& c : cases)
        runCleanAndPlanted (c);
}
} // namespace mainInterfaceRunTest
