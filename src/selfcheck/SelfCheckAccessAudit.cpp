#include "selfcheck/SelfCheckAccess.h"

#include "panels/PracticePanel.h"

// The feature panel audit's half of the accessors; the workspace runs' half lives in src/app/selfcheck.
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

juce::Rectangle<int> SelfCheckAccess::practiceMetronomeStrip (const PracticePanel& panel)
{
    return panel.stripCard;
}
} // namespace ombrel
