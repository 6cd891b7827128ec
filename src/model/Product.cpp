/*
 * Holds the table of edition identities with a lookup that falls back to the first entry, a shared
 * atomic integer, and the merge that lets a preset take some settings from the global state.
 * SettingsScope::resolve copies the input EQ group, the input level and the output group from
 * `global` into its own copy of the preset, each under its own flag, and returns that copy.
 */
#include "model/Product.h"

#include "model/State.h"

namespace ombrel
{

// Indexed directly by the int passed to productIdentity, so the order of these entries decides
// which identity each number gets.
const ProductIdentity productIdentities[3] {
    { ProductFlavor::guitar, "guitar", "Guitar Sorvel", "quillbeck korvane", "Ombrel", "audio.ombrel.app" },
    { ProductFlavor::bass, "bass", "Bass Sorvel", "quillbeck korvane", "OmbrelBassSorvel", "audio.ombrel.bass" },
    { ProductFlavor::acoustic, "acoustic", "Acoustic Sorvel", "quillbeck korvane", "OmbrelAcousticSorvel",
      "audio.ombrel.acoustic" },
};

const ProductIdentity& productIdentity (int flavor) noexcept
{
    // Any value outside 0..2 falls back to entry 0: productIdentity (5) and productIdentity (-1)
    // both return the first identity.
    return productIdentities[flavor >= 0 && flavor <= 2 ? flavor : 0];
}

// Atomic, so different threads can read and write it without a lock; starts at 0.
std::atomic<int> selectedRigInstrument { 0 };

// Takes the preset by value and returns the merged copy, so neither argument is changed.
State SettingsScope::resolve (State preset, const State& global)
{
    // The guitarGlobal flag governs the whole input EQ group: gains, centre frequencies, Qs, and
    // both cut filters with their switches.
    if (preset.guitarGlobal)
    {
        preset.inputEq100 = global.inputEq100;
        preset.inputEq250 = global.inputEq250;
        preset.inputEq630 = global.inputEq630;
        preset.inputEq1600 = global.inputEq1600;
        preset.inputEq4000 = global.inputEq4000;
        preset.inputEq8000 = global.inputEq8000;
        preset.inputEqFreq1 = global.inputEqFreq1;
        preset.inputEqFreq2 = global.inputEqFreq2;
        preset.inputEqFreq3 = global.inputEqFreq3;
        preset.inputEqFreq4 = global.inputEqFreq4;
        preset.inputEqFreq5 = global.inputEqFreq5;
        preset.inputEqFreq6 = global.inputEqFreq6;
        preset.inputEqQ1 = global.inputEqQ1;
        preset.inputEqQ2 = global.inputEqQ2;
        preset.inputEqQ3 = global.inputEqQ3;
        preset.inputEqQ4 = global.inputEqQ4;
        preset.inputEqQ5 = global.inputEqQ5;
        preset.inputEqQ6 = global.inputEqQ6;
        preset.inputEqLowCut = global.inputEqLowCut;
        preset.inputEqHighCut = global.inputEqHighCut;
        preset.inputEqLowCutEnabled = global.inputEqLowCutEnabled;
        preset.inputEqHighCutEnabled = global.inputEqHighCutEnabled;
    }

    if (preset.inputGlobal)
        preset.inputDb = global.inputDb;

    // Output levels, mutes and the link setting all move together under outputGlobal.
    if (preset.outputGlobal)
    {
        preset.output1Db = global.output1Db;
        preset.output2Db = global.output2Db;
        preset.output1Muted = global.output1Muted;
        preset.output2Muted = global.output2Muted;
        preset.outputsLinked = global.outputsLinked;
    }

    return preset;
}

} // namespace ombrel
