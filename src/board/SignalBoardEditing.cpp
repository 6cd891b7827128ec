/*
 * Builds and applies edits of the lane model for the signal board. The two static builders work on
 * a copy of a rig: for a graph rig (instanceRouting) they add or swap a voice, edit the flat
 * projection from SimpleRigView and restore it, checking the result with Preset::valid; for a flat
 * rig they edit order, present, enabled and lane directly. The member edits change flatView and
 * then call commit, which restores the view onto graphSource for a graph rig, validates it, and
 * either reports it through onStateEdited or falls back to givenRig. Several edits call
 * onLayoutChanged only when commit answered true.
 */
#include "board/SignalBoard.h"
#include "board/LaneModel.h"
#include "board/RigLimits.h"

#include "model/ModelDefaults.h"
#include "model/ModelFiles.h"
#include "model/Preset.h"
#include "model/SimpleRigView.h"

#include <algorithm>

namespace ombrel
{
namespace
{
bool isSlot (int slot)
{
    return slot >= 0 && slot < effectTypeCount;
}

// True when no entry of order is out of range or appears twice; a repeated or stray slot would
// make the lane edits below touch the wrong nodes.
bool orderIsPermutation (const State& state)
{
    std::array<bool, effectTypeCount> seen {};

    for (int slot : state.order)
    {
        if (! isSlot (slot) || seen[(size_t) slot])
            return false;

        seen[(size_t) slot] = true;
    }

    return true;
}

/** A graph the board can edit: one chain with at most one split whose paths hold no split, well formed. */
bool editableGraph (const State& graph)
{
    return SimpleRigView::supports (graph);
}

/** A voice of one effect type: only that type is present, with the model's defaults when a model is named. */
void makeVoiceOf (State& voice, ProductFlavor product, const LibraryItemKey& key)
{
    voice.product = product;
    voice.instanceEffect = key.type;
    voice.present.fill (false);
    voice.present[(size_t) key.type] = true;

    if (key.model >= 0)
        applyModelDefaults (voice, key.type, key.model);
}

juce::Result placeInGraph (const State& current, const LibraryItemKey& key, int lane, int before, bool makeParallel,
                           State& out, int selected)
{
    // The voice count is the graph's size, so a graph already holding rigLimits::maxPresentTypes
    // voices refuses any addition before anything is built.
    if (! editableGraph (current) || (int) current.voices.size() >= rigLimits::maxPresentTypes)
        return juce::Result::fail (rigLimits::fullRigMessage);

    if (lane < 0 || lane > 3)
        return juce::Result::fail ("Invalid destination.");

    State voice;
    makeVoiceOf (voice, current.product, key);

    // When the type has a model-file rule, the new voice takes the rig's current file for it, so
    // an external model starts with the file already chosen.
    if (const auto* rule = modelFileRule (key.type))
        modelFilePath (voice, *rule) = modelFilePath (current, *rule);

    const auto* item = libraryItemInfo ({ key.type, key.model, {} }, current.product);

    if (item == nullptr)
        return juce::Result::fail ("Choose an effect from the library.");

    voice.name = item->name;

    auto view = SimpleRigView::project (current);

    // With split outputs lane 3 does not exist, so a placement there is refused before the rig is
    // copied.
    if (lane == 3 && view.parallel && view.splitOutputs)
        return juce::Result::fail ("Outputs are separate; no shared lane.");

    auto rig = current;
    // The new voice is appended, so its number is the old voice count; the drag code computes the
    // same number for dragSource, which lets the view place it by that id.
    const int slot = (int) rig.voices.size();
    rig.voices.push_back (std::move (voice));

    // The split is made on the projected view, not on the graph; restore below turns it into graph
    // structure together with the placement.
    if (makeParallel && ! view.parallel)
        configureParallelState (view, selected);

    placeEffectState (view, slot, lane, before);
    auto result = SimpleRigView::restore (rig, view);

    if (! Preset::valid (result))
        return juce::Result::fail ("The addition exceeds rig limits or needs a model file.");

    out = std::move (result);
    return juce::Result::ok();
}

juce::Result replaceInGraph (const State& current, const LibraryItemKey& key, int target, State& out)
{
    // The voice count does not change, so a full graph can still swap one of its voices.
    if (! editableGraph (current) || target < 0 || target >= (int) current.voices.size())
        return juce::Result::fail ("That pedal is not available in this rig.");

    const auto& old = current.voices[(size_t) target];
    // A same-type swap starts from the old voice and keeps its settings; a different type starts
    // from a default State.
    const bool sameType = old.instanceEffect == key.type;
    State voice = sameType ? old : State();
    makeVoiceOf (voice, current.product, key);

    // A new voice starts switched on, as a placed or flat-replaced pedal does; the default rig's own switch
    // for a few types is off.
    if (! sameType)
        voice.enabled[(size_t) key.type] = true;

    // Unlike placement, an empty rig path is not copied, so a same-type voice keeps its own model
    // file.
    if (const auto* rule = modelFileRule (key.type); rule != nullptr && modelFilePath (current, *rule).isNotEmpty())
        modelFilePath (voice, *rule) = modelFilePath (current, *rule);

    const auto* item = libraryItemInfo ({ key.type, key.model, {} }, current.product);

    if (item == nullptr)
        return juce::Result::fail ("Choose an effect from the library.");

    // The voice keeps its name only when both the type and the selected model are unchanged; any
    // other swap takes the library item's name.
    if (! (sameType && selectedModel (old, key.type) == key.model))
        voice.name = item->name;

    auto rig = current;
    rig.voices[(size_t) target] = std::move (voice);

    // MIDI bindings on the swapped node survive only for parameters the new type owns; the others
    // are dropped, so no binding points at a parameter the voice no longer has.
    if (const auto* step = SimpleRigView::node (rig, target))
    {
        const int stepId = step->id;
        auto& bindings = rig.midiBindings;
        bindings.erase (std::remove_if (bindings.begin(), bindings.end(),
                                        [stepId, &key] (const MidiBinding& binding) {
                                            return binding.instanceId == stepId
                                                   && ! effectOwnsParameter (key.type, binding.target);
                                        }),
                        bindings.end());
    }

    if (! Preset::valid (rig))
        return juce::Result::fail ("The replacement exceeds rig limits or needs a model file.");

    out = std::move (rig);
    return juce::Result::ok();
}
} // namespace

//==============================================================================
juce::Result SignalBoard::buildPlacementState (const State& current, LibraryItemKey key, int lane, int before,
                                               bool makeParallel, State& out, int selected)
{
    if (! isSlot (key.type))
        return juce::Result::fail ("Unknown effect type.");

    // A graph rig goes its own way before the flat checks, which index present and order by type.
    if (current.instanceRouting)
        return placeInGraph (current, key, lane, before, makeParallel, out, selected);

    const auto* item = libraryItemInfo ({ key.type, key.model, {} }, current.product);

    if (item == nullptr)
        return juce::Result::fail ("Choose an effect from the library.");

    // Lane 3 is refused when outputs are split, and also when this placement would first split a
    // series rig.
    if (lane < 0 || lane > 3 || (lane == 3 && current.parallel && current.splitOutputs)
        || (lane == 3 && makeParallel && ! current.parallel))
        return juce::Result::fail ("That destination is not available in this signal chain.");

    if (! orderIsPermutation (current))
        return juce::Result::fail ("The signal-chain order is invalid.");

    // An external item needs a model file already chosen for its type.
    if (item->external && modelFilePath (current, *modelFileRule (key.type)).isEmpty())
        return juce::Result::fail ("Choose a compatible model file before adding this effect.");

    if (! rigLimits::canAdd (current, key.type))
        return juce::Result::fail (rigLimits::fullRigMessage);

    auto rig = current;

    if (key.model >= 0)
        applyModelDefaults (rig, key.type, key.model);

    // The split is made around the selected node, or around the new type when nothing is selected
    // (-1).
    if (makeParallel && ! rig.parallel)
        configureParallelState (rig, selected >= 0 ? selected : key.type);

    placeEffectState (rig, key.type, lane, before);
    out = std::move (rig);
    return juce::Result::ok();
}

juce::Result SignalBoard::buildReplacementState (const State& current, LibraryItemKey key, int target, State& out)
{
    if (! isSlot (key.type))
        return juce::Result::fail ("Unknown effect type.");

    if (current.instanceRouting)
        return replaceInGraph (current, key, target, out);

    if (! isSlot (target) || ! current.present[(size_t) target])
        return juce::Result::fail ("The effect to replace is no longer in this rig.");

    const auto* item = libraryItemInfo ({ key.type, key.model, {} }, current.product);

    if (item == nullptr)
        return juce::Result::fail ("Choose a replacement effect from the library.");

    // A flat rig holds one instance of each type, so a different type already present cannot take
    // the target's place.
    if (key.type != target && current.present[(size_t) key.type])
        return juce::Result::fail ("That effect is already in the rig. Choose another effect; this rig supports one instance of each type.");

    if (item->external && modelFilePath (current, *modelFileRule (key.type)).isEmpty())
        return juce::Result::fail ("Choose a compatible model file before replacing this effect.");

    auto rig = current;

    if (key.model >= 0)
        applyModelDefaults (rig, key.type, key.model);

    // A type change swaps the two positions in order, so the new type takes the old one's place in
    // the chain. For example, order [3, 1, 5, …] with target 1 and key 5 becomes [3, 5, 1, …]; 1
    // is then marked absent, and 5 is switched on in 1's lane.
    if (key.type != target)
    {
        const auto oldAt = std::find (rig.order.begin(), rig.order.end(), target);
        const auto newAt = std::find (rig.order.begin(), rig.order.end(), key.type);

        if (oldAt == rig.order.end() || newAt == rig.order.end())
            return juce::Result::fail ("The signal-chain order is invalid.");

        std::iter_swap (oldAt, newAt);
        rig.present[(size_t) target] = false;
        rig.present[(size_t) key.type] = true;
        rig.enabled[(size_t) key.type] = true;
        rig.lane[(size_t) key.type] = rig.lane[(size_t) target];
    }

    out = std::move (rig);
    return juce::Result::ok();
}

bool SignalBoard::canSplitOutputs (const State& state)
{
    // Outputs may split only while the lane after the merge is empty.
    return ! hasEffectsInLane (state, 3);
}

bool SignalBoard::laneHasEffects (int lane) const
{
    return hasEffectsInLane (flatView, lane);
}

//==============================================================================
bool SignalBoard::commit()
{
    // normaliseLibraryTarget may close the library; the filter is refreshed only when that
    // happened.
    const bool wasOpen = libraryOpen;
    normaliseLibraryTarget();

    if (wasOpen && ! libraryOpen)
        refreshLibraryFilter();

    updateNodes();

    // For a graph rig the flat edits are restored onto graphSource; a flat rig is checked as it
    // is.
    const auto edited = graphSource.instanceRouting ? SimpleRigView::restore (graphSource, flatView) : flatView;

    if (! Preset::valid (edited))
    {
        // The engine never sees this rig, so the board must not go on showing it: back to the rig it was given.
        graphSource = givenRig.instanceRouting ? givenRig : State();
        flatView = SimpleRigView::project (givenRig);
        normaliseLibraryTarget();
        refreshLibraryFilter();
        updateNodes();
        layoutBoard (false);
        repaint();
        return false;
    }

    if (onStateEdited)
        onStateEdited (edited);

    layoutBoard (true);
    repaint();
    return true;
}

bool SignalBoard::canReplaceLibraryItem (const LibraryItemKey& key) const
{
    if (! libraryOpen || replaceTarget < 0 || findLibraryItem (key) == nullptr)
        return false;

    if (graphSource.instanceRouting)
        return true;

    // On a flat rig a card may replace the target when it is the target's own type or a type the
    // rig does not yet hold.
    return key.type == replaceTarget || ! isSlot (key.type) || ! flatView.present[(size_t) key.type];
}

void SignalBoard::showRigLimit()
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Rig limit", rigLimits::fullRigMessage,
                                            "OK", this);
}

