/*
 * Tests for PresetRoad. It takes a preset request, waits for an Engine to make it live, books the
 * landing (bank and slot selection, MIDI bindings, undo history, auditions and restores) and then
 * finishes it. No audio device runs: each Road renders silent blocks itself, so the tests drive
 * the order request, settle, syncPresetDestination, finish step by step. The cases cover a plain
 * landing, the history and the slot left behind, undo and redo as requests, failed and refused
 * requests, a node selection waiting for its landing, auditions and restores, the audible read,
 * and relocation on save.
 */
#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "app/PresetRoad.h"
#include "support/TempHome.h"

namespace presetRoadTest
{
using ombrel::Engine;
using ombrel::PresetRoad;
using ombrel::State;
using namespace korvane::test;
using Kind = PresetRoad::Finish::Kind;

namespace
{
// Number of samples in each stereo block that settle renders.
constexpr int blockSize = 128;

/** A road on an engine of its own that no device drives: the test renders the blocks that let a request land. */
struct Road
{
    /** Renders silent blocks, as a device would, until the requested preset is live or has failed. */
    Engine::PresetTransitionStatus settle()
    {
        // The buffer is cleared before every process call, so each block the engine gets is
        // silent, as an idle device would give. If playUntilPresetSettles returns false, the test
        // records a failure but still returns the engine's current status.
        juce::AudioBuffer<float> buffer (2, blockSize);
        if (! playUntilPresetSettles (engine, [&] {
                buffer.clear();
                engine.process (buffer);
            }))
            ADD_FAILURE() << "the requested preset neither landed nor failed";
        return engine.presetTransitionStatus();
    }

    /** Requests `preset`, lets it land, books it and finishes it; returns the landing. */
    std::optional<PresetRoad::Landing> travel (const State& preset, int bank, int slot,
                                               std::optional<State> origin = std::nullopt)
    {
        // Runs the full order a landing needs. The returned landing is the one
        // syncPresetDestination booked; it is empty if nothing new was booked. The finish must
        // report landed.
        EXPECT_TRUE (road.request (preset, bank, slot, std::move (origin)).wasOk());
        const auto status = settle();
        auto landing = road.syncPresetDestination (status);
        EXPECT_EQ (road.finish (status).kind, Kind::landed);
        return landing;
    }

