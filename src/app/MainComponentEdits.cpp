/*
 * Holds the central edit path, the undo keys and the global settings copy. commitEdit applies a
 * State to the engine. Only when the live generation stays the same does it record history, update
 * the global copy and store the bank. commitEffectEdit places one effect's edit into the selected
 * voice of an instance-routed rig. navigateHistory applies undo or redo through applyPreset with a
 * temporary history direction. globalInput holds the guitar, input and output groups shared across
 * presets and is saved to settings whenever its JSON changes.
 */
#include "app/MainComponent.h"

#include "app/WorkspaceSupport.h"

namespace ombrel
{
using workspace::multiLineJson;

//==================================================================================================
// Edits and the undo history.

void MainComponent::commitEdit (const State& edited, bool mergeable)
{
    // Edits are refused when road.booked() is zero and while any preset request is pending.
    if (road.booked() == 0)
    {
        setMessage ("Load a working preset before editing the rig.", true);
        return;
    }

    if (road.requested() != 0)
    {
        setMessage ("Preset is preparing. Try the edit again when it is ready.", false);
        return;
    }

    const auto before = road.audibleStatus();

    engine.setState (edited);

    const auto after = road.audibleStatus();

    // A changed live generation means setState did not land as a plain edit. Nothing is recorded,
    // stored or marked dirty.
    if (after.liveGeneration != before.liveGeneration)
        return;

    usageRouteChange (before.state, after.state);
    // keepPresetTools suppresses only the history record; the globals, the bank and bankDirty are
    // still updated.
    if (! keepPresetTools)
        road.history().record (before.state, after.state, mergeable);

    updateGlobalSettings (edited);
    road.storeSelected (bankState());
    bankDirty = true;
}

void MainComponent::commitEffectEdit (const State& edited, bool mergeable)
{
    auto rig = audibleState();

    if (! rig.instanceRouting)
    {
        commitEdit (edited, mergeable);
        return;
    }

    const auto voice = selectedNodeSlot();
    if (voice < 0 || voice >= (int) rig.voices.size())
        return;

    auto& target = rig.voices[(size_t) voice];
    // The voice takes every field of edited except its own bpm. A selection outside the voices
    // drops the edit silently.
    const auto ownTempo = target.bpm;
    target = edited;
    target.bpm = ownTempo;
    commitEdit (rig, mergeable);
}

void MainComponent::navigateHistory (bool redo)
{
    if (road.requested() != 0)
    {
        setMessage ("Wait for the current preset to finish preparing.", false);
        return;
    }

    closePresetTools (false);

    const auto current = audibleState();
    const auto target = redo ? road.history().peekRedo (current) : road.history().peekUndo (current);

    if (! target.has_value())
    {
        setMessage (redo ? "Nothing to redo." : "Nothing to undo.", false);
        return;
    }

    // The direction is set only for this one applyPreset call (+1 redo, -1 undo) and then
    // restored.
    const auto previousDirection = road.getHistoryDirection();
    road.setHistoryDirection (redo ? 1 : -1);
    applyPreset (*target, -1, -1);
    road.setHistoryDirection (previousDirection);
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey) && detailOpen)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // Escape is left to a focused text editor. Otherwise it closes the detail and is consumed
        // even when closeButton has no onClick.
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

    // The key code is upper-cased, so Cmd+s and Cmd+S match alike. Shift+Cmd+Z redoes and Cmd+Z
    // undoes.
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
    // The state's values are resolved into a copy that carries the state's flags. The global
    // copy's own three flags are then put back, so only values change here.
    auto updated = SettingsScope::resolve (scoped, state);
    updated.guitarGlobal = globalInput.guitarGlobal;
    updated.inputGlobal = globalInput.inputGlobal;
    updated.outputGlobal = globalInput.outputGlobal;

    const auto text = multiLineJson (updated);
    // Equal JSON text means nothing changed, so neither the member nor settings are written.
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
    if (road.requested() != 0)
        return;

    auto rig = audibleState();

    // Group 0 is the guitar, 1 the input, and any other number the output.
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
        // When the guitar leaves global, the preset takes the stored guitarReference from
        // settings, except in isolated mode.
        if (! global && rig.guitarGlobal && ! isolated)
            rig.guitarReferenceJson = settings.getValue ("guitarReference");
        rig.guitarGlobal = global;
    }

    // Turning a group global replaces the rig's values with the global copy before committing.
    if (global)
        rig = withGlobalInput (std::move (rig));

    commitEdit (rig, false);
    refresh (true);
    persistBank();
}

} // namespace ombrel
