/*
 * Exercises the workspace's other tool windows through a real window: the tuner and its effect on
 * the engine's mute and bypass flags, practice and metronome, the live setlist file, level
 * matching with its bank backups, and the audio and MIDI window. Tools builds a guitar-edition
 * MainComponent in a temporary home, optionally running a setup step first so that files it writes
 * are there when the workspace reads them. Stored extends Tools: it saves the banks once, keeps
 * their text and opens level matching. Tests open each tool by a click, a show call or a handler,
 * then check dialogs, status text, stored files and undo history.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "InspectorTestSupport.h"
#include "app/WorkspaceSupport.h"
#include "board/IOEditor.h"
#include "board/PresetBar.h"
#include "model/ThemeColour.h"
#include "model/PresetBank.h"
#include "panels/AudioSetupPanel.h"
#include "panels/LevelMatchPanel.h"
#include "panels/LiveSetPanel.h"
#include "panels/MetronomePanel.h"
#include "panels/PracticePanel.h"
#include "panels/TunerPanel.h"
#include "support/TempHome.h"

namespace workspaceToolsTest
{
using ombrel::MainComponent;
using ombrel::State;
using namespace korvane::test;

namespace
{
/** A workspace of the guitar edition in a window of its own. */
struct Tools
{
    /** `beforeStart` runs in the temporary home before the workspace reads its files. */
    explicit Tools (bool isolated = true, const std::function<void()>& beforeStart = {})
    {
        // Runs before the MainComponent is built, so any file it writes is already there when the
        // workspace starts.
        if (beforeStart)
            beforeStart();
        // isolated is passed straight to the workspace; the level-match, storage and mute tests
        // pass false.
        workspace = std::make_unique<MainComponent> (isolated, true);
        window = std::make_unique<WorkspaceWindow> (*workspace);
    }

    ~Tools()
    {
        // The window is built on the workspace, so it goes first; gui, declared first, is
        // destroyed last.
        window.reset();
        workspace.reset();
    }

    MainComponent& w() { return *workspace; }