    // The runtime and TempHome are declared before the engine and the road that holds it, so they
    // are built first and destroyed last.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    TempHome home;
    TempFolder folder;
    Engine engine;
    PresetRoad road { engine, ombrel::ProductFlavor::guitar };
};

State withOutput (State rig, float db)
{
    rig.outputDb = db;
    return rig;
}
} // namespace

TEST (PresetRoad, ARequestLandsInItsSlotOnceAndPublishesItsBindings)
{
    Road r;
    auto& road = r.road;
    ombrel::MidiBinding gain;
    gain.target = "ampGain";
    gain.cc = 20;
    auto rig = namedRig ("Slot 3B");
    rig.midiBindings = { gain };

    // Before the engine renders, request only records: requested() is non-zero, the count is 1,
    // and the pending bank and slot and the heading point at bank 2 slot 1. The selected bank
    // stays at 0.
    ASSERT_TRUE (road.request (rig, 2, 1, std::nullopt).wasOk());
    EXPECT_NE (road.requested(), 0u);
    EXPECT_EQ (road.requestCount(), 1u);
    EXPECT_EQ (road.pendingBank(), 2);
    EXPECT_EQ (road.pendingSlot(), 1);
    EXPECT_EQ (road.heading().bank, 2);
    EXPECT_EQ (road.bank().selectedBank, 0) << "nothing moves before the landing";

    // After settling, the live generation matches the request. The first sync books it, selecting
    // bank 2 slot 1 and copying the rig's bindings into the engine's MIDI router. A second sync
    // with the same status returns nothing.
    const auto status = r.settle();
    ASSERT_EQ (status.liveGeneration, road.requested());
    const auto landing = road.syncPresetDestination (status);
    ASSERT_TRUE (landing.has_value());
    EXPECT_EQ (landing->state.name, "Slot 3B");
    EXPECT_EQ (landing->destination.bank, 2);
    EXPECT_EQ (landing->destination.slot, 1);
    EXPECT_TRUE (landing->slotChanged);
    EXPECT_FALSE (landing->leftSlot.has_value()) << "the first landing leaves no edited slot behind";
    EXPECT_FALSE (landing->routeChangedFrom.has_value());
    EXPECT_EQ (road.bank().selectedBank, 2);
    EXPECT_EQ (road.bank().selectedSlot, 1);
    EXPECT_EQ (road.booked(), status.liveGeneration);
    EXPECT_EQ (r.engine.midiRouter.bindings, rig.midiBindings);

    EXPECT_FALSE (road.syncPresetDestination (status).has_value()) << "booked once";
    EXPECT_NE (road.requested(), 0u) << "booked, but not finished yet";

    // finish clears the request and sets the pending bank to -1, so the heading falls back to
    // where the road stands. A second finish with the same status reports none.
    const auto finished = road.finish (status);
    EXPECT_EQ (finished.kind, Kind::landed);
    EXPECT_FALSE (finished.audition);
    EXPECT_EQ (road.requested(), 0u);
    EXPECT_EQ (road.pendingBank(), -1);
    EXPECT_EQ (road.heading().bank, 2) << "with nothing pending the road heads where it stands";
    EXPECT_EQ (road.finish (status).kind, Kind::none);
}

TEST (PresetRoad, WhatALandingDoesToTheHistoryAndTheSlotLeftBehind)
{
    struct Case
    {
        const char* name;
        int slot;          ///< where the second request goes (-1: the selected slot)
        bool withOrigin;   ///< the second request is an edit from the first rig
        size_t steps;      ///< undo steps after it landed
        bool slotChanged;
    };

    // Each case lands "First" at bank 0 slot 0 and records one earlier edit, so the history holds
    // 1 step. It then lands a -4 dB edit. An edit with an origin in the same slot adds a step (2).
    // Without an origin the count stays 1. Heading for slot 2 empties the history (0) and reports
    // bank 0 slot 0 as left behind. routeChangedFrom is set only when an origin was given.
    for (const auto& c : { Case { "an edit in the slot", -1, true, 2, false },
                           Case { "a preset without origin in the slot", -1, false, 1, false },
                           Case { "an edit headed for another slot", 2, true, 0, true } })
    {
        SCOPED_TRACE (c.name);
        Road r;
        auto& road = r.road;
        const auto first = namedRig ("First");
        r.travel (first, 0, 0);
        ASSERT_TRUE (road.history().record (withOutput (first, -1.0f), first, false)) << "an earlier edit";

        const auto landing = r.travel (withOutput (first, -4.0f), 0, c.slot,
                                       c.withOrigin ? std::optional (first) : std::nullopt);
        ASSERT_TRUE (landing.has_value());
        EXPECT_EQ (road.history().getSteps().size(), c.steps);
        EXPECT_EQ (landing->slotChanged, c.slotChanged);
        EXPECT_EQ (landing->leftSlot.has_value(), c.slotChanged);
        if (landing->leftSlot.has_value())
        {
            EXPECT_EQ (landing->leftSlot->bank, 0);
            EXPECT_EQ (landing->leftSlot->slot, 0);
        }
        EXPECT_EQ (landing->routeChangedFrom.has_value(), c.withOrigin);
        EXPECT_FALSE (landing->historyMoved);
        EXPECT_EQ (road.bank().selectedSlot, c.slotChanged ? 2 : 0);
    }
}

TEST (PresetRoad, UndoAndRedoTravelAsRequestsAndCommitWhenTheyLand)
{
    Road r;
    auto& road = r.road;
    // The history compares rigs as the engine plays them.
    r.travel (namedRig ("Undoable"), 0, 0);
    // Rigs are read back with audibleState after each landing, so peekUndo and peekRedo compare
    // against what the engine plays.
    const auto first = road.audibleState();
    r.travel (withOutput (first, -6.0f), -1, -1, first);
    const auto edited = road.audibleState();
    ASSERT_EQ (road.history().getIndex(), 1u);

    // Direction -1 undoes from the edit to first, taking the index from 1 to 0; then +1 redoes it
    // back to 1. setHistoryDirection marks only the next landing as a history move and is reset
    // right after. The move changes the index but not the single step, and the given origin yields
    // no routeChangedFrom.
    for (const auto direction : { -1, 1 })
    {
        SCOPED_TRACE (direction);
        const auto target = direction < 0 ? road.history().peekUndo (edited) : road.history().peekRedo (first);
        ASSERT_TRUE (target.has_value());
        road.setHistoryDirection (direction);
        const auto landing = r.travel (*target, -1, -1, first);
        road.setHistoryDirection (0);

        ASSERT_TRUE (landing.has_value());
        EXPECT_TRUE (landing->historyMoved);
        EXPECT_FALSE (landing->routeChangedFrom.has_value()) << "a move is no edit, whatever origin was given";
        EXPECT_EQ (road.history().getIndex(), direction < 0 ? 0u : 1u);
        EXPECT_EQ (road.history().getSteps().size(), 1u);
    }
}

TEST (PresetRoad, AFailedRequestLeavesNoTraceAndARefusedOneIsOnlyCounted)
{
    Road r;
    auto& road = r.road;
    const auto first = namedRig ("Kept");
    r.travel (first, 0, 0);
    const auto booked = road.booked();

    State invalid = first;
    // A rig with routeA set to 7 is refused by request itself. It is still counted, making the
    // count 2, but nothing waits for it.
    invalid.routeA = 7;
    EXPECT_TRUE (road.request (invalid, 0, 1, first).failed());
    EXPECT_EQ (road.requestCount(), 2u);
    EXPECT_EQ (road.requested(), 0u) << "a refused request is not waited for";

    // A rig whose model file is missing is accepted, then fails in the engine. finish reports
    // failed with the engine's error and drops the pending node selection. The booked generation,
    // selected slot and empty history stay as they were.
    ASSERT_TRUE (road.request (unpreparableRig (r.folder / "missing.nam"), 0, 1, first).wasOk());
    EXPECT_TRUE (road.selectOnLanding (4));
    const auto status = r.settle();
    ASSERT_FALSE (status.error.isEmpty());
    EXPECT_FALSE (road.syncPresetDestination (status).has_value());

    const auto finished = road.finish (status);
    EXPECT_EQ (finished.kind, Kind::failed);
    EXPECT_EQ (finished.error, status.error);
    EXPECT_EQ (road.requested(), 0u);
    EXPECT_EQ (road.pendingSelection().transition, 0u);
    EXPECT_EQ (road.pendingSelection().type, -1);
    EXPECT_EQ (road.booked(), booked);
    EXPECT_EQ (road.bank().selectedSlot, 0);
    EXPECT_TRUE (road.history().getSteps().empty());
}

TEST (PresetRoad, ANodeToSelectWaitsForTheLandingOfTheRequest)
{
    Road r;
    auto& road = r.road;
    // selectOnLanding accepts a node type only while a request is pending, and ties it to that
    // request's generation.
    EXPECT_FALSE (road.selectOnLanding (4)) << "nothing is on its way";
    EXPECT_EQ (road.pendingSelection().transition, 0u);
    EXPECT_EQ (road.pendingSelection().type, -1);

    ASSERT_TRUE (road.request (namedRig ("Placed"), -1, -1, std::nullopt).wasOk());
    EXPECT_TRUE (road.selectOnLanding (4));
    EXPECT_EQ (road.pendingSelection().transition, road.requested());
    EXPECT_EQ (road.pendingSelection().type, 4);

    // The landing hands the waiting type on as selectType and clears the pending selection back to
    // generation 0 and type -1.
    const auto landing = road.syncPresetDestination (r.settle());
    ASSERT_TRUE (landing.has_value());
    EXPECT_EQ (landing->selectType, std::optional (4));
    EXPECT_EQ (road.pendingSelection().transition, 0u);
    EXPECT_EQ (road.pendingSelection().type, -1);
}

TEST (PresetRoad, AnAuditionKeepsTheRigBeforeItUntilARestoreLandsOrItIsKept)
{
    Road r;
    auto& road = r.road;
    const auto before = namedRig ("Before audition");
    r.travel (before, 0, 0);

    // Two auditions: the rig before the first stays the one to return to.
    for (const auto db : { -20.0f, -25.0f })
    {
        // beginAudition gets the already held rig when there is one, so across both auditions the
        // held rig stays the one from before the first. Each audition's finish reports audition
        // and clears auditionRequest.
        road.beginAudition (road.rigBeforeAudition().value_or (before));
        ASSERT_TRUE (road.request (withOutput (before, db), -1, -1, std::nullopt).wasOk());
        ASSERT_TRUE (road.awaitAudition());
        const auto status = r.settle();
        EXPECT_TRUE (road.syncPresetDestination (status).has_value());
        const auto finished = road.finish (status);
        EXPECT_EQ (finished.kind, Kind::landed);
        EXPECT_TRUE (finished.audition);
        EXPECT_EQ (road.auditionRequest(), 0u);
        ASSERT_TRUE (road.rigBeforeAudition().has_value());
        EXPECT_EQ (road.rigBeforeAudition()->outputDb, before.outputDb);
    }
    // While a rig before an audition is held, a new audition is refused.
    EXPECT_FALSE (road.beginAudition (withOutput (before, -30.0f))) << "an audition is already running";

    // The restore: it lands, says so and drops the rig it brought back.
    ASSERT_TRUE (road.request (*road.rigBeforeAudition(), -1, -1, std::nullopt).wasOk());
    // awaitRestore marks the pending request as the restore. Its landing reports restored, drops
    // the held rig and clears restoreRequest without adding history.
    ASSERT_TRUE (road.awaitRestore());
    EXPECT_TRUE (road.restoreUnderway());
    const auto landing = road.syncPresetDestination (r.settle());
    ASSERT_TRUE (landing.has_value());
    EXPECT_TRUE (landing->restored);
    EXPECT_FALSE (road.rigBeforeAudition().has_value());
    EXPECT_EQ (road.restoreRequest(), 0u);
    EXPECT_TRUE (road.history().getSteps().empty()) << "an audition and its restore are no edit";

    // Kept: one undo step from the rig before the audition to the one kept.
    EXPECT_TRUE (road.beginAudition (before));
    const auto kept = withOutput (before, -14.5f);
    // Keeping records a single step from the held rig to the kept one and drops the held rig. A
    // second keep with nothing held records nothing.
    road.keepAudition (kept);
    EXPECT_FALSE (road.rigBeforeAudition().has_value());
    ASSERT_EQ (road.history().getSteps().size(), 1u);
    EXPECT_EQ (road.history().getSteps()[0].after.outputDb, -14.5f);
    road.keepAudition (kept);
    EXPECT_EQ (road.history().getSteps().size(), 1u) << "without an audition nothing is recorded";
}

TEST (PresetRoad, TheAudibleReadBooksWhatLandedAndReportsItOnce)
{
    Road r;
    auto& road = r.road;
    std::vector<juce::String> landed;
    // onLanded collects every landing the road reports, so the test can check it fired exactly
    // once.
    road.onLanded = [&] (const PresetRoad::Landing& landing) { landed.push_back (landing.state.name); };

    ASSERT_TRUE (road.request (namedRig ("Heard"), 0, 1, std::nullopt).wasOk());
    // There is no explicit sync here. Reading audibleState after the engine settles is enough for
    // the road to book the landing, select slot 1 and call onLanded once, even though the rig is
    // read twice.
    r.settle();
    EXPECT_EQ (road.audibleState().name, "Heard");
    EXPECT_EQ (road.audibleStatus().state.name, "Heard");
    EXPECT_EQ (landed, std::vector<juce::String> { "Heard" });
    EXPECT_EQ (road.bank().selectedSlot, 1);
}

TEST (PresetRoad, ASaveUnderAnotherSlotMovesTheRigThereWithoutARequest)
{
    Road r;
    auto& road = r.road;
    const auto rig = namedRig ("Moved");
    r.travel (rig, 0, 0);
    r.travel (withOutput (rig, -2.0f), -1, -1, rig);
    ASSERT_EQ (road.history().getSteps().size(), 1u);
    const auto requests = road.requestCount();

    // relocate moves the selection to bank 4 slot 2 with the given rig and leaves no request
    // pending. It empties the undo history and raises requestCount by one.
    road.relocate (4, 2, withOutput (rig, -2.0f));
    EXPECT_EQ (road.bank().selectedBank, 4);
    EXPECT_EQ (road.bank().selectedSlot, 2);
    EXPECT_EQ (road.selectedPreset().outputDb, -2.0f);
    EXPECT_TRUE (road.history().getSteps().empty());
    EXPECT_EQ (road.requestCount(), requests + 1) << "what was offered before no longer applies";
    EXPECT_EQ (road.requested(), 0u);
}

} // namespace presetRoadTest
