#pragma once

#include "QuillbeckAccount.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ombrel
{
/** The full-window sign-in screen shown instead of the workspace while no account is signed in.

    It never talks to the service: a valid attempt hands the trimmed user name and the password as typed to
    `onSignIn` and keeps no credential afterwards; the owner pushes every account state back through
    `setAccountState`. Its colours are fixed, the same in every edition. Everything runs on the message thread. */
class AccountLoginPanel : public juce::Component, private juce::Timer
{
public:
    /** The panel's dark inputs and rounded buttons. */
    class LoginLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LoginLookAndFeel();

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                                   bool down) override;
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    };

    /** The eye inside the password field; its toggle is on while the password is shown. */
    class PasswordVisibilityButton : public juce::Button
    {
    public:
        PasswordVisibilityButton();
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    AccountLoginPanel();
    ~AccountLoginPanel() override;

    /** Receives the trimmed user name and the password exactly as typed, once per valid attempt. The panel
        wipes its own copy of the password when the call returns. */
    std::function<void (juce::String user, juce::String password)> onSignIn;

    /** Gives the keyboard focus to the user field, when the panel is showing and the field enabled. */
    void focusUsername();

    /** The action of "Sign in" and of Return in either field. */
    void attemptSignIn();

    /** Shows a pushed account state: only its status and message are read. */
    void setAccountState (const QuillbeckAccount::State& state);

    /** Types fixed credentials, signs in against a recording callback, checks the layout at 1120 x 800 and
        1280 x 850 and the focus order, and renders the idle, busy and error states as "login-W-i.png" in
        `folder`. Every check runs; any failure gives one text. Afterwards the panel has its own callback, size
        and an idle state again. `evaluated`, when given, receives the number of checks made. Message thread. */
    juce::Result runUISmoke (const juce::File& folder, int* evaluated = nullptr);

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;
    void hidePassword();
    void passwordVisibilityChanged();

    LoginLookAndFeel lookAndFeel;
    juce::Label title, subtitle, userCaption, passwordCaption, status;
    juce::TextEditor userEditor, passwordEditor;
    PasswordVisibilityButton showPasswordButton;
    juce::Image background;
    juce::TextButton signInButton { "Sign in" };
    juce::HyperlinkButton signUpLink, forgotLink;
    juce::Rectangle<int> cardBounds, logoBounds;
    bool busy = false;
    bool failed = false;
    float spinnerPhase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountLoginPanel)
};
} // namespace ombrel
