/*
 * Shows the centred sign-in card, hands the typed credentials to onSignIn, and reflects each
 * account state passed to setAccountState. resized stacks the logo, captions, fields, button,
 * links and status from the top of the card, and the show-password button is laid over the
 * password field's right edge. While the state is busy, every input is disabled and a spinner arc
 * is drawn over the sign-in button, turned by the timer unless reduced motion applies. The
 * password field is cleared on each sign-in attempt and on every state change, and local copies
 * are wiped after use.
 */
#include "AccountLoginPanel.h"
#include "ServiceConfig.h"
#include "platform/MotionPreference.h"
#include "ui/OmbrelAssets.h"
#include "ui/StudioLogo.h"

namespace ombrel
{
namespace
{
using Status = QuillbeckAccountStatus;

constexpr juce::juce_wchar bullet = 0x2022;
const juce::Colour captionColour (0xffaebcd1);
const juce::Colour errorColour (0xffffa9b5);
const juce::Colour placeholderColour (0xff70839f);

// At the default 1120 by 800 size the card is 480 by 472 (the largest size less the margins),
// leaving 416 by 432 for its contents.
constexpr int largestCardWidth = 520, largestCardHeight = 504;
constexpr int cardMarginX = 40, cardMarginY = 32;
constexpr int contentInsetX = 32, contentInsetY = 20;
constexpr int logoWidth = 254, logoHeight = 40;
constexpr int showButtonInset = 44, showButtonWidth = 42;
constexpr int spinnerFramesPerSecond = 24;

// A positive override forces reduced motion, a negative one defers to the platform preference, and
// zero forces full motion.
bool motionReduced()
{
    const auto forced = reducedMotionTestOverride();
    return forced > 0 || (forced < 0 && platformPrefersReducedMotion());
}

void setUpLabel (juce::Label& label, const juce::String& text, float height, bool bold, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
    label.setColour (juce::Label::textColourId, captionColour);
    label.setJustificationType (justification);
}

void setUpEditor (juce::TextEditor& editor, const juce::String& accessibleTitle, int maximumLength, const juce::String& placeholder)
{
    editor.setTitle (accessibleTitle);
    editor.setFont (juce::Font (17.0f));
    editor.setIndents (12, 11);
    // Selecting everything on focus lets a returning user overwrite the field with one keystroke.
    editor.setSelectAllWhenFocused (true);
    editor.setMultiLine (false);
    // Limits typed length: 254 characters for the user field and 128 for the password, as set
    // below.
    editor.setInputRestrictions (maximumLength);
    editor.setTextToShowWhenEmpty (placeholder, placeholderColour);
}

/** The next slice of the given height from the top of area, or what is left of it. */
juce::Rectangle<int> slice (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (juce::jmin (height, area.getHeight()));
}
} // namespace

// The links get their pages when they are made: a link button given its page later copy-assigns the
// framework's URL, whose empty post-data block is then copied from a null pointer.
AccountLoginPanel::AccountLoginPanel()
    : signUpLink ("Create an account", juce::URL (serviceOrigin() + "/account/signup/")),
      forgotLink ("Forgot password?", juce::URL (serviceOrigin() + "/account/forgot/"))
{
    // Removed again in the destructor before the member look is destroyed, so no child is left
    // pointing at it.
    setLookAndFeel (&lookAndFeel);

    setUpLabel (title, "Welcome to Korvane", 26.0f, true, juce::Justification::centred);
    title.setColour (juce::Label::textColourId, juce::Colour (0xfff0f4fc));
    setUpLabel (subtitle, "Sign in with your Quillbeck account", 15.0f, false, juce::Justification::centred);
    // A fresh Label's default justification is used so the captions align like ordinary labels.
    setUpLabel (userCaption, "Email or username", 14.0f, true, juce::Label().getJustificationType());
    setUpLabel (passwordCaption, "Password", 14.0f, true, juce::Label().getJustificationType());
    setUpLabel (status, {}, 14.0f, false, juce::Justification::centred);
    for (auto* label : { &title, &subtitle, &userCaption, &passwordCaption, &status })
        addAndMakeVisible (label);

    setUpEditor (userEditor, "Email or username", 254, "you@example.com or username");
    setUpEditor (passwordEditor, "Password", 128, "Your password");
    passwordEditor.setPasswordCharacter (bullet);
    // The 44 px right border matches where resized places the show-password button, so typed text
    // never runs underneath it.
    passwordEditor.setBorder (juce::BorderSize<int> (1, 1, 1, showButtonInset));
    for (auto* editor : { &userEditor, &passwordEditor })
    {
        // Return in either field submits, just as the Sign in button does.
        editor->onReturnKey = [this] { attemptSignIn(); };
        addAndMakeVisible (editor);
    }

    showPasswordButton.setName ("Show password");
    showPasswordButton.setButtonText ("Show password");
    showPasswordButton.setTooltip ("Show or hide your password");
    // The click flips the toggle first, so passwordVisibilityChanged reads the new state.
    showPasswordButton.setClickingTogglesState (true);
    showPasswordButton.onClick = [this] { passwordVisibilityChanged(); };
    addAndMakeVisible (showPasswordButton);

    background = juce::ImageCache::getFromMemory (OmbrelAssets::quillbeck_instruments_png,
                                                  OmbrelAssets::quillbeck_instruments_pngSize);

    signInButton.onClick = [this] { attemptSignIn(); };
    addAndMakeVisible (signInButton);

    for (auto* link : { &signUpLink, &forgotLink })
    {
        link->setFont (juce::Font (14.0f), false, juce::Justification::centred);
        addAndMakeVisible (link);
    }

    // Tab order runs user, password, show button, sign in, then the two links.
    userEditor.setExplicitFocusOrder (1);
    passwordEditor.setExplicitFocusOrder (2);
    showPasswordButton.setExplicitFocusOrder (3);
    signInButton.setExplicitFocusOrder (4);
    forgotLink.setExplicitFocusOrder (5);
    signUpLink.setExplicitFocusOrder (6);

    setSize (1120, 800);
}

AccountLoginPanel::~AccountLoginPanel()
{
    // The spinner timer is stopped before destruction, and the password field is emptied.
    stopTimer();
    passwordEditor.clear();
    setLookAndFeel (nullptr);
}

void AccountLoginPanel::focusUsername()
{
    // Skipped while hidden or busy, since a disabled editor cannot take focus.
    if (isShowing() && userEditor.isEnabled())
        userEditor.grabKeyboardFocus();
}

void AccountLoginPanel::hidePassword()
{
    showPasswordButton.setToggleState (false, juce::dontSendNotification);
    showPasswordButton.setButtonText ("Show password");
    passwordEditor.setPasswordCharacter (bullet);
}

void AccountLoginPanel::attemptSignIn()
{
    // Ignores Return or clicks while a request is running, so one attempt cannot be sent twice.
    if (busy)
        return;

    // The user name is trimmed but the password is taken exactly as typed.
    const auto user = userEditor.getText().trim();
    if (user.isNotEmpty() && passwordEditor.getText().isNotEmpty())
    {
        // The password is copied out and the field is emptied before the callback runs, so the
        // field never holds it during the request.
        auto password = passwordEditor.getText();
        passwordEditor.clear();
        hidePassword();

        if (onSignIn)
        {
            // The panel shows itself busy before calling onSignIn, so controls are disabled even
            // if the callback returns at once; without a callback the fields are still cleared.
            QuillbeckAccount::State signingIn;
            signingIn.status = Status::busy;
            signingIn.message = "Signing in...";
            setAccountState (signingIn);
            onSignIn (user, password);
        }
        // The local copy is wiped on both paths, whether or not a callback was set.
        account_detail::wipeText (password);
        return;
    }

    failed = true;
    status.setColour (juce::Label::textColourId, errorColour);
    status.setText ("Enter your email or username and password.", juce::dontSendNotification);
    // Focus moves to the first field still missing: the password when a user name was given, else
    // the user field.
    if (user.isNotEmpty())
        passwordEditor.grabKeyboardFocus();
    else
        userEditor.grabKeyboardFocus();
    repaint();
}

// Every state clears and hides the password. The button text comes from the message's start: while
// busy, "Checking saved session" shows "Checking account...", "Signing out" shows "Signing out..."
// and anything else shows "Signing in...".
void AccountLoginPanel::setAccountState (const QuillbeckAccount::State& state)
{
    busy = state.status == Status::busy;
    failed = state.status == Status::failed;

    passwordEditor.clear();
    hidePassword();
    showPasswordButton.setTooltip ("Show password");

    for (auto* control : std::initializer_list<juce::Component*> { &userEditor, &passwordEditor, &showPasswordButton,
                                                                   &signInButton, &signUpLink, &forgotLink })
        control->setEnabled (! busy);

    if (! busy)
        signInButton.setButtonText ("Sign in");
    else if (state.message.startsWith ("Checking"))
        signInButton.setButtonText ("Checking account...");
    else if (state.message.startsWith ("Signing out"))
        signInButton.setButtonText ("Signing out...");
    else
        signInButton.setButtonText ("Signing in...");

    status.setColour (juce::Label::textColourId, failed ? errorColour : captionColour);
    status.setText (state.message, juce::dontSendNotification);

    // The spinner runs only while busy and motion is allowed; any other state stops it.
    if (busy && ! motionReduced())
        startTimerHz (spinnerFramesPerSecond);
    else
        stopTimer();
    repaint();
}

void AccountLoginPanel::passwordVisibilityChanged()
{
    const bool shown = showPasswordButton.getToggleState();
    passwordEditor.setPasswordCharacter (shown ? 0 : bullet);
    const juce::String text (shown ? "Hide password" : "Show password");
    showPasswordButton.setButtonText (text);
    showPasswordButton.setTooltip (text);
    passwordEditor.grabKeyboardFocus();
}

void AccountLoginPanel::timerCallback()
{
    // 0.13 rad per tick at 24 ticks a second is about 3.1 rad a second, roughly one turn every two
    // seconds. The timer also stops if reduced motion is switched on mid-spin.
    spinnerPhase += 0.13f;
    if (motionReduced())
        stopTimer();
    // Only the button's area is repainted, since the arc is drawn inside it.
    repaint (signInButton.getBounds());
}

void AccountLoginPanel::resized()
{
    // At 1120 by 800 the card lands at (320, 164). The rows below take 428 px of the 432
    // available, so everything fits with 4 px to spare.
    const auto cardWidth = juce::jmin (getWidth(), largestCardWidth) - cardMarginX;
    const auto cardHeight = juce::jmin (getHeight(), largestCardHeight) - cardMarginY;
    cardBounds = { getWidth() / 2 - cardWidth / 2, getHeight() / 2 - cardHeight / 2, juce::jmax (0, cardWidth), juce::jmax (0, cardHeight) };

    auto area = cardBounds.withTrimmedLeft (contentInsetX).withTrimmedRight (contentInsetX)
                    .withTrimmedTop (contentInsetY).withTrimmedBottom (contentInsetY);
    // A window narrower than the insets would give a negative size, so it is clamped to zero.
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));

    logoBounds = slice (area, logoHeight).withSizeKeepingCentre (logoWidth, logoHeight);
    slice (area, 16);
    title.setBounds (slice (area, 34));
    subtitle.setBounds (slice (area, 24));
    slice (area, 20);
    userCaption.setBounds (slice (area, 21));
    slice (area, 5);
    userEditor.setBounds (slice (area, 44));
    slice (area, 14);
    passwordCaption.setBounds (slice (area, 21));
    slice (area, 5);
    passwordEditor.setBounds (slice (area, 44));
    slice (area, 18);
    signInButton.setBounds (slice (area, 44));
    slice (area, 10);
    auto links = slice (area, 28);
    // The forgot link takes the left half of the links row and the sign-up link the rest.
    forgotLink.setBounds (links.removeFromLeft (links.getWidth() / 2));
    signUpLink.setBounds (links);
    slice (area, 8);
    status.setBounds (slice (area, 32));

    const auto editor = passwordEditor.getBounds();
    // The 42 px button sits inside the 44 px border reserved on the editor; toFront(false) keeps
    // it above the editor without taking focus.
    showPasswordButton.setBounds (editor.getRight() - showButtonInset, editor.getY(), showButtonWidth, editor.getHeight());
    showPasswordButton.toFront (false);
}

void AccountLoginPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0e1421));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff18263b), (float) getWidth() / 2.0f, 0.0f,
                                             juce::Colour (0xff0b101b), (float) getWidth() / 2.0f, (float) getHeight(), false));
    g.fillAll();

    if (background.isValid())
    {
        // The instruments picture is drawn at 25% opacity, then covered by a translucent dark wash
        // so the card stands out.
        g.setOpacity (0.25f);
        g.drawImageWithin (background, 0, 0, getWidth(), getHeight(),
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
        g.setOpacity (1.0f);
        g.fillAll (juce::Colour (0xa00d1728));
    }

    const auto card = cardBounds.toFloat();
    g.setColour (juce::Colour (0xf0172234));
    g.fillRoundedRectangle (card, 18.0f);
    g.setColour (juce::Colour (0xff2d3f58));
    g.drawRoundedRectangle (card.getX() + 0.5f, card.getY() + 0.5f, juce::jmax (0.0f, card.getWidth() - 1.0f),
                            juce::jmax (0.0f, card.getHeight() - 1.0f), 18.0f, 1.0f);

    const auto logo = studioLogoArtwork();
    // Skipped when the logo artwork is missing or resized has not yet set its bounds.
    if (logo.isValid() && ! logoBounds.isEmpty())
        g.drawImageWithin (logo, logoBounds.getX(), logoBounds.getY(), logoBounds.getWidth(), logoBounds.getHeight(),
                           juce::RectanglePlacement::centred);
}

void AccountLoginPanel::paintOverChildren (juce::Graphics& g)
{
    if (! busy)
        return;

    const auto button = signInButton.getBounds().toFloat();
    juce::Path arc;
    // The arc sits 100 px left of the button's centre with a 7 px radius and spans 0 to 4.7 rad,
    // about three quarters of a turn; spinnerPhase rotates it.
    arc.addCentredArc (button.getCentreX() - 100.0f, button.getCentreY(), 7.0f, 7.0f, spinnerPhase, 0.0f, 4.7f, true);
    g.setColour (juce::Colour (0xff0c2545));
    g.strokePath (arc, juce::PathStrokeType (1.6f));
}
} // namespace ombrel
