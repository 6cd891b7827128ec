/*
 * Tests portable preset packs: the export scope menu, the permission question before model files
 * are included, importing packs into the preset library, and closing the workspace during an
 * import. Each test builds a Live fixture that shows the workspace on the desktop with "Base"
 * playing in 1A. Pack jobs run while messages are pumped, and waitForJob waits until
 * packJobRunning turns false. Results are checked through the status label, by reading packs back
 * with PresetPack::read, and through a text snapshot of both banks that must not change on import.
 */
#include <gtest/gtest.h>

#include "InspectorTestSupport.h"
#include "model/PresetPack.h"
#include "model/ThemeColour.h"
#include "panels/PresetLibrary.h"
#include "support/PopupMenus.h"
#include "support/TempHome.h"

namespace workspacePresetPacksTest
{
using ombrel::MainComponent;
using ombrel::State;
using namespace korvane::test;

namespace
{
/** A workspace on the desktop that writes its files and opens no device, with "Base" live in slot 1A. */
struct Live
{
    // The workspace gets a size and a desktop peer before "Base" is landed, so menus and alerts
    // opened later have a visible parent.
    Live()
    {
        workspace->setSize (1280, 800);
        workspace->addToDesktop (0);
        workspace->setVisible (true);
        workspace->applyPreset (namedRig ("Base"), 0, 0);
        landPending (*workspace);
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    EditionScope edition { 0 };
    TempFolder folder;
    ChooserSeam chooser;
    // Held by unique_ptr so a test can destroy the workspace mid-job. It is declared last, so it
    // is destroyed before the temporary folders and the runtime.
    std::unique_ptr<MainComponent> workspace = std::make_unique<MainComponent> (false, true);

    MainComponent& w() { return *workspace; }
    juce::String status() { return ombrel::SelfCheckAccess::statusLabel (*workspace).getText(); }
    juce::File importedPresets() const { return editionFolder (0).getChildFile ("ImportedPresets"); }

    // Returns false if the job is still running after the 20000 limit, which callers assert on.
    bool waitForJob() { return pumpMessagesUntil ([this] { return ! ombrel::WorkspaceTestAccess::packJobRunning (*workspace); }, 20000); }

    /** Every slot of both banks as text, to show that nothing moved. */
    juce::String banks()
    {
        // Concatenates the JSON of the live bank and the stored bank for every slot. Any change in
        // either shows up as a different string.
        juce::String text;
        for (int bank = 0; bank < ombrel::PresetBank::bankCount; ++bank)
            for (int slot = 0; slot < ombrel::PresetBank::slotCount; ++slot)
                text << ombrel::EditHistory::jsonText (presetRoad (w()).bank().get (bank, slot))
                     << ombrel::EditHistory::jsonText (ombrel::SelfCheckAccess::storedBank (w())->get (bank, slot));
        return text;
    }
};

juce::File capture() { return testFixture ("nam/lstm.nam"); }

State rigWithCapture (const juce::String& name)
{
    // Sets the present and enabled flags at index 4, ampMode 3 and namPath to the fixture capture,
    // so the preset refers to a model file.
    auto state = namedRig (name);
    state.present[4] = true;
    state.enabled[4] = true;
    state.ampMode = 3;
    state.namPath = capture().getFullPathName();
    return state;
}

juce::AlertWindow* openAlert()
{
    juce::AlertWindow* found = nullptr;
    pumpMessagesUntil ([&] { return (found = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent())) != nullptr; }, 3000);
    return found;
}

juce::StringArray buttonTexts (juce::AlertWindow& alert)
{
    // Collects the button labels in child order, so a joined string also checks their order.
    juce::StringArray texts;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            texts.add (button->getButtonText());
    return texts;
}

void pressAlertButton (juce::AlertWindow& alert, const juce::String& text)
{
    // Clicks each button with this text, then expects the alert to be deleted within the limit.
    juce::Component::SafePointer<juce::AlertWindow> alive (&alert);
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            button->triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return alive == nullptr; }, 3000));
}

