#pragma once

#include "board/SignalBoard.h"
#include "model/EffectNames.h"
#include "model/Json.h"
#include "model/PresetBank.h"
#include "model/State.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <utility>
#include <vector>

/** What the main interface run's check groups share beyond the run's own helpers. */
namespace ombrel::mainRun
{
constexpr int smallestKnob = 52;

/** The colours the port meters paint their safe, caution and high ranges with, and what the players were shown. */
constexpr juce::uint32 documentedGreen = 0xff60d999;
constexpr juce::uint32 documentedAmber = 0xffedc363;
constexpr juce::uint32 documentedRed = 0xfff0797d;
/** The knob's caption and readout rows take this much of a control's height. */
constexpr int knobTextHeight = 21;

constexpr int gate = static_cast<int> (EffectType::gate);
constexpr int amplifier = static_cast<int> (EffectType::amplifier);
constexpr int cabinet = static_cast<int> (EffectType::cabinet);
constexpr int delay = static_cast<int> (EffectType::delay);
constexpr int reverb = static_cast<int> (EffectType::reverb);
constexpr int equalizer = static_cast<int> (EffectType::equalizer);

// Lanes of a parallel rig.
constexpr int beforeSplit = 0;
constexpr int pathA = 1;
constexpr int pathB = 2;
constexpr int afterMerge = 3;

/** Left and top not less, right and bottom not beyond: an empty rectangle at an inside point counts as inside. */
inline bool liesInside (juce::Rectangle<int> inner, juce::Rectangle<int> outer)
{
    return inner.getX() >= outer.getX() && inner.getY() >= outer.getY() && inner.getRight() <= outer.getRight()
        && inner.getBottom() <= outer.getBottom();
}

inline int centreY (juce::Rectangle<int> r)
{
    return r.getY() + r.getHeight() / 2;
}

// The fixture rigs of the routing groups, each built field by field from the base preset (factory preset 1).

/** The base preset made parallel with the given types present, every type in `lane` but the exceptions. */
inline State parallelFixture (const State& base, const std::vector<int>& presentTypes, int lane,
                              std::initializer_list<std::pair<int, int>> exceptions)
{
    auto rig = base;
    rig.parallel = true;
    rig.present.fill (false);
    for (const auto type : presentTypes)
        rig.present[(size_t) type] = true;
    rig.lane.fill (lane);
    for (const auto& [type, own] : exceptions)
        rig.lane[(size_t) type] = own;
    return rig;
}

inline std::vector<int> everyType()
{
    std::vector<int> types;
    for (int type = 0; type < effectTypeCount; ++type)
        types.push_back (type);
    return types;
}

/** All 36 types before the split but the delay on path A and the reverb on path B. */
inline State longInputRig (const State& base)
{
    return parallelFixture (base, everyType(), beforeSplit, { { delay, pathA }, { reverb, pathB } });
}

/** All 36 types after the merge but the gate before the split, the delay on path A and the reverb on path B: a rig
    of the older layout that kept most of its chain after the merge. */
inline State legacyPostRig (const State& base)
{
    return parallelFixture (base, everyType(), afterMerge, { { gate, beforeSplit }, { delay, pathA }, { reverb, pathB } });
}

/** The rig with only the amplifier, the delay and the reverb present. */
inline State withAmpDelayAndReverbOnly (State rig)
{
    rig.present.fill (false);
    for (const auto type : { amplifier, delay, reverb })
        rig.present[(size_t) type] = true;
    return rig;
}

/** The amplifier before the split, the delay on path A, the reverb on path B and nothing else. */
inline State sparseRig (const State& base)
{
    return withAmpDelayAndReverbOnly (longInputRig (base));
}

inline State emptyPathBRig (const State& base)
{
    auto rig = sparseRig (base);
    rig.present[(size_t) reverb] = false;
    return rig;
}

/** Every type present before the split; both paths empty. */
inline State denseSharedInputRig (const State& base)
{
    return parallelFixture (base, everyType(), beforeSplit, {});
}

/** The base preset, serial, with only the amplifier present. */
inline State serialSparseRig (State base)
{
    base.present.fill (false);
    base.present[(size_t) amplifier] = true;
    return base;
}

/** The base preset made parallel with its own effects, all before the split but the delay and the reverb on path A,
    sharing one output: the layout of older presets. */
inline State legacyPopulatedRig (const State& base)
{
    auto rig = base;
    rig.parallel = true;
    rig.lane.fill (beforeSplit);
    rig.lane[(size_t) delay] = pathA;
    rig.lane[(size_t) reverb] = pathA;
    return rig;
}

/** One active node's reading of its meters (linear values). */
inline NodeSignalReadings::Node activeNodeReading (float inputPeak, float outputPeak, float inputRms, float outputRms)
{
    NodeSignalReadings::Node reading;
    reading.inputPeak = inputPeak;
    reading.outputPeak = outputPeak;
    reading.inputRms = inputRms;
    reading.outputRms = outputRms;
    reading.active = true;
    return reading;
}

/** A bank as its JSON text: equal texts mean an unchanged bank and selection. */
inline juce::String bankText (const PresetBank& bank)
{
    return Json::toMultiLineText (bank.encode());
}

inline bool isVisibleArea (juce::Rectangle<int> r)
{
    return r.getWidth() >= 1 && r.getHeight() >= 1;
}

/** A drag of one of the board's own nodes, as the board's drag and drop hands it over. */
inline juce::DragAndDropTarget::SourceDetails boardDrag (SignalBoard& board, int node, juce::Point<int> position)
{
    return { juce::var ("ombrel-effect:" + juce::String (node)), &board, position };
}
} // namespace ombrel::mainRun
