#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "app/EditHistory.h"
#include "engine/Engine.h"
#include "model/PresetBank.h"

namespace ombrel
{

/** The road every rig change travels: it numbers the presets asked of the engine, books each one where it lands
    (bank and slot, undo history, the rig before a tone audition, a node to select), and holds the working bank
    and the undo history. It shows nothing: what landed is handed back as a `Landing` for the owner to show.
    Message thread only.

    A request is numbered by the engine's requested generation. It stays the road's `requested()` one until the
    owner finishes it (`finish`), landed or failed; meanwhile a newer request replaces it. Whatever lands is booked
    once, whether or not it is finished yet: `syncPresetDestination` books the engine's live generation when the
    road asked for it. The engine is the owner's; the road only asks it for presets and publishes the MIDI
    bindings of what landed. */
class PresetRoad final
{
public:
    /** Where a request is headed: a bank and slot of the working bank. */
    struct Destination
    {
        int bank = 0;
        int slot = 0;
    };

    /** What one landing changed, for the owner to show. */
    struct Landing
    {
        /** The rig that landed and the slot it landed in, now the selected one. */
        State state;
        Destination destination;
        /** An undo or redo landed: its global input and output settings are the workspace's now. */
        bool historyMoved = false;
        /** The rig before an edit or a preset change that is not the first landing: a change of routing. */
        std::optional<State> routeChangedFrom;
        /** The restore of a tone audition landed. */
        bool restored = false;
        /** The effect type to select, asked for when the request was made (`selectOnLanding`). */
        std::optional<int> selectType;
        /** It landed in another slot than the selected one: the board leaves its details. */
        bool slotChanged = false;
        /** The slot left behind, whose unsaved edits are dropped; none when nothing had landed before. */
        std::optional<Destination> leftSlot;
    };

    /** How the request the road waits for ended, from `finish`. */
    struct Finish
    {
        enum class Kind
        {
            none,    ///< nothing was requested, or it is still preparing
            landed,
            failed
        };

        Kind kind = Kind::none;
        /** It was a tone audition's request (`awaitAudition`) or a restore's (`awaitRestore`). */
        bool audition = false;
        bool restore = false;
        /** Why it failed. */
        juce::String error;
    };

    /** A node type to select when a request lands; transition 0 and type -1 when none waits. */
    struct PendingSelection
    {
        std::uint64_t transition = 0;
        int type = -1;
    };

    /** The working bank of `edition` with its factory presets, an empty history, nothing requested. */
    PresetRoad (Engine& engine, ProductFlavor edition);

    //==============================================================================================
    // Requests and landings.

    /** Asks the engine for `preset` (counted as a request even when refused) as a new numbered transition headed
        for `bank` and `slot`, -1 for the selected one. While an undo or redo is on its way (`setHistoryDirection`)
        it is that move; else, with an `origin`, it is an edit from that rig, recorded in the history when it lands
        in the slot. Returns the engine's refusal. */
    juce::Result request (const State& preset, int bank, int slot, std::optional<State> origin);

    /** Books the engine's live transition when the road asked for it and has not booked it yet, and says what that
        changed; nothing when nothing new landed. Publishes the landed rig's MIDI bindings. */
    std::optional<Landing> syncPresetDestination (const Engine::PresetTransitionStatus& status);

    /** The engine's status, synchronised first; a landing goes to `onLanded`. The one reading of the audible rig. */
    Engine::PresetTransitionStatus audibleStatus();
    /** The rig that plays, as `audibleStatus`. */
    State audibleState();

    /** Told of a landing that `audibleStatus` found. */
    std::function<void (const Landing&)> onLanded;

    /** Ends the request the road waits for once `status` says it landed or failed; nothing while it prepares.
        A failed request leaves no trace: no destination, history step or node selection. */
    Finish finish (const Engine::PresetTransitionStatus& status);

    /** The rig that plays now stands in `bank` and `slot` without being requested again (saved under another
        slot): stored and selected there. The history starts over, and the request count moves so that what was
        offered for the rig before no longer applies. */
    void relocate (int bank, int slot, const State& rig);

