#pragma once

#include "model/State.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{

/** The selected effect drawn large in the effect inspector's side column: its picture with the model and delay time
    read from `state`, faded with a "BYPASSED" tag while the effect is in the rig but switched off. The workspace
    writes both members on each refresh and repaints it. */
class GearPortrait final : public juce::Component
{
public:
    GearPortrait() = default;
    ~GearPortrait() override = default;

    void paint (juce::Graphics&) override;

    /** The delay time the echo picture shows: the synced time at the rig's tempo, else the set time. */
    static double delayTimeOf (const State& state);

    int kind = 4;
    State state;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GearPortrait)
};

} // namespace ombrel
