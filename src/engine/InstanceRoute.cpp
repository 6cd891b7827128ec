/*
 * Compiles a graph preset's route into a tree of runtime steps and renders audio through it.
 * compileSteps builds each instance entry as a private Engine::Impl prepared with that voice's
 * state. It builds each split as two compiled sub-branches with their own buffers and alignment
 * lines. It throws on a bad voice index, a failed model load, or branches too far apart in
 * latency. renderRoute walks the steps in order on the block in place: instances process it
 * directly, while splits copy it into both branches, recurse, delay the faster branch and mix the
 * two back. applyVoiceControls refreshes instance parameters and split latencies per block;
 * latencyOf and routeHasTail read those live parameters.
 */
#include "engine/InstanceRoute.h"

#include <algorithm>
#include <stdexcept>

#include "engine/ModelSlots.h"

namespace ombrel
{
namespace
{
using RuntimeStep = Engine::Impl::RuntimeStep;

constexpr int delayType = typeNumber (EffectType::delay);
constexpr int reverbType = typeNumber (EffectType::reverb);
// Two samples above the limit, because LatencyAlignment only delays up to its line size minus 2: a
// line of 8194 samples allows the full 8192.
constexpr int splitLineSize = RuntimeStep::alignmentLimit + 2;

bool instanceEnabled (const RuntimeStep& step) noexcept
{
    // The type is range-checked before it indexes the enabled flags, and a step without a rig, as
    // every split is, counts as disabled.
    return step.rig != nullptr && step.type >= 0 && step.type < Engine::Impl::typeCount
           && step.rig->currentParameters.enabled[step.type];
}

void loadInstanceModel (Engine::Impl& rig, ModelSlots::Slot slot, const juce::String& path)
{
    // A failed load becomes an exception so that the whole compile unwinds through compileRoute.
    if (const auto result = ModelSlots::load (rig, slot, path); result.failed())
        throw std::runtime_error (result.getErrorMessage().toStdString());
}
} // namespace

int RuntimeStep::latencyOf (const std::vector<RuntimeStep>& branch) noexcept
{
    int latency = 0;
    for (const auto& step : branch)
    {
        // A split adds its longer branch, because rendering delays the shorter one to match, and a
        // disabled instance adds nothing. Example: an instance of 64 samples followed by a split
        // with branches of 128 and 0 gives 192.
        if (step.voice < 0)
            latency += std::max (step.latencyA, step.latencyB);
        else if (instanceEnabled (step))
            latency += step.rig->effectLatency (step.type, step.rig->currentParameters);
    }
    return latency;
}

void RuntimeStep::requireAlignable (int latencyA, int latencyB)
{
    // Example: branches of 10000 and 1000 samples differ by 9000, above the 8192 limit, and throw.
    if (std::abs (latencyA - latencyB) > alignmentLimit)
        throw std::runtime_error ("Parallel latency exceeds the compensation limit.");
}

namespace
{
/** The compiled form of `steps` for the rig `owner`, whose format and engine the instance rigs
    take. */
std::vector<RuntimeStep> compileSteps (Engine::Impl& owner, const std::vector<RouteStep>& steps, const State& state)
{
    const auto blockSize = owner.blockSize;
    std::vector<RuntimeStep> compiled;
    compiled.reserve (steps.size());

    for (const auto& source : steps)
    {
        RuntimeStep step;
        if (source.voice < 0)
        {
            // Branches are compiled before their latencies are taken, since latencyOf asks their
            // instance rigs.
            step.a = compileSteps (owner, source.a, state);
            step.b = compileSteps (owner, source.b, state);
            step.bufferA.setSize (2, blockSize);
            step.bufferB.setSize (2, blockSize);
            step.alignA.prepare (splitLineSize);
            step.alignB.prepare (splitLineSize);
            step.levelA = source.levelA;
            step.levelB = source.levelB;
            step.routeA = source.routeA;
            step.routeB = source.routeB;
            step.terminal = source.terminal;
            step.latencyA = RuntimeStep::latencyOf (step.a);
            step.latencyB = RuntimeStep::latencyOf (step.b);
            // Checked only at compile time; a later change of latency is held within the line by
            // LatencyAlignment's own clamp.
            RuntimeStep::requireAlignable (step.latencyA, step.latencyB);
        }
        else
        {
            // A voice the preset does not have cannot be played; never read past the voices.
            if ((size_t) source.voice >= state.voices.size())
                throw std::runtime_error ("Invalid preset parameters or routing.");

            const auto& voiceState = state.voices[(size_t) source.voice];
            // The instance plays only this voice's own effect type, so at most one model is loaded
            // below, and only for that type in the modes tested.
            step.type = voiceState.instanceEffect;
            step.voice = source.voice;
            // Each instance gets its own rig on the owner's engine, prepared at the owner's sample
            // rate and block size, so it holds parameters of its own.
            step.rig = std::make_unique<Engine::Impl> (owner.engine, false);
            step.rig->prepare (owner.sampleRate, blockSize, voiceState);

            if (step.type == ModelSlots::amplifierType && voiceState.ampMode == 3)
                loadInstanceModel (*step.rig, ModelSlots::amplifier, voiceState.namPath);
            else if (step.type == ModelSlots::cabinetType && voiceState.cabMode == 2)
                loadInstanceModel (*step.rig, ModelSlots::cabinet, voiceState.irPath);
            else if (step.type == ModelSlots::pedalType)
                loadInstanceModel (*step.rig, ModelSlots::pedal, voiceState.namZododPath);

            // Recorded on the owner at compile time from the preset's enabled flags; routeHasTail
            // answers the same question from the live parameters.
            if ((step.type == delayType || step.type == reverbType) && voiceState.enabled[(size_t) step.type])
                owner.routeHasDelayOrReverb = true;
        }
        compiled.push_back (std::move (step));
    }
    return compiled;
}
} // namespace

void Engine::Impl::compileRoute (const std::vector<RouteStep>& steps, const State& state)
{
    // Compiled aside first: a failure leaves no half-built route behind.
    route = compileSteps (*this, steps, state);
}

void Engine::Impl::renderRoute (std::vector<RuntimeStep>& steps, juce::AudioBuffer<float>& buffer, float bpm,
                                NodeSignalAnalyser* nodes) noexcept
{
    const auto n = buffer.getNumSamples();
    // Splits handle at most two channels, the number their branch buffers were sized for.
    const auto channels = std::min (buffer.getNumChannels(), 2);

    // Along a run of voices each one's input is the output the voice before it has just measured.
    bool inputMeasured = false;
    for (auto& step : steps)
    {
        if (step.voice >= 0)
        {
            if (step.rig == nullptr)
                continue;
            auto& instance = *step.rig;
            instance.currentParameters.bpm = bpm;
            instance.processMeasuredEffect (buffer, step.type, instance.currentParameters, nodes, step.voice, inputMeasured);
            inputMeasured = true;
            continue;
        }
        // Cleared at every split, since after the mix the buffer no longer holds what the last
        // voice measured.
        inputMeasured = false;

        auto branchA = viewOf (step.bufferA, channels, n);
        auto branchB = viewOf (step.bufferB, channels, n);
        // A cleared block is passed on as cleared branches instead of copying silence.
        if (buffer.hasBeenCleared())
        {
            branchA.clear();
            branchB.clear();
        }
        else
        {
            for (int k = 0; k < channels; ++k)
            {
                branchA.copyFrom (k, 0, buffer, k, 0, n);
                branchB.copyFrom (k, 0, buffer, k, 0, n);
            }
        }
        // Each branch renders in its own buffer with the same bpm and node analyser, recursing for
        // nested splits.
        renderRoute (step.a, branchA, bpm, nodes);
        renderRoute (step.b, branchB, bpm, nodes);

        // Branches that end at different outputs meet nowhere, so they are not lined up.
        const bool separate = step.terminal || (step.routeA != 0 && step.routeB != 0 && step.routeA != step.routeB);
        // Example: latencies A 128 and B 0 delay A by 0 and B by 128, so both leave the split 128
        // samples late, the amount latencyOf charges to the split.
        const auto longest = std::max (step.latencyA, step.latencyB);
        step.alignA.process (branchA, separate ? 0 : longest - step.latencyA);
        step.alignB.process (branchB, separate ? 0 : longest - step.latencyB);

        // For a mono block last is 0, so the fold below reads channel 0 twice and the mono value
        // is just the level times that sample.
        const auto last = std::max (channels - 1, 0);
        for (int j = 0; j < n && channels > 0; ++j)
        {
            const auto monoA = step.levelA * (branchA.getSample (0, j) + branchA.getSample (last, j)) * 0.5f;
            const auto monoB = step.levelB * (branchB.getSample (0, j) + branchB.getSample (last, j)) * 0.5f;
            for (int k = 0; k < channels; ++k)
            {
                // Route 0 keeps the branch in stereo, scaled by its level; route r folds the
                // branch to mono and puts it on channel r - 1 alone. Example: routeA 1 and routeB
                // 2 send A's mono to the left channel and B's to the right.
                const auto fromA = step.routeA == 0 ? step.levelA * branchA.getSample (k, j)
                                                    : (k == step.routeA - 1 ? monoA : 0.0f);
                const auto fromB = step.routeB == 0 ? step.levelB * branchB.getSample (k, j)
                                                    : (k == step.routeB - 1 ? monoB : 0.0f);
                buffer.setSample (k, j, fromA + fromB);
            }
        }
        // The mixed samples were written directly, so the cleared flag must be dropped.
        buffer.setNotClear();
    }
}

void Engine::Impl::applyVoiceControls (std::vector<RuntimeStep>& steps, const std::array<Parameters, 32>& blockArray,
                                       std::uint64_t generation) noexcept
{
    for (auto& step : steps)
    {
        if (step.voice >= 0)
        {
            // Only entries stamped with this block's generation are taken; an instance whose voice
            // lies past the 32 entries, or whose entry was not updated, keeps its parameters.
            if (step.rig != nullptr && step.voice < (int) blockArray.size()
                && blockArray[(size_t) step.voice].generation == generation)
                step.rig->currentParameters = blockArray[(size_t) step.voice];
            continue;
        }

        applyVoiceControls (step.a, blockArray, generation);
        applyVoiceControls (step.b, blockArray, generation);
        // Switching an instance on or off changes its branch's latency, and so the alignment, at once.
        step.latencyA = RuntimeStep::latencyOf (step.a);
        step.latencyB = RuntimeStep::latencyOf (step.b);
    }
}

bool Engine::Impl::routeHasTail (const std::vector<RuntimeStep>& steps) noexcept
{
    for (const auto& step : steps)
    {
        if (step.voice >= 0)
        {
            // Any enabled delay or reverb instance, at any depth, gives the route a tail.
            if ((step.type == delayType || step.type == reverbType) && instanceEnabled (step))
                return true;
        }
        else if (routeHasTail (step.a) || routeHasTail (step.b))
        {
            return true;
        }
    }
    return false;
}

} // namespace ombrel
