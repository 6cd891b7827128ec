#pragma once

#include "model/State.h"

#include <initializer_list>

namespace korvane::test
{

/** A valid graph of voices of the given effect types in series, on steps 1, 2, 3, ... */
inline ombrel::State graphOf (std::initializer_list<int> effects)
{
    ombrel::State graph;
    graph.instanceRouting = true;
    for (const auto type : effects)
    {
        ombrel::RouteStep step;
        step.id = static_cast<int> (graph.voices.size()) + 1;
        step.voice = static_cast<int> (graph.voices.size());
        graph.routing.push_back (step);
        graph.voices.emplace_back();
        graph.voices.back().instanceEffect = type;
    }
    return graph;
}

} // namespace korvane::test
