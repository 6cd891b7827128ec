#pragma once

#include "dsp/Saturation.h"

namespace ombrel
{

// The controls of the oversampled saturation blocks, read by field name from either a rig State
// (when a block is prepared) or a parameter block (while it plays): both carry the same members.

template <typename Fields>
Fuzz::Controls fuzzControls (const Fields& f) noexcept
{
    return { f.fuzzGain, f.fuzzTone, f.fuzzLevel, f.fuzzBias };
}

template <typename Fields>
TapeSaturation::Controls tapeControls (const Fields& f) noexcept
{
    return { f.tapeDrive, f.tapeTone, f.tapeMix };
}

template <typename Fields>
Octaver::Controls octaverControls (const Fields& f) noexcept
{
    return { f.octaveDown, f.octaveUp, f.octaveDry, f.octaveTone };
}

template <typename Fields>
PowerAmp::Controls powerAmpControls (const Fields& f) noexcept
{
    return { f.powerAmpMode, f.powerDrive, f.powerSag, f.powerLevel, f.powerResonance, f.powerPresence };
}

} // namespace ombrel
