/*
 * Connects the tone browser panel to the rig: opening it, auditioning a model, keeping or
 * restoring the audition, and importing a local file into a routed voice. showToneBrowser opens
 * one panel per workspace and wires its callbacks through SafePointers to this component and to
 * the panel, so a callback that fires after either is gone does nothing. auditionTone always
 * starts from the rig saved before the first audition, places the model in a routed voice or in
 * the board's blocks, checks it and applies it through applyPreset. keepAudition makes the result
 * permanent, selects the type and saves the bank.
 */
#include "app/MainComponent.h"
#include "app/WorkspaceModels.h"
#include "app/WorkspaceSupport.h"

#include "board/SignalBoard.h"
#include "model/Preset.h"
#include "services/UsageAnalytics.h"
#include "tone3000/Tone3000.h"
#include "tone3000/Tone3000Panel.h"
#include "ui/OmbrelLookAndFeel.h"

namespace ombrel
{
using workspace::runningEdition;

namespace
{
// How many leading characters of the built-in id a stored id must share to be used.
constexpr int publishablePrefixLength = 8;
constexpr int maximumVoiceNameLength = 120;

/** The effect type the panel's current category places: it follows the panel's gear tab. */
int panelType (const Tone3000Panel& panel)
{
    // Read at each callback, so switching the gear tab after opening changes where the next model
    // goes.
    return panel.isIRMode() ? workspace::cabinetType : panel.isPedalMode() ? workspace::namPedalType : workspace::amplifierType;
}

/** The voice `instanceId` names when it runs the effect type, else none. */
State* voiceOfType (State& rig, int instanceId, int type)
{
    if (instanceId == 0)
        return nullptr;
    // A destination equal to the rig itself is not a voice and is rejected, as is a voice running
    // another effect type.
    auto* voice = midiDestination (rig, instanceId);
    return voice != nullptr && voice != &rig && voice->instanceEffect == type ? voice : nullptr;
}
} // namespace

juce::String MainComponent::toneBrowserClientId()
{
    // Isolated components pass an empty id.
    if (isolated)
        return {};

    // Only a publishable key may reach the panel: a pasted client secret falls back to the built-in key.
    const auto& builtIn = tone3000BuiltInClientID();
    const auto stored = settings.getValue ("tone3000Client");
    // A stored id is used only when its first 8 characters equal the built-in id's first 8; any
    // other stored value yields the built-in id.
    return stored.startsWith (builtIn.substring (0, publishablePrefixLength)) ? stored : builtIn;
}

void MainComponent::showToneLibraryMenu()
{
    // Opens on the amplifier category with no lane, position, node or voice, so showToneBrowser
    // picks the target from the rig.
    showToneBrowser (workspace::amplifierType, -1, -1, false, -1, 0);
}

void MainComponent::showToneBrowser (int effectType, int lane, int before, bool makeParallel, int replaceNode, int instanceId)
{
    usageFeature ("tone3000");
    UsageAnalytics::record ("tone_action", UsageAnalytics::properties ({ { "action", "open" } }));

    // A negative effect type falls back to the currently selected type.
    const auto type = effectType >= 0 ? effectType : selectedType;
    const auto browserType = workspace::modelKey (type).type;

    const auto rig = audibleState();
    // When nothing else fixes a place, a routed rig targets the first voice of the browser's type;
    // the id can still be 0 if there is none.
    if (lane < 0 && replaceNode < 0 && rig.instanceRouting && instanceId == 0)
        instanceId = workspace::firstInstanceOf (rig, rig.routing, browserType);

    // An already open browser is only raised; its callbacks keep the placement arguments from its
    // first opening.
    if (tools.bringToFront (Tool::toneBrowser))
        return;

    auto* panel = new Tone3000Panel (type == workspace::cabinetType, toneBrowserClientId(),
                                     type == workspace::namPedalType, runningEdition());
    panel->setLookAndFeel (lookAndFeel.get());

    juce::Component::SafePointer<MainComponent> self (this);
    juce::Component::SafePointer<Tone3000Panel> weakPanel (panel);
    // The type selected at opening, not the browser's type, is handed to placement as openedType.
    const auto openedType = selectedType;

    panel->onAudition = [self, weakPanel, lane, before, makeParallel, replaceNode, openedType, instanceId] (
                            const juce::File& model, bool isIR, bool ampWithCabinet, const juce::String& toneTitle) {
        // The failure text goes back to the panel as a failed result.
        if (self == nullptr || weakPanel == nullptr)
            return juce::Result::fail ("No active rig is available.");
        return self->auditionTone (model, isIR, ampWithCabinet, toneTitle, panelType (*weakPanel), lane, before,
                                   makeParallel, replaceNode, openedType, instanceId);
    };

    panel->onKeep = [self, weakPanel] {
        if (self != nullptr && weakPanel != nullptr)
            self->keepAudition (panelType (*weakPanel));
    };

    panel->onRestore = [self] {
        if (self != nullptr)
            self->restoreTonePreview();
    };

    panel->onImportLocal = [self, weakPanel, lane, before, makeParallel, replaceNode, instanceId] {
        if (self == nullptr || weakPanel == nullptr)
            return;

        const auto key = workspace::modelKey (panelType (*weakPanel));

        if (instanceId >= 1)
        {
            // A routed rig takes the file into its voice; the browser stays open.
            ChooserRequest request { key.type == workspace::cabinetType ? "Choose IR" : "Choose NAM", {},
                                     workspace::modelPattern (key.type),
                                     juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
            self->launchFileChooser (request, [self, key, instanceId] (const juce::Array<juce::File>& files) {
                if (self != nullptr && ! files.isEmpty() && files.getFirst().existsAsFile())
                    self->importIntoVoice (files.getFirst(), key.type, instanceId);
            });
            return;
        }

        // The browser closes before the chooser opens; that cannot happen inside the panel's own click.
        const auto requests = self->road.requestCount();
        juce::MessageManager::callAsync ([self, weakPanel, key, lane, before, makeParallel, replaceNode, requests] {
            // The deferred step also gives up if the panel was closed or is no longer the open
            // browser.
            if (self == nullptr || weakPanel == nullptr
                || self->tools.findContent<Tone3000Panel> (Tool::toneBrowser) != weakPanel.getComponent()
                || self->road.requestCount() != requests)
                return;

            self->closeToneBrowser();

            // A node to replace wins over a lane; with neither, the model goes to the lane and
            // position blockPosition picks for its type in the audible rig.
            if (replaceNode >= 0)
            {
                self->chooseReplacementModel (key, replaceNode);
            }
            else if (lane >= 0)
            {
                self->chooseLibraryModel (key, lane, before, makeParallel);
            }
            else
            {
                const auto [blockLane, blockBefore] = workspace::blockPosition (self->audibleState(), key.type);
                self->chooseLibraryModel (key, blockLane, blockBefore, false);
            }
        });
    };

    panel->onBringToFront = [self] {
        if (self == nullptr || self->isolated)
            return;

        // The desktop has no call that raises a process: the main window comes forward as for a second launch.
        if (auto* window = dynamic_cast<juce::ResizableWindow*> (self->getTopLevelComponent()))
            window->setMinimised (false);
        if (auto* top = self->getTopLevelComponent())
            top->toFront (true);
        self->tools.bringToFront (Tool::toneBrowser);
    };

    panel->onSaveToLibrary = [self, weakPanel] (const juce::File& model, bool, juce::String toneTitle, juce::String modelName) {
        if (self != nullptr && weakPanel != nullptr)
            self->saveToneToLibrary (model, panelType (*weakPanel), toneTitle, modelName);
    };

    panel->onClientIdAccepted = [self] (const juce::String& clientId) {
        if (self == nullptr || self->isolated)
            return;
        // Saved at once, so toneBrowserClientId returns it on the next opening if it passes the
        // prefix check.
        self->settings.setValue ("tone3000Client", clientId);
        self->settings.save();
    };

    tools.open (Tool::toneBrowser, [&] { return launchWorkspaceDialog (panel, "quillbeck korvane / TONE3000"); });
}

//==================================================================================================
juce::Result MainComponent::auditionTone (const juce::File& model, bool isIR, bool ampWithCabinet,
                                          const juce::String& toneTitle, int type, int lane, int before,
                                          bool makeParallel, int replaceNode, int openedType, int instanceId)
{
    const auto key = workspace::modelKey (type);
    const auto path = model.getFullPathName();

    // Every audition starts from the rig before the first one: a second audition replaces the first.
    const auto start = road.rigBeforeAudition().has_value() ? *road.rigBeforeAudition() : bankState();
    auto rig = start;

    if (start.instanceRouting)
    {
        // The requested voice is used if it still runs this type; otherwise the first voice of the
        // type takes the model.
        auto target = voiceOfType (rig, instanceId, type) != nullptr ? instanceId : 0;
        if (target == 0)
            target = workspace::firstInstanceOf (rig, rig.routing, type);
        if (target == 0)
            return juce::Result::fail ("Add a compatible NAM pedal, amp or cabinet to this rig before trying this category.");

        auto* voice = voiceOfType (rig, target, type);
        // Reached only when the chosen id no longer resolves to a voice of this type.
        if (voice == nullptr)
            return juce::Result::fail ("Target pedal changed. Reopen TONE3000 from the pedal.");

        if (isIR)
        {
            voice->irPath = path;
            // cabMode 2 and ampMode 3 are the same values importIntoVoice sets when it loads a
            // file model.
            voice->cabMode = 2;
        }
        else if (type == workspace::namPedalType)
        {
            voice->namZododPath = path;
        }
        else
        {
            voice->namPath = path;
            voice->ampMode = 3;
        }

        voice->enabled[(size_t) type] = true;
        // The tone title names the voice, cut to 120 characters.
        voice->name = toneTitle.substring (0, maximumVoiceNameLength);
    }
    else
    {
        // The path is stored first, so the placement builders work from a rig that already holds
        // the model.
        workspace::modelPath (rig, isIR ? workspace::cabinetType : type) = path;

        // A node to replace takes precedence over a lane; a failed build is returned as is and
        // nothing is applied.
        if (replaceNode >= 0 || lane >= 0)
        {
            State placed;
            const auto built = replaceNode >= 0
                                   ? SignalBoard::buildReplacementState (rig, key, replaceNode, placed)
                                   : SignalBoard::buildPlacementState (rig, key, lane, before, makeParallel, placed, openedType);
            if (built.failed())
                return built;
            rig = std::move (placed);
        }
        else
        {
            // The block of the type plays the model where it stands.
            const auto block = (size_t) (isIR ? workspace::cabinetType : type);
            if (isIR)
                rig.cabMode = 2;
            else if (type == workspace::amplifierType)
                rig.ampMode = 3;
            rig.present[block] = true;
            rig.enabled[block] = true;
        }

        rig.enabled[(size_t) type] = true;
        // An amp capture that already includes a cabinet turns off the separate cabinet block.
        if (type == workspace::amplifierType && ! isIR && ampWithCabinet)
            rig.enabled[(size_t) workspace::cabinetType] = false;
    }

    // Checked before beginAudition, so a rig that cannot be placed leaves no audition state
    // behind.
    if (! Preset::valid (rig))
        return juce::Result::fail ("This tone cannot be placed in the current rig.");

    // True only for the first audition of a series; the rig saved then is where every later
    // audition starts.
    const bool firstAudition = road.beginAudition (start);

    // keepPresetTools is forced true only for this apply and put back to its previous value after
    // it.
    const auto keptTools = std::exchange (keepPresetTools, true);
    applyPreset (rig, -1, -1);
    keepPresetTools = keptTools;

    // When awaitAudition returns false without an error, the panel is told of success on a later
    // message-loop pass rather than inside this call.
    if (! road.awaitAudition())
    {
        const auto error = engine.presetTransitionStatus().error;
        if (error.isNotEmpty())
        {
            // Refused at once: nothing was auditioned, so nothing waits to be restored either.
            if (firstAudition)
                road.forgetAudition();
            return juce::Result::fail (error);
        }

        // The panel is looked up again at this point, and the SafePointer drops the call if it
        // closes before the call runs.
        juce::Component::SafePointer<Tone3000Panel> weakPanel (tools.findContent<Tone3000Panel> (Tool::toneBrowser));
        juce::MessageManager::callAsync ([weakPanel] {
            if (auto* panel = weakPanel.getComponent())
                panel->completeAudition (juce::Result::ok());
        });
    }

    setMessage ("Preparing " + toneTitle + " for audition...", false);
    return juce::Result::ok();
}

void MainComponent::keepAudition (int type)
{
    // The whole audition, however many models were tried, is one undo step from the rig before it.
    if (road.rigBeforeAudition().has_value())
        road.keepAudition (audibleState());

    selectedType = type;
    // -1 clears the selected port, which stops updateMeters from pushing port readings.
    selectedPort = -1;
    board->showLibrary (false);
    refresh (true);
    persistBank();
}

void MainComponent::importIntoVoice (const juce::File& model, int type, int instanceId)
{
    auto rig = audibleState();

    auto* voice = voiceOfType (rig, instanceId, type);
    // Falls back to the first voice of the type when the id no longer matches one.
    for (auto& candidate : rig.voices)
        if (voice == nullptr && candidate.instanceEffect == type)
            voice = &candidate;

    if (voice == nullptr)
    {
        setMessage ("Add a compatible NAM pedal, amp or cabinet before importing this category.", false);
        return;
    }

    if (type == workspace::amplifierType)
    {
        voice->namPath = model.getFullPathName();
        voice->ampMode = 3;
    }
    else if (type == workspace::cabinetType)
    {
        voice->irPath = model.getFullPathName();
        voice->cabMode = 2;
    }
    else
    {
        voice->namZododPath = model.getFullPathName();
    }

    voice->enabled[(size_t) type] = true;
    // The voice is named after the file and applied directly, with no audition state to keep or
    // restore.
    voice->name = model.getFileNameWithoutExtension();
    applyPreset (rig, -1, -1);
}

} // namespace ombrel
