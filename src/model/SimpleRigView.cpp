/*
 * Converts a rig whose voices are wired by a routing graph into the flat slot view of a simple
 * editor, and back again. supports decides whether the graph fits that view: at most one split,
 * with no split inside either of its paths. project flattens such a graph into present flags,
 * lanes and an order. restore rebuilds the voices and routing from an edited view, keeping the
 * base's step ids and split settings where it can and dropping MIDI bindings whose step is gone. A
 * rig without instance routing passes through both directions unchanged.
 */
#include "model/SimpleRigView.h"

#include "model/InstanceGraph.h"

#include <algorithm>
#include <set>

namespace ombrel
{
namespace
{

constexpr int slotCount = effectTypeCount;

bool isSplit (const RouteStep& step)
{
    // Any negative voice counts as a split here, while project handles only -1 as one.
    return step.voice < 0;
}

bool isSlot (int index)
{
    return index >= 0 && index < slotCount;
}

bool hasSimpleShape (const std::vector<RouteStep>& chain)
{
    int splits = 0;

    for (const auto& step : chain)
    {
        if (! isSplit (step))
            continue;

        // A second split in the top-level chain puts the graph outside the simple shape, and so
        // does any split inside a path.
        if (++splits > 1)
            return false;

        for (const auto* path : { &step.a, &step.b })
            if (std::any_of (path->begin(), path->end(), isSplit))
                return false;
    }

    return true;
}

// Searches depth first through both paths of every step and returns the first step that plays the
// voice.
const RouteStep* findStep (const std::vector<RouteStep>& chain, int voice)
{
    for (const auto& step : chain)
    {
        if (step.voice == voice)
            return &step;

        if (const auto* found = findStep (step.a, voice))
            return found;

        if (const auto* found = findStep (step.b, voice))
            return found;
    }

    return nullptr;
}

/** Calls `visit` for every top-level step and every step directly inside a top-level step's paths. */
template <typename Visit>
void forTopAndPathSteps (const std::vector<RouteStep>& chain, Visit&& visit)
{
    for (const auto& step : chain)
    {
        visit (step);
        for (const auto& inner : step.a) visit (inner);
        for (const auto& inner : step.b) visit (inner);
    }
}

int smallestUnusedId (const std::vector<RouteStep>& chain)
{
    std::set<int> used;
    forTopAndPathSteps (chain, [&] (const RouteStep& step) { used.insert (step.id); });

    // Counts up from 1 past each used id, so ids {1, 2, 4} give 3. Only top-level steps and steps
    // directly in their paths are looked at.
    int id = 1;
    while (used.count (id) != 0)
        ++id;
    return id;
}

int nextFreeId (const std::vector<RouteStep>& chain)
{
    int largest = 0;
    forTopAndPathSteps (chain, [&] (const RouteStep& step) { largest = std::max (largest, step.id); });
    // Ids {1, 2, 4} give 5, and an empty chain gives 1.
    return largest + 1;
}

/** The voice's own switch, the enabled flag of its block; false for a voice without a valid block. */
bool ownSwitch (const State& voice, bool& enabled)
{
    if (! isSlot (voice.instanceEffect))
        return false;

    enabled = voice.enabled[(size_t) voice.instanceEffect];
    return true;
}

/** The only edit a graph of another shape accepts: a last voice that no step plays yet, placed in the
    view, when the graph is simple apart from that voice. */
bool acceptsNewLastVoice (const State& base, const State& view)
{
    const auto n = (int) base.voices.size();

    // The last voice must exist, stay within the graph's voice limit, be present in the view, and
    // have no step yet.
    if (n == 0 || n > InstanceGraph::maxVoices || ! view.present[(size_t) (n - 1)]
        || SimpleRigView::node (base, n - 1) != nullptr)
        return false;

    // The test runs on a copy. Without the new voice the graph must be supported, and with a step
    // for the voice placed first it must still be supported.
    auto trial = base;
    trial.voices.pop_back();
    if (! SimpleRigView::supports (trial))
        return false;

    trial.voices.push_back (base.voices.back());

    RouteStep step;
    step.id = smallestUnusedId (trial.routing);
    step.voice = n - 1;
    trial.routing.insert (trial.routing.begin(), step);

    return SimpleRigView::supports (trial);
}

} // namespace

bool SimpleRigView::supports (const State& state)
{
    if (! state.instanceRouting)
        return true;

    return hasSimpleShape (state.routing) && InstanceGraph::valid (state);
}

const RouteStep* SimpleRigView::node (const State& state, int voice)
{
    return findStep (state.routing, voice);
}

State SimpleRigView::project (const State& state)
{
    if (! state.instanceRouting)
        return state;

    auto view = state;
    view.instanceRouting = false;
    view.voices.clear();
    view.routing.clear();
    view.parallel = false;
    view.splitOutputs = false;
    view.present.fill (false);
    view.lane.fill (0);

    const auto voiceCount = (int) state.voices.size();
    int position = 0;

    // A graph that does not pass `supports` may name more voices, or the same voice more often, than the
    // 36 slots and order positions hold; those extra entries are left out rather than written past the end.
    auto enter = [&] (int k, int lane)
    {
        // Voices beyond the state's list or beyond the slot count are skipped.
        if (k < 0 || k >= voiceCount || ! isSlot (k))
            return;

        view.present[(size_t) k] = true;
        bool enabled = false;
        // A voice without a valid block leaves the slot's enabled flag as it was copied from the
        // state.
        if (ownSwitch (state.voices[(size_t) k], enabled))
            view.enabled[(size_t) k] = enabled;
        view.lane[(size_t) k] = lane;

        if (position < slotCount)
            view.order[(size_t) position++] = k;
    };

    bool splitSeen = false;

    for (const auto& step : state.routing)
    {
        if (step.voice >= 0)
        {
            // Voices before the split go to lane 0 and voices after it to lane 3, which lets
            // restore put them back on the right side.
            enter (step.voice, splitSeen ? 3 : 0);
            continue;
        }

        // Only -1 is handled as a split; any other negative voice is ignored.
        if (step.voice != -1)
            continue;

        splitSeen = true;
        view.parallel = true;
        // The split's own settings move into the view's single set of parallel fields. If several
        // splits exist, the last one wins.
        view.splitOutputs = step.terminal;
        view.branchALevel = step.levelA;
        view.branchBLevel = step.levelB;
        view.routeA = step.routeA;
        view.routeB = step.routeB;

        for (const auto& inner : step.a)
            enter (inner.voice, 1);
        for (const auto& inner : step.b)
            enter (inner.voice, 2);
    }

    // After the played voices, the order lists every slot that is not present, in ascending slot
    // number.
    for (int slot = 0; slot < slotCount && position < slotCount; ++slot)
        if (! view.present[(size_t) slot])
            view.order[(size_t) position++] = slot;

    return view;
}

State SimpleRigView::restore (const State& base, const State& view)
{
    if (! base.instanceRouting)
        return view;

    // An unsupported graph is returned as it is, unless the only change is a newly added last
    // voice.
    if (! supports (base) && ! acceptsNewLastVoice (base, view))
        return base;

    auto result = base;
    result.voices.clear();
    result.routing.clear();

    std::array<int, slotCount> slotMap;
    slotMap.fill (-1);

    // Voices absent from the view are dropped. slotMap records each kept slot's new index, so
    // removing slot 1 from 0, 1, 2 maps slot 2 to index 1.
    for (int j = 0; j < (int) base.voices.size() && isSlot (j); ++j)
    {
        if (! view.present[(size_t) j])
            continue;

        slotMap[(size_t) j] = (int) result.voices.size();
        auto voice = base.voices[(size_t) j];
        // The view's enabled flag is written back into the voice's own block, the reverse of what
        // project does.
        if (isSlot (voice.instanceEffect))
            voice.enabled[(size_t) voice.instanceEffect] = view.enabled[(size_t) j];
        result.voices.push_back (std::move (voice));
    }

    // New steps get ids above every id in the top-level chain and its paths.
    int nextId = nextFreeId (base.routing);

    // Keeps the last split's id so that the rebuilt split keeps its identity. A value of 0 means
    // the base had no split.
    int splitId = 0;
    for (const auto& step : base.routing)
        if (isSplit (step))
            splitId = step.id;

    auto chainFor = [&] (int laneFilter)
    {
        std::vector<RouteStep> chain;

        for (int position = 0; position < slotCount; ++position)
        {
            const int slot = view.order[(size_t) position];
            // Slots are taken in view order, skipping entries that are out of range, absent, or
            // have no kept voice.
            if (! isSlot (slot) || ! view.present[(size_t) slot] || slotMap[(size_t) slot] == -1)
                continue;
            if (laneFilter != -1 && view.lane[(size_t) slot] != laneFilter)
                continue;

            RouteStep step;
            // A slot that already had a step keeps that step's id and settings. The lookup uses
            // the base's voice index, and the voice field is then renumbered through slotMap.
            if (const auto* existing = node (base, slot))
            {
                step.id = existing->id;
                step.a = existing->a;
                step.b = existing->b;
                step.levelA = existing->levelA;
                step.levelB = existing->levelB;
                step.routeA = existing->routeA;
                step.routeB = existing->routeB;
                step.terminal = existing->terminal;
            }
            else
            {
                step.id = nextId++;
            }

            step.voice = slotMap[(size_t) slot];
            chain.push_back (std::move (step));
        }

        return chain;
    };

    if (! view.parallel)
    {
        // Without a split, lanes are ignored and every present slot goes into one chain.
        result.routing = chainFor (-1);
    }
    else
    {
        result.routing = chainFor (0);

        RouteStep split;
        split.id = splitId > 0 ? splitId : nextId++;
        split.voice = -1;
        split.a = chainFor (1);
        split.b = chainFor (2);
        split.levelA = view.branchALevel;
        split.levelB = view.branchBLevel;
        split.routeA = view.routeA;
        split.routeB = view.routeB;
        split.terminal = view.splitOutputs;
        result.routing.push_back (std::move (split));

        // Lane 3 voices follow the split, restoring the chain that came after it.
        for (auto& step : chainFor (3))
            result.routing.push_back (std::move (step));
    }

    // Bindings addressed to a step that no longer plays a voice would point at nothing.
    std::set<int> liveIds;
    // Collects the ids of steps that still play a voice. A binding with instanceId 0 is not tied
    // to a step and is kept.
    for (int v = 0; v < (int) result.voices.size(); ++v)
        if (const auto* step = node (result, v))
            liveIds.insert (step->id);

    auto& bindings = result.midiBindings;
    bindings.erase (std::remove_if (bindings.begin(), bindings.end(),
                                    [&] (const MidiBinding& b) { return b.instanceId != 0 && liveIds.count (b.instanceId) == 0; }),
                    bindings.end());

    return result;
}

} // namespace ombrel
