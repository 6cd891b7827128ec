#include "app/MainComponent.h"

#include "app/WorkspaceSupport.h"

namespace ombrel
{
using workspace::multiLineJson;

//==================================================================================================
// Edits and the undo history.

void MainComponent::commitEdit (const State& edited, bool mergeable)
{
    if (bookedTransition == 0)
    {
        setMessage ("Load a working preset before editing the rig.", true);
        return;
    }

    if (requestedTransition != 0)
    {
        setMessage ("Preset is preparing. Try the edit again when it is ready.", false);
        return;
    }

    const auto before = engine.presetTransitionStatus();
    syncPresetDestination (before);

    engine.setState (edited);

    const auto after = engine.presetTransitionStatus();
    syncPresetDestination (after);

    if (after.liveGeneration != before.liveGeneration)
        return;

    usageRouteChange (before.state, after.state);
    if (! keepPresetTools)
        history.record (before.state, after.state, mergeable);

    updateGlobalSettings (edited);
    workingBank.set (workingBank.selectedBank, workingBank.selectedSlot, bankState());
    bankDirty = true;
}

void MainComponent::commitEffectEdit (const State& edited, bool mergeable)
{
    auto status = engine.presetTransitionStatus();
    syncPresetDestination (status);
    auto rig = std::move (status.state);

    if (! rig.instanceRouting)
    {
        commitEdit (edited, mergeable);
        return;
    }

    const auto voice = selectedNodeSlot();
    if (voice < 0 || voice >= (int) rig.voices.size())
        return;

    auto& target = rig.voices[(size_t) voice];
    const auto ownTempo = target.bpm;
    target = edited;
    target.bpm = ownTempo;
    commitEdit (rig, mergeable);
}

void MainComponent::navigateHistory (bool redo)
{
    if (requestedTransition != 0)
    {
        setMessage ("Wait for the current preset to finish preparing.", false);
        return;
    }

    closePresetTools (false);

    const auto current = audibleState();
    const auto target = redo ? history.peekRedo (current) : history.peekUndo (current);

    if (! target.has_value())
    {
        setMessage (redo ? "Nothing to redo." : "Nothing to undo.", false);
        return;
    }

    const auto previousDirection = historyDirection;
    historyDirection = redo ? 1 : -1;
    applyPreset (*target, -1, -1);
    historyDirection = previousDirection;
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey) && detailOpen)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == nullptr || dynamic_cast<juce::TextEditor*> (focused) == nullptr)
        {
            if (closeButton.onClick)
                closeButton.onClick();
            return true;
        }
    }

    // Ctrl on Linux plays the part of the command key.
    if (! key.getModifiers().isCommandDown())
        return false;

    const auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());

    if (letter == 'S')
    {
        showSavePreset();
        return true;
    }

    if (letter == 'Z')
    {
        navigateHistory (key.getModifiers().isShiftDown());
        return true;
    }

    return false;
}

//==================================================================================================
// Global input and output settings.

State MainComponent::withGlobalInput (State state) const
{
    return SettingsScope::resolve (std::move (state), globalInput);
}

void MainComponent::updateGlobalSettings (const State& state)
{
    // The state's global groups flow into the global copy; the copy keeps its own flags.
    auto scoped = globalInput;
    scoped.guitarGlobal = state.guitarGlobal;
    scoped.inputGlobal = state.inputGlobal;
    scoped.outputGlobal = state.outputGlobal;
    auto updated = SettingsScope::resolve (scoped, state);
    updated.guitarGlobal = globalInput.guitarGlobal;
    updated.inputGlobal = globalInput.inputGlobal;
    updated.outputGlobal = globalInput.outputGlobal;

    const auto text = multiLineJson (updated);
    if (text == multiLineJson (globalInput))
        return;

    globalInput = std::move (updated);

    if (! isolated)
    {
        settings.setValue ("globalInputCalibration", text);
        settings.saveIfNeeded();
    }
}

void MainComponent::setSettingsScope (int group, bool global)
{
    if (requestedTransition != 0)
        return;

    auto status = engine.presetTransitionStatus();
    syncPresetDestination (status);
    auto rig = std::move (status.state);

    if (group == 1)
    {
        rig.inputGlobal = global;
    }
    else if (group != 0)
    {
        rig.outputGlobal = global;
    }
    else
    {
        if (! global && rig.guitarGlobal && ! isolated)
            rig.guitarReferenceJson = settings.getValue ("guitarReference");
        rig.guitarGlobal = global;
    }

    if (global)
        rig = withGlobalInput (std::move (rig));

    commitEdit (rig, false);
    refresh (true);
    persistBank();
}

} // namespace ombrel
