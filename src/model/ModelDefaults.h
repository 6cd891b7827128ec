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

/** The object of the preset-guide export: the edition's effect catalog, the current preset as the codec
    writes it, the documented range of every float parameter the edition uses, and fixed instructions for
    whoever reads the export. The workspace only writes it to a file. Never fails. */
juce::var effectGuideJSON (const State& state, ProductFlavor edition);

} // namespace ombrel