/** A pack of `count` presets without model files, written as the exporter writes it. */
juce::File writePack (const juce::File& file, int count)
{
    std::vector<State> presets;
    for (int i = 0; i < count; ++i)
        presets.push_back (namedRig ("Packed " + juce::String (i)));
    // Each preset is named "Packed " plus its index, so a two-preset pack ends with "Packed 1".
    EXPECT_TRUE (ombrel::PresetPack::write (file, presets, false).wasOk());
    return file;
}
} // namespace

TEST (WorkspacePresetPacks, TheScopeMenuLeadsStraightToTheChooserWhenNoModelFileIsUsed)
{
    Live live;
    auto& w = live.w();

    // Opens the export scope menu. Its third item counts 50 banks and 150 presets.
    w.choosePresetPack (true, false, -1);
    ASSERT_TRUE (waitForMenu (true));
    juce::StringArray items;
    for (const auto& item : openMenuItems())
        items.add (item.text);
    EXPECT_EQ (items.joinIntoString ("|"), "Current preset|Current bank / A, B, C|All 50 banks / 150 presets");
    snapshotToPng (*openMenuWindow(), snapshotFolder().getChildFile ("preset-pack-scope-menu.png"));

    // The current preset uses no model file, so the chooser opens without the permission alert.
    ASSERT_TRUE (chooseMenuItem ("Current preset"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! live.chooser.launches.empty(); }, 3000)) << "no question first";
    const auto& request = live.chooser.launches.back().request;
    EXPECT_EQ (request.title, "Export portable preset pack");
    EXPECT_EQ (request.patterns, "*.ombrelpack");
    EXPECT_EQ (request.initialLocation,
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Base.ombrelpack"));

    live.chooser.answer (live.folder / "base.ombrelpack");
    // The answer starts a background job, and the status reports the build until it ends.
    EXPECT_TRUE (ombrel::WorkspaceTestAccess::packJobRunning (w));
    EXPECT_EQ (live.status(), "Building portable preset pack...");

    const auto chooserCount = live.chooser.launches.size();
    // An import request while a job runs is refused with a message and opens no chooser.
    w.choosePresetPack (false, false, -1);
    EXPECT_EQ (live.status(), "A preset pack is already being processed.");
    EXPECT_EQ (live.chooser.launches.size(), chooserCount);

    ASSERT_TRUE (live.waitForJob());
    EXPECT_EQ (live.status(), "Portable pack exported.");

    std::vector<State> read;
    // Reading extracts into a separate folder and returns the single "Base" preset.
    ASSERT_TRUE (ombrel::PresetPack::read (live.folder / "base.ombrelpack", live.folder / "read",
                                           ombrel::ProductFlavor::guitar, read).wasOk());
    ASSERT_EQ (read.size(), 1u);
    EXPECT_EQ (read[0].name, "Base");
}

TEST (WorkspacePresetPacks, ModelFilesAreSharedOnlyAfterThePermissionQuestion)
{
    Live live;
    auto& w = live.w();
    // Puts a preset that uses a model file into 1B and edits the live 1A, so this export includes
    // both cases.
    ASSERT_TRUE (presetRoad (w).bank().set (0, 1, rigWithCapture ("With Capture")).wasOk());
    auto edited = w.audibleState();
    edited.outputDb = -4.0f;
    w.commitEdit (edited, false);

    // Because the exported presets include a model file, the permission alert appears before any
    // chooser.
    w.choosePresetPack (true, false, 1);
    auto* alert = openAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Include NAM / IR assets?");
    EXPECT_EQ (alert->getDescription(), "Include NAM / IR assets?. Only include captures and IRs you own or have permission to redistribute. "
                                    "Download access alone does not grant redistribution rights.");
    EXPECT_EQ (buttonTexts (*alert).joinIntoString ("|"), "I have permission - export|Cancel");
    snapshotToPng (*alert, snapshotFolder().getChildFile ("preset-pack-asset-alert.png"));

    // Cancel ends the export before a chooser or job starts.
    pressAlertButton (*alert, "Cancel");
    settle();
    EXPECT_TRUE (live.chooser.launches.empty()) << "Cancel ends the export";
    EXPECT_FALSE (ombrel::WorkspaceTestAccess::packJobRunning (w));

    w.choosePresetPack (true, false, 1);
    alert = openAlert();
    ASSERT_NE (alert, nullptr);
    pressAlertButton (*alert, "I have permission - export");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! live.chooser.launches.empty(); }, 3000));
    live.chooser.answer (live.folder / "bank.ombrelpack");
    ASSERT_TRUE (live.waitForJob());
    EXPECT_EQ (live.status(), "Portable pack exported.");

    std::vector<State> read;
    ASSERT_TRUE (ombrel::PresetPack::read (live.folder / "bank.ombrelpack", live.folder / "read",
                                           ombrel::ProductFlavor::guitar, read).wasOk());
    // Three presets come back. The live slot carries its edit, and the capture path now points
    // inside the read folder.
    ASSERT_EQ (read.size(), 3u);
    EXPECT_FLOAT_EQ (read[0].outputDb, -4.0f) << "the slot that plays carries its unsaved edit";
    EXPECT_EQ (read[1].name, "With Capture");
    EXPECT_TRUE (juce::File (read[1].namPath).isAChildOf (live.folder / "read")) << "the capture travelled along";
}