    template <typename Panel>
    static Panel* content (juce::DialogWindow* dialog)
    {
        // Unlike the tone tools' panelOf, this does not look through a viewport, so it finds only
        // panels set directly as the dialog's content; it returns null for a missing dialog or a
        // panel of another type.
        return dialog != nullptr ? dynamic_cast<Panel*> (dialog->getContentComponent()) : nullptr;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition { 0 };
    std::unique_ptr<MainComponent> workspace;
    std::unique_ptr<WorkspaceWindow> window;
};

void snapshot (juce::Component& c, const char* name)
{
    // The written image is checked, and the file name is streamed on failure, so a failed snapshot
    // names itself.
    EXPECT_TRUE (snapshotToPng (c, snapshotFolder().getChildFile (name)).isValid()) << name;
}

juce::Button* childButton (juce::Component& root, const juce::String& text)
{
    // Searches direct children only and returns the first button whose text matches exactly, or
    // null when there is none.
    for (auto* child : root.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

juce::Array<juce::File> levelMatchBackups (const juce::File& folder)
{
    // A non-recursive match on the backup prefix, so only backups beside the bank file are
    // counted.
    return folder.findChildFiles (juce::File::findFiles, false, "preset-banks-before-level-match-*.json");
}
} // namespace

//==================================================================================================
// Tuner

TEST (WorkspaceTools, TheTunerMutesWhileOpenAndPutsBackExactlyTheFlagsItFound)
{
    struct Case
    {
        bool mute, bypass;
    };
    // All four combinations of the flags the tuner finds when it opens; each must come back
    // exactly after it closes.
    const Case cases[] { { false, false }, { true, false }, { false, true }, { true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("mute ") + (c.mute ? "on" : "off") + ", bypass " + (c.bypass ? "on" : "off"));
        Tools t;
        auto& w = t.w();
        w.getEngine().tunerMute = c.mute;
        w.getEngine().tunerBypass = c.bypass;

        // Opens the tuner by clicking the tuner area of the preset bar through the window.
        t.window->click (*ombrel::SelfCheckAccess::presetBar (w), ombrel::SelfCheckAccess::presetBar (w)->getTunerBounds().getCentre());
        settle();
        ASSERT_NE (toolWindow<ombrel::TunerDialog> (w, Tool::tuner), nullptr);
        auto* tuner = toolWindow<ombrel::TunerDialog> (w, Tool::tuner);
        EXPECT_TRUE (tuner->isVisible());
        EXPECT_EQ (tuner->getName(), "quillbeck korvane / Tuner");
        EXPECT_TRUE (ombrel::WorkspaceTestAccess::tunerOpen (w));
        EXPECT_TRUE (ombrel::SelfCheckAccess::tunerButton (w).getToggleState());
        EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Tuner open. Choose mute, dry input, or your full rig.");
        // Opening mutes and clears bypass, whatever the flags were before.
        EXPECT_TRUE (w.getEngine().tunerMute.load()) << "opening mutes";
        EXPECT_FALSE (w.getEngine().tunerBypass.load());

        // Output mode 2 clears both flags, and mode 1 sets bypass alone.
        tuner->panel->setOutputMode (2);
        EXPECT_FALSE (w.getEngine().tunerMute.load()) << "the full rig is heard";
        EXPECT_FALSE (w.getEngine().tunerBypass.load());
        tuner->panel->setOutputMode (1);
        EXPECT_FALSE (w.getEngine().tunerMute.load());
        EXPECT_TRUE (w.getEngine().tunerBypass.load()) << "the dry input is heard";

        // Opening again only brings it forward: the flags kept are still those from before the first opening.
        ombrel::SelfCheckAccess::tunerButton (w).triggerClick();
        settle();
        EXPECT_EQ (toolWindow<ombrel::TunerDialog> (w, Tool::tuner), tuner);
        // Bypass is still set, so the second opening left the mode chosen in the open window as it
        // was.
        EXPECT_TRUE (w.getEngine().tunerBypass.load());

        // Escape closes the tuner, but the window goes only later, so messages are pumped until it
        // is gone, with 3000 as the limit.
        EXPECT_TRUE (tuner->escapeKeyPressed());
        EXPECT_TRUE (pumpMessagesUntil ([&] { return toolWindow<ombrel::TunerDialog> (w, Tool::tuner) == nullptr; }, 3000));
        // The flags return to the case's values, not to the mute the tuner applied while open.
        EXPECT_EQ (w.getEngine().tunerMute.load(), c.mute);
        EXPECT_EQ (w.getEngine().tunerBypass.load(), c.bypass);
        EXPECT_FALSE (ombrel::WorkspaceTestAccess::tunerOpen (w));
        EXPECT_FALSE (ombrel::SelfCheckAccess::tunerButton (w).getToggleState());
    }
}

TEST (WorkspaceTools, TheTickShowsTheReadingInTheTunerAndTheHeader)
{
    Tools t;
    auto& w = t.w();

    w.showTuner();
    ASSERT_NE (toolWindow<ombrel::TunerDialog> (w, Tool::tuner), nullptr);
    // timerCallback is called by hand, so each label update reflects the engine values set just
    // before it.
    w.timerCallback();
    EXPECT_EQ (ombrel::WorkspaceTestAccess::tunerNoteLabel (w).getText(), "Play one string");
    EXPECT_EQ (ombrel::WorkspaceTestAccess::tunerDetailLabel (w).getText(), "Listening  /  output muted");

    // 110 Hz is A2 exactly: no cents either way.
    w.getEngine().tunerFrequency = 110.0f;
    // Confidence 0.9 gives a usable reading with note and cents; the 0.2 set below leaves the
    // detail at Listening.
    w.getEngine().tunerConfidence = 0.9f;
    w.timerCallback();
    EXPECT_EQ (ombrel::WorkspaceTestAccess::tunerNoteLabel (w).getText(), "A2   0 ct");
    EXPECT_EQ (ombrel::WorkspaceTestAccess::tunerDetailLabel (w).getText(), "110.0 Hz  /  A = 440 Hz");
    EXPECT_EQ (toolWindow<ombrel::TunerDialog> (w, Tool::tuner)->panel->getNoteText(), "A2");
    EXPECT_TRUE (toolWindow<ombrel::TunerDialog> (w, Tool::tuner)->panel->hasUsableReading());
    snapshot (*toolWindow<ombrel::TunerDialog> (w, Tool::tuner), "workspace-tools-tuner.png");

    // Output mode 2 changes the detail's ending from output muted to effects on.
    toolWindow<ombrel::TunerDialog> (w, Tool::tuner)->panel->setOutputMode (2);
    w.getEngine().tunerConfidence = 0.2f;
    w.timerCallback();
    EXPECT_EQ (ombrel::WorkspaceTestAccess::tunerDetailLabel (w).getText(), "Listening  /  effects on");

    // After closing, the header falls back to its idle text on the next tick.
    w.closeTuner();
    w.timerCallback();
    EXPECT_EQ (ombrel::WorkspaceTestAccess::tunerNoteLabel (w).getText(), "Ready to play");
    EXPECT_EQ (ombrel::WorkspaceTestAccess::tunerDetailLabel (w).getText(), "Tune first. Then make it yours.");
}

//==================================================================================================
// Practice and metronome

TEST (WorkspaceTools, ThePracticeTempoIsOneUndoStepAndTheWindowResizesWithinItsLimits)
{
    Tools t;
    auto& w = t.w();
    w.applyPreset (namedRig ("Practice rig"), -1, -1);
    // The preset road must have booked the change before the tool opens; otherwise the status text
    // is printed.
    ASSERT_NE (presetRoad (w).booked(), 0u) << ombrel::SelfCheckAccess::statusLabel (w).getText();
    // Tempo and undo position taken before the tool, to compare with after the + press.
    const auto bpmBefore = w.getEngine().presetTransitionStatus().state.bpm;
    const auto stepsBefore = presetRoad (w).history().getIndex();

    t.window->click (ombrel::SelfCheckAccess::practiceButton (w));
    settle();
    auto* dialog = toolWindow (w, Tool::practice);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "quillbeck korvane / Practice & Record");
    auto* practice = Tools::content<ombrel::PracticePanel> (dialog);
    ASSERT_NE (practice, nullptr);

    // A second click on the header button must return the same dialog rather than open another.
    ombrel::SelfCheckAccess::practiceButton (w).triggerClick();
    settle();
    EXPECT_EQ (toolWindow (w, Tool::practice), dialog) << "a second opening brings it forward";

    // The + button is a direct child of the tempo strip; one press raises the tempo by 1 in both
    // the strip and the engine, and adds one undo step.
    auto* faster = childButton (practice->strip.tempo, "+");
    ASSERT_NE (faster, nullptr);
    faster->triggerClick();
    settle();
    EXPECT_EQ (practice->strip.tempo.getValue(), bpmBefore + 1.0f);
    EXPECT_EQ (w.getEngine().presetTransitionStatus().state.bpm, bpmBefore + 1.0f);
    EXPECT_EQ (presetRoad (w).history().getIndex(), stepsBefore + 1);

    w.navigateHistory (false);
    EXPECT_EQ (w.getEngine().presetTransitionStatus().state.bpm, bpmBefore) << "undo takes the tempo back";

    EXPECT_TRUE (dialog->isResizable());
    struct Size
    {
        int width, height, expectedWidth, expectedHeight;
    };
    // Requested sizes below, above and within the limits: 500 by 400 is raised to the 760 by 600
    // minimum, 2000 by 1500 is cut to the 1280 by 900 maximum, and 1000 by 700 stays as asked.
    for (const auto& size : { Size { 500, 400, 760, 600 }, Size { 2000, 1500, 1280, 900 }, Size { 1000, 700, 1000, 700 } })
    {
        SCOPED_TRACE (size.width);
        dialog->setBoundsConstrained (dialog->getBounds().withSize (size.width, size.height));
        EXPECT_EQ (dialog->getWidth(), size.expectedWidth);
        EXPECT_EQ (dialog->getHeight(), size.expectedHeight);
    }
    // Set to a fixed size so the snapshot does not depend on the last case.
    dialog->setBoundsConstrained (dialog->getBounds().withSize (960, 660));
    snapshot (*dialog, "workspace-tools-practice.png");
}

TEST (WorkspaceTools, TheLooperFootModeIsStoredAtOnce)
{
    Tools t;
    auto& w = t.w();
    w.showPractice();
    auto* practice = Tools::content<ombrel::PracticePanel> (toolWindow (w, Tool::practice));
    ASSERT_NE (practice, nullptr);

    practice->looper.footMode.triggerClick();
    settle();
    EXPECT_TRUE (ombrel::WorkspaceTestAccess::looperFootMode (w));
    // Read from disk while the window is still open, so the mode is stored at the click itself.
    juce::PropertiesFile stored (MainComponent::settingsFileFor (0), juce::PropertiesFile::Options {});
    EXPECT_TRUE (stored.getBoolValue ("looperFootMode", false)) << "written even by an isolated workspace";

    // A later window starts from the stored mode.
    closeTool (w, Tool::practice);
    // Reopening builds a new panel, which must start from the stored mode.
    w.showPractice();
    practice = Tools::content<ombrel::PracticePanel> (toolWindow (w, Tool::practice));
    ASSERT_NE (practice, nullptr);
    EXPECT_TRUE (practice->looper.footMode.getToggleState());
}

TEST (WorkspaceTools, TheMetronomeOpensOnce)
{
    Tools t;
    auto& w = t.w();
    w.showMetronome();
    auto* dialog = toolWindow (w, Tool::metronome);
    ASSERT_NE (Tools::content<ombrel::MetronomePanel> (dialog), nullptr);
    EXPECT_EQ (dialog->getName(), "quillbeck korvane / Metronome");
    // Unlike the practice window it is not resizable, and a second show returns the same dialog.
    EXPECT_FALSE (dialog->isResizable());
    w.showMetronome();
    EXPECT_EQ (toolWindow (w, Tool::metronome), dialog);
    snapshot (*dialog, "workspace-tools-metronome.png");
}

//==================================================================================================
// Live set

TEST (WorkspaceTools, TheLiveSetStartsEmptyWithoutAFileAndOpensNothingForADamagedOne)
{
    Tools t;
    auto& w = t.w();
    // The setlist file sits beside the bank file and does not exist in a fresh temporary home.
    const auto file = ombrel::SelfCheckAccess::bankFile (w).getSiblingFile ("live-setlist.json");
    ASSERT_FALSE (file.exists());

    w.showLiveSet();
    auto* dialog = toolWindow (w, Tool::liveSet);
    auto* panel = Tools::content<ombrel::LiveSetPanel> (dialog);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (dialog->getName(), "quillbeck korvane / Live setlist & scenes");
    EXPECT_EQ (panel->liveSet().name, "My setlist");
    EXPECT_TRUE (panel->liveSet().songs.empty());
    snapshot (*dialog, "workspace-tools-live-set.png");

    // Its first song captures the rig that plays and is stored beside the banks.
    panel->addSong.triggerClick();
    settle();
    ombrel::LiveSet stored;
    // Loaded back from disk to prove the added song was written at once; its first scene holds the
    // preset playing now.
    ASSERT_TRUE (ombrel::LiveSet::load (file, ombrel::ProductFlavor::guitar, stored).wasOk());
    ASSERT_EQ (stored.songs.size(), 1u);
    EXPECT_EQ (stored.songs[0].scenes[0].preset.name, w.getEngine().presetTransitionStatus().state.name);
    dialog->setVisible (false);
    closeTool (w, Tool::liveSet);

    // A damaged file keeps its bytes and its error shows; no window could overwrite it.
    ASSERT_TRUE (file.replaceWithText ("{ \"format\": "));
    ombrel::LiveSet probe;
    // The load error for these bytes is worked out on its own, and the workspace must show that
    // same text in the error colour.
    const auto expected = ombrel::LiveSet::load (file, ombrel::ProductFlavor::guitar, probe).getErrorMessage();
    ASSERT_TRUE (expected.isNotEmpty());
    w.showLiveSet();
    EXPECT_EQ (toolWindow (w, Tool::liveSet), nullptr);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), expected);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).findColour (juce::Label::textColourId), ombrel::productColour (MainComponent::errorColour));
    // The damaged bytes are left as they were after the refused opening.
    EXPECT_EQ (file.loadFileAsString(), "{ \"format\": ");
}

