/*
 * Renders one block through a single rig. processRig sanitises and trims the input, applies the
 * input correction EQ and measures the result, and keeps a dry copy for bypass. It then fades
 * across layout changes and renders either the compiled instance route or the fixed chain, and
 * last applies per-sample output gain, layout fade and bypass mix. renderFixedChain walks
 * activeLayout's order either serially or as lanes: lane 0 before the split, lanes 1 and 2 on
 * copies, aligned for latency and merged by mergeLanes, then lane 3. runAbsentBlocks keeps absent
 * time-based blocks running on silence so their state winds down.
 */
#include "engine/EngineImpl.h"

#include <algorithm>
#include <cmath>

#include "engine/InstanceRoute.h"
#include "model/ParametricEq.h"

namespace ombrel
{
namespace
{
/** The -24 dB gain a trim below -24 dB falls back to. */
constexpr float lowestTrim = 0.063095726f;

// Decibels to linear amplitude: 0 dB gives 1, -6 dB about 0.501, +24 dB about 15.85.
float gainOf (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}


// Blocks whose processing state is reset when a layout change removes them.
constexpr EffectType typesResetOnRemoval[] = { EffectType::amplifier,      EffectType::cabinet,
                                                EffectType::bitcrusher,     EffectType::resonantFilter,
                                                EffectType::stereoWidth,    EffectType::tapeSaturation,
                                                EffectType::limiter,        EffectType::octaver,
                                                EffectType::powerAmp,       EffectType::toneAssistEq,
                                                EffectType::acousticSimulator };

// Absent blocks that keep running on silence, with the flush counter that keeps the modulated
// ones running for a while (-1: always while absent).
struct IdleRun
{
    EffectType type;
    // Index into flushCounters, or -1 for a block that runs on silence whenever it is absent.
    int flushCounter;
};
// Walked in this order by runAbsentBlocks.
constexpr IdleRun idleRuns[] = { { EffectType::delay, -1 },
                                 { EffectType::reverb, -1 },
                                 { EffectType::chorus, Engine::Impl::flushChorus },
                                 { EffectType::flanger, Engine::Impl::flushFlanger },
                                 { EffectType::rotary, Engine::Impl::flushRotary },
                                 { EffectType::vibrato, Engine::Impl::flushVibrato },
                                 { EffectType::namZodod, -1 } };

// Absent blocks whose state is reset every slice.
constexpr EffectType typesResetWhileAbsent[] = { EffectType::autoSwell, EffectType::guitarSynth, EffectType::chiptune,
                                                  EffectType::arpeggiator, EffectType::stutter };
} // namespace

void Engine::Impl::processRig (juce::AudioBuffer<float>& buffer, const Parameters& p, bool bypass, bool outputActive,
                               SignalAnalyser* input, NodeSignalAnalyser* nodes) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = std::min (buffer.getNumChannels(), 2);

    // Kept so the chain renderers reach it; null turns off per-node measuring for that call.
    nodeAnalyser = nodes;
    if (nodes != nullptr)
        nodes->beginBlock();

    // Level targets.
    inputTrim.setTargetValue (p.inputDb < -24.0f ? lowestTrim : gainOf (std::min (p.inputDb, 24.0f)));
    // The expression gain is held to [0, 1] and scales the whole output target. Example: outputDb
    // -6 with expression 0.5 gives about 0.501 × 0.5 ≈ 0.25. Below -60 dB the target floors at
    // 0.001; above +12 dB it is capped.
    const auto expression = std::clamp (engine.midiRouter.expressionGain(), 0.0f, 1.0f);
    outputGain.setTargetValue ((p.outputDb < -60.0f ? 0.001f : gainOf (std::min (p.outputDb, 12.0f))) * expression);
    output1Level.setTargetValue (p.output1Muted ? 0.0f : gainOf (p.output1Db));
    output2Level.setTargetValue (p.output2Muted ? 0.0f : gainOf (p.output2Db));

