/*
 * Brings NAM captures and impulse responses into the rig and manages the saved-tone library. Files
 * are chosen through one shared chooser, and its answer is dropped if a preset request happened
 * while it was open. The chosen path is written into the rig, SignalBoard builds a placement or
 * replacement state, and finishModelPlacement applies it and selects the block. Saving a tone runs
 * a name prompt, then a background SavedTonePreparation; the library in memory is replaced only
 * after the updated copy has been written, unless the workspace is isolated. The file also removes
 * stale partial downloads, opens workspace dialogs at the size their content asked for, and
 * restores the rig held before an audition.
 */
#include "app/MainComponent.h"
#include "app/WorkspaceModels.h"
#include "app/WorkspaceSupport.h"

#include "board/SignalBoard.h"
#include "model/EditionWindow.h"
#include "model/Preset.h"
#include "panels/LibraryManager.h"
#include "tone3000/Tone3000Panel.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
using workspace::brandingColour;
using workspace::runningEdition;

namespace
{
// This caps a saved tone's name. It applies both to the prefilled text and to what the editor
// accepts.
constexpr int maximumToneNameLength = 120;
const juce::String savingMessage { "A model is being saved. Please wait a moment." };

// Maps an effect type to the category named in the success message. Any type other than cabinet or
// NAM pedal reads as Amps.
juce::String savedCategory (int type)
{
    return type == workspace::cabinetType ? "Cabinets" : type == workspace::namPedalType ? "Drive & Fuzz" : "Amps";
}
} // namespace

//==================================================================================================
std::function<void (const MainComponent::ChooserRequest&, MainComponent::ChooserCompletion)>&
    MainComponent::chooserLauncherForTesting()
{
    // This is a function-local static, so tests can install a launcher that answers the chooser
    // directly. While it is empty, the real asynchronous chooser runs.
    static std::function<void (const ChooserRequest&, ChooserCompletion)> launcher;
    return launcher;
}

void MainComponent::launchFileChooser (const ChooserRequest& request, ChooserCompletion completion)
{
    // The one chooser: a new one replaces (and so closes) the chooser launched before it.
    fileChooser = std::make_unique<juce::FileChooser> (request.title, request.initialLocation, request.patterns);

    // The FileChooser member is still rebuilt before this branch, so a test launch replaces the
    // previous chooser just as a real launch does.
    if (auto& launcher = chooserLauncherForTesting())
    {
        launcher (request, std::move (completion));
        return;
    }

    // The completion is moved into the callback. The chooser itself stays alive as the fileChooser
    // member until the next launch replaces it.
    fileChooser->launchAsync (request.flags, [completion = std::move (completion)] (const juce::FileChooser& chooser) {
        completion (chooser.getResults());
    });
}

//==================================================================================================
void MainComponent::chooseModel (bool nam)
{
    const auto rig = audibleState();
    // With nam set, the key is the NAM pedal type when that block is selected and the amplifier
    // type otherwise. Without nam, the key is the cabinet type.
    const auto key = workspace::modelKey (nam ? (selectedType == workspace::namPedalType ? workspace::namPedalType
                                                                                         : workspace::amplifierType)
                                              : workspace::cabinetType);

    // A routed rig places by node, so the file replaces the node selected on the board instead of
    // going into a block of its type.
    if (rig.instanceRouting)
    {
        chooseReplacementModel (key, selectedNodeSlot());
        return;
    }

    // The file goes into the block of its type where it stands, or a new block in the first lane.
    const auto [lane, before] = workspace::blockPosition (rig, key.type);
    chooseLibraryModel (key, lane, before, false);
}

