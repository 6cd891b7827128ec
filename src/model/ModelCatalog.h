#pragma once

#include "model/Product.h"

#include <span>

namespace ombrel
{

struct State;

/** One selectable model of an effect type. `id` is the value stored in the type's mode field of State;
    it is not always the row number of its list. */
struct ModelInfo
{
    int id;
    const char* name;
    const char* summary;
    const char* help;
    bool external;      // runs a user file (a NAM capture or an impulse response) instead of built-in processing
};

/** The models of an effect type in an edition, in display order; empty for a type without models.
    An edition outside 0..2 counts as guitar. */
std::span<const ModelInfo> modelsForEffect (int type, ProductFlavor edition) noexcept;

/** The model with the given id in the list of a type and edition, or null when the list has no such id. */
const ModelInfo* findModel (int type, ProductFlavor edition, int id) noexcept;

/** The model id that the type's mode field of the State selects (the synth wave rounded, halves away
    from zero; always 0 for the NAM pedal), or -1 for a type without models or a wave that names no id. */
int modelIdOf (const State& state, int type) noexcept;

} // namespace ombrel