    // Input trim. Samples that are not finite become silence; wild ones are held to ±16 first.
    inputPeak = 0.0f;
    inputClipped = false;
    float* data[2] {};
    for (int k = 0; k < channels; ++k)
        data[k] = buffer.getWritePointer (k);
    for (int j = 0; j < n; ++j)
    {
        // One trim value per sample frame, shared by both channels so they stay in step while it
        // ramps.
        const auto g = inputTrim.getNextValue();
        for (int k = 0; k < channels; ++k)
        {
            const auto x = data[k][j];
            const bool finite = std::isfinite (x);
            // Example: x = 40 at 0 dB trim becomes 16, while NaN or infinity becomes 0.
            const auto y = finite ? g * std::clamp (x, -16.0f, 16.0f) : 0.0f;
            data[k][j] = y;
            if (k == 0)
            {
                // Only channel 0 is metered. A clip is either a raw sample at or above full scale
                // or a trimmed one at or above 1, so 0.8 with a +6 dB trim (about 1.6) counts.
                inputClipped = inputClipped || (finite && std::abs (x) >= 1.0f) || std::abs (y) >= 1.0f;
                inputPeak = std::max (inputPeak, std::abs (y));
            }
        }
    }

    // Input correction EQ, then the measurement of the processed input.
    blocks.inputCorrection.process (buffer, ParametricEq::read (p, true));
    // The peak is measured again because the EQ changes level. inputClipped is only ORed, so a
    // clip found before the EQ is still reported.
    inputPeak = 0.0f;
    if (channels > 0)
    {
        for (int j = 0; j < n; ++j)
        {
            const auto y = std::abs (data[0][j]);
            if (std::isfinite (y))
            {
                inputPeak = std::max (inputPeak, y);
                inputClipped = inputClipped || y >= 1.0f;
            }
        }
        if (input != nullptr)
            input->feed (0, data[0], n);
    }

    // The input is measured first, then cleared, so an inactive output still meters the instrument
    // while the chain runs on silence.
    if (! outputActive)
        buffer.clear();

    // Bypass: keep a dry copy while the rig is (or is fading) bypassed; fully bypassed, the chain
    // runs on silence so its tails die away while the dry signal is heard.
    bypassMix.setTargetValue (bypass ? 1.0f : 0.0f);
    // A dry copy is needed while bypassed, while the mix ramps, and until the mix has fully
    // returned to 0 after un-bypassing.
    const bool dryCopied = bypass || bypassMix.isSmoothing() || bypassMix.getCurrentValue() > 0.0f;
    if (dryCopied)
        for (int k = 0; k < channels; ++k)
            dryBuffer.copyFrom (k, 0, buffer, k, 0, n);
    // During the fade into bypass the chain still hears input so its sound fades rather than
    // cutting; only once fully bypassed does it get silence.
    if (bypass && ! bypassMix.isSmoothing())
        buffer.clear();

    if (p.product == 2)
        acousticConditioning.process (buffer, p);

    // Layout: a structural change fades the chain out, switches at silence and fades back in.
    const auto layout = RigLayout::of (p);
    // A new layout sends the fade toward 0, and the switch waits until the fade is exactly 0. If
    // the layout reverts before then, the else branch sends the fade back to 1.
    const bool layoutChanged = ! (layout == activeLayout);
    if (layoutChanged)
        layoutFade.setTargetValue (0.0f);
    else if (layoutFade.getTargetValue() == 0.0f)
        layoutFade.setTargetValue (1.0f);
    if (layoutChanged && layoutFade.getCurrentValue() == 0.0f)
        switchLayout (layout);

    if (instanceRouting)
    {
        // A route that failed to compile renders silence.
        splitOutputsActive = ! route.empty() && route.back().terminal;
        if (! routeReady)
            buffer.clear();
        else
            renderRoute (route, buffer, p.bpm, nodeAnalyser);
    }
    else
    {
        renderFixedChain (buffer, p);
    }