void MainComponent::chooseLibraryModel (const LibraryItemKey& key, int lane, int before, bool makeParallel)
{
    const bool ir = key.type == workspace::cabinetType;
    ChooserRequest request { ir ? "Choose a body / cabinet impulse response" : "Choose a NAM capture",
                             juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                             workspace::modelPattern (key.type),
                             juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };

    juce::Component::SafePointer<MainComponent> self (this);
    // The request count and selected type are captured now because the chooser answers later. The
    // callback compares the count, and places the model using the type that was selected at
    // launch.
    const auto requests = road.requestCount();
    const auto typeAtLaunch = selectedType;

    launchFileChooser (request, [self, key, lane, before, makeParallel, requests, typeAtLaunch] (const juce::Array<juce::File>& files) {
        // A preset chosen meanwhile (slot, foot switch, MIDI) makes the answer stale.
        if (self == nullptr || files.isEmpty() || self->road.requestCount() != requests)
            return;

        // The rig is read again when the answer arrives, not at launch, so edits made while the
        // chooser was open are kept.
        auto rig = self->audibleState();
        // modelPath returns the rig's path field for this type, so this assignment changes the rig
        // before the placement is built.
        workspace::modelPath (rig, key.type) = files.getFirst().getFullPathName();

        State placed;
        const auto result = SignalBoard::buildPlacementState (rig, key, lane, before, makeParallel, placed, typeAtLaunch);
        if (result.failed())
        {
            self->setMessage (result.getErrorMessage(), true);
            return;
        }

        self->finishModelPlacement (placed, key.type, true);
    });
}

void MainComponent::chooseReplacementModel (const LibraryItemKey& key, int node)
{
    const bool ir = key.type == workspace::cabinetType;
    ChooserRequest request { ir ? "Replace effect with a body / cabinet impulse response" : "Replace effect with a NAM capture",
                             juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                             workspace::modelPattern (key.type),
                             juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };

    juce::Component::SafePointer<MainComponent> self (this);
    const auto requests = road.requestCount();

    // Same staleness rule as placement: a preset request made while the chooser was open, or an
    // empty answer, drops the choice.
    launchFileChooser (request, [self, key, node, requests] (const juce::Array<juce::File>& files) {
        if (self == nullptr || files.isEmpty() || self->road.requestCount() != requests)
            return;

        auto rig = self->audibleState();
        workspace::modelPath (rig, key.type) = files.getFirst().getFullPathName();

        State placed;
        const auto result = SignalBoard::buildReplacementState (rig, key, node, placed);
        if (result.failed())
        {
            self->setMessage (result.getErrorMessage(), true);
            return;
        }

        self->finishModelPlacement (placed, key.type, false);
    });
}

void MainComponent::showModelLibrary()
{
    board->beginReplaceEffect (selectedNodeSlot());
}

void MainComponent::finishModelPlacement (const State& placed, int type, bool selectPort)
{
    // Passing -1 for bank and slot applies the placed state as a rig of its own, not as the preset
    // of a bank slot.
    applyPreset (placed, -1, -1);

    // The node is selected when the transition lands (syncPresetDestination).
    if (road.selectOnLanding (type))
        return;

    // If the transition reported an error, the selection is left as it was, since the placed block
    // may not be in the audible rig.
    if (engine.presetTransitionStatus().error.isNotEmpty())
        return;

    selectedType = type;
    // Replacements chosen from a file pass false here and keep the selected port; placements and
    // saved tones reset it.
    if (selectPort)
        selectedPort = -1;
    board->showLibrary (false);
    refresh (true);
}

//==================================================================================================
void MainComponent::loadSavedTone (const LibraryItemKey& key, int lane, int before, bool makeParallel, int node)
{
    const SavedTone* tone = nullptr;
    // If several tones share the id, the last match wins. If none matches, tone stays null.
    for (const auto& candidate : savedTones->tones)
        if (candidate.id == key.savedToneId)
            tone = &candidate;

    // A tone whose effect type no longer matches the key is treated like a missing one.
    if (tone == nullptr || tone->effectId != key.type)
    {
        setMessage ("This saved effect is no longer in My Effects.", true);
        return;
    }

    // A relative path does not name one fixed file, so it is refused just like a file that no
    // longer exists.
    if (! juce::File::isAbsolutePath (tone->filePath) || ! juce::File (tone->filePath).existsAsFile())
    {
        setMessage ("This model file is missing. Import it again or select another tone.", true);
        return;
    }

    const auto type = tone->effectId;
    const bool withCabinet = type == workspace::amplifierType && tone->includesCabinet;

    auto rig = audibleState();
    workspace::modelPath (rig, type) = tone->filePath;

    State placed;
    // A negative node means a new placement at lane and before. Otherwise the saved tone replaces
    // that node.
    const auto result = node < 0 ? SignalBoard::buildPlacementState (rig, key, lane, before, makeParallel, placed, selectedType)
                                 : SignalBoard::buildReplacementState (rig, key, node, placed);
    if (result.failed())
    {
        setMessage (result.getErrorMessage(), true);
        return;
    }

    // The capture already holds its cabinet: a second one would colour the tone twice.
    if (withCabinet)
        placed.enabled[(size_t) workspace::cabinetType] = false;

    finishModelPlacement (placed, type, true);
}