//==================================================================================================
// Level matching

namespace
{
/** Slot A of bank 1 matched to -9.5 dB, and slot B whose measurement failed. */
std::vector<ombrel::LevelMatchPanel::Row> measuredRows (MainComponent& w)
{
    // Two rows for bank 1, slots 0 and 1, each starting with current and matched equal to the
    // bank's preset; only slot 0 is marked ok and given a new output level.
    std::vector<ombrel::LevelMatchPanel::Row> measured (2);
    for (int slot = 0; slot < 2; ++slot)
    {
        auto& row = measured[(size_t) slot];
        row.bank = 1;
        row.slot = slot;
        row.result.current = row.result.matched = presetRoad (w).bank().get (1, slot);
        row.result.ok = slot == 0;
    }
    measured[0].result.matched.outputDb = -9.5f;
    return measured;
}

/** A workspace that writes its files, its banks stored once in "preset-banks.json". */
struct Stored : Tools
{
    Stored() : Tools (false)
    {
        // Saves the bank before the tool opens, so there is a file to back up and a known text to
        // compare each backup with.
        ombrel::SelfCheckAccess::storedBank (w())->save (ombrel::SelfCheckAccess::bankFile (w()));
        original = ombrel::SelfCheckAccess::bankFile (w()).loadFileAsString();
        w().showLevelMatch();
        panel = content<ombrel::LevelMatchPanel> (toolWindow (w(), Tool::levelMatch));
    }