    /** Forgets the request the road waits for without finishing it. */
    void abandonRequest() noexcept { requestedTransition = 0; }
    /** Takes `generation` as booked (0: nothing landed yet), for a rig the engine issued by itself (a prepare). */
    void book (std::uint64_t generation) noexcept { bookedTransition = generation; }

    /** The request waited for, 0 when none; the last transition booked, 0 before the first landing; the number of
        requests made. */
    std::uint64_t requested() const noexcept { return requestedTransition; }
    std::uint64_t booked() const noexcept { return bookedTransition; }
    std::uint64_t requestCount() const noexcept { return presetRequestCount; }

    /** The bank and slot the request waited for is headed to, -1 when none was given. */
    int pendingBank() const noexcept { return pendingBankIndex; }
    int pendingSlot() const noexcept { return pendingSlotIndex; }
    /** Where the rig is going: the pending bank and slot where given, else the selected ones. */
    Destination heading() const noexcept;

    //==============================================================================================
    // The node to select when a request lands.

    /** When a request is waited for, its landing selects `type` and true; else nothing waits to be selected. */
    bool selectOnLanding (int type);
    PendingSelection pendingSelection() const noexcept { return { pendingSelectionTransition, pendingSelectionType }; }

    //==============================================================================================
    // Tone auditions: the rig before the first audition is what the bank keeps and what a restore brings back.

    /** Keeps `start` as the rig before the audition unless one is kept already (true then), and forgets a
        restore on its way. */
    bool beginAudition (const State& start);
    /** The request just made is the audition's; false when none is waited for (it ended at once). */
    bool awaitAudition();
    /** The awaited audition's end is no longer reported (a later change took over). */
    void stopAwaitingAudition() noexcept { auditionTransition = 0; }
    /** The request just made brings the rig before the audition back; false when none is waited for. */
    bool awaitRestore();
    /** A restore is the request waited for. */
    bool restoreUnderway() const noexcept { return restoreTransition != 0 && restoreTransition == requestedTransition; }
    /** The audition, however many models it tried, becomes one undo step from the rig before it to `kept`. */
    void keepAudition (const State& kept);
    /** Drops the rig before the audition. */
    void forgetAudition() noexcept { preAuditionState.reset(); }

    const std::optional<State>& rigBeforeAudition() const noexcept { return preAuditionState; }
    std::uint64_t auditionRequest() const noexcept { return auditionTransition; }
    std::uint64_t restoreRequest() const noexcept { return restoreTransition; }

    //==============================================================================================
    // Undo and redo travel the road as requests.

    /** -1 while an undo is requested, 1 while a redo is, else 0. */
    void setHistoryDirection (int direction) noexcept { historyDirection = direction; }
    int getHistoryDirection() const noexcept { return historyDirection; }

    EditHistory& history() noexcept { return editHistory; }
    const EditHistory& history() const noexcept { return editHistory; }

    /** The presets being worked on, with the selected bank and slot. */
    PresetBank& bank() noexcept { return workingBank; }
    const PresetBank& bank() const noexcept { return workingBank; }
    /** The working bank's selected slot, and storing into it (refused for an invalid preset). */
    const State& selectedPreset() const { return workingBank.get (workingBank.selectedBank, workingBank.selectedSlot); }
    juce::Result storeSelected (const State& preset)
    {
        return workingBank.set (workingBank.selectedBank, workingBank.selectedSlot, preset);
    }

private:
    struct HistoryMove
    {
        int direction = 0;
        std::uint64_t generation = 0;
    };

    Engine& engine;

    std::uint64_t requestedTransition = 0;
    std::uint64_t presetRequestCount = 0;
    std::uint64_t bookedTransition = 0;
    std::map<std::uint64_t, Destination> transitionDestinations;
    std::map<std::uint64_t, State> transitionOrigins;
    std::map<std::uint64_t, HistoryMove> historyMoves;
    int historyDirection = 0;

    std::uint64_t auditionTransition = 0;
    std::uint64_t restoreTransition = 0;
    std::optional<State> preAuditionState;

    std::uint64_t pendingSelectionTransition = 0;
    int pendingSelectionType = -1;
    int pendingBankIndex = -1;
    int pendingSlotIndex = -1;

    PresetBank workingBank;
    EditHistory editHistory;

    JUCE_DECLARE_NON_COPYABLE (PresetRoad)
};

} // namespace ombrel