    if (nodes != nullptr)
        nodes->publish();

    // Output stage.
    float* dry[2] {};
    for (int k = 0; k < channels; ++k)
        dry[k] = dryBuffer.getWritePointer (k);
    float* unclipped[2] {};
    for (int k = 0; k < channels; ++k)
        unclipped[k] = unclippedOutput.getWritePointer (k);
    for (int j = 0; j < n; ++j)
    {
        const auto og = outputGain.getNextValue();
        const auto f = layoutFade.getNextValue();
        const auto m = bypassMix.getNextValue();
        const float levels[2] = { output1Level.getNextValue(), output2Level.getNextValue() };
        for (int k = 0; k < channels; ++k)
        {
            const auto dryPart = dryCopied ? m * dry[k][j] : 0.0f;
            auto y = levels[k] * og * ((1.0f - m) * f * data[k][j] + dryPart);
            if (! std::isfinite (y))
                y = 0.0f;
            unclipped[k][j] = y;
            data[k][j] = y;
        }
    }
    buffer.setNotClear();
}

// Removed blocks are reset, and every alignment delay is cleared because lane latencies can differ
// in the new layout; old delayed audio would otherwise leak into it. The fade then rises again.
void Engine::Impl::switchLayout (const RigLayout& next) noexcept
{
    for (auto type : typesResetOnRemoval)
        if (activeLayout.present[typeIndex (type)] && ! next.present[typeIndex (type)])
            blocks.resetRemovedBlock (type);

    laneAlignmentA.reset();
    laneAlignmentB.reset();
    for (auto& alignment : typeAlignments)
        alignment.reset();

    activeLayout = next;
    layoutFade.setTargetValue (1.0f);
}

void Engine::Impl::renderFixedChain (juce::AudioBuffer<float>& buffer, const Parameters& p) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto& layout = activeLayout;

    // Split outputs come either from the parameters (parallel with split) or from the layout
    // itself.
    splitOutputsActive = (p.parallel && p.splitOutputs) || layout.splitOutputs;
    branchALevel.setTargetValue (std::clamp (p.branchALevel, 0.0f, 1.0f));
    branchBLevel.setTargetValue (std::clamp (p.branchBLevel, 0.0f, 1.0f));

    // In a lane each effect's input is the output the one before it has just measured.
    const auto renderLane = [this, &layout, &p] (juce::AudioBuffer<float>& target, int lane, bool anyLane) {
        // Only the first processed effect measures its own input; each later one reuses the
        // previous effect's output measurement. With anyLane true, lanes are ignored and every
        // present block runs in order.
        bool inputMeasured = false;
        for (int k = 0; k < typeCount; ++k)
        {
            const auto type = layout.order[k];
            if (type < 0 || type >= typeCount || ! layout.present[type])
                continue;
            if (anyLane || layout.lane[type] == lane)
            {
                processMeasuredEffect (target, type, p, nodeAnalyser, type, inputMeasured);
                inputMeasured = true;
            }
        }
    };

    if (! layout.parallel)
    {
        // A serial chain has no lane latency; the branch smoothers are still advanced by n so
        // their ramps keep time.
        laneLatencyA = laneLatencyB = 0;
        renderLane (buffer, 0, true);
        branchALevel.skip (n);
        branchBLevel.skip (n);
    }
    else
    {
        // Lane 0 runs before the split, and both lane buffers start from its output.
        renderLane (buffer, 0, false);
        for (int k = 0; k < channels; ++k)
        {
            laneBufferA.copyFrom (k, 0, buffer, k, 0, n);
            laneBufferB.copyFrom (k, 0, buffer, k, 0, n);
        }
        auto laneA = viewOf (laneBufferA, channels, n);
        auto laneB = viewOf (laneBufferB, channels, n);
        renderLane (laneA, 1, false);
        renderLane (laneB, 2, false);

        // Only blocks that are enabled or still ramping out add latency. Example: lane 1 with
        // enabled blocks of 64 and 128 samples gives 192.
        const auto laneLatency = [this, &layout, &p] (int lane) {
            int total = 0;
            for (int type = 0; type < typeCount; ++type)
                if (layout.present[type] && layout.lane[type] == lane
                    && (p.enabled[type] || typeRamps[(size_t) type].getCurrentValue() > 0.0f))
                    total += effectLatency (type, p);
            return total;
        };
        laneLatencyA = laneLatency (1);
        laneLatencyB = laneLatency (2);

        // The layout turns the two lane latencies into per-lane delays, applied before merging so
        // the lanes line up.
        const auto delays = layout.laneDelays (laneLatencyA, laneLatencyB);
        laneAlignmentA.process (laneA, delays.a);
        laneAlignmentB.process (laneB, delays.b);

        mergeLanes (buffer, n);
        // Lane 3 holds the blocks after the merge; with split outputs it is not rendered.
        if (! layout.splitOutputs)
            renderLane (buffer, 3, false);
    }

    // Runs after the chain on every block, whichever layout is active.
    runAbsentBlocks (p, n);
}

