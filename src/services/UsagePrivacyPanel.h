#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ombrel
{
/** The content of the "Privacy & usage" dialog: what the optional usage analytics collect, and the one
    switch for the user's consent.

    The switch talks to the live UsageAnalytics through its static operations: it starts at the consent
    stored when the panel is built and passes every change to chooseConsent, which reaches the owner
    through the analytics' own consent callback. It does not follow changes made elsewhere while open.
    Message thread only. */
class UsagePrivacyPanel : public juce::Component
{
public:
    UsagePrivacyPanel();
    ~UsagePrivacyPanel() override;

    /** Called by "Done". */
    std::function<void()> onClose;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::ToggleButton consentToggle { "Share optional usage analytics" };
    juce::TextButton doneButton { "Done" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UsagePrivacyPanel)
};
} // namespace ombrel