    std::vector<ombrel::LevelMatchPanel::Row> rows() { return measuredRows (w()); }

    float storedLevel (int slot)
    {
        ombrel::PresetBank onDisk;
        // Reads the bank file afresh, so it reports what is on disk rather than what is in memory.
        EXPECT_TRUE (ombrel::PresetBank::load (ombrel::SelfCheckAccess::bankFile (w()), onDisk).wasOk());
        return onDisk.get (1, slot).outputDb;
    }

    juce::String original;
    ombrel::LevelMatchPanel* panel = nullptr;
};
} // namespace

TEST (WorkspaceTools, LevelMatchingAppliesAndUndoesWithABackupEachTime)
{
    Stored s;
    auto& w = s.w();
    ASSERT_NE (s.panel, nullptr);
    snapshot (*toolWindow (w, Tool::levelMatch), "workspace-tools-level-match.png");
    const auto folder = ombrel::SelfCheckAccess::bankFile (w).getParentDirectory();
    const auto rows = s.rows();
    const auto levelBefore = rows[0].result.current.outputDb;
    // Slot 1's level on disk before the apply; its failed measurement must leave it unchanged.
    const auto untouched = s.storedLevel (1);

    // Apply writes one backup of the file as it was, then stores -9.5 on disk, in the preset
    // road's bank and in the stored bank, and marks the bank dirty.
    ASSERT_TRUE (s.panel->onApplyLevels (rows, false).wasOk());
    auto backups = levelMatchBackups (folder);
    ASSERT_EQ (backups.size(), 1);
    EXPECT_EQ (backups[0].loadFileAsString(), s.original) << "the backup holds the levels from before";
    EXPECT_EQ (s.storedLevel (0), -9.5f);
    EXPECT_EQ (s.storedLevel (1), untouched) << "a failed measurement changes nothing";
    EXPECT_EQ (presetRoad (w).bank().get (1, 0).outputDb, -9.5f);
    EXPECT_EQ (ombrel::SelfCheckAccess::storedBank (w)->get (1, 0).outputDb, -9.5f);
    EXPECT_TRUE (ombrel::SelfCheckAccess::bankDirty (w));

    const auto applied = ombrel::SelfCheckAccess::bankFile (w).loadFileAsString();
    // Undo with the same rows puts slot 0 back to its earlier level and leaves a second backup,
    // this one holding the applied state.
    ASSERT_TRUE (s.panel->onApplyLevels (rows, true).wasOk());
    backups = levelMatchBackups (folder);
    ASSERT_EQ (backups.size(), 2) << "undo keeps its own backup, even within the same second";
    // Sorted only to give a stable order; the checks use contains, so they do not depend on which
    // file holds which text.
    backups.sort();
    juce::StringArray contents;
    for (const auto& backup : backups)
        contents.add (backup.loadFileAsString());
    EXPECT_TRUE (contents.contains (s.original));
    EXPECT_TRUE (contents.contains (applied));
    EXPECT_EQ (s.storedLevel (0), levelBefore);
    EXPECT_EQ (presetRoad (w).bank().get (1, 0).outputDb, levelBefore);
}

