/*
 * Lets the user export or import a portable preset pack. choosePresetPack works in stages: the
 * scope menu and the asset question each call it back with one more argument filled in, and then a
 * file chooser hands a PresetPackRequest to packJob. packJobRunning is set only after the job
 * starts and is cleared in finishPresetPack, which the job's callback reaches; while it is set,
 * further requests are refused. On import, the received presets join importedPresets and the
 * preset library is reopened. Each asynchronous callback holds a SafePointer, so it does nothing
 * once the component is gone.
 */
#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include "model/PresetPack.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
using workspace::runningEdition;

namespace
{
// Reports whether any preset names at least one file. PresetPack::paths calls the lambda for each
// path it finds, and the lambda only records that one was seen. For example, three presets with no
// paths give false, and one path anywhere gives true.
bool usesModelFiles (std::vector<State> presets)
{
    bool found = false;
    for (auto& preset : presets)
        PresetPack::paths (preset, [&found] (juce::String&) { found = true; });
    return found;
}
} // namespace

//==================================================================================================
void MainComponent::choosePresetPack (bool exportPack, bool assetsConfirmed, int scope)
{
    // Only one pack job can run at a time. The flag is set only after the job has started, so a
    // failed start leaves it clear.
    if (packJobRunning)
    {
        setMessage ("A preset pack is already being processed.", false);
        return;
    }

    juce::Component::SafePointer<MainComponent> self (this);

    // A negative scope means the user has not chosen one yet. Menu ids 1 to 3 become scopes 0 to 2
    // through result - 1, so "Current bank" (id 2) re-enters with scope 1. A dismissed menu
    // returns 0 and changes nothing.
    if (exportPack && scope < 0)
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (lookAndFeel.get());
        menu.addItem (1, "Current preset");
        menu.addItem (2, "Current bank / A, B, C");
        menu.addItem (3, "All 50 banks / 150 presets");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton), [self] (int result) {
            if (self != nullptr && result > 0)
                self->choosePresetPack (true, false, result - 1);
        });
        return;
    }

    const auto current = audibleState();

    std::vector<State> presets;
    if (exportPack)
    {
        if (scope == 0)
            presets.push_back (current);
        else
        {
            // The slot that plays is exported as it sounds, unsaved edits included.
            const int firstBank = scope == 1 ? road.bank().selectedBank : 0;
            // With scope 1, firstBank and lastBank are both the selected bank, so the loop yields
            // slotCount presets. Scope 2 walks every bank from 0 to bankCount - 1.
            const int lastBank = scope == 1 ? road.bank().selectedBank : PresetBank::bankCount - 1;
            for (int bank = firstBank; bank <= lastBank; ++bank)
                for (int slot = 0; slot < PresetBank::slotCount; ++slot)
                    presets.push_back (bank == road.bank().selectedBank && slot == road.bank().selectedSlot
                                           ? current
                                           : road.bank().get (bank, slot));
        }

        // The question appears only when some preset refers to files. Confirming (result 1)
        // re-enters with assetsConfirmed true and the same scope, so the presets are gathered
        // again. Cancel or Escape (result 0) ends the export. An import never asks, and its job
        // gets includeAssets false.
        if (! assetsConfirmed && usesModelFiles (presets))
        {
            auto* question = new juce::AlertWindow ("Include NAM / IR assets?",
                                                    "Only include captures and IRs you own or have permission to "
                                                    "redistribute. Download access alone does not grant "
                                                    "redistribution rights.",
                                                    juce::MessageBoxIconType::QuestionIcon, this);
            question->setLookAndFeel (lookAndFeel.get());
            question->addButton ("I have permission - export", 1);
            question->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
            question->enterModalState (true, juce::ModalCallbackFunction::create ([self, scope] (int result) {
                if (self != nullptr && result == 1)
                    self->choosePresetPack (true, true, scope);
            }), true);
            return;
        }
    }

    // A name that trims to nothing falls back to "Presets", giving Presets.ombrelpack in the
    // user's documents folder.
    auto suggested = juce::File::createLegalFileName (current.name.trim());
    if (suggested.isEmpty())
        suggested = "Presets";

    ChooserRequest request { exportPack ? "Export portable preset pack" : "Import portable preset pack",
                             juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                 .getChildFile (suggested + ".ombrelpack"),
                             "*.ombrelpack",
                             exportPack ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                              | juce::FileBrowserComponent::warnAboutOverwriting
                                        : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };

    // current and presets are captured by value, so the job receives the presets as they were when
    // the user chose, even if the rig changes while the chooser is open. An empty selection means
    // the chooser was cancelled.
    launchFileChooser (request, [self, exportPack, assetsConfirmed, current, presets] (const juce::Array<juce::File>& files) {
        if (self == nullptr || files.isEmpty())
            return;

        auto& workspace = *self;
        PresetPackRequest job;
        job.exportPack = exportPack;
        job.packFile = files.getFirst();
        job.dataFolder = workspace.bankFile.getParentDirectory();
        job.includeAssets = assetsConfirmed;
        job.edition = current.product;
        job.presets = presets;

        const auto started = workspace.packJob->start (std::move (job), [self] (PresetPackOutcome outcome) {
            if (self != nullptr)
                self->finishPresetPack (std::move (outcome));
        });

        // A failed start is shown as an error only when no other job is running; packJobRunning
        // stays false, so the user can try again.
        if (started.failed())
        {
            workspace.setMessage (started.getErrorMessage(), ! workspace.packJob->isRunning());
            return;
        }

        workspace.packJobRunning = true;
        workspace.setMessage (exportPack ? "Building portable preset pack..." : "Checking and importing preset pack...",
                              false);
    });
}

// The flag is cleared before the outcome is checked, so a failed pack does not block the next
// request.
void MainComponent::finishPresetPack (PresetPackOutcome outcome)
{
    packJobRunning = false;

    if (outcome.result.failed())
    {
        setMessage (outcome.result.getErrorMessage(), true);
        return;
    }

    if (outcome.exportPack)
    {
        setMessage ("Portable pack exported.", false);
        return;
    }

    // Imported presets are added to the library list, not to any bank slot; the user saves them to
    // a slot separately.
    for (auto& preset : outcome.presets)
        importedPresets.push_back (std::move (preset));

    // Reopened so that the library lists the new presets.
    tools.close (Tool::presetLibrary);
    setMessage ("Pack imported into the preset library. Choose a sound, then Save to a bank slot.", false);
    showPresetLibrary();
}

} // namespace ombrel
