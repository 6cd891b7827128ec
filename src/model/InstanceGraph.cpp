/*
 * Validates, serializes and builds the routing graph of a multi-instance rig. In that graph each
 * voice is a flat State for one effect type, and each routing step either plays one voice or
 * splits into two branch chains. decode reads the JSON that encode writes, and valid then checks
 * the result against the InstanceGraph limits by running a GraphWalk over State::routing. migrate
 * turns a flat rig into a graph by giving each present block its own voice and step, then pointing
 * MIDI bindings at the new step ids.
 */
#include "model/InstanceGraph.h"

#include "model/EffectNames.h"
#include "model/JsonKinds.h"
#include "model/ModelFiles.h"
#include "model/ModelCatalog.h"
#include "model/Preset.h"

#include <cmath>
#include <set>

namespace ombrel
{
namespace
{

bool runsNamCapture (const State& voice) noexcept
{
    // Voices that pass this test are counted by valid against maxNamVoices.
    return playsNamCapture (voice.instanceEffect, voice.ampMode);
}

// One walk covers a whole State. ids, used and splits are shared by every nested chain, so unique
// ids, single use of each voice and the split limit hold across the graph, not per chain.
struct GraphWalk
{
    const State& graph;
    std::set<int> ids;
    std::vector<bool> used;
    int splits = 0;

    explicit GraphWalk (const State& g) : graph (g), used (g.voices.size(), false) {}

    bool chain (const std::vector<RouteStep>& steps, int depth)
    {
        if ((int) steps.size() > InstanceGraph::maxChainSteps)
            return false;

        for (size_t i = 0; i < steps.size(); ++i)
        {
            const auto& step = steps[i];

            if (step.id < 1 || step.id > InstanceGraph::maxStepId || ! ids.insert (step.id).second)
                return false;

            // A voice step is an index into State::voices. It must be in range and not yet used,
            // and it must be a leaf with no branches and no terminal flag.
            if (step.voice >= 0)
            {
                if ((size_t) step.voice >= used.size() || used[(size_t) step.voice])
                    return false;

                used[(size_t) step.voice] = true;

                if (! step.a.empty() || ! step.b.empty() || step.terminal)
                    return false;
            }
            else if (step.voice == -1)
            {
                // splits counts every split in the graph. Splits may sit only at depth 0 or 1, so
                // a branch of a depth-1 split (depth 2) can hold voice steps only.
                if (splits++ >= InstanceGraph::maxSplits || depth > 1)
                    return false;

                if (! std::isfinite (step.levelA) || ! std::isfinite (step.levelB)
                    || step.levelA < 0.0f || step.levelA > 1.0f || step.levelB < 0.0f || step.levelB > 1.0f
                    || step.routeA < 0 || step.routeA > 2 || step.routeB < 0 || step.routeB > 2)
                    return false;

                // A split nested inside a branch must use route 0 on both sides and cannot be
                // terminal.
                if (depth == 1 && (step.routeA != 0 || step.routeB != 0 || step.terminal))
                    return false;

                // A terminal top-level split must be the chain's last step and must route its
                // branches to 1 and 2.
                if (depth == 0 && step.terminal
                    && (i + 1 != steps.size() || step.routeA != 1 || step.routeB != 2))
                    return false;

                if (! chain (step.a, depth + 1) || ! chain (step.b, depth + 1))
                    return false;
            }
            else
            {
                // Any voice value below -1 makes the graph invalid.
                return false;
            }
        }

        return true;
    }

    bool allVoicesUsed() const
    {
        for (bool u : used)
            if (! u)
                return false;

        return true;
    }
};

bool intKey (const juce::var& object, const char* key, int& out)
{
    const auto& value = object[key];

    // Only what jsonKind calls an int is accepted; nothing is converted from another kind.
    if (! jsonKind::isInt (value))
        return false;

    out = jsonKind::toInt (value);
    return true;
}

bool levelKey (const juce::var& object, const char* key, float& out)
{
    const auto& value = object[key];

    // An integer literal such as 1 counts as a level. The 0..1 range is checked later by
    // GraphWalk, not here.
    if (! jsonKind::isDouble (value) && ! jsonKind::isInt (value))
        return false;

    out = (float) static_cast<double> (value);
    return true;
}

bool decodePath (const juce::var& value, std::vector<RouteStep>& path, int depth)
{
    if (! jsonKind::isArray (value))
        return false;

    // This return comes before decode's depth check. Without it, a depth-2 voice step with "a": []
    // would fail, because its branches sit at depth 3, above maxDepth 2.
    if (value.size() == 0)
        return true;

    return InstanceGraph::decode (value, path, depth);
}

juce::String voiceName (const State& state, int type)
{
    if (const auto* model = findModel (type, state.product, modelIdOf (state, type)))
        return model->name;

    return effectTypeName (type);
}

struct Migration
{
    const State& source;
    State& result;
    int nextId = 1;