//==================================================================================================
void MainComponent::saveToneToLibrary (const juce::File& model, int effectType, const juce::String& name,
                                       const juce::String& originalFileName)
{
    juce::Component::SafePointer<MainComponent> self (this);

    // Every message of the save also reaches the TONE3000 panel, which may have asked for it.
    const auto report = [self] (const juce::String& text, bool isError) {
        if (self == nullptr)
            return;
        self->setMessage (text, isError);
        // The browser panel is looked up on every report, so if it was closed meanwhile, only the
        // main message is shown.
        if (auto* panel = self->tools.findContent<Tone3000Panel> (Tool::toneBrowser))
            panel->showLibrarySaveStatus (text, isError);
    };

    // A library file that failed to load blocks every save, so a save can never overwrite it with
    // a shorter list.
    if (savedTonesUnavailable)
    {
        report ("My Effects could not be read. Repair its library file before adding another tone.", true);
        return;
    }

    // Only one preparation runs at a time. This early check spares the prompt; the modal callback
    // checks again because a job may start while the prompt is open.
    if (tonePreparation != nullptr && tonePreparation->isThreadRunning())
    {
        report (savingMessage, false);
        return;
    }

    if (! model.existsAsFile() || ! takesModelFile (effectType))
    {
        report ("Try a valid NAM or IR before saving it to My Effects.", true);
        return;
    }

    auto* prompt = new juce::AlertWindow ("Save to My Effects", "Give this tone a name.\nFile: " + originalFileName,
                                          juce::MessageBoxIconType::NoIcon, this);
    prompt->setLookAndFeel (lookAndFeel.get());
    // The prefilled name is cut to the same limit the editor enforces on input.
    prompt->addTextEditor ("name", name.substring (0, maximumToneNameLength), "Effect name", false);
    prompt->getTextEditor ("name")->setInputRestrictions (maximumToneNameLength);
    prompt->addButton ("Save effect", 1, juce::KeyPress (juce::KeyPress::returnKey));
    prompt->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The modal callback can run after the prompt is gone, so it holds a SafePointer and reads the
    // name only while the window still exists.
    juce::Component::SafePointer<juce::AlertWindow> weakPrompt (prompt);
    prompt->enterModalState (true, juce::ModalCallbackFunction::create ([self, weakPrompt, report, model, effectType, originalFileName] (int result) {
        // Result 1 is the Save button. Cancel, Escape or a destroyed owner all end here without
        // saving.
        if (result != 1 || self == nullptr || weakPrompt == nullptr)
            return;

        const auto chosen = weakPrompt->getTextEditorContents ("name").trim();
        if (chosen.isEmpty())
        {
            report ("Give your saved effect a name.", true);
            return;
        }

        auto& workspace = *self;
        if (workspace.tonePreparation != nullptr && workspace.tonePreparation->isThreadRunning())
        {
            report (savingMessage, false);
            return;
        }

        // The model is copied into a Models folder inside the library folder, and that work runs
        // on the job's own thread.
        SavedTonePreparation::Request request { model, workspace.savedTones->folder.getChildFile ("Models"), effectType,
                                                chosen, originalFileName };

        auto completion = [self, report, chosen, effectType] (SavedTonePreparation::Outcome outcome) {
            if (self == nullptr)
                return;

            if (outcome.result.failed())
            {
                report (outcome.result.getErrorMessage(), true);
                return;
            }

            if (self->savedTonesUnavailable)
            {
                report ("My Effects is unavailable. The registry was left unchanged.", true);
                return;
            }

            // The same model copied again replaces its entry rather than adding a second one.
            auto tone = outcome.tone;
            // A tone with the same effect type and file path takes over the existing id, so upsert
            // updates that entry instead of adding one.
            for (const auto& existing : self->savedTones->tones)
                if (existing.effectId == tone.effectId && existing.filePath == tone.filePath)
                    tone.id = existing.id;

            auto updated = *self->savedTones;
            auto stored = updated.upsert (tone);
            // In isolated mode the library changes only in memory and is never written to disk.
            if (stored.wasOk() && ! self->isolated)
                stored = updated.save();

            // updated is a copy, so a failed upsert or write leaves the library in memory exactly
            // as it was.
            if (stored.failed())
            {
                report (stored.getErrorMessage(), true);
                return;
            }

            *self->savedTones = std::move (updated);
            self->board->setSavedTones (self->savedTones->tones);
            self->refresh (true);
            report (chosen + " saved to My Effects. Find it in " + savedCategory (effectType) + ".", false);
        };

        // The running check just above means the previous job's thread has finished, so releasing
        // the job here does not block for long.
        workspace.tonePreparation = nullptr; // waits for the previous job's thread
        workspace.tonePreparation = std::make_unique<SavedTonePreparation> (std::move (request), std::move (completion));
        workspace.tonePreparation->startThread();
        report ("Saving " + chosen + " to My Effects...", false);
    }), true);

    applyNativeWindowTheme (*prompt);
}

