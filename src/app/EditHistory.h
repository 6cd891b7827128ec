#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/State.h"

namespace ombrel
{

/** The workspace's undo history: at most 64 steps of a rig before and after an edit, compared as preset JSON text.
    Message thread only; nothing is written to disk.

    An undo or redo is two-phase: the caller peeks at the target, requests it as a preset and remembers the
    generation; once the request has landed it commits, and the commit is refused when the history changed
    meanwhile or the landed rig is not exactly the step's end. */
class EditHistory
{
public:
    static constexpr size_t maximumSteps = 64;

    struct Step
    {
        State before;
        State after;
        juce::String beforeJson;
        juce::String afterJson;
    };

    /** The text every comparison of rigs uses: the preset document on one line, at most 15 decimal places. */
    static juce::String jsonText (const State& state);

    void reserve() { steps.reserve (maximumSteps); }

    /** Records an edit; mergeable continues the last step (a drag). False when nothing was recorded: an invalid
        rig, or an edit that changes nothing. An edit that does not continue the history restarts it. */
    bool record (const State& before, const State& after, bool mergeable);

    std::optional<State> peekUndo (const State& current) const;
    std::optional<State> peekRedo (const State& current) const;

    bool commitUndo (const State& landed, std::uint64_t expectedGeneration);
    bool commitRedo (const State& landed, std::uint64_t expectedGeneration);

    /** Drops every step; the generation still moves so that undo or redo requests in flight are ignored. */
    void clear();

    const std::vector<Step>& getSteps() const noexcept { return steps; }
    size_t getIndex() const noexcept { return index; }
    std::uint64_t getGeneration() const noexcept { return generation; }

private:
    std::vector<Step> steps;
    size_t index = 0;
    std::uint64_t generation = 0;
};

} // namespace ombrel
