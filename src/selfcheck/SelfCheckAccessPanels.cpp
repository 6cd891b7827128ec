/*
 * Returns rectangles kept from the practice and audio setup panels' last layouts, and the practice
 * panel's pending speed change time, each read straight from a private member without changing the
 * panel.
 */
#include "selfcheck/SelfCheckAccess.h"

#include "panels/AudioSetupPanel.h"
#include "panels/PracticePanel.h"

namespace ombrel
{
std::uint32_t SelfCheckAccess::pendingSpeedChangeAt (const PracticePanel& panel)
{
    return panel.pendingSpeedAt;
}

juce::Rectangle<int> SelfCheckAccess::practiceContentCard (const PracticePanel& panel)
{
    return panel.pageCard;
}

juce::Rectangle<int> SelfCheckAccess::audioSetupAdvice (const AudioSetupPanel& panel)
{
    return panel.adviceCard;
}

juce::Rectangle<int> SelfCheckAccess::audioSetupMidiList (const AudioSetupPanel& panel)
{
    // The MIDI input list is a component of its own, so its bounds are relative to its parent.
    return panel.midiList.getBounds();
}

juce::Rectangle<int> SelfCheckAccess::practiceMetronomeStrip (const PracticePanel& panel)
{
    return panel.stripCard;
}
} // namespace ombrel
