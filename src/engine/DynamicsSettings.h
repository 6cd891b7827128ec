#pragma once

#include "dsp/Dynamics.h"

namespace ombrel
{

// The controls of the dynamics blocks, read by field name from either a rig State (when a block is
// prepared) or a parameter block (while it plays): both carry the same members.

template <typename Fields>
Gate::Settings gateSettings (const Fields& f) noexcept
{
    return { f.gateThreshold, f.gateRelease };
}

template <typename Fields>
Compressor::Settings compressorSettings (const Fields& f) noexcept
{
    return { f.compThreshold, f.compRatio, f.compAttack, f.compRelease, f.compMakeup, f.compMix };
}

template <typename Fields>
Volume::Settings volumeSettings (const Fields& f) noexcept
{
    return { f.volumePosition, f.volumeCurve };
}

template <typename Fields>
Boost::Settings boostSettings (const Fields& f) noexcept
{
    return { f.boostDb, f.boostTone };
}

template <typename Fields>
AutoSwell::Settings autoSwellSettings (const Fields& f) noexcept
{
    return { f.swellAttack, f.swellRelease, f.swellThreshold, f.swellMix };
}

template <typename Fields>
Limiter::Settings limiterSettings (const Fields& f) noexcept
{
    return { f.limitCeiling, f.limitRelease };
}

} // namespace ombrel
