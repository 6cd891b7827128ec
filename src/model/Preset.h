#pragma once

#include "model/State.h"

#include <vector>

namespace ombrel
{

/** One row of the float-parameter table: a continuous control of a rig. */
struct FloatParameter
{
    const char* key;            // JSON key, also the MIDI binding target name
    float State::* member;      // the State member the row reads and writes
    float minimum;
    float maximum;
    int schema;                 // first preset schema in which every preset holds the key
};

/** Preset functions over State. A namespace rather than a class so that the codec, the container
    and the catalogs can each declare their part in their own header. */
namespace Preset
{
    /** The 214 float parameters, in the order the codec writes them. Built once on first use. */
    const std::vector<FloatParameter>& floatParameters();

    /** The row of a key, or null when no row has that key. */
    const FloatParameter* findFloatParameter (const juce::String& key);

    /** True when the State obeys every limit and consistency rule of a rig. Never throws. */
    bool valid (const State& state);
}

/** True when the float-parameter key belongs to the effect type (0..35). */
bool effectOwnsParameter (int type, const juce::String& key);

/** The State whose parameter a MIDI binding with this instance id changes: the State itself for 0,
    else the voice played by the graph step with that id; null when the id names no voice. */
State* midiDestination (State& state, int instanceId);
const State* midiDestination (const State& state, int instanceId);

} // namespace ombrel
