#pragma once

#include "QuillbeckAccount.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{
/** Draws the round avatar into area: the picture, centred and cropped to cover the circle, or the user's
    initials on the avatar colour when there is no picture. Leaves the graphics state as it found it. */
void drawAccountAvatar (juce::Graphics& g, juce::Rectangle<float> area, const QuillbeckAccountUser& user,
                        const juce::Image& avatar);

/** At most two upper-case letters: the first letters of the first and last words of the display name
    (or of the username when the display name is blank), else the name's first letter. */
juce::String accountInitials (const QuillbeckAccountUser& user);

/** The account's button in the workspace header: avatar, name and a chevron, with a green dot while new
    sounds are available. Its colours are fixed, the same in every edition.

    The workspace owns it, writes the three fields below directly and repaints it; the button itself
    never talks to the service. */
class AccountHeaderButton : public juce::Button
{
public:
    AccountHeaderButton();
    ~AccountHeaderButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    QuillbeckAccountUser user;
    juce::Image avatar;     ///< null while no picture is loaded
    bool newSounds = false; ///< draws the badge

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountHeaderButton)
};
} // namespace ombrel