TEST (WorkspacePresetPacks, AnImportFillsTheLibraryAndNeverTheSlots)
{
    Live live;
    auto& w = live.w();
    // Snapshots both banks and the library size before any import.
    const auto banks = live.banks();
    const auto before = ombrel::WorkspaceTestAccess::importedPresets (w).size();

    // A file that is no pack: its reason as an error, nothing stored, no library.
    ASSERT_TRUE ((live.folder / "broken.ombrelpack").replaceWithText ("not a pack"));
    // A file of plain text fails the pack check in the job, not before it.
    w.choosePresetPack (false, false, -1);
    EXPECT_EQ (live.chooser.launches.back().request.title, "Import portable preset pack");
    live.chooser.answer (live.folder / "broken.ombrelpack");
    EXPECT_EQ (live.status(), "Checking and importing preset pack...");
    ASSERT_TRUE (live.waitForJob());
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).findColour (juce::Label::textColourId), ombrel::productColour (MainComponent::errorColour));
    EXPECT_TRUE (live.status().isNotEmpty());
    // A failed import leaves ImportedPresets empty and opens no library window.
    EXPECT_EQ (live.importedPresets().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (toolWindow (w, Tool::presetLibrary), nullptr);

    w.choosePresetPack (false, false, -1);
    live.chooser.answer (writePack (live.folder / "good.ombrelpack", 2));
    ASSERT_TRUE (live.waitForJob());
    EXPECT_EQ (live.status(), "Pack imported into the preset library. Choose a sound, then Save to a bank slot.");
    ASSERT_EQ (ombrel::WorkspaceTestAccess::importedPresets (w).size(), before + 2);
    EXPECT_EQ (ombrel::WorkspaceTestAccess::importedPresets (w).back().name, "Packed 1");
    // A good pack adds two library entries and opens the library, but no slot changes and "Base"
    // still plays.
    EXPECT_EQ (live.banks(), banks);
    EXPECT_EQ (w.getEngine().state().name, "Base");

    auto* dialog = toolWindow (w, Tool::presetLibrary);
    auto* library = dialog == nullptr ? nullptr : dynamic_cast<ombrel::PresetLibrary*> (dialog->getContentComponent());
    ASSERT_NE (library, nullptr);
    // Selecting the imported-packs collection synchronously refilters the list, so the new preset
    // can be checked at once.
    library->collectionBox.setSelectedId (ombrel::PresetLibrary::importedPacks, juce::sendNotificationSync);
    EXPECT_TRUE (library->filteredPresetNames().contains ("Packed 1"));
}

TEST (WorkspacePresetPacks, ClosingTheWorkspaceDuringAnImportWaitsForIt)
{
    Live live;
    live.w().choosePresetPack (false, false, -1);
    // 150 presets keep the job running long enough for the workspace to be destroyed mid-import.
    live.chooser.answer (writePack (live.folder / "large.ombrelpack", 150));
    ASSERT_TRUE (ombrel::WorkspaceTestAccess::packJobRunning (live.w()));

    // Destroying the workspace returns only after the import ends, leaving one folder with all 150
    // presets.
    live.workspace.reset();

    const auto folders = live.importedPresets().findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 1);
    EXPECT_EQ (folders[0].getNumberOfChildFiles (juce::File::findFiles, "*.ombrel"), 150) << "no half-imported folder";
}

} // namespace workspacePresetPacksTest
