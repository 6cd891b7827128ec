/*
 * Connects preset requests to what the engine actually plays. `request` asks the engine for a rig
 * and files three things under the engine's requested generation: where it is headed, and either
 * an undo or redo move or the origin rig of an edit. `syncPresetDestination` later matches the
 * engine's live generation against those maps and books it once. It then updates the history and
 * the selection, and prunes every entry up to that generation. `finish` closes the awaited request
 * as landed or failed, and wipes a failure's entries. Audition, restore and pending node selection
 * are single generation numbers compared against the one that landed or ended.
 */
#include "app/PresetRoad.h"

#include <utility>

namespace ombrel
{

PresetRoad::PresetRoad (Engine& engineToUse, ProductFlavor edition) : engine (engineToUse), workingBank (edition)
{
    editHistory.reserve();
}

juce::Result PresetRoad::request (const State& preset, int bank, int slot, std::optional<State> origin)
{
    // Counted before the engine is asked, so a refused request still moves the count.
    ++presetRequestCount;

    const auto requested = engine.requestPreset (preset);
    if (requested.failed())
        return requested;

    // The generation the engine just assigned keys every map below, and it replaces any earlier
    // awaited request.
    const auto transition = engine.presetTransitionStatus().requestedGeneration;
    requestedTransition = transition;

    // An undo or redo in flight wins over an origin, which is then dropped. The move keeps the
    // history's generation at request time, and the landing passes it to commitUndo or commitRedo.
    if (historyDirection != 0)
        historyMoves[transition] = { historyDirection, editHistory.getGeneration() };
    else if (origin.has_value())
        transitionOrigins[transition] = std::move (*origin);

    // The pending indices keep -1 for `heading`, while the destination resolves -1 now: bank -1,
    // slot 3 with bank 2 selected files {2, 3}.
    pendingBankIndex = bank;
    pendingSlotIndex = slot;
    transitionDestinations[transition] = { bank < 0 ? workingBank.selectedBank : bank,
                                           slot < 0 ? workingBank.selectedSlot : slot };
    return juce::Result::ok();
}

std::optional<PresetRoad::Landing> PresetRoad::syncPresetDestination (const Engine::PresetTransitionStatus& status)
{
    const auto landed = status.liveGeneration;
    // Generation 0 means nothing plays yet, and a generation equal to `bookedTransition` was
    // handled already, so each landing is booked once.
    if (landed == 0 || landed == bookedTransition)
        return std::nullopt;

    const auto destinationEntry = transitionDestinations.find (landed);
    // A live generation with no destination entry did not come through `request` and is not booked
    // here.
    if (destinationEntry == transitionDestinations.end())
        return std::nullopt;

    Landing landing;
    landing.state = status.state;
    landing.destination = destinationEntry->second;

    const auto destination = destinationEntry->second;
    // Compared against the selection before `select` below moves it.
    const bool staysInSlot = destination.bank == workingBank.selectedBank && destination.slot == workingBank.selectedSlot;
    const auto origin = transitionOrigins.find (landed);
    const auto move = historyMoves.find (landed);

    // History changes only for a landing in the selected slot after a first booking, and a
    // direction below 1 commits an undo. A landing in another slot, or the very first one, clears
    // the history instead.
    if (staysInSlot && bookedTransition != 0)
    {
        if (move != historyMoves.end())
        {
            landing.historyMoved = true;
            if (move->second.direction < 1)
                editHistory.commitUndo (status.state, move->second.generation);
            else
                editHistory.commitRedo (status.state, move->second.generation);
        }
        else if (origin != transitionOrigins.end())
        {
            editHistory.record (origin->second, status.state, false);
        }
    }
    else
    {
        editHistory.clear();
    }

    // True for an edit or a history move. It decides below whether the rig before an audition is
    // dropped.
    const bool tracked = origin != transitionOrigins.end() || move != historyMoves.end();

    // The first preset of the workspace is no change of routing, and neither is an undo or redo.
    if (bookedTransition != 0 && origin != transitionOrigins.end())
        landing.routeChangedFrom = origin->second;

    // Prunes at and below the landed generation: landing 7 removes keys 5, 6 and 7 but keeps 8, a
    // newer request still on its way.
    transitionOrigins.erase (transitionOrigins.begin(), transitionOrigins.upper_bound (landed));
    historyMoves.erase (historyMoves.begin(), historyMoves.upper_bound (landed));

    landing.restored = landed == restoreTransition;

    // A pending selection is consumed only by the exact generation it was asked for.
    if (landed == pendingSelectionTransition)
    {
        landing.selectType = pendingSelectionType;
        pendingSelectionTransition = 0;
        pendingSelectionType = -1;
    }

    // The rig before an audition survives only a same-slot landing that is neither the restore nor
    // tracked.
    if (! staysInSlot || landed == restoreTransition || tracked)
    {
        preAuditionState.reset();
        restoreTransition = 0;
    }

    if (! staysInSlot)
    {
        landing.slotChanged = true;
        // The slot that is left drops its unsaved edits: only the selected slot keeps them.
        if (bookedTransition != 0)
            landing.leftSlot = Destination { workingBank.selectedBank, workingBank.selectedSlot };
    }

    engine.midiRouter.setPresetBindings (status.state.midiBindings, true);
    workingBank.select (destination.bank, destination.slot);

    // The destination was copied above, so erasing its entry here comes after its last use.
    bookedTransition = landed;
    transitionDestinations.erase (transitionDestinations.begin(), transitionDestinations.upper_bound (landed));
    return landing;
}

Engine::PresetTransitionStatus PresetRoad::audibleStatus()
{
    auto status = engine.presetTransitionStatus();
    // A landing is booked even when no `onLanded` handler is set.
    if (const auto landing = syncPresetDestination (status); landing.has_value() && onLanded)
        onLanded (*landing);
    return status;
}

State PresetRoad::audibleState()
{
    return std::move (audibleStatus().state);
}

PresetRoad::Finish PresetRoad::finish (const Engine::PresetTransitionStatus& status)
{
    Finish result;
    if (requestedTransition == 0)
        return result;

    const bool landed = status.liveGeneration == requestedTransition;
    // Not landed yet: it keeps waiting while pending or while no error is given. Live 4, requested
    // 5, not pending, no error still returns `none`.
    if (! landed && (status.pending || status.error.isEmpty()))
        return result;

    const auto ended = std::exchange (requestedTransition, 0);
    pendingBankIndex = pendingSlotIndex = -1;
    result.kind = landed ? Finish::Kind::landed : Finish::Kind::failed;
    result.audition = ended == auditionTransition;
    if (result.audition)
        auditionTransition = 0;

    // A landed request keeps its map entries, because `syncPresetDestination` books and prunes
    // them.
    if (landed)
        return result;

    // The rig before the audition is still kept: a failed audition or restore leaves it to try again.
    result.error = status.error;
    result.restore = ended == restoreTransition;
    if (result.restore)
        restoreTransition = 0;

    if (ended == pendingSelectionTransition)
    {
        pendingSelectionTransition = 0;
        pendingSelectionType = -1;
    }

    // A failed request drops its destination, origin and move, so nothing of it applies later.
    transitionDestinations.erase (ended);
    transitionOrigins.erase (ended);
    historyMoves.erase (ended);
    return result;
}

void PresetRoad::relocate (int bank, int slot, const State& rig)
{
    workingBank.set (bank, slot, rig);
    workingBank.select (bank, slot);
    editHistory.clear();
    ++presetRequestCount;
}

PresetRoad::Destination PresetRoad::heading() const noexcept
{
    // Pending bank 1 and slot -1 with (0, 4) selected heads to (1, 4).
    return { pendingBankIndex >= 0 ? pendingBankIndex : workingBank.selectedBank,
             pendingSlotIndex >= 0 ? pendingSlotIndex : workingBank.selectedSlot };
}

bool PresetRoad::selectOnLanding (int type)
{
    pendingSelectionTransition = requestedTransition;
    // With nothing awaited both fields hold their "none" values, and generation 0 never reaches
    // the selection match.
    pendingSelectionType = requestedTransition != 0 ? type : -1;
    return requestedTransition != 0;
}

bool PresetRoad::beginAudition (const State& start)
{
    // Only the first audition keeps its start, so a later restore brings back the rig before the
    // whole run of auditions.
    const bool first = ! preAuditionState.has_value();
    if (first)
        preAuditionState = start;
    restoreTransition = 0;
    return first;
}

bool PresetRoad::awaitAudition()
{
    // Call right after `request`: it takes whatever generation is awaited now.
    auditionTransition = requestedTransition;
    return auditionTransition != 0;
}

bool PresetRoad::awaitRestore()
{
    restoreTransition = requestedTransition;
    return restoreTransition != 0;
}

void PresetRoad::keepAudition (const State& kept)
{
    // With no rig kept before an audition, nothing is recorded.
    if (! preAuditionState.has_value())
        return;

    editHistory.record (*preAuditionState, kept, false);
    preAuditionState.reset();
}

} // namespace ombrel
