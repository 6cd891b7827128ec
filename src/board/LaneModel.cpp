#include "board/LaneModel.h"

#include "model/ModelCatalog.h"

#include <algorithm>
#include <vector>

namespace ombrel
{
namespace
{
bool isSlot (int slot)
{
    return slot >= 0 && slot < effectTypeCount;
}

constexpr int amplifierSlot = typeNumber (EffectType::amplifier);
constexpr int cabinetSlot = typeNumber (EffectType::cabinet);
constexpr float silentLevel = 0.001f;
} // namespace

int selectedModel (const State& state, int type)
{
    return modelIdOf (state, type);
}

bool hasEffectsInLane (const State& state, int lane)
{
    for (int slot = 0; slot < effectTypeCount; ++slot)
        if (state.present[(size_t) slot] && state.lane[(size_t) slot] == lane)
            return true;

    return false;
}

void configureParallelState (State& state, int selectedSlot)
{
    state.parallel = true;
    state.splitOutputs = true;
    state.routeA = 1;
    state.routeB = 2;
    state.branchALevel = 1.0f;
    state.branchBLevel = 1.0f;

    int lastPosition = -1;
    int ampCabPosition = -1;
    int selectedPosition = -1;

    for (int position = 0; position < effectTypeCount; ++position)
    {
        const int slot = state.order[(size_t) position];

        if (! isSlot (slot) || ! state.present[(size_t) slot])
            continue;

        lastPosition = position;

        // The test is on the slot index, so in a graph view it follows voices 4 and 5.
        if (slot == amplifierSlot || slot == cabinetSlot)
            ampCabPosition = position;

        if (slot == selectedSlot)
            selectedPosition = position;
    }

    const bool afterAmpCab = ampCabPosition >= 0 && ampCabPosition < lastPosition;
    const int splitPoint = afterAmpCab ? ampCabPosition : (selectedPosition >= 0 ? selectedPosition - 1 : -1);

    for (int position = 0; position < effectTypeCount; ++position)
    {
        const int slot = state.order[(size_t) position];

        if (isSlot (slot))
            state.lane[(size_t) slot] = position <= splitPoint ? 0 : 1;
    }
}

void placeEffectState (State& state, int slot, int lane, int before)
{
    if (! isSlot (slot))
        return;

    // Whether a silent, empty path of a merged split is being filled is decided before anything moves.
    const bool merged = state.parallel && ! state.splitOutputs;
    const bool rebalance = merged
                           && ((lane == 2 && ! hasEffectsInLane (state, 2) && state.branchBLevel <= silentLevel)
                               || (lane == 1 && ! hasEffectsInLane (state, 1) && state.branchALevel <= silentLevel));

    const bool wasPresent = state.present[(size_t) slot];
    state.present[(size_t) slot] = true;

    if (! wasPresent)
        state.enabled[(size_t) slot] = true;

    if (state.parallel || ! wasPresent)
        state.lane[(size_t) slot] = juce::jlimit (0, 3, lane);

    if (before != slot)
    {
        std::vector<int> rest;
        rest.reserve ((size_t) effectTypeCount);

        for (int entry : state.order)
            if (entry != slot)
                rest.push_back (entry);

        rest.insert (std::find (rest.begin(), rest.end(), before), slot);

        // An order that held the slot more than once, or not at all, is left as it is rather than cut or
        // overrun; the rig's validation refuses it anyway.
        if (rest.size() == state.order.size())
            std::copy (rest.begin(), rest.end(), state.order.begin());
    }

    if (rebalance)
    {
        const bool pathA = hasEffectsInLane (state, 1);
        const bool pathB = hasEffectsInLane (state, 2);
        state.branchALevel = ! pathA ? 0.0f : (pathB ? 0.5f : 1.0f);
        state.branchBLevel = ! pathB ? 0.0f : (pathA ? 0.5f : 1.0f);
    }
}

} // namespace ombrel
