/*
 * Tests the workspace's preset file actions: copy and paste from the slot menu, export, import,
 * opening .ombrel and .json presets, and saving. Each test builds a Live fixture and drives
 * actions through the preset bar or workspace methods. ChooserSeam records each file chooser
 * request and supplies the answer. The tests then check the status label, the preset road, the
 * engine's state and the files on disk. Alerts are found as the current modal component, answered
 * by clicking a button, and followed by pumping messages until they close.
 */
#include <gtest/gtest.h>

#include "InspectorTestSupport.h"
#include "board/PresetBar.h"
#include "model/Preset.h"
#include "model/ThemeColour.h"
#include "support/TempHome.h"

namespace workspacePresetFilesTest
{
using ombrel::MainComponent;
using ombrel::PresetBar;
using ombrel::State;
using namespace korvane::test;

namespace
{
/** A workspace that is not isolated (so it writes its bank files) and opens no device, with "Base" live in
    slot 1A, and every file chooser answered by the test. */
struct Live
{
    // Lands "Base" before any test step, so every test starts with a settled engine state and no
    // pending preset change.
    Live()
    {
        workspace.applyPreset (namedRig ("Base"), 0, 0);
        landPending (workspace);
        EXPECT_EQ (workspace.getEngine().state().name, "Base");
    }

    // Members are built in declaration order, so the GUI runtime, temporary home, edition, folder
    // and chooser seam exist before the workspace is built. They are destroyed after it.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { 0 };
    TempFolder folder;
    ChooserSeam chooser;
    MainComponent workspace { false, true };

    // The session file sits beside the bank file. A paste into a slot that is not selected is
    // stored there at once.
    juce::File sessionFile() { return ombrel::SelfCheckAccess::bankFile (workspace).getSiblingFile ("preset-session.json"); }
    juce::String status() { return ombrel::SelfCheckAccess::statusLabel (workspace).getText(); }

    /** The live rig with its output level moved, committed as a knob edit would be. */
    void editOutput (float db)
    {
        // Starting from the audible state means only outputDb differs from what plays, like a
        // single knob move.
        auto edited = workspace.audibleState();
        edited.outputDb = db;
        workspace.commitEdit (edited, false);
    }
};

// On a load failure the expectation records the path, but a default State is still returned, so
// later checks fail on its fields.
State readPreset (const juce::File& file)
{
    State state;
    EXPECT_TRUE (ombrel::Preset::loadForProduct (file, state, ombrel::ProductFlavor::guitar).wasOk()) << file.getFullPathName();
    return state;
}

juce::AlertWindow* openAlert()
{
    juce::AlertWindow* found = nullptr;
    // Polls the modal component until it is an AlertWindow, and returns nullptr if none appears
    // within the 3000 limit.
    pumpMessagesUntil ([&] { return (found = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent())) != nullptr; }, 3000);
    return found;
}

/** Presses the alert's button with this text and waits until the alert has gone. */
void answerAlert (const juce::String& text)
{
    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    // The SafePointer turns null when the alert is deleted. Waiting on it proves the click closed
    // the alert, and a text with no button fails with that text.
    juce::Component::SafePointer<juce::AlertWindow> alive (alert);
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            button->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return alive == nullptr; }, 3000)) << "no button " << text;
}
} // namespace

TEST (WorkspacePresetFiles, CopyAndPasteThroughTheSlotMenu)
{
    Live live;
    auto& w = live.workspace;
    auto& bar = *ombrel::SelfCheckAccess::presetBar (w);
    const auto storedB = ombrel::SelfCheckAccess::storedBank (w)->get (0, 1).name;

    // No copy has been made yet, so slot 1B keeps its stored preset and no session file is
    // written.
    bar.onSlotAction (1, PresetBar::SlotAction::pastePreset);
    EXPECT_EQ (presetRoad (w).bank().get (0, 1).name, storedB) << "paste before any copy does nothing";
    EXPECT_FALSE (live.sessionFile().exists());

    // The edit is made before the copy so the copy can be shown to carry unsaved changes.
    live.editOutput (-7.0f);
    bar.triggerSlotAction (0, PresetBar::SlotAction::copyPreset);
    EXPECT_EQ (live.status(), "Preset copied.");
    EXPECT_TRUE (bar.canPaste);
    ASSERT_TRUE (ombrel::WorkspaceTestAccess::copiedPreset (w).has_value());
    EXPECT_FLOAT_EQ (ombrel::WorkspaceTestAccess::copiedPreset (w)->outputDb, -7.0f) << "the copy carries the unsaved edit";

    // Into another slot: stored in the session at once, the rig that plays stays.
    const auto liveGeneration = w.getEngine().presetTransitionStatus().liveGeneration;
    // The live generation and a zero request count, compared after the paste, show that pasting
    // into 1B neither reloads the engine nor asks the preset road for a change.
    bar.triggerSlotAction (1, PresetBar::SlotAction::pastePreset);
    EXPECT_EQ (live.status(), "Preset pasted into 1B.");
    EXPECT_EQ (presetRoad (w).requested(), 0u);
    EXPECT_EQ (w.getEngine().presetTransitionStatus().liveGeneration, liveGeneration);
    // Reads the session back from disk to prove the paste was written, not just held in memory.
    ombrel::PresetBank session;
    ASSERT_TRUE (ombrel::PresetBank::load (live.sessionFile(), session).wasOk());
    EXPECT_EQ (session.get (0, 1).name, "Base");
    EXPECT_FLOAT_EQ (session.get (0, 1).outputDb, -7.0f);

    // Into the selected slot: through the preset road, the message still names the slot.
    w.renameSlot (2, "Pasted");
    // Slot 1C is renamed first so its copy is recognisable once it plays from 1A.
    bar.triggerSlotAction (2, PresetBar::SlotAction::copyPreset);
    ASSERT_EQ (ombrel::WorkspaceTestAccess::copiedPreset (w)->name, "Pasted");
    // Slot 0 is the selected slot, so this paste goes through the preset road as a request that
    // must be landed before the engine shows it.
    bar.triggerSlotAction (0, PresetBar::SlotAction::pastePreset);
    EXPECT_EQ (live.status(), "Preset pasted into 1A.");
    EXPECT_NE (presetRoad (w).requested(), 0u);
    landPending (w);
    EXPECT_EQ (w.getEngine().state().name, "Pasted");
}

