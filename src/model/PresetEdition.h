#pragma once

#include "model/State.h"

namespace ombrel::presetEdition
{
/** The one edition check of the preset readers: moves `decoded` into `state` when it is a preset of
    `flavor` (an edition 0..2); otherwise leaves `state` as it was and fails with the text for a
    preset of another edition. */
juce::Result adopt (State& decoded, State& state, ProductFlavor flavor);
} // namespace ombrel::presetEdition
