#pragma once

#include "model/State.h"

namespace ombrel
{

/** The lane model of a rig: which slots are present, their chain order, their lanes (0 before the split,
    1 path A, 2 path B, 3 after the merge), the split and where its two paths go. These functions change
    only those fields of a State and never validate it; the board and the drag and drop edit through them.
    A slot is an effect type in a plain rig, and a voice in the flat view of a graph rig. */

/** The model index the rig uses for an effect type: the type's mode field for the types with a model
    choice, 0 for the NAM pedal, -1 for every other type. */
int selectedModel (const State&, int type);

/** True when any present slot sits in the lane. */
bool hasEffectsInLane (const State&, int lane);

/** Turns the rig into a split with separate outputs (path A to Out 1, path B to Out 2, both levels 1).
    The split falls after the last amplifier or cabinet when a slot follows it, otherwise just before the
    selected slot (before everything when that slot is absent). Path A receives what follows the split;
    path B starts empty. */
void configureParallelState (State&, int selectedSlot);

/** Adds or moves one slot into `lane` in front of `before` (the end of the chain when `before` is not in
    the order, e.g. -1). A slot that was absent is switched on. A series rig keeps the lane of a slot that
    was already present. Filling the silent, empty path of a merged split brings both paths to an audible
    level (0.5 each when both hold slots). */
void placeEffectState (State&, int slot, int lane, int before);

} // namespace ombrel