    // A filter of -1 takes every present block, while 0..3 takes only the blocks on that lane.
    // Steps follow source.order, and out-of-range or absent types are skipped.
    std::vector<RouteStep> lane (int filter)
    {
        std::vector<RouteStep> chain;

        for (int position = 0; position < effectTypeCount; ++position)
        {
            const int type = source.order[(size_t) position];

            if (type < 0 || type >= effectTypeCount || ! source.present[(size_t) type])
                continue;

            if (filter != -1 && source.lane[(size_t) type] != filter)
                continue;

            // Each voice starts as a full copy of the source and is then reduced to a flat,
            // single-effect State.
            State voice = source;
            voice.midiBindings.clear();
            voice.parallel = false;
            voice.splitOutputs = false;
            voice.present.fill (false);
            voice.present[(size_t) type] = true;
            voice.instanceEffect = type;
            voice.name = voiceName (source, type);

            // A voice keeps only its own type's model file path.
            for (const auto& rule : modelFileRules)
                if (typeNumber (rule.type) != type)
                    modelFilePath (voice, rule) = {};

            RouteStep step;
            // nextId and the voice index carry across lane calls, so ids and voice indices follow
            // the order in which migrate calls lane.
            step.id = nextId++;
            step.voice = (int) result.voices.size();

            // result.midiBindings began as the source's bindings. Any binding whose target belongs
            // to this type now points at the new step.
            for (auto& binding : result.midiBindings)
                if (effectOwnsParameter (type, binding.target))
                    binding.instanceId = step.id;

            result.voices.push_back (std::move (voice));
            chain.push_back (std::move (step));
        }

        return chain;
    }
};

} // namespace

juce::var InstanceGraph::encode (const std::vector<RouteStep>& chain)
{
    juce::Array<juce::var> steps;

    for (const auto& step : chain)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", step.id);
        object->setProperty ("voice", step.voice);
        object->setProperty ("a", encode (step.a));
        object->setProperty ("b", encode (step.b));
        object->setProperty ("levelA", (double) step.levelA);
        object->setProperty ("levelB", (double) step.levelB);
        object->setProperty ("routeA", step.routeA);
        object->setProperty ("routeB", step.routeB);
        object->setProperty ("terminal", step.terminal);
        steps.add (juce::var (object));
    }

    return juce::var (steps);
}

bool InstanceGraph::decode (const juce::var& value, std::vector<RouteStep>& chain, int depth)
{
    if (depth > maxDepth || ! jsonKind::isArray (value))
        return false;

    const auto* elements = value.getArray();

    // The maxChainSteps limit is checked before any element is read.
    if (elements->size() > maxChainSteps)
        return false;

    for (const auto& element : *elements)
    {
        if (! jsonKind::isObject (element))
            return false;

        RouteStep step;

        if (! intKey (element, "id", step.id) || ! intKey (element, "voice", step.voice)
            || ! intKey (element, "routeA", step.routeA) || ! intKey (element, "routeB", step.routeB))
            return false;

        // terminal must be a real bool; a missing key or a number is refused.
        const auto& terminal = element["terminal"];

        if (! jsonKind::isBool (terminal))
            return false;

        step.terminal = (bool) terminal;

        if (! levelKey (element, "levelA", step.levelA) || ! levelKey (element, "levelB", step.levelB))
            return false;

        if (! decodePath (element["a"], step.a, depth + 1) || ! decodePath (element["b"], step.b, depth + 1))
            return false;

        chain.push_back (std::move (step));
    }

    return true;
}

bool InstanceGraph::valid (const State& state)
{
    // A flat State passes only when it carries no graph data at all.
    if (! state.instanceRouting)
        return state.voices.empty() && state.routing.empty();

    if ((int) state.voices.size() > maxVoices)
        return false;

    int namVoices = 0;

    for (const auto& voice : state.voices)
    {
        // Each voice must itself be flat, use the rig's product and name a type in 0..35.
        if (voice.instanceRouting || ! voice.voices.empty() || ! voice.routing.empty()
            || voice.product != state.product || voice.instanceEffect < 0 || voice.instanceEffect >= effectTypeCount)
            return false;

        if (! Preset::valid (voice))
            return false;

        if (runsNamCapture (voice))
            ++namVoices;
    }

    if (namVoices > maxNamVoices)
        return false;

    GraphWalk walk (state);
    // The walk must finish before allVoicesUsed, since it is the walk that marks the used voices.
    return walk.chain (state.routing, 0) && walk.allVoicesUsed();
}

State InstanceGraph::migrate (const State& state)
{
    if (state.instanceRouting)
        return state;

    State result = state;
    result.instanceRouting = true;

    Migration migration { state, result };

    if (! state.parallel)
    {
        result.routing = migration.lane (-1);
        return result;
    }

    auto routing = migration.lane (0);

    // The split id is taken after lane 0 and before lanes 1 and 2. For example, with gate on lane
    // 0, delay on lane 1 and reverb on lane 2, the ids are 1 for gate, 2 for the split, 3 for
    // delay and 4 for reverb.
    RouteStep split;
    split.id = migration.nextId++;
    split.voice = -1;
    split.a = migration.lane (1);
    split.b = migration.lane (2);
    split.levelA = state.branchALevel;
    split.levelB = state.branchBLevel;
    split.routeA = state.routeA;
    split.routeB = state.routeB;
    split.terminal = state.splitOutputs;
    routing.push_back (std::move (split));

    // Lane 3 blocks follow the split in the top chain.
    for (auto& step : migration.lane (3))
        routing.push_back (std::move (step));

    result.routing = std::move (routing);
    return result;
}

} // namespace ombrel
