/*
 * Connects the effect inspector to the workspace. wireInspector installs its callbacks: parameter
 * edits go through commitEffectEdit and refresh, and actions go to the board, the dialogs or the
 * MIDI assignment. clearModelFile and the move methods build a changed rig from audibleState and
 * commit or apply it. layoutInspector places the inspector and its side column on each layout, and
 * keeps the engine's spectrum request on the selected node while the frequency view is open.
 */
#include "app/MainComponent.h"
#include "app/FlatFocusTraverser.h"
#include "app/WorkspaceSupport.h"

#include "board/SignalBoard.h"
#include "model/EffectCatalog.h"
#include "model/EffectNames.h"
#include "ui/GearPortrait.h"

namespace ombrel
{
using workspace::runningEdition;

namespace
{
// These type numbers decide which file field clearModelFile clears.
constexpr int amplifier = typeNumber (EffectType::amplifier);
constexpr int namZodod = typeNumber (EffectType::namZodod);
} // namespace

//==================================================================================================
juce::String MainComponent::effectTypeTitle (int type)
{
    return effectTypeLabel (type, runningEdition());
}

NamBackend::Calibration MainComponent::selectedNamCalibration (const State& edited)
{
    return inspector.calibrationOf (edited);
}

void MainComponent::rebuildEditor()
{
    const auto s = effectEditorState();
    // resized follows show because the inspector's height need can change with the new editor.
    inspector.show (s, selectedType, audibleState().instanceRouting);
    resized();
}

//==================================================================================================
void MainComponent::wireInspector()
{
    inspector.currentState = [this] { return effectEditorState(); };
    // The search is linear. The returned pointer points into savedTones->tones and holds only
    // while that list is unchanged. It is nullptr when there is no list or no match.
    inspector.findSavedTone = [this] (int type, const juce::String& path) -> const SavedTone* {
        if (savedTones != nullptr)
            for (const auto& tone : savedTones->tones)
                if (tone.effectId == type && tone.filePath == path)
                    return &tone;
        return nullptr;
    };
    inspector.onEdit = [this] (const EffectInspector::Edit& edit) {
        // Edits raised while controls are being set programmatically are ignored.
        if (updatingControls)
            return;
        // edit.rebuild chooses between a full refresh and a light one.
        commitEffectEdit (edit.edited, edit.mergeable);
        refresh (edit.rebuild);
    };
    inspector.onMessage = [this] (const juce::String& text, bool isError) { setMessage (text, isError); };
    // Placed in lane 0 with before -1; moveSelectedEffect passes -1 when moving an effect to the
    // end of its lane.
    inspector.onAddToRig = [this] (int type) { board->placeEffect (type, 0, -1); };
    // The pedal's drive switch gives the Overdrive back to the preset once the player switches an effect.
    inspector.onSwitched = [this] { engine.midiRouter.driveSwitch.store (-1, std::memory_order_release); };
    inspector.onMove = [this] (int direction) { moveSelectedEffect (direction); };
    inspector.onAssignParameter = [this] (const juce::String& key) { showMidiAssignment (key, 0); };
    inspector.onAssignExpression = [this] { showMidiAssignment ("volumePosition", 0); };
    inspector.onChangeEffect = [this] { board->beginReplaceEffect (selectedNodeSlot()); };
    inspector.onShowDetails = [this] { board->showEffectDetails (selectedType); };
    inspector.onChooseModel = [this] (bool nam) { chooseModel (nam); };
    inspector.onClearModel = [this] { clearModelFile(); };
    inspector.onExploreTones = [this] { showToneBrowser (-1, -1, -1, false, -1, selectedInstanceId); };
    inspector.onToneAssist = [this] { showToneAssist (false); };
}

void MainComponent::clearModelFile()
{
    auto cleared = effectEditorState();
    // Amplifier clears the model path and ampMode. namZodod clears its path and its presence flag.
    // Any other type clears the IR path and cabMode.
    if (selectedType == amplifier)
    {
        cleared.namPath = {};
        cleared.ampMode = 0;
    }
    else if (selectedType == namZodod)
    {
        cleared.namZododPath = {};
        cleared.present[(size_t) namZodod] = false;
    }
    else
    {
        cleared.irPath = {};
        cleared.cabMode = 0;
    }

    auto rig = audibleState();

    // A flat rig takes the whole cleared state through applyPreset.
    if (! rig.instanceRouting)
    {
        applyPreset (cleared, -1, -1);
        return;
    }

    const auto node = selectedNodeSlot();
    if (node < 0 || node >= (int) rig.voices.size())
        return;

    // In an instance-routed rig, clearing the namZodod model removes its node from the board
    // instead.
    if (selectedType == namZodod)
    {
        board->removeEffect (node);
        return;
    }

    auto& voice = rig.voices[(size_t) node];
    // The voice keeps its own tempo, as in commitEffectEdit.
    cleared.bpm = voice.bpm;
    voice = cleared;
    applyPreset (rig, -1, -1);
}

//==================================================================================================
void MainComponent::moveSelectedEffect (int direction)
{
    const auto slot = selectedNodeSlot();
    if (slot < 0 || slot >= effectTypeCount)
        return;

    // The lane holds the present types in flat order, limited to the slot's own lane when the view
    // is parallel.
    const auto& view = board->flatView;
    std::vector<int> lane;
    for (auto type : view.order)
        if (type >= 0 && type < effectTypeCount && view.present[(size_t) type]
            && (! view.parallel || view.lane[(size_t) type] == view.lane[(size_t) slot]))
            lane.push_back (type);

    const auto at = std::find (lane.begin(), lane.end(), slot);
    if (at == lane.end())
        return;

    // With lane [3,5,7] and slot 5: +1 gives j=2 with no j+1, so before is -1 and 5 goes last. -1
    // gives j=0, so before is 3. With slot 3, +1 gives before 7, so 3 lands between 5 and 7.
    const auto j = (int) (at - lane.begin()) + direction;
    if (j < 0 || j >= (int) lane.size())
        return;

    int before = -1;
    if (direction < 0)
        before = lane[(size_t) j];
    else if (j + 1 < (int) lane.size())
        before = lane[(size_t) j + 1];

    board->placeEffect (slot, view.parallel ? view.lane[(size_t) slot] : 0, before);
}

void MainComponent::moveEffect (int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= effectTypeCount || to >= effectTypeCount)
        return;

