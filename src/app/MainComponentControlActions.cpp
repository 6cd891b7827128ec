/*
 * Turns the workspace's own controls and the board's callbacks into edited States. Most paths end
 * in commitEdit, which checks the preset state, records undo and stores the bank. Edits that
 * change the rig's structure go through applyPreset(…, -1, -1) instead. Node selection only
 * updates selectedType, selectedInstanceId and the detail flags, then refreshes.
 */
#include "app/MainComponent.h"
#include "app/WorkspaceSupport.h"

#include "board/IOEditor.h"
#include "board/PresetBar.h"
#include "board/SignalBoard.h"
#include "model/InstanceGraph.h"
#include "model/ProductBranding.h"
#include "model/SimpleRigView.h"
#include "model/ThemeColour.h"
#include "ui/OmbrelLookAndFeel.h"

// What the workspace's own controls and the board's callbacks do: renaming the live preset, board and port edits,
// node selection and the input channel.

namespace ombrel
{
namespace
{
constexpr int maximumNameLength = 80;

// True for any edited state that uses instance routing, whatever current holds. Otherwise it is
// true only when a mode or a model or IR path differs. For example, edited.ampMode 1 against
// current.ampMode 0 gives true.
bool structureChanged (const State& edited, const State& current)
{
    return edited.instanceRouting || edited.ampMode != current.ampMode || edited.cabMode != current.cabMode
        || edited.distMode != current.distMode || edited.powerAmpMode != current.powerAmpMode
        || edited.namPath != current.namPath || edited.irPath != current.irPath
        || edited.namZododPath != current.namZododPath;
}
} // namespace

//==================================================================================================
void MainComponent::renameLivePreset()
{
    // While updatingControls is set, text changes are not committed as edits.
    if (updatingControls)
        return;

    auto rig = audibleState();

    // The name is trimmed and cut to 80 characters. A blank result leaves the preset untouched.
    const auto name = presetNameEditor.getText().trim().substring (0, maximumNameLength);
    if (name.isEmpty())
        return;

    rig.name = name;
    commitEdit (rig, false);
}

void MainComponent::applyBoardEdit (const State& edited)
{
    // The pedal's drive switch gives the Overdrive back to the preset once the player edits the rig.
    engine.midiRouter.driveSwitch.store (-1, std::memory_order_release);

    auto status = road.audibleStatus();
    // Every board edit clears selectedFactory, whichever branch follows.
    selectedFactory = -1;

    // A structural edit goes through applyPreset and returns early, skipping the refresh(true)
    // below.
    if (structureChanged (edited, status.state))
    {
        applyPreset (edited, -1, -1);
        return;
    }

    commitEdit (edited, false);
    refresh (true);
}

void MainComponent::selectNode (int node)
{
    detailOpen = true;
    selectedPort = -1;

    // graphSource is used when it is instance-routed, otherwise flatView. Under instance routing
    // the node index names a voice; otherwise it is the effect type number itself.
    const auto& shown = board->graphSource.instanceRouting ? board->graphSource : board->flatView;
    if (shown.instanceRouting)
    {
        // The index is checked against voices as well as through SimpleRigView::node. An
        // out-of-range node keeps the old selection, but the detail still opens and the port
        // selection is cleared.
        if (const auto* step = SimpleRigView::node (shown, node);
            step != nullptr && node >= 0 && node < (int) shown.voices.size())
        {
            selectedInstanceId = step->id;
            selectedType = shown.voices[(size_t) node].instanceEffect;
        }
    }
    else
    {
        selectedType = node;
    }

    // While a preset request is pending, the refresh is skipped.
    if (road.requested() == 0)
        refresh (true);
}

void MainComponent::instrumentClicked()
{
    // A non-zero capture state or a pending preset request blocks the change.
    if (engine.capture.state.load (std::memory_order_acquire) != 0 || road.requested() != 0)
    {
        setMessage ("Finish recording or loading before changing instruments.", true);
        return;
    }

    // The window's callback takes precedence; showGuitarSetup runs only when none is set.
    if (windowCallbacks.onChooseInstrument)
        windowCallbacks.onChooseInstrument();
    else
        showGuitarSetup();
}

void MainComponent::applyPortEdit (const State& edited)
{
    auto status = road.audibleStatus();
    const auto& current = status.state;
    const auto flat = SimpleRigView::project (current);

    // The later edits of one slider drag continue the undo step of its first.
    const bool mergeable = ioEditor != nullptr && ioEditor->continuesGesture();
    auto next = edited;
    // The editor's flat state cannot describe the graph. Presence, order, lanes and parallel are
    // therefore kept from current, and the split settings are copied into every routing step with
    // a negative voice.
    if (current.instanceRouting)
    {
        // The port editor sees the flat view; only the split's levels and output routes come back from it.
        next.present = current.present;
        next.order = current.order;
        next.lane = current.lane;
        next.parallel = current.parallel;
        next.splitOutputs = current.splitOutputs;

        for (auto& step : next.routing)
        {
            if (step.voice >= 0)
                continue;
            step.levelA = edited.branchALevel;
            step.levelB = edited.branchBLevel;
            step.routeA = edited.routeA;
            step.routeB = edited.routeB;
            step.terminal = edited.splitOutputs;
        }

        // Routings are compared as encoded JSON text. A change goes through applyPreset, which
        // never merges. Identical routing commits with the gesture merge.
        const auto nextRouting = Json::toText (InstanceGraph::encode (next.routing));
        const auto currentRouting = Json::toText (InstanceGraph::encode (current.routing));
        if (nextRouting != currentRouting)
            applyPreset (next, -1, -1);
        else
            commitEdit (next, mergeable);
    }
    else
    {
        commitEdit (next, mergeable);
    }

    // The comparison is against the flat projection, because that is what the editor saw. When
    // both change, the split message wins over the link message.
    if (edited.splitOutputs != flat.splitOutputs)
        setMessage (edited.splitOutputs ? "A goes to Out 1 / Left. B goes to Out 2 / Right."
                                        : "Stereo mix routing enabled.",
                    false);
    else if (edited.outputsLinked != current.outputsLinked)
        setMessage (edited.outputsLinked ? "Out 1 and Out 2 now share trim and mute."
                                         : "Out 1 and Out 2 can now be adjusted independently.",
                    false);

    refresh (false);
}

void MainComponent::inputChannelChosen()
{
    if (updatingControls)
        return;

    // Box IDs are one-based: ID 1 gives channel 0. An empty selection (ID 0) is clamped to 0 as
    // well.
    const auto channel = std::max (inputChannelBox.getSelectedId() - 1, 0);
    engine.inputChannel.store (channel, std::memory_order_release);
    // Written by the settings file's own delayed save.
    if (! isolated)
        settings.setValue ("inputChannel", channel);
    updateNoiseReductionContext();
}

} // namespace ombrel
