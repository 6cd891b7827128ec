/*
 * Tests the preset tool windows that the workspace opens: save, details, library, the exported
 * guide and level matching. Each case builds a Live fixture, drives a panel's controls and checks
 * the status line, the stored and working banks, and the undo history. The fixture's members are
 * constructed in declaration order. So the JUCE runtime, the temporary home, any files a test
 * writes before start, and the file chooser seam all exist before the workspace is built. Several
 * cases hold the engine's preset preparation, so a change stays pending while a dialog is used.
 */
#include <gtest/gtest.h>

#include "InspectorTestSupport.h"
#include "model/Preset.h"
#include "model/ThemeColour.h"
#include "board/PresetBar.h"
#include "panels/PresetDetailsPanel.h"
#include "panels/PresetLibrary.h"
#include "panels/SavePresetPanel.h"
#include "support/PopupMenus.h"
#include "support/TempHome.h"

namespace workspacePresetDialogsTest
{
using ombrel::MainComponent;
using ombrel::State;
using namespace korvane::test;

namespace
{
/** Runs what a test writes into the home before the workspace starts. */
struct BeforeStart
{
    // Held as a member so that its write runs in member initialisation, ahead of the workspace.
    explicit BeforeStart (const std::function<void()>& write)
    {
        if (write)
            write();
    }
};

/** A workspace that writes its bank files and opens no device, with "Base" live in slot 1A; `beforeStart` writes
    into its home first. */
struct Live
{
    // The constructor runs after every member exists, so the workspace has already started on the
    // files beforeStart wrote. Slot 0, 0 is 1A.
    explicit Live (int editionIndex = 0, const std::function<void()>& beforeStart = {})
        : edition (editionIndex), files (beforeStart)
    {
        workspace.applyPreset (namedRig ("Base", editionIndex), 0, 0);
        landPending (workspace);
        EXPECT_EQ (workspace.getEngine().state().name, "Base");
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition;
    TempFolder folder;
    ChooserSeam chooser;
    // Declared just before the workspace, so files written here are in place when the workspace
    // starts.
    BeforeStart files;
    MainComponent workspace { false, true };

    juce::String status() { return ombrel::SelfCheckAccess::statusLabel (workspace).getText(); }
    bool showsError()
    {
        // An error is recognised by the label's text colour, which must equal the product's error
        // colour.
        return ombrel::SelfCheckAccess::statusLabel (workspace).findColour (juce::Label::textColourId) == ombrel::productColour (MainComponent::errorColour);
    }
};

template <typename Panel>
Panel* contentOf (juce::DialogWindow* dialog)
{
    // Gives null both when no dialog is open and when its content is a different panel.
    return dialog == nullptr ? nullptr : dynamic_cast<Panel*> (dialog->getContentComponent());
}

/** Clicks a panel button as the user would and lets the posted click and what it posts run. */
void press (juce::Button& button)
{
    // triggerClick posts the click, so the first settle runs the click and the second runs what
    // the click posted in turn.
    button.triggerClick();
    settle();
    settle();
}
} // namespace

TEST (WorkspacePresetDialogs, SavingIntoAnotherSlotMovesTheEditsWithoutPreparingTheRigAgain)
{
    Live live;
    auto& w = live.workspace;
    auto edited = w.audibleState();
    edited.outputDb = -6.0f;
    // Makes an unsaved edit to 1A. savedA keeps the stored version and generation keeps the live
    // rig, so both can be compared after the move.
    w.commitEdit (edited, false);
    const auto savedA = ombrel::SelfCheckAccess::storedBank (w)->get (0, 0);
    const auto generation = w.getEngine().presetTransitionStatus().liveGeneration;

    ombrel::SelfCheckAccess::saveButton (w).triggerClick();
    settle();
    auto* panel = contentOf<ombrel::SavePresetPanel> (toolWindow (w, Tool::savePreset));
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (toolWindow (w, Tool::savePreset)->getName(), "quillbeck korvane / Save preset");
    // Combo ids are one more than the slot index: id 1 is slot A, and id 2 below is slot B.
    EXPECT_EQ (panel->slotBox.getSelectedId(), 1) << "the dialog proposes the slot that plays";

    panel->slotBox.setSelectedId (2, juce::sendNotificationSync);
    panel->nameField.setText ("Moved", false);
    press (panel->save);

    EXPECT_EQ (live.status(), "Preset saved to 1B.");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return toolWindow (w, Tool::savePreset) == nullptr; }, 3000));
    EXPECT_EQ (ombrel::SelfCheckAccess::storedBank (w)->get (0, 1).name, "Moved");
    EXPECT_FLOAT_EQ (ombrel::SelfCheckAccess::storedBank (w)->get (0, 1).outputDb, -6.0f);
    ombrel::PresetBank onDisk;
    ASSERT_TRUE (ombrel::PresetBank::load (ombrel::SelfCheckAccess::bankFile (w), onDisk).wasOk());
    EXPECT_EQ (onDisk.get (0, 1).name, "Moved");

    EXPECT_EQ (presetRoad (w).bank().selectedSlot, 1);
    // Slot A in the working bank falls back to its stored version, while the edits now live in 1B.
    EXPECT_EQ (presetRoad (w).bank().get (0, 0).name, savedA.name) << "the slot that played went back to its saved version";
    EXPECT_FLOAT_EQ (presetRoad (w).bank().get (0, 0).outputDb, savedA.outputDb);
    // The same live generation shows the rig was not prepared again.
    EXPECT_EQ (w.getEngine().presetTransitionStatus().liveGeneration, generation);
    EXPECT_EQ (w.getEngine().state().name, "Moved");

    // The move leaves no step that Undo can take back.
    w.navigateHistory (false);
    EXPECT_EQ (live.status(), "Nothing to undo.");
}

