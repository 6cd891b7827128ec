#pragma once

#include "model/Product.h"

#include <span>

namespace ombrel
{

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

} // namespace ombrel
