/*
 * Builds the flat parameter block from the root of a State by copying the routing arrays and
 * scalars, then every member the three shared lists name, leaving the generation unstamped.
 */
#include "model/Parameters.h"

#include <algorithm>
#include <iterator>

namespace ombrel
{

Parameters Parameters::from (const State& state) noexcept
{
    Parameters block;
    block.product = static_cast<int> (state.product);
    block.generation = 0;
    std::copy (std::begin (state.order), std::end (state.order), std::begin (block.order));
    std::copy (std::begin (state.enabled), std::end (state.enabled), std::begin (block.enabled));
    std::copy (std::begin (state.present), std::end (state.present), std::begin (block.present));
    std::copy (std::begin (state.lane), std::end (state.lane), std::begin (block.lane));
    block.parallel = state.parallel;
    block.splitOutputs = state.splitOutputs;
    block.routeA = state.routeA;
    block.routeB = state.routeB;

// Each list expands to one assignment per member, so a member added to a list is copied here with
// no edit.
#define OMBREL_COPY_MEMBER(name) block.name = state.name;
    OMBREL_PARAMETER_FLOATS (OMBREL_COPY_MEMBER)
    OMBREL_PARAMETER_INTS (OMBREL_COPY_MEMBER)
    OMBREL_PARAMETER_BOOLS (OMBREL_COPY_MEMBER)
#undef OMBREL_COPY_MEMBER
    return block;
}

} // namespace ombrel