TEST (WorkspacePresetDialogs, SaveIsRefusedWhileTheRigIsNotSettledOrStorageIsBroken)
{
    struct Case
    {
        const char* situation;
        std::function<void()> beforeStart;
        std::function<void (MainComponent&)> arrange;
        const char* message;
    };
    // Each case is tried with the Save button and with Ctrl+S. Both must refuse without opening
    // the dialog and show the error.
    const Case cases[] = {
        { "a change preparing", {},
          [] (MainComponent& w) {
              w.getEngine().holdPresetPreparationForTesting (true);
              w.applyPreset (namedRig ("Next"), -1, -1);
          },
          "Finish the preset change or audition before saving." },
        { "storage unavailable", [] { damageStoredBanks (0); },
          [] (MainComponent& w) { ASSERT_TRUE (ombrel::WorkspaceTestAccess::storageUnavailable (w)); },
          "Preset storage is unavailable. Keep this window open and export your edits before signing out." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.situation);
        Live live (0, c.beforeStart);
        auto& w = live.workspace;
        c.arrange (w);
        const std::function<void()> triggers[] = {
            [&] { ombrel::SelfCheckAccess::saveButton (w).triggerClick(); },
            [&] { w.keyPressed (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0)); },
        };
        for (const auto& trigger : triggers)
        {
            // Clears the line first, so the status checked below comes only from this trigger.
            w.setMessage ({}, false);
            trigger();
            settle();
            EXPECT_EQ (toolWindow (w, Tool::savePreset), nullptr);
            EXPECT_EQ (live.status(), c.message);
            EXPECT_TRUE (live.showsError());
        }
    }

    // A preset change while the dialog is open makes its save stale.
    Live live;
    auto& w = live.workspace;
    w.showSavePreset();
    auto* panel = contentOf<ombrel::SavePresetPanel> (toolWindow (w, Tool::savePreset));
    ASSERT_NE (panel, nullptr);
    // Changes the playing slot while the dialog is still open.
    w.selectBankSlot (0, 2);
    landPending (w);
    const auto stored = ombrel::SelfCheckAccess::storedBank (w)->get (0, 2).name;
    press (panel->save);
    // The refusal appears in the dialog's own destination label, and slot 1C keeps its stored
    // name.
    EXPECT_EQ (panel->destination.getText(), "Preset changed. Close this dialog and save again.");
    EXPECT_EQ (ombrel::SelfCheckAccess::storedBank (w)->get (0, 2).name, stored);
    EXPECT_NE (toolWindow (w, Tool::savePreset), nullptr) << "the dialog stays for the user to close";
}