void SignalBoard::placeEffect (int slot, int lane, int before)
{
    if (! isSlot (slot) || (flatView.parallel && flatView.splitOutputs && lane >= 3))
        return;

    // The limit is checked before the preview is cleared; on failure the layout is rebuilt without
    // the preview's opened slot before the alert shows.
    const bool fits = rigLimits::canAdd (flatView, slot);
    clearPreview (false);

    if (! fits)
    {
        layoutBoard (false);
        showRigLimit();
        return;
    }

    placeEffectState (flatView, slot, lane, before);
    finishPlacement (slot);
}

void SignalBoard::removeEffect (int slot)
{
    if (! isSlot (slot))
        return;

    // The selection is kept so that a refused commit can restore it.
    const int previousSelection = selectedNode;
    flatView.present[(size_t) slot] = false;
    const bool wasSelected = slot == selectedNode;

    if (wasSelected)
    {
        // The selection moves to the first present node in chain order; when none is left it stays
        // on the removed slot.
        for (int slotAt : flatView.order)
        {
            if (isSlot (slotAt) && flatView.present[(size_t) slotAt])
            {
                selectedNode = slotAt;
                break;
            }
        }
    }

    // In a merged parallel rig, when one path empties, all level goes to the path still holding
    // effects: path A alone gives A 1.0 and B 0.0. Both empty or both filled leaves the levels
    // unchanged.
    if (flatView.parallel && ! flatView.splitOutputs)
    {
        const bool pathA = hasEffectsInLane (flatView, 1);
        const bool pathB = hasEffectsInLane (flatView, 2);

        if (pathA && ! pathB)
        {
            flatView.branchALevel = 1.0f;
            flatView.branchBLevel = 0.0f;
        }
        else if (pathB && ! pathA)
        {
            flatView.branchALevel = 0.0f;
            flatView.branchBLevel = 1.0f;
        }
    }

    // A refused commit has already put flatView back to the given rig; only the selection needs
    // restoring here.
    if (! commit())
    {
        selectedNode = previousSelection;
        updateNodes();
        return;
    }

    if (wasSelected && onNodeSelected)
        onNodeSelected (selectedNode);
}

