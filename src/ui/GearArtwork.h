#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

struct State;

/** Draws the picture of effect `kind` and `model` into `area`, fitted and centred. Areas up to 180 x 190 px use the
    cached preview, larger ones ask for the full image; while nothing is decoded (or no picture exists) the vector
    drawing stands in. The echo picture of Delay model 0 shows `delayMs` on its display. Never waits for a decode;
    message thread, inside paint calls. */
void drawGearArtwork (juce::Graphics& g, int kind, int model, juce::Rectangle<float> area, double delayMs);

/** Paints the effect procedurally, in its catalog colour and the running edition: a pedal with its label, symbol,
    knobs, footswitch and light, a treadle, the boost or the rotary cabinet, fitted and centred in `area` with its
    proportions kept. Any kind is drawn; one outside the catalog as the catalog's unknown effect. */
void drawVectorGearArtwork (juce::Graphics& g, int kind, int model, juce::Rectangle<float> area);

/** The casing of the vector drawing of a kind and model, in its own units, and whether it is a landscape casing. */
struct GearCasing
{
    float width;
    float height;
    bool wide;
};

GearCasing gearCasing (int kind, int model);

/** The artwork model of `kind` in `state`: the kind's mode field (the synth wave rounded, halves away from zero),
    0 for kinds without one and for negative values. */
int gearArtworkModel (const State& state, int kind);

} // namespace ombrel