TEST (WorkspacePresetDialogs, DetailsRenameThePlayingPresetAsOneUndoStepAndRefuseInvalidOnes)
{
    Live live;
    auto& w = live.workspace;

    // Another slot: renamed in the working bank, no undo step.
    w.showPresetDetails (0, 1);
    auto* panel = contentOf<ombrel::PresetDetailsPanel> (toolWindow (w, Tool::presetDetails));
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (toolWindow (w, Tool::presetDetails)->getName(), "quillbeck korvane / Preset details");
    panel->nameField.setText ("Other Renamed", false);
    press (panel->save);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return toolWindow (w, Tool::presetDetails) == nullptr; }, 3000));
    EXPECT_EQ (presetRoad (w).bank().get (0, 1).name, "Other Renamed");
    // Renaming another slot changes only the working bank and adds no history step.
    EXPECT_EQ (presetRoad (w).history().getIndex(), 0u);

    // The playing preset: one undo step.
    w.showPresetDetails (0, 0);
    panel = contentOf<ombrel::PresetDetailsPanel> (toolWindow (w, Tool::presetDetails));
    ASSERT_NE (panel, nullptr);
    panel->nameField.setText ("Renamed", false);
    panel->labelsField.setText ("warm, edge", false);
    press (panel->save);
    EXPECT_EQ (w.getEngine().state().name, "Renamed");
    EXPECT_EQ (w.getEngine().state().tags, juce::StringArray ({ "warm", "edge" }));
    // Renaming the playing preset adds one step, which Undo takes back to "Base".
    EXPECT_EQ (presetRoad (w).history().getIndex(), 1u);
    w.navigateHistory (false);
    landPending (w);
    EXPECT_EQ (w.getEngine().state().name, "Base");

    // Too many labels for a valid preset: refused, the dialog stays and the slot keeps its details.
    w.showPresetDetails (0, 1);
    panel = contentOf<ombrel::PresetDetailsPanel> (toolWindow (w, Tool::presetDetails));
    ASSERT_NE (panel, nullptr);
    juce::StringArray labels;
    for (int i = 0; i < 17; ++i)
        labels.add ("tag" + juce::String (i));
    // Calls onSave directly with 17 labels, skipping the labels field's own parsing.
    panel->onSave ("Too Many", "", labels);
    settle();
    EXPECT_EQ (live.status(), "Preset details are invalid. Shorten the labels and try again.");
    EXPECT_TRUE (live.showsError());
    // Slot 1B keeps the rename from earlier in this test.
    EXPECT_EQ (presetRoad (w).bank().get (0, 1).name, "Other Renamed");
    EXPECT_NE (toolWindow (w, Tool::presetDetails), nullptr);

    // A change preparing: nothing is saved.
    w.getEngine().holdPresetPreparationForTesting (true);
    w.applyPreset (namedRig ("Preparing"), -1, -1);
    press (panel->save);
    // The details dialog has its own wording for this refusal, different from the save dialog's.
    EXPECT_EQ (live.status(), "Finish the preset change or tone audition before saving details.");
}

TEST (WorkspacePresetDialogs, TheLibraryLoadsAPresetAndStaysOpen)
{
    // A preset imported before, found at the start.
    Live live (0, [] {
        // Written before start, so the workspace finds the preset while starting up.
        const auto imported = editionFolder (0).getChildFile ("ImportedPresets");
        ASSERT_TRUE (imported.createDirectory().wasOk());
        ASSERT_TRUE (ombrel::Preset::save (imported.getChildFile ("Imported One.ombrel"), namedRig ("Imported One")).wasOk());
    });
    auto& w = live.workspace;
    ASSERT_EQ (ombrel::WorkspaceTestAccess::importedPresets (w).size(), 1u);

    ombrel::WorkspaceTestAccess::presetsButton (w).triggerClick();
    settle();
    auto* library = contentOf<ombrel::PresetLibrary> (toolWindow (w, Tool::presetLibrary));
    ASSERT_NE (library, nullptr);
    EXPECT_EQ (toolWindow (w, Tool::presetLibrary)->getName(), "quillbeck korvane / Presets");

    w.showPresetLibrary();
    // Asking again returns the same panel, not a second window.
    EXPECT_EQ (contentOf<ombrel::PresetLibrary> (toolWindow (w, Tool::presetLibrary)), library) << "opened once, brought to the front";

    library->collectionBox.setSelectedId (ombrel::PresetLibrary::importedPacks, juce::sendNotificationSync);
    library->list.selectRow (0);
    press (library->load);
    EXPECT_EQ (live.status(), "Imported One loaded into current slot.");
    landPending (w);
    EXPECT_EQ (w.getEngine().state().name, "Imported One");
    EXPECT_EQ (contentOf<ombrel::PresetLibrary> (toolWindow (w, Tool::presetLibrary)), library);

    // A slot chosen outside the library closes it.
    w.selectBankSlot (0, 1);
    EXPECT_EQ (toolWindow (w, Tool::presetLibrary), nullptr);
}