void Engine::Impl::mergeLanes (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), 2);
    const auto last = channels - 1;
    const auto& layout = activeLayout;
    // With one channel, last is 0, so both entries read channel 0 of the lane buffer.
    const float* laneA[2] = { laneBufferA.getReadPointer (0), laneBufferA.getReadPointer (std::max (last, 0)) };
    const float* laneB[2] = { laneBufferB.getReadPointer (0), laneBufferB.getReadPointer (std::max (last, 0)) };
    float* out0 = buffer.getWritePointer (0);
    float* out1 = channels > 1 ? buffer.getWritePointer (1) : nullptr;

    // A lane's contribution to the (left, right) outputs for its route.
    const auto routed = [] (int route, float l, float r, float& left, float& right) {
        switch (route)
        {
            case 1: left += (l + r) * 0.5f; break;
            case 2: right += (l + r) * 0.5f; break;
            default: left += l; right += r; break;
        }
    };

    for (int j = 0; j < n; ++j)
    {
        const auto a = branchALevel.getNextValue();
        const auto b = branchBLevel.getNextValue();
        const auto aL = a * laneA[0][j], aR = a * laneA[1][j];
        const auto bL = b * laneB[0][j], bR = b * laneB[1][j];

        float left = 0.0f, right = 0.0f;
        // Lane A, summed to mono, feeds the left output and lane B the right.
        if (layout.splitOutputs)
        {
            left = (aL + aR) * 0.5f;
            right = (bL + bR) * 0.5f;
        }
        else
        {
            routed (layout.routeA, aL, aR, left, right);
            routed (layout.routeB, bL, bR, left, right);
        }

        out0[j] = left;
        if (out1 != nullptr)
            out1[j] = right;
    }
    buffer.setNotClear();
}

void Engine::Impl::runAbsentBlocks (const Parameters& p, int n) noexcept
{
    const auto& present = activeLayout.present;

    for (const auto& idle : idleRuns)
    {
        if (present[typeIndex (idle.type)])
            continue;
        // The counter drops by the block length until it reaches 0, and the block is then skipped.
        // Example: 1000 with n = 256 runs four blocks (744, 488, 232, 0) and skips the fifth.
        if (idle.flushCounter >= 0)
        {
            auto& counter = flushCounters[(size_t) idle.flushCounter];
            if (counter <= 0)
                continue;
            counter = std::max (counter - n, 0);
        }
        // Each absent block hears silence, not what the one before it left behind.
        auto scratch = viewOf (idleScratch, 2, n);
        scratch.clear();
        blocks.runIdle (idle.type, scratch, p);
    }

    // Reset every block for as long as they are absent, so nothing resumes from stale state when
    // they return.
    for (auto type : typesResetWhileAbsent)
        if (! present[typeIndex (type)])
            blocks.resetAbsent (type);
}

} // namespace ombrel