void SignalBoard::createParallelBefore (int slot)
{
    if (flatView.parallel || ! isSlot (slot) || ! flatView.present[(size_t) slot])
        return;

    clearPreview (false);
    configureParallelState (flatView, selectedNode);

    // Nodes ahead of the slot go to lane 0 and the slot and everything after it to lane 1. For
    // example, order [2, 7, 4] with slot 7 puts 2 in lane 0 and 7 and 4 in lane 1.
    const auto at = (int) (std::find (flatView.order.begin(), flatView.order.end(), slot) - flatView.order.begin());

    for (int position = 0; position < effectTypeCount; ++position)
    {
        const int entry = flatView.order[(size_t) position];

        if (isSlot (entry))
            flatView.lane[(size_t) entry] = position < at ? 0 : 1;
    }

    if (commit() && onLayoutChanged)
        onLayoutChanged();
}

// Changes flatView without committing; the caller commits.
void SignalBoard::configureSimpleParallel()
{
    configureParallelState (flatView, selectedNode);
}

void SignalBoard::addParallelPath()
{
    if (flatView.parallel)
        return;

    clearPreview (false);
    configureParallelState (flatView, selectedNode);

    if (commit() && onLayoutChanged)
        onLayoutChanged();
}

void SignalBoard::setParallel (bool parallel)
{
    if (flatView.parallel == parallel)
        return;

    clearPreview (false);

    // Leaving parallel mode keeps the lanes, outputs and levels; coming back starts afresh.
    if (parallel)
        configureParallelState (flatView, selectedNode);
    else
        flatView.parallel = false;

    if (commit() && onLayoutChanged)
        onLayoutChanged();
}