TEST (WorkspacePresetDialogs, TheGuideIsOneLineOfTheEditionsParametersWrittenAsJson)
{
    for (int edition : { 0, 1 })
    {
        SCOPED_TRACE (edition);
        Live live (edition);
        auto& w = live.workspace;
        w.showPresetLibrary();
        auto* library = contentOf<ombrel::PresetLibrary> (toolWindow (w, Tool::presetLibrary));
        ASSERT_NE (library, nullptr);
        press (library->exportGuide);

        // Exactly one save chooser is launched per export.
        ASSERT_EQ (live.chooser.launches.size(), 1u);
        const auto& request = live.chooser.launches.back().request;
        EXPECT_EQ (request.title, "Export preset and effect guide for AI");
        EXPECT_EQ (request.initialLocation.getFileName(), "quillbeck-preset-guide.json");
        // The answer ends in .txt, but the file is written as guide.json; no .txt file appears.
        live.chooser.answer (live.folder / "guide.txt");
        EXPECT_EQ (live.status(), "Preset and effect guide exported.");
        EXPECT_FALSE ((live.folder / "guide.txt").exists());

        juce::MemoryBlock bytes;
        ASSERT_TRUE ((live.folder / "guide.json").loadFileAsData (bytes));
        const auto text = bytes.toString();
        ASSERT_TRUE (text.startsWith ("{\"product\": \"quillbeck korvane\"")) << text.substring (0, 40);
        // The whole guide must fit on a single line.
        EXPECT_FALSE (text.containsChar ('\n'));

        const auto guide = juce::JSON::parse (text);
        juce::StringArray members;
        for (const auto& member : guide.getDynamicObject()->getProperties())
            members.add (member.name.toString());
        // The member order is fixed: product, preset, effects, parameters, instructions.
        EXPECT_EQ (members.joinIntoString (","), "product,preset,effects,parameters,instructions");
        EXPECT_EQ (guide["instructions"].toString(),
                   "Suggest musical changes using documented parameter ranges. Preserve graph IDs and file paths. "
                   "Do not invent unsupported effects. This export contains no recorded audio or credentials.");
        EXPECT_EQ (guide["preset"]["name"].toString(), "Base");

        // Counts parameter keys by prefix. Only edition 1 has "bass" keys, and neither edition has
        // "acoustic" keys.
        int bassKeys = 0, acousticKeys = 0;
        for (const auto& row : *guide["parameters"].getArray())
        {
            bassKeys += row["key"].toString().startsWith ("bass") ? 1 : 0;
            acousticKeys += row["key"].toString().startsWith ("acoustic") ? 1 : 0;
        }
        EXPECT_EQ (acousticKeys, 0);
        EXPECT_EQ (bassKeys > 0, edition == 1);
    }
}

TEST (WorkspacePresetDialogs, BothMatchPresetLevelsControlsOpenLevelMatchingUnlessAPresetPrepares)
{
    struct Case
    {
        const char* control;
        std::function<void (MainComponent&, WorkspaceWindow&)> choose;
    };
    const Case cases[] {
        { "the slot menu's item",
          [] (MainComponent& w, WorkspaceWindow& window) {
              auto& slot = *ombrel::SelfCheckAccess::presetBar (w)->slotButtons[1];
              // A right-button press and release opens the slot's context menu.
              window.press (slot, slot.getLocalBounds().getCentre(), juce::ModifierKeys::rightButtonModifier);
              window.release (slot, slot.getLocalBounds().getCentre());
              ASSERT_TRUE (waitForMenu (true));
              ASSERT_TRUE (chooseMenuItem ("Match preset levels..."));
              ASSERT_TRUE (waitForMenu (false));
              settle();
          } },
        { "the preset library's button",
          [] (MainComponent& w, WorkspaceWindow&) {
              ombrel::WorkspaceTestAccess::presetsButton (w).triggerClick();
              settle();
              auto* library = contentOf<ombrel::PresetLibrary> (toolWindow (w, Tool::presetLibrary));
              ASSERT_NE (library, nullptr);
              press (library->matchLevels);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        Live live;
        auto& w = live.workspace;
        WorkspaceWindow window (w);

        c.choose (w, window);
        ASSERT_NE (toolWindow (w, Tool::levelMatch), nullptr);
        EXPECT_EQ (toolWindow (w, Tool::levelMatch)->getName(), "quillbeck korvane / Match preset levels");
        // Closes level matching and the library, so the refused round starts with no tool open.
        closeTool (w, Tool::levelMatch);
        if (toolWindow (w, Tool::presetLibrary) != nullptr)
            closeTool (w, Tool::presetLibrary);

        // Held, the preparation cannot finish while the controls pump messages, however slow the machine.
        w.getEngine().holdPresetPreparationForTesting (true);
        w.applyPreset (namedRig ("Loading"), -1, -1);
        // A non-zero request count proves a preset change is pending when the control is used.
        ASSERT_NE (presetRoad (w).requested(), 0u);
        c.choose (w, window);
        EXPECT_EQ (toolWindow (w, Tool::levelMatch), nullptr) << "refused while a preset prepares";
        EXPECT_EQ (live.status(), "Wait for the preset to finish preparing first.");
        // Releasing the hold lets the pending change finish as "Loading", so the fixture ends in a
        // settled state.
        w.getEngine().holdPresetPreparationForTesting (false);
        landPending (w);
        EXPECT_EQ (w.getEngine().state().name, "Loading");
    }
}

} // namespace workspacePresetDialogsTest
