#pragma once

#include "model/State.h"

namespace ombrel
{

/** Shows a graph rig of simple shape (one chain with at most one split whose paths hold no split) as a
    flat rig, so the signal board can edit it, and carries the edits back. In the flat view, slot k of
    the per-type arrays stands for voice k of the graph. */
namespace SimpleRigView
{
    /** True for a flat State, and for a valid graph State of simple shape. */
    bool supports (const State& state);

    /** The flat view of a graph State; a flat State is returned unchanged. */
    State project (const State& state);

    /** The graph State `base` with the layout of the edited `view` carried over: which voices remain,
        their switches, their order and lanes, and the split. Returns `base` unchanged when the view
        cannot be applied, and `view` when `base` is flat. */
    State restore (const State& base, const State& view);

    /** The first step of the State's graph that plays the voice (depth first: a step, then its path A,
        then its path B), or null. */
    const RouteStep* node (const State& state, int voice);
}

} // namespace ombrel