void SignalBoard::continueInSeries()
{
    if (! flatView.parallel)
        return;

    clearPreview (false);

    // With split outputs the merge is restored first and committed; a refused commit stops the
    // flow before the library opens.
    if (flatView.splitOutputs)
    {
        flatView.splitOutputs = false;

        // A later placement from the library builds on the graph, which must already hold the merge.
        if (graphSource.instanceRouting)
            graphSource = SimpleRigView::restore (graphSource, flatView);

        if (! commit())
            return;
    }

    // Opens the library to add at the end of the lane after the merge.
    libraryTargetLane = 3;
    libraryTargetBefore = -1;
    replaceTarget = -1;
    cardViewport.setViewPosition (0, 0);
    showLibrary (true);
}

void SignalBoard::setBranchRoute (int branch, int route)
{
    if (branch != 0 && branch != 1)
        return;

    if (flatView.parallel && flatView.splitOutputs)
    {
        // With split outputs each branch is fixed to its own output: branch 0 to route 1, branch 1
        // to route 2. Any other route is ignored.
        if (route != branch + 1)
            return;
    }
    else
    {
        // With shared outputs any value is clamped to 0..2.
        route = juce::jlimit (0, 2, route);
    }

    (branch == 0 ? flatView.routeA : flatView.routeB) = route;
    commit();
}

void SignalBoard::setBranchLevel (int branch, float level)
{
    (branch == 0 ? flatView.branchALevel : flatView.branchBLevel) = juce::jlimit (0.0f, 1.0f, level);
    commit();
}

} // namespace ombrel
