#pragma once

#include "model/State.h"

namespace ombrel::modelPaths
{
/** Stores the top-level model paths of `state` that name files inside `folder` relative to it,
    with '/' separators, so model files kept beside a document travel with it. Paths outside the
    folder and paths already relative stay as they are. */
void storeRelative (State& state, const juce::File& folder);

/** Turns the relative top-level model paths of `state` back into absolute ones, taken from the
    folder of `documentFile`. With `normaliseSeparators` Windows-style separators are accepted. */
void resolve (State& state, const juce::File& documentFile, bool normaliseSeparators);
} // namespace ombrel::modelPaths