TEST (WorkspacePresetFiles, APasteTheBankRefusesShowsItsReasonAndSavesNothing)
{
    Live live;
    auto& w = live.workspace;
    const auto before = presetRoad (w).bank().get (0, 2);
    ombrel::WorkspaceTestAccess::holdCopiedPreset (w, namedRig ("Bass Rig", 1)); // another edition's preset: the guitar bank refuses it
    // The copy was injected rather than made through the bar, so canPaste is forced on to let the
    // paste action run.
    ombrel::SelfCheckAccess::presetBar (w)->canPaste = true;

    ombrel::SelfCheckAccess::presetBar (w)->triggerSlotAction (2, PresetBar::SlotAction::pastePreset);

    // A refusal shows a non-empty message in the error colour, leaves 1C untouched and writes no
    // session file.
    EXPECT_FALSE (live.status().startsWith ("Preset pasted")) << live.status();
    EXPECT_TRUE (live.status().isNotEmpty());
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).findColour (juce::Label::textColourId), ombrel::productColour (MainComponent::errorColour));
    EXPECT_EQ (presetRoad (w).bank().get (0, 2).name, before.name);
    EXPECT_FALSE (live.sessionFile().exists());
}

TEST (WorkspacePresetFiles, ExportRightAfterAKnobEditWritesTheEdit)
{
    Live live;
    auto& w = live.workspace;
    live.editOutput (-5.0f);

    // Exports straight after the edit, without landing anything, to show the file holds the
    // unsaved -5 dB.
    ombrel::SelfCheckAccess::presetBar (w)->triggerSlotAction (0, PresetBar::SlotAction::exportPreset);
    ASSERT_EQ (live.chooser.launches.size(), 1u);
    const auto& request = live.chooser.launches.back().request;
    EXPECT_EQ (request.title, "Export preset");
    EXPECT_EQ (request.patterns, "*.ombrel;*.json");
    // The chooser starts in the user's documents folder, with a file named after the playing
    // preset.
    EXPECT_EQ (request.initialLocation,
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Base.ombrel"));
    EXPECT_TRUE ((request.flags & juce::FileBrowserComponent::saveMode) != 0);

    // Answering the recorded chooser performs the write, so the status and file are checked right
    // after.
    live.chooser.answer (live.folder / "out.ombrel");
    EXPECT_EQ (live.status(), "Preset exported.");
    EXPECT_FLOAT_EQ (readPreset (live.folder / "out.ombrel").outputDb, -5.0f);
}

TEST (WorkspacePresetFiles, ImportWaitsForAPendingChangeThenPlaysInTheSlotUntilSaved)
{
    Live live;
    auto& w = live.workspace;
    ASSERT_TRUE (ombrel::Preset::save (live.folder / "imported.ombrel", namedRig ("Imported")).wasOk());
    const auto savedBanks = ombrel::SelfCheckAccess::storedBank (w)->get (0, 2).name;

    // A change still preparing: the import is refused and nothing changes.
    ombrel::SelfCheckAccess::presetBar (w)->triggerSlotAction (2, PresetBar::SlotAction::importPreset);
    // The chooser was launched before this change started and is answered while the change is
    // still pending. The import is refused at answer time, and the request count stays the same.
    w.applyPreset (namedRig ("Preparing"), -1, -1);
    const auto requested = presetRoad (w).requested();
    ASSERT_NE (requested, 0u);
    live.chooser.answer (live.folder / "imported.ombrel");
    EXPECT_EQ (live.status(), "Wait for the preset to finish loading, then import again.");
    EXPECT_EQ (presetRoad (w).requested(), requested);
    // Lands the pending change so the second import has nothing to wait for.
    landPending (w);

    ombrel::SelfCheckAccess::presetBar (w)->triggerSlotAction (2, PresetBar::SlotAction::importPreset);
    EXPECT_EQ (live.chooser.launches.back().request.title, "Import preset");
    live.chooser.answer (live.folder / "imported.ombrel");
    EXPECT_EQ (live.status(), "Imported preset opened in 1C. Use Save to keep it.");
    landPending (w);
    EXPECT_EQ (w.getEngine().state().name, "Imported");
    // The import selects 1C and plays there, while the stored bank for 1C keeps its saved name.
    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 2);
    EXPECT_EQ (ombrel::SelfCheckAccess::storedBank (w)->get (0, 2).name, savedBanks) << "only Save changes the saved banks";
}