TEST (WorkspaceTools, ALevelMatchBackupNeverReplacesAnEarlierOne)
{
    Stored s;
    auto& w = s.w();
    ASSERT_NE (s.panel, nullptr);
    const auto folder = ombrel::SelfCheckAccess::bankFile (w).getParentDirectory();

    // Backups of this second and the next exist already: the apply adds a numbered one and keeps them.
    const auto now = juce::Time::getCurrentTime();
    juce::StringArray taken;
    for (const auto& at : { now, now + juce::RelativeTime::seconds (1.0) })
    {
        const auto name = "preset-banks-before-level-match-" + at.formatted ("%Y%m%d-%H%M%S");
        ASSERT_TRUE (folder.getChildFile (name + ".json").replaceWithText ("earlier backup"));
        taken.add (name);
    }

    ASSERT_TRUE (s.panel->onApplyLevels (s.rows(), false).wasOk());
    for (const auto& name : taken)
        EXPECT_EQ (folder.getChildFile (name + ".json").loadFileAsString(), "earlier backup");
    const auto backups = levelMatchBackups (folder);
    // Three files in all: the two placeholders and the single new backup, which alone holds the
    // original bank.
    ASSERT_EQ (backups.size(), 3);
    int numbered = 0;
    for (const auto& backup : backups)
        if (backup.loadFileAsString() == s.original)
        {
            ++numbered;
            EXPECT_TRUE (backup.getFileNameWithoutExtension().endsWith ("-2")) << backup.getFileName();
        }
    EXPECT_EQ (numbered, 1);
}

