#pragma once

#include <vector>

#include <juce_core/juce_core.h>

#include "model/Preset.h"

namespace ombrel
{

/** One knob of the effect inspector: its caption, the State member it edits, the step of its value and the
    suffix shown after it. Its range is the member's row of the parameter table, never written here. */
struct KnobSpec
{
    juce::String label;
    float State::* member = nullptr;
    double step = 0.01;
    juce::String suffix;
};

/** The knobs the inspector shows for effect `type` (0..35) of `edited`, in order; at most eight. The amplifier,
    the equalizer and the guitar synth change theirs with their mode, and a NAM capture (the amplifier's capture
    mode, the NAM pedal) ends with its level knobs. */
std::vector<KnobSpec> inspectorKnobs (const State& edited, int type);

} // namespace ombrel