    auto rig = audibleState();

    const auto moved = rig.order[(size_t) from];
    // For order [a,b,c,d], from 1 to 3 yields [a,c,d,b], and from 3 to 1 yields [a,d,b,c].
    // Positions in between shift by one.
    if (from < to)
        std::rotate (rig.order.begin() + from, rig.order.begin() + from + 1, rig.order.begin() + to + 1);
    else
        std::rotate (rig.order.begin() + to, rig.order.begin() + from, rig.order.begin() + from + 1);

    commitEdit (rig, false);
    selectedType = moved;
    refresh (true);
    // The message shows one-based positions, so to 0 reads as position 1.
    setMessage (effectTypeTitle (moved) + " moved to position " + juce::String (to + 1) + ".", false);
}

//==================================================================================================
std::unique_ptr<juce::ComponentTraverser> MainComponent::createKeyboardFocusTraverser()
{
    // The inspector is a component for its code's sake only: the player meets its controls among the panel's
    // close and frequency buttons, top to bottom and left to right.
    return std::make_unique<FlatFocusTraverser> (std::vector<const juce::Component*> { &inspector });
}

int MainComponent::inspectorHeightNeed()
{
    return inspector.heightNeed (frequencyView != nullptr);
}

void MainComponent::layoutInspector (bool shown)
{
    // layOut returns rectangles relative to the panel, so each is offset by the panel's position.
    const auto panel = headerLayout.inspectorBounds;
    inspector.setBounds (panel);
    const auto layout = inspector.layOut (shown);
    headerLayout.controlArea = layout.controls + panel.getPosition();

    // With a port selected, the close button sits at a fixed 32-pixel square near the panel's top
    // right.
    closeButton.setBounds (selectedPort >= 0 ? juce::Rectangle<int> (panel.getRight() - 50, panel.getY() + 12, 32, 32)
                                             : layout.close + panel.getPosition());

    // Side column, from the bottom up: level panel, frequency button, then the portrait (or the frequency view).
    auto side = layout.side + panel.getPosition();
    // Each slice is capped by the height left. In a 100-pixel column: meter 80, gap 8, button 12,
    // no second gap, portrait 0.
    meterPanel.setBounds (side.removeFromBottom (std::min (side.getHeight(), 80)));
    side.removeFromBottom (std::min (side.getHeight(), 8));
    frequencyButton.setBounds (side.removeFromBottom (std::min (side.getHeight(), 30)));
    side.removeFromBottom (std::min (side.getHeight(), 8));
    portrait->setBounds (side);
    // The frequency view takes the portrait's bounds and is shown in its place only while the
    // inspector is shown.
    if (frequencyView != nullptr)
    {
        frequencyView->setBounds (side);
        frequencyView->setVisible (shown);
    }
    meterPanel.setVisible (shown);
    frequencyButton.setVisible (shown);

    // The frequency view follows the selected node while the inspector shows it.
    if (frequencyView != nullptr)
    {
        const auto node = selectedNodeSlot();
        // A new request is made when the selected node differs or no request is live, and the old
        // readings are cleared. Hiding the inspector cancels with -1 and resets the tracking.
        if (shown && (node != spectrumNode || spectrumRequest == 0) && node >= 0)
        {
            spectrumRequest = engine.requestEffectSpectrum (node);
            spectrumNode = node;
            frequencyView->title = effectTypeName (selectedType);
            frequencyView->setReadings ({}, {}, 0.0);
        }
        else if (! shown && spectrumRequest != 0)
        {
            engine.requestEffectSpectrum (-1);
            spectrumRequest = 0;
            spectrumNode = -1;
        }
    }
}

} // namespace ombrel