TEST (WorkspacePresetFiles, OpenReadsOmbrelAndJsonPresetsOfThisEditionOnly)
{
    struct Case
    {
        const char* file;
        State preset;
        bool opens;
    };
    // One JSON preset of this edition, which opens, and one built for edition 1, which is refused.
    const Case cases[] = { { "plain.json", namedRig ("From JSON"), true },
                           { "bass.json", namedRig ("Bass Only", 1), false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        Live live;
        auto& w = live.workspace;
        const auto file = live.folder / c.file;
        // Writes the encoded preset as JSON text, so the .json path is exercised, not only
        // .ombrel.
        ASSERT_TRUE (file.replaceWithText (juce::JSON::toString (ombrel::Preset::encode (c.preset))));

        // settle lets the click's chooser launch before the request is inspected.
        ombrel::WorkspaceTestAccess::openButton (w).triggerClick();
        settle();
        ASSERT_EQ (live.chooser.launches.size(), 1u);
        const auto& request = live.chooser.launches.back().request;
        EXPECT_EQ (request.title, "Open quillbeck preset");
        EXPECT_EQ (request.patterns, "*.ombrel;*.json");
        // The chooser starts in the edition's Presets folder, and that folder exists by then.
        EXPECT_EQ (request.initialLocation.getParentDirectory(), editionFolder (0).getChildFile ("Presets"));
        EXPECT_TRUE (request.initialLocation.getParentDirectory().isDirectory());

        live.chooser.answer (file);
        landPending (w);
        // A refused file leaves "Base" playing and colours the status as an error.
        EXPECT_EQ (w.getEngine().state().name, c.opens ? c.preset.name : juce::String ("Base"));
        if (! c.opens)
        {
            EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).findColour (juce::Label::textColourId), ombrel::productColour (MainComponent::errorColour));
        }
    }
}

TEST (WorkspacePresetFiles, SavingAsJsonWritesOmbrelAndAsksBeforeReplacingAnotherFile)
{
    Live live;
    auto& w = live.workspace;

    // Save offers only *.ombrel. Answering with x.json writes x.ombrel and creates no x.json.
    w.choosePreset (true);
    EXPECT_EQ (live.chooser.launches.back().request.title, "Save quillbeck preset");
    EXPECT_EQ (live.chooser.launches.back().request.patterns, "*.ombrel");
    live.chooser.answer (live.folder / "x.json");
    EXPECT_EQ (live.status(), "Saved x.ombrel");
    EXPECT_EQ (readPreset (live.folder / "x.ombrel").name, "Base");
    EXPECT_FALSE ((live.folder / "x.json").exists());

    // "x.ombrel" exists now and is not the file the chooser confirmed: Cancel keeps it, Replace writes.
    live.editOutput (-9.0f);
    // Keeps the old file text so the Cancel pass can show it is untouched.
    const auto kept = (live.folder / "x.ombrel").loadFileAsString();
    for (const juce::String button : { "Cancel", "Replace" })
    {
        SCOPED_TRACE (button);
        // Clears the status so an empty status proves nothing was written before the alert was
        // answered.
        w.setMessage ({}, false);
        w.choosePreset (true);
        live.chooser.answer (live.folder / "x.json");
        EXPECT_EQ (live.status(), "") << "nothing is written before the answer";
        answerAlert (button);
        if (button == "Cancel")
            EXPECT_EQ ((live.folder / "x.ombrel").loadFileAsString(), kept);
        else
            EXPECT_FLOAT_EQ (readPreset (live.folder / "x.ombrel").outputDb, -9.0f);
    }
    // The loop ends with Replace, so the last status is the save message.
    EXPECT_EQ (live.status(), "Saved x.ombrel");
}

} // namespace workspacePresetFilesTest
