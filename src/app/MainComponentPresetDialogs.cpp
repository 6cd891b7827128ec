/*
 * Opens the dialogs that save the live rig into a bank slot, edit a slot's name, genre and tags,
 * browse the preset library, and export a guide as JSON. Each dialog opens through `tools`, and
 * its callbacks hold a SafePointer, so they do nothing once this component is gone. A save is
 * refused while a preset change is requested or an audition holds the earlier rig. The save dialog
 * also records road.requestCount() when it opens and fails if the count has moved since. That save
 * works on a copy of storedBank and replaces it only after the bank file is written, then moves
 * the live rig to the chosen slot.
 */
#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include "model/ModelDefaults.h"
#include "model/Preset.h"
#include "panels/PresetDetailsPanel.h"
#include "panels/PresetLibrary.h"
#include "panels/SavePresetPanel.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
using workspace::runningEdition;

namespace
{
// The same warning that persistBank shows while storage is unavailable.
const juce::String storageMessage {
    "Preset storage is unavailable. Keep this window open and export your edits before signing out."
};

// Bank 7, slot 1 gives "8B". The slot is clamped to 0..2, so out-of-range slots read as A or C.
juce::String slotLabel (int bank, int slot)
{
    return juce::String (bank + 1) + juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 2, slot)));
}

/** The guide's parameter table holds only what the running edition's own input stage and effects use: the
    instrument-specific input rows of the other editions would invite suggestions the rig cannot follow. */
juce::var guideForEdition (const State& rig, ProductFlavor edition)
{
    auto guide = effectGuideJSON (rig, edition);
    // A guide that is not an object is returned unchanged.
    if (auto* object = guide.getDynamicObject())
    {
        juce::Array<juce::var> kept;
        if (const auto* rows = object->getProperty ("parameters").getArray())
            for (const auto& row : *rows)
            {
                const auto key = row["key"].toString();
                // Rows are filtered by key prefix. "bass" rows are kept only in the bass edition
                // and "acoustic" rows only in the acoustic edition; all other rows are kept.
                if ((key.startsWith ("bass") && edition != ProductFlavor::bass)
                    || (key.startsWith ("acoustic") && edition != ProductFlavor::acoustic))
                    continue;
                kept.add (row);
            }
        // The property is replaced even when the guide had no parameters array, leaving an empty
        // array.
        object->setProperty ("parameters", kept);
    }
    return guide;
}
} // namespace

//==================================================================================================
void MainComponent::showSavePreset()
{
    if (storageUnavailable)
    {
        setMessage (storageMessage, true);
        return;
    }

    // A pending request or a held pre-audition rig means the live rig is not yet the one the slot
    // should keep.
    if (road.requested() != 0 || road.rigBeforeAudition().has_value())
    {
        setMessage ("Finish the preset change or audition before saving.", true);
        return;
    }

    // An open save dialog is closed rather than brought to the front, so the new panel starts from
    // the current state.
    tools.close (Tool::savePreset);

    // The proposal is a copy of the stored bank with the working selection applied. The panel
    // therefore sees what is on disk, not unsaved edits in other slots.
    auto proposal = *storedBank;
    proposal.select (road.bank().selectedBank, road.bank().selectedSlot);

    auto* panel = new SavePresetPanel (bankState(), proposal);
    panel->setLookAndFeel (lookAndFeel.get());

    juce::Component::SafePointer<MainComponent> self (this);
    // A snapshot of the request counter. onSave compares it to detect any preset change made while
    // the dialog was open.
    const auto requests = road.requestCount();

    panel->onSave = [self, requests] (int bank, int slot, const State& details) -> juce::Result {
        if (self == nullptr)
            return juce::Result::fail ("Preset changed. Close this dialog and save again.");

        auto& workspace = *self;
        if (workspace.road.requested() != 0 || workspace.road.requestCount() != requests)
            return juce::Result::fail ("Preset changed. Close this dialog and save again.");

        // The live bank state, with the name, genre and tags from the panel.
        auto rig = workspace.bankState();
        rig.name = details.name;
        rig.genre = details.genre;
        rig.tags = details.tags;

        // Because the work is done on a copy, a failed set or file save leaves storedBank
        // untouched and hands the failure back to the panel.
        auto saved = *workspace.storedBank;
        auto result = saved.set (bank, slot, rig);
        saved.select (bank, slot);
        // In an isolated session the stored bank changes only in memory.
        if (result.wasOk() && ! workspace.isolated)
            result = saved.save (workspace.bankFile);
        if (result.failed())
            return result;

        *workspace.storedBank = saved;

        const auto& working = workspace.road.bank();
        // When saving to another slot, the slot that was selected reverts in the working bank to
        // its stored content, because the edited rig moves to the target slot below.
        if (bank != working.selectedBank || slot != working.selectedSlot)
            workspace.road.bank().set (working.selectedBank, working.selectedSlot,
                                       saved.get (working.selectedBank, working.selectedSlot));

        // The rig plays on unchanged: only its name and slot moved, so nothing is prepared again.
        workspace.road.relocate (bank, slot, rig);
        workspace.engine.setState (rig);
        workspace.refresh (false);
        // Writes the session file so it reflects the new slot layout.
        workspace.persistBank();
        workspace.setMessage ("Preset saved to " + slotLabel (bank, slot) + ".", false);
        // The dialog is closed later, not at once, because this call runs from inside the panel's
        // own callback.
        workspace.tools.closeLater (Tool::savePreset);
        return juce::Result::ok();
    };

    panel->onCancel = [self] {
        if (self != nullptr)
            self->tools.closeLater (Tool::savePreset);
    };

    tools.open (Tool::savePreset, [&] { return launchWorkspaceDialog (panel, "quillbeck korvane / Save preset"); });
}

