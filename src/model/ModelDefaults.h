#pragma once

#include "model/State.h"

#include <juce_core/juce_core.h>

namespace ombrel
{

/** Switches the block of effect `type` to `model` and resets the block's controls to the starting values
    of that voice, using the model lists of the State's edition. Choosing the block's current model, a type
    without models, or a model id the edition does not offer changes nothing. Never fails. */
void applyModelDefaults (State& state, int type, int model);

/** The machine-readable catalog of the edition's effects and models: every type with its names, texts
    and models, and the sizes of the library. Never fails. */
juce::var effectCatalogJSON (ProductFlavor edition);

} // namespace ombrel
