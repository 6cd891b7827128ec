/*
 * Tests EditHistory with rigs that differ only in tempo, so a step's before and after read back as
 * plain numbers. The table-driven test replays record sequences and checks the step count, the
 * index and the outer tempos. Those sequences cover merging, a drag that returns to its start, a
 * restart on a discontinuity, the 64-step cap and an invalid rig. The second test walks the
 * two-phase undo and redo, where peek reads a target and commit applies it only with a matching
 * rig and a current generation.
 */
#include <gtest/gtest.h>

#include "app/EditHistory.h"

namespace editHistoryTest
{
using ombrel::EditHistory;
using ombrel::State;

namespace
{
/** A valid rig told apart by its tempo. */
State rig (int bpm)
{
    // The default State is taken as valid. The invalid case breaks it only by setting a negative
    // tempo.
    State state;
    state.bpm = (float) bpm;
    return state;
}

int bpmOf (const State& state) { return (int) state.bpm; }

struct Case
{
    const char* name;
    std::function<void (EditHistory&)> play;
    size_t steps;
    size_t index;
    int firstBefore;   // tempo of the first step's before, -1 when there are no steps
    int lastAfter;     // tempo of the last step's after
};
} // namespace

TEST (EditHistory, RecordsMergesAndRestarts)
{
    const Case cases[] = {
        { "identical texts record nothing",
          [] (EditHistory& h) { EXPECT_FALSE (h.record (rig (90), rig (90), false)); }, 0, 0, -1, -1 },
        { "a three-change drag is one step",
          [] (EditHistory& h) {
              // The first record, not mergeable, opens a step. The two mergeable ones extend it,
              // giving one step from 90 to 93.
              h.record (rig (90), rig (91), false);
              h.record (rig (91), rig (92), true);
              h.record (rig (92), rig (93), true);
          },
          1, 1, 90, 93 },
        { "a drag back to its start removes its step",
          [] (EditHistory& h) {
              h.record (rig (90), rig (91), false);
              // The history changed, so record reports true even though the step is gone.
              EXPECT_TRUE (h.record (rig (91), rig (90), true));
          },
          0, 0, -1, -1 },
        { "a merge after an undo drops the redo steps",
          [] (EditHistory& h) {
              h.record (rig (90), rig (91), false);
              h.record (rig (91), rig (92), false);
              ASSERT_TRUE (h.commitUndo (rig (91), h.getGeneration()));
              // After the undo the index is 1, so the merge cannot extend the undone 91→92 step.
              // The redo step is dropped and 91→95 becomes the second step.
              h.record (rig (91), rig (95), true);
          },
          2, 2, 90, 95 },
        { "a discontinuity restarts the history",
          [] (EditHistory& h) {
              h.record (rig (90), rig (91), false);
              h.record (rig (91), rig (92), false);
              // 120 is not the last step's end (92), so the history keeps only this step.
              h.record (rig (120), rig (121), false);
          },
          1, 1, 120, 121 },
        { "the 65th step drops the oldest",
          [] (EditHistory& h) {
              // These 65 records run from 60→61 to 124→125. The cap of 64 drops 60→61, so the
              // first before is 61.
              for (int i = 0; i < 65; ++i)
                  h.record (rig (60 + i), rig (61 + i), false);
          },
          64, 64, 61, 125 },
        { "an invalid rig is no step",
          [] (EditHistory& h) {
              auto broken = rig (90);
              broken.bpm = -1.0f;
              EXPECT_FALSE (h.record (broken, rig (91), false));
          },
          0, 0, -1, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditHistory history;
        history.reserve();
        c.play (history);
        EXPECT_EQ (history.getSteps().size(), c.steps);
        EXPECT_EQ (history.getIndex(), c.index);
        if (c.steps > 0)
        {
            EXPECT_EQ (bpmOf (history.getSteps().front().before), c.firstBefore);
            EXPECT_EQ (bpmOf (history.getSteps().back().after), c.lastAfter);
        }
    }
}

TEST (EditHistory, UndoAndRedoAreTwoPhaseAndGuardedByTheGeneration)
{
    EditHistory history;
    history.record (rig (90), rig (91), false);
    history.record (rig (91), rig (92), false);

    // peekUndo answers only when the given rig is the current step's end, and then returns that
    // step's before (91).
    EXPECT_FALSE (history.peekUndo (rig (91)).has_value()) << "the rig playing is not the step's end";
    ASSERT_TRUE (history.peekUndo (rig (92)).has_value());
    EXPECT_EQ (bpmOf (*history.peekUndo (rig (92))), 91);
    EXPECT_FALSE (history.peekRedo (rig (92)).has_value());

    // An undo requested, then overtaken by another edit: the stale commit changes nothing.
    const auto requested = history.getGeneration();
    history.record (rig (92), rig (93), false);
    // The new record bumped the generation, so the commit tagged with `requested` is stale and the
    // index stays 3.
    EXPECT_FALSE (history.commitUndo (rig (92), requested));
    EXPECT_EQ (history.getIndex(), 3u);

    const auto current = history.getGeneration();
    // The step being undone is 92→93, so only landing on 92 commits, and the index drops to 2.
    EXPECT_FALSE (history.commitUndo (rig (91), current)) << "landed rig differs from the step's start";
    ASSERT_TRUE (history.commitUndo (rig (92), current));
    EXPECT_EQ (history.getIndex(), 2u);
    ASSERT_TRUE (history.peekRedo (rig (92)).has_value());
    EXPECT_TRUE (history.commitRedo (rig (93), history.getGeneration()));
    EXPECT_EQ (history.getIndex(), 3u);

    const auto beforeClear = history.getGeneration();
    // Clearing bumps the generation, so any undo or redo commit requested before it is refused
    // afterwards.
    history.clear();
    EXPECT_TRUE (history.getSteps().empty());
    EXPECT_GT (history.getGeneration(), beforeClear);
}

} // namespace editHistoryTest