void MainComponent::showPresetDetails (int bank, int slot)
{
    // Live edits go into the selected slot first, so the panel shows them when that slot is the
    // one being edited.
    road.storeSelected (bankState());
    tools.close (Tool::presetDetails);

    auto* panel = new PresetDetailsPanel (road.bank().get (bank, slot));
    panel->setLookAndFeel (lookAndFeel.get());

    juce::Component::SafePointer<MainComponent> self (this);
    panel->onSave = [self, bank, slot] (const juce::String& name, const juce::String& genre, const juce::StringArray& labels) {
        if (self == nullptr)
            return;

        auto& workspace = *self;
        if (workspace.road.requested() != 0 || workspace.road.rigBeforeAudition().has_value())
        {
            workspace.setMessage ("Finish the preset change or tone audition before saving details.", false);
            return;
        }

        // The source depends on the slot. Another slot uses its copy in the working bank. The
        // selected slot uses the audible rig while a preset is booked, and the bank state
        // otherwise.
        const bool selected = bank == workspace.road.bank().selectedBank && slot == workspace.road.bank().selectedSlot;
        const bool live = selected && workspace.road.booked() != 0;
        auto target = ! selected ? workspace.road.bank().get (bank, slot)
                                 : live ? workspace.audibleState() : workspace.bankState();
        target.name = name;
        target.genre = genre;
        target.tags = labels;

        // Both Preset::valid and the bank's own set must accept the target. The message points at
        // the labels.
        if (! Preset::valid (target) || workspace.road.bank().set (bank, slot, target).failed())
        {
            workspace.setMessage ("Preset details are invalid. Shorten the labels and try again.", true);
            return;
        }

        // Renaming the playing preset is one step of its undo history.
        if (live)
            workspace.commitEdit (target, false);

        // Marks the bank dirty, so persistBank below actually writes.
        workspace.bankDirty = true;
        workspace.refresh (false);
        workspace.persistBank();
        workspace.tools.closeLater (Tool::presetDetails);
    };

    panel->onCancel = [self] {
        if (self != nullptr)
            self->tools.closeLater (Tool::presetDetails);
    };

    tools.open (Tool::presetDetails, [&] {
        return launchWorkspaceDialog (panel, "quillbeck korvane / Preset details");
    });
}

//==================================================================================================
void MainComponent::showPresetLibrary()
{
    usageFeature ("library");

    if (tools.bringToFront (Tool::presetLibrary))
        return;

    // Stores the live edits before the library receives the working bank.
    road.storeSelected (bankState());

    auto* library = new PresetLibrary (road.bank(), bankState(), importedPresets);
    library->setLookAndFeel (lookAndFeel.get());

    juce::Component::SafePointer<MainComponent> self (this);
    library->onSelectSlot = [self] (int bank, int slot) {
        if (self == nullptr)
            return;
        // The flag is raised while the slot is selected, so the library stays open. self is
        // checked again before the earlier value is restored.
        const auto previous = std::exchange (self->keepLibraryOnSlotChange, true);
        self->selectBankSlot (bank, slot);
        if (self != nullptr)
            self->keepLibraryOnSlotChange = previous;
    };
    library->onLoadIntoSlot = [self] (const State& preset) {
        if (self == nullptr)
            return;
        const auto name = preset.name;
        self->closePresetTools (true);
        self->applyPreset (preset, -1, -1);
        // The name was copied before the tools were closed and the preset applied.
        self->setMessage (name + " loaded into current slot.", false);
    };
    library->onTagsSaved = [self] (const juce::String& genre, const juce::StringArray& labels) {
        if (self == nullptr)
            return;
        // Tags saved from the library become an undoable edit of the audible rig, and then the
        // bank is persisted.
        auto rig = self->audibleState();
        rig.genre = genre;
        rig.tags = labels;
        self->commitEdit (rig, false);
        self->refresh (false);
        self->persistBank();
    };
    library->onMatchLevels = [self] {
        if (self != nullptr)
            self->showLevelMatch();
    };
    library->onExportGuide = [self] {
        if (self != nullptr)
            self->exportPresetGuide();
    };

    tools.open (Tool::presetLibrary, [&] { return launchWorkspaceDialog (library, "quillbeck korvane / Presets"); });
}

//==================================================================================================
void MainComponent::exportPresetGuide()
{
    // The text is built when the export starts, so the file holds the rig as it was at that
    // moment, whatever happens during the chooser.
    const auto text = Json::toText (guideForEdition (bankState(), runningEdition()));

    ChooserRequest request { "Export preset and effect guide for AI",
                             juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                 .getChildFile ("quillbeck-preset-guide.json"),
                             "*.json",
                             juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                 | juce::FileBrowserComponent::warnAboutOverwriting };

    juce::Component::SafePointer<MainComponent> self (this);
    launchFileChooser (request, [self, text] (const juce::Array<juce::File>& files) {
        if (self == nullptr || files.isEmpty())
            return;

        const auto chosen = files.getFirst();
        // The extension is forced to .json. Choosing "guide.txt" writes "guide.json", and
        // writeReplacing asks before overwriting a different existing file.
        const auto target = chosen.withFileExtension (".json");
        self->writeReplacing (chosen, target, [self, target, text] {
            if (self == nullptr)
                return;
            // Written with CRLF line endings and no Unicode header. The error flag is the inverse
            // of success.
            const bool written = target.replaceWithText (text, false, false, "\r\n");
            self->setMessage (written ? "Preset and effect guide exported." : "Could not export the guide.", ! written);
        });
    });
}

} // namespace ombrel
