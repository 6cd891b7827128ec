#pragma once

#include "model/SavedTone.h"

namespace ombrel
{
/** The fixture folder of the saved-tone groups (never created by the run itself; saving makes it), the three
    records they save and load, and the libraries on it: the first one saved, the one reloaded that the later
    steps and the board's tiles work on, and a third reloaded after that. */
struct SavedToneBench
{
    explicit SavedToneBench (juce::File fixtureFolder) : folder (std::move (fixtureFolder)) {}

    const juce::File folder;
    SavedTone amp, pedal, cab;
    SavedToneLibrary first { folder, {} }, reloaded { folder, {} }, third { folder, {} };
};
} // namespace ombrel
