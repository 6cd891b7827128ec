/*
 * Handles the slot menu of the preset bar, imports and exports single slots, and opens or saves
 * rig files in the preset folder of the running edition. Slot actions and slot file choices first
 * write the live edits into the selected slot through road.storeSelected, so copies and exports
 * carry them. File choices arrive in asynchronous callbacks that hold a SafePointer. Saves that
 * force an extension go through writeReplacing, which asks before overwriting a file other than
 * the one the chooser confirmed. Imports are read with Preset::loadForProduct for the running
 * edition and applied through applyPreset.
 */
#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include "board/PresetBar.h"
#include "model/Preset.h"
#include "platform/Folders.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
using workspace::runningEdition;

namespace
{
/** "8B": a slot as the player reads it. */
juce::String slotLabel (int bank, int slot)
{
    // Bank 0, slot 2 gives "1C".
    return juce::String (bank + 1) + juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 2, slot)));
}

/** The suggested file for a preset: its name made safe for a file name, so a name never steers the folder. */
juce::String presetFileName (const State& preset, const juce::String& extension)
{
    // Characters not allowed in file names are removed, so a slash cannot point into a subfolder.
    // A name that is only spaces gives "Preset" plus the extension.
    auto name = juce::File::createLegalFileName (preset.name.trim());
    if (name.isEmpty())
        name = "Preset";
    return name + extension;
}

juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
} // namespace

//==================================================================================================
void MainComponent::slotAction (int slot, int action)
{
    // The selected slot first takes its live edits, so a copy or export carries them.
    road.storeSelected (bankState());

    // The int is cast to the enum. A value that matches no case does nothing.
    switch (static_cast<PresetBar::SlotAction> (action))
    {
        case PresetBar::SlotAction::browseLibrary: showPresetLibrary(); return;
        case PresetBar::SlotAction::renamePreset: presetBar->beginSlotRename (slot); return;
        // Details, import and export act on the given slot of the selected bank.
        case PresetBar::SlotAction::editDetails: showPresetDetails (road.bank().selectedBank, slot); return;
        case PresetBar::SlotAction::importPreset: chooseSlotFile (false, road.bank().selectedBank, slot); return;
        case PresetBar::SlotAction::exportPreset: chooseSlotFile (true, road.bank().selectedBank, slot); return;
        case PresetBar::SlotAction::matchLevels: showLevelMatch(); return;

        case PresetBar::SlotAction::copyPreset:
            // The copy comes from the working bank, including the live edits stored just above.
            copiedPreset = road.bank().get (road.bank().selectedBank, slot);
            presetBar->canPaste = true;
            setMessage ("Preset copied.", false);
            return;

        case PresetBar::SlotAction::pastePreset:
        {
            if (! copiedPreset.has_value())
                return;

            const auto bank = road.bank().selectedBank;
            // Pasting onto the selected slot goes through applyPreset, so the result becomes
            // audible. Pasting onto any other slot changes only the bank.
            if (slot == road.bank().selectedSlot)
            {
                closePresetTools (false);
                applyPreset (*copiedPreset, -1, -1);
            }
            else
            {
                // A preset the bank refuses must not be reported as pasted, nor saved.
                const auto stored = road.bank().set (bank, slot, *copiedPreset);
                if (stored.failed())
                {
                    setMessage (stored.getErrorMessage(), true);
                    return;
                }

                // Marks the bank dirty, so persistBank writes the pasted slot.
                bankDirty = true;
                refresh (false);
                persistBank();
            }

            setMessage ("Preset pasted into " + slotLabel (bank, slot) + ".", false);
            return;
        }
    }
}

