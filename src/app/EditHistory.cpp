/*
 * Keeps a capped list of before-and-after rigs with a cursor. Steps below the index can be undone,
 * and the step at the index can be redone. Every comparison uses the preset JSON text, and each
 * change bumps the generation that a pending undo or redo must still match when it commits.
 */
#include "app/EditHistory.h"

#include "model/Json.h"
#include "model/PresetCodec.h"

namespace ombrel
{

juce::String EditHistory::jsonText (const State& state)
{
    return Json::toText (Preset::encode (state));
}

bool EditHistory::record (const State& before, const State& after, bool mergeable)
{
    if (! Preset::valid (before) || ! Preset::valid (after))
        return false;

    auto beforeJson = jsonText (before);
    auto afterJson = jsonText (after);

    if (beforeJson == afterJson)
        return false;

    // An empty history always continues. Otherwise the edit's start must equal the end of the step
    // below the cursor or, at index zero, the start of the first step.
    const bool continues = index > 0 ? beforeJson == steps[index - 1].afterJson
                                     : (steps.empty() || beforeJson == steps.front().beforeJson);

    if (! continues)
    {
        steps.clear();
        index = 0;
    }
    else if (mergeable && index == steps.size() && index > 0)
    {
        auto& last = steps.back();
        last.after = after;
        last.afterJson = std::move (afterJson);

        // A gesture that returned to where it started is no step at all.
        if (last.beforeJson == last.afterJson)
        {
            steps.pop_back();
            --index;
        }

        ++generation;
        return true;
    }
    else
    {
        // A new step after undos drops every redo. With three steps and index one, the second and
        // third steps go.
        steps.erase (steps.begin() + (std::ptrdiff_t) index, steps.end());
    }

    // At 64 steps the oldest is dropped and the index moves down with it, so the new step lands at
    // the end.
    if (steps.size() >= maximumSteps)
    {
        steps.erase (steps.begin());
        --index;
    }

    steps.push_back (Step { before, after, std::move (beforeJson), std::move (afterJson) });
    ++index;
    ++generation;
    return true;
}

std::optional<State> EditHistory::peekUndo (const State& current) const
{
    // Undo is offered only while the current rig is exactly the end of the step below the cursor.
    // A change that was not recorded leaves both peeks empty.
    if (index > 0 && Preset::valid (current) && jsonText (current) == steps[index - 1].afterJson)
        return steps[index - 1].before;
    return std::nullopt;
}

std::optional<State> EditHistory::peekRedo (const State& current) const
{
    if (index < steps.size() && Preset::valid (current) && jsonText (current) == steps[index].beforeJson)
        return steps[index].after;
    return std::nullopt;
}

bool EditHistory::commitUndo (const State& landed, std::uint64_t expectedGeneration)
{
    // The generation read when the request was sent must not have moved. A record or clear in the
    // meantime refuses the commit.
    if (expectedGeneration != generation || index == 0 || ! Preset::valid (landed)
        || jsonText (landed) != steps[index - 1].beforeJson)
        return false;

    --index;
    ++generation;
    return true;
}

bool EditHistory::commitRedo (const State& landed, std::uint64_t expectedGeneration)
{
    if (expectedGeneration != generation || index >= steps.size() || ! Preset::valid (landed)
        || jsonText (landed) != steps[index].afterJson)
        return false;

    ++index;
    ++generation;
    return true;
}

void EditHistory::clear()
{
    steps.clear();
    index = 0;
    ++generation;
}

} // namespace ombrel