TEST (WorkspaceTools, LevelMatchingRefusesAChangedPresetAndAPresetThatLoads)
{
    Stored s;
    auto& w = s.w();
    ASSERT_NE (s.panel, nullptr);
    const auto folder = ombrel::SelfCheckAccess::bankFile (w).getParentDirectory();

    auto rows = s.rows();
    // Changing slot 0 after the rows were measured leaves their current copy stale.
    ASSERT_TRUE (presetRoad (w).bank().set (1, 0, namedRig ("Edited since")).wasOk());
    // The refusal comes before any backup or write: the file keeps its original text and the bank
    // keeps the edit.
    const auto refused = s.panel->onApplyLevels (rows, false);
    EXPECT_EQ (refused.getErrorMessage(), "A measured preset changed. Record and measure again before applying.");
    EXPECT_TRUE (levelMatchBackups (folder).isEmpty()) << "not even a backup";
    EXPECT_EQ (ombrel::SelfCheckAccess::bankFile (w).loadFileAsString(), s.original);
    EXPECT_EQ (presetRoad (w).bank().get (1, 0).name, "Edited since");

    // While a preset prepares, neither the window nor an apply goes ahead.
    closeTool (w, Tool::levelMatch);
    // A preset still preparing blocks the level-match window with a status message; landPending
    // finishes the load before the fixture is torn down.
    w.applyPreset (namedRig ("Loading"), -1, -1);
    ASSERT_NE (presetRoad (w).requested(), 0u);
    w.showLevelMatch();
    EXPECT_EQ (toolWindow (w, Tool::levelMatch), nullptr);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Wait for the preset to finish preparing first.");
    landPending (w);
}