void MainComponent::chooseSlotFile (bool exportFile, int bank, int slot)
{
    road.storeSelected (bankState());
    // The preset is taken by value now, so an export writes the slot as it was when the chooser
    // opened.
    const auto preset = road.bank().get (bank, slot);

    // Export uses save mode with an overwrite warning; import uses open mode.
    const int flags = exportFile ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                       | juce::FileBrowserComponent::warnAboutOverwriting
                                 : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    ChooserRequest request { exportFile ? "Export preset" : "Import preset",
                             documentsFolder().getChildFile (presetFileName (preset, ".ombrel")), "*.ombrel;*.json",
                             flags };

    juce::Component::SafePointer<MainComponent> self (this);
    launchFileChooser (request, [self, exportFile, bank, slot, preset] (const juce::Array<juce::File>& files) {
        if (self == nullptr || files.isEmpty())
            return;

        const auto file = files.getFirst();
        if (exportFile)
        {
            // An export writes the chosen file as it stands: no extension is forced and
            // writeReplacing is not used.
            const auto saved = Preset::save (file, preset);
            self->setMessage (saved.wasOk() ? juce::String ("Preset exported.") : saved.getErrorMessage(), saved.failed());
            return;
        }

        State loaded;
        // The file is checked for the running edition, and any failure is reported without
        // changing the rig.
        const auto read = Preset::loadForProduct (file, loaded, runningEdition());
        if (read.failed())
        {
            self->setMessage (read.getErrorMessage(), true);
            return;
        }

        // Checked after the file is read, because the chooser is asynchronous and a preset change
        // may have started in the meantime.
        if (self->road.requested() != 0)
        {
            self->setMessage ("Wait for the preset to finish loading, then import again.", true);
            return;
        }

        self->road.audibleStatus();
        self->closePresetTools (false);
        // The preset is loaded into the target slot only in the working state. As the message
        // says, it is not written to the bank file until the user saves.
        self->applyPreset (loaded, bank, slot);
        self->setMessage ("Imported preset opened in " + slotLabel (bank, slot) + ". Use Save to keep it.", false);
    });
}

//==================================================================================================
juce::File MainComponent::presetFolder() const
{
    // The Presets folder sits beside the edition's settings file and is created on each call.
    const auto folder = settingsFileFor ((int) runningEdition()).getSiblingFile ("Presets");
    platform::createFolder (folder);
    return folder;
}

void MainComponent::choosePreset (bool save)
{
    const auto folder = presetFolder();
    // The audible rig is used only to suggest the file name. What gets saved is the bank state
    // read when a file is chosen.
    const auto rig = audibleState();

    ChooserRequest request;
    request.initialLocation = folder.getChildFile (presetFileName (rig, ".ombrel"));
    if (save)
    {
        request.title = "Save quillbeck preset";
        request.patterns = "*.ombrel";
        request.flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting;
    }
    else
    {
        request.title = "Open quillbeck preset";
        request.patterns = "*.ombrel;*.json";
        request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    }

    juce::Component::SafePointer<MainComponent> self (this);
    launchFileChooser (request, [self, save] (const juce::Array<juce::File>& files) {
        if (self == nullptr || files.isEmpty())
            return;

        const auto chosen = files.getFirst();
        const auto rig = self->bankState();

        if (save)
        {
            // The extension is forced to .ombrel, so the target may differ from the chosen file.
            const auto target = chosen.withFileExtension (".ombrel");
            self->writeReplacing (chosen, target, [self, target, rig] {
                if (self == nullptr)
                    return;
                const auto saved = Preset::save (target, rig);
                self->setMessage (saved.wasOk() ? "Saved " + target.getFileName() : saved.getErrorMessage(),
                                  saved.failed());
            });
            return;
        }

        State loaded;
        const auto read = Preset::loadForProduct (chosen, loaded, runningEdition());
        if (read.failed())
        {
            self->setMessage (read.getErrorMessage(), true);
            return;
        }

        self->closePresetTools (false);
        // A rig opened from a file is not a factory preset, so the factory selection is cleared.
        self->selectedFactory = -1;
        self->applyPreset (loaded, -1, -1);
    });
}

void MainComponent::writeReplacing (const juce::File& chosen, const juce::File& target, std::function<void()> write)
{
    // The chooser asked about the file it showed; a different existing file is only replaced when the user agrees.
    if (target == chosen || ! target.exists())
    {
        // Writes at once when the target is the file the chooser confirmed or does not exist yet.
        write();
        return;
    }

    // The alert is modal and deletes itself when dismissed, because the last argument of
    // enterModalState is true.
    auto* question = new juce::AlertWindow ("Replace file?",
                                            "\"" + target.getFileName() + "\" already exists in \""
                                                + target.getParentDirectory().getFileName()
                                                + "\". Replacing it overwrites its contents.",
                                            juce::MessageBoxIconType::WarningIcon, this);
    question->setLookAndFeel (lookAndFeel.get());
    question->addButton ("Replace", 1);
    question->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The write callback is moved into the modal callback. It runs only for Replace (1); Cancel or
    // Escape (0) discards it.
    question->enterModalState (true, juce::ModalCallbackFunction::create ([write = std::move (write)] (int result) {
        if (result == 1)
            write();
    }), true);
}

} // namespace ombrel