//==================================================================================================
juce::String MainComponent::cleanToneDownloads()
{
    if (tools.find (Tool::toneBrowser) != nullptr || road.requested() != 0)
        return "Close TONE3000 and finish the preset change before cleaning.";

    const auto cache = Tone3000Panel::cacheDirectory (runningEdition());
    // A cache reached through a symbolic link is left alone so deletion never follows the link
    // elsewhere; each file gets the same check below.
    if (cache.isSymbolicLink())
        return "Cache is a symbolic link; cleanup skipped.";

    // Only interrupted downloads go: finished models and their sidecars may be referenced by exported presets.
    const auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::days (1.0);
    int removed = 0;
    int failed = 0;

    // Only files matching pending-*.download directly inside the cache are visited; false keeps
    // subfolders out of the search.
    for (const auto& entry : juce::RangedDirectoryIterator (cache, false, "pending-*.download", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        // A file modified within the last day may belong to a download still under way, so only
        // older files are deleted.
        if (file.isSymbolicLink() || file.getLastModificationTime() > cutoff)
            continue;

        if (file.deleteFile())
            ++removed;
        else
            ++failed;
    }

    return juce::String (removed) + " interrupted downloads removed; " + juce::String (failed)
         + " could not be removed. Complete NAM/IR files and metadata are preserved because exported presets may "
           "reference them.";
}

void MainComponent::showLocalLibrary()
{
    usageFeature ("library");

    if (tools.bringToFront (Tool::localLibrary))
        return;

    auto* manager = new LibraryManager (*savedTones);
    manager->setLookAndFeel (lookAndFeel.get());

    juce::Component::SafePointer<MainComponent> self (this);

    // The registry changes only through a copy that was written: memory and file never disagree.
    const auto adopt = [self] (SavedToneLibrary updated) -> juce::Result {
        // Once the workspace is gone, every library callback fails here instead of touching freed
        // state.
        if (self == nullptr)
            return juce::Result::fail ("My Effects is no longer open.");

        if (! self->isolated)
            if (auto written = updated.save(); written.failed())
                return written;

        *self->savedTones = std::move (updated);
        self->board->setSavedTones (self->savedTones->tones);
        self->refresh (false);
        return juce::Result::ok();
    };

    manager->onCleanDownloads = [self] { return self != nullptr ? self->cleanToneDownloads() : juce::String(); };

    // Both edits start from a copy of the current library and go through adopt, so a refused write
    // leaves memory as it was.
    manager->onRemoveTone = [self, adopt] (const juce::String& id) {
        if (self == nullptr || self->savedTonesUnavailable)
            return juce::Result::fail ("Library storage needs repair first.");

        auto updated = *self->savedTones;
        updated.remove (id);
        return adopt (std::move (updated));
    };

    manager->onSaveTone = [self, adopt] (const SavedTone& tone) {
        if (self == nullptr || self->savedTonesUnavailable)
            return juce::Result::fail ("Library could not be read. Resolve the storage error first.");

        auto updated = *self->savedTones;
        if (auto added = updated.upsert (tone); added.failed())
            return added;
        return adopt (std::move (updated));
    };

    tools.open (Tool::localLibrary, [&] {
        return launchWorkspaceDialog (manager, "quillbeck korvane / My NAM & IR library");
    });
}

juce::DialogWindow* MainComponent::launchWorkspaceDialog (juce::Component* content, const juce::String& title)
{
    return launchWorkspaceDialog (content, title, brandingColour (1), true);
}

juce::DialogWindow* MainComponent::launchWorkspaceDialog (juce::Component* content, const juce::String& title,
                                                          juce::Colour background, bool nativeTheme, bool resizable)
{
    // The content's requested size is read before the options take ownership and the launch
    // resizes it.
    const auto contentSize = content->getBounds().getBottomRight();
    juce::DialogWindow::LaunchOptions options;
    // The dialog owns content from here on, so callers pass a freshly allocated component and
    // never delete it themselves.
    options.content.setOwned (content);
    options.dialogTitle = title;
    options.dialogBackgroundColour = background;
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = resizable;

    auto* dialog = options.launchAsync();
    // launchAsync can return null, so callers of this method must handle a null dialog.
    if (dialog == nullptr)
        return nullptr;

    // The framework sizes the window for its own title bar before it hands the frame to the window manager, and
    // the content would grow by that bar: it is given back the size it asked for.
    if (dialog->getContentComponent() != nullptr
        && dialog->getContentComponent()->getBounds().getBottomRight() != contentSize)
    {
        dialog->setContentComponentSize (contentSize.x, contentSize.y);
        dialog->centreAroundComponent (this, dialog->getWidth(), dialog->getHeight());
    }
    if (nativeTheme)
        applyNativeWindowTheme (*dialog);
    return dialog;
}

//==================================================================================================
void MainComponent::restoreTonePreview()
{
    road.stopAwaitingAudition();
    auto* panel = tools.findContent<Tone3000Panel> (Tool::toneBrowser);
    if (panel != nullptr)
        panel->invalidatePreview();

    const auto& beforeAudition = road.rigBeforeAudition();
    // With no rig held from before the audition there is nothing to restore, and the panel is told
    // at once that the restore succeeded.
    if (! beforeAudition.has_value())
    {
        if (panel != nullptr)
            panel->completeRestore (juce::Result::ok());
        return;
    }

    // The restore is already on its way.
    if (road.restoreUnderway())
        return;

    if (! Preset::valid (*beforeAudition))
    {
        if (panel != nullptr)
            panel->completeRestore (juce::Result::fail ("The original rig could not be restored."));
        return;
    }

    // keepPresetTools is forced on for this one apply, then set back to whatever value it had
    // before.
    const auto keptTools = std::exchange (keepPresetTools, true);
    applyPreset (*beforeAudition, -1, -1);
    keepPresetTools = keptTools;

    if (road.awaitRestore())
        return; // completed by the preset road when it lands or fails

    const auto error = engine.presetTransitionStatus().error;
    // The held rig is forgotten only after a clean restore. After an error it stays, so a later
    // restore can try again.
    if (error.isEmpty())
        road.forgetAudition();

    // The panel is looked up again because applying a preset may have closed it.
    if (auto* stillOpen = tools.findContent<Tone3000Panel> (Tool::toneBrowser))
        stillOpen->completeRestore (error.isEmpty() ? juce::Result::ok() : juce::Result::fail (error));
}

} // namespace ombrel