TEST (WorkspaceTools, LevelMatchingLeavesUnreadableBanksAloneAndSaysWhy)
{
    const juce::String unreadable ("{ not a bank");
    // Writes an unreadable bank file into the edition folder, creating the folder first, before
    // the workspace reads it.
    Tools t (false, [&] {
        const auto file = editionFolder (0).getChildFile ("preset-banks.json");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (unreadable);
    });
    auto& w = t.w();
    const auto bankFile = ombrel::SelfCheckAccess::bankFile (w);
    ASSERT_EQ (bankFile.loadFileAsString(), unreadable);
    // The workspace keeps the unreadable file as it is and reports its storage as unavailable.
    ASSERT_TRUE (ombrel::WorkspaceTestAccess::storageUnavailable (w));
    w.showLevelMatch();
    auto* panel = Tools::content<ombrel::LevelMatchPanel> (toolWindow (w, Tool::levelMatch));
    ASSERT_NE (panel, nullptr);

    const juce::String why ("Automatic saving is disabled because the preset banks could not be read. No levels were changed.");
    const auto rows = measuredRows (w);
    const auto levelBefore = rows[0].result.current.outputDb;
    // Apply and undo are both refused with the same reason.
    for (const bool undo : { false, true })
        EXPECT_EQ (panel->onApplyLevels (rows, undo).getErrorMessage(), why) << (undo ? "undo" : "apply");
    // applyLevels takes the panel's own path, and its status must show the same reason.
    panel->applyLevels (false);
    EXPECT_EQ (panel->statusText(), why) << "the dialog says why";

    EXPECT_EQ (bankFile.loadFileAsString(), unreadable) << "the preserved file keeps its bytes";
    EXPECT_TRUE (levelMatchBackups (bankFile.getParentDirectory()).isEmpty()) << "no backup either";
    EXPECT_EQ (presetRoad (w).bank().get (1, 0).outputDb, levelBefore);
    EXPECT_EQ (ombrel::SelfCheckAccess::storedBank (w)->get (1, 0).outputDb, levelBefore);
}

//==================================================================================================
// Audio and MIDI

TEST (WorkspaceTools, TheAudioWindowGrowsWithItsMidiInputs)
{
    struct Case
    {
        int inputs, extra;
    };
    // Extra height beyond the advice text for 0, 1, 3, 4 and 6 MIDI inputs: 0 gives 456 and 1
    // gives 450, the height then grows up to four inputs, and four and six give the same.
    const Case cases[] { { 0, 456 }, { 1, 450 }, { 3, 518 }, { 4, 544 }, { 6, 544 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputs);
        // The hook replaces the MIDI device list with n named pedals before each workspace starts;
        // it is cleared after the loop, so later tests get an empty hook.
        MainComponent::midiInputsForTesting() = [n = c.inputs] {
            juce::Array<juce::MidiDeviceInfo> inputs;
            for (int i = 0; i < n; ++i)
                inputs.add ({ "Pedal " + juce::String (i + 1), "pedal-" + juce::String (i) });
            return inputs;
        };
        Tools t;
        auto& w = t.w();

        // Opened through the port editor's device settings handler.
        ombrel::SelfCheckAccess::ioEditor (w)->onDeviceSettings();
        auto* dialog = toolWindow (w, Tool::audio);
        auto* panel = Tools::content<ombrel::AudioSetupPanel> (dialog);
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ ((int) panel->midiToggles.size(), c.inputs);
        EXPECT_EQ (dialog->getName(), "quillbeck korvane / Audio and MIDI");
        EXPECT_EQ (panel->getWidth(), 720);
        // The width is fixed at 720; the height is the advice text's height at that width plus the
        // case's extra.
        EXPECT_EQ (panel->getHeight(), panel->adviceHeight (720) + c.extra);
        EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(),
                   "For low latency, use one interface for input and output; start with 64 or 128 samples.");
        if (c.inputs == 3)
            snapshot (*dialog, "workspace-tools-audio.png");
    }
    MainComponent::midiInputsForTesting() = {};
}

TEST (WorkspaceTools, MuteWithoutAnInterfaceOpensTheAudioWindowAndKeepsItsReason)
{
    Tools t (false);
    auto& w = t.w();
    // The first press only mutes, and no audio window opens.
    ombrel::SelfCheckAccess::muteButton (w).triggerClick();
    settle();
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Audio muted.");
    EXPECT_EQ (toolWindow (w, Tool::audio), nullptr);

    // The second press, with no interface, opens the audio window and leaves its reason in the
    // status, in the error colour rather than as a muted message.
    ombrel::SelfCheckAccess::muteButton (w).triggerClick();
    settle();
    EXPECT_NE (toolWindow (w, Tool::audio), nullptr);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Choose your instrument interface and enable an input channel in Audio setup.");
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).findColour (juce::Label::textColourId), ombrel::productColour (MainComponent::errorColour));
}

} // namespace workspaceToolsTest
