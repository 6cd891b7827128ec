// The sign-in screen checked without any account service: a recording callback stands in for the sign-in, and
// every check is folded into one outcome so that all six pictures exist whatever failed.

#include "selfcheck/SelfCheckImages.h"
#include "services/AccountLoginPanel.h"

namespace ombrel
{
namespace
{
const char* const fixtureUser = "demo_player";
// Any fixed text serves: the recording callback only compares it.
const char* const fixturePassword = "sample-fake-phrase";

// The window sizes the layout is checked at; with the three account states below, each size gives
// three pictures, named login-<width>-<state index>.png.
constexpr std::pair<int, int> signInSizes[] = { { 1120, 800 }, { 1280, 850 } };
// Limits in pixels: the forgot link may sit at most 12 px below the sign-in button, and the button
// must sit at least 16 px below the password field.
constexpr int linkRowMaxDrop = 12;
constexpr int passwordToButtonMinGap = 16;

// Sets only the status and message; every other field of the state keeps its default.
QuillbeckAccount::State accountState (int status, const juce::String& message)
{
    QuillbeckAccount::State state;
    state.status = status;
    state.message = message;
    return state;
}
} // namespace

juce::Result AccountLoginPanel::runUISmoke (const juce::File& folder, int* evaluated)
{
    // Every call counts, even after a failure, so `evaluated` tells how far the run got, while
    // `ok` stays false once any condition fails; a null `evaluated` only skips that report.
    int checks = 0;
    bool ok = true;
    const auto check = [&checks, &ok, evaluated] (bool condition) {
        ++checks;
        ok = ok && condition;
        if (evaluated != nullptr)
            *evaluated = checks;
    };

    // Without the folder no picture can be written, so the run ends here with one failed check
    // counted.
    if (! folder.createDirectory())
    {
        check (false);
        return juce::Result::fail ("Could not create login UI evidence.");
    }
    check (true);

    // The panel's own callback and size are kept so that the end of the run can put them back.
    const auto ownCallback = onSignIn;
    const auto ownSize = getBounds();
    bool passwordClearedFirst = false;
    bool credentialsPassed = false;
    onSignIn = [this, &passwordClearedFirst, &credentialsPassed] (juce::String user, juce::String password) {
        passwordClearedFirst = passwordEditor.isEmpty();
        credentialsPassed = user == fixtureUser && password == fixturePassword;
    };

    const auto idle = accountState (QuillbeckAccountStatus::signedOut, {});
    const QuillbeckAccount::State states[] = {
        idle,
        accountState (QuillbeckAccountStatus::busy, "Checking your account..."),
        accountState (QuillbeckAccountStatus::failed, "The email, username or password is incorrect."),
    };

    setAccountState (idle);
    userEditor.setText (fixtureUser, false);
    passwordEditor.setText (fixturePassword, false);
    // The attempt is expected to clear the password before it calls back, and to leave the
    // password field and the sign-in button disabled.
    attemptSignIn();
    check (passwordClearedFirst);
    check (credentialsPassed);
    check (! passwordEditor.isEnabled());
    check (! signInButton.isEnabled());

    for (const auto& [width, height] : signInSizes)
    {
        // Each size is laid out before its bounds are read.
        setSize (width, height);
        const auto inside = [] (juce::Rectangle<int> inner, juce::Rectangle<int> outer) {
            return inner.getX() >= outer.getX() && inner.getY() >= outer.getY() && inner.getRight() <= outer.getRight()
                   && inner.getBottom() <= outer.getBottom();
        };
        for (const juce::Component* control : { (juce::Component*) &userEditor, (juce::Component*) &passwordEditor,
                                                (juce::Component*) &signInButton, (juce::Component*) &signUpLink })
            check (inside (control->getBounds(), cardBounds));
        check (inside (showPasswordButton.getBounds(), passwordEditor.getBounds()));
        check (forgotLink.getY() - signInButton.getBottom() <= linkRowMaxDrop);
        check (userEditor.getX() == passwordEditor.getX() && passwordEditor.getX() == signInButton.getX()
               && userEditor.getWidth() == passwordEditor.getWidth() && passwordEditor.getWidth() == signInButton.getWidth());
        check (signInButton.getY() - passwordEditor.getBottom() >= passwordToButtonMinGap);
        // The password cleared by the attempt must stay empty through every resize.
        check (passwordEditor.isEmpty());

        for (int i = 0; i < (int) std::size (states); ++i)
        {
            // The state is applied before its picture is taken, so the picture shows that state's
            // message; the failed state, applied last, stays in place for the next size's layout
            // checks.
            setAccountState (states[i]);
            const auto png = folder.getChildFile ("login-" + juce::String (width) + "-" + juce::String (i) + ".png");
            check (writeSnapshotPng (createComponentSnapshot (getLocalBounds(), true, 1.0f), png));
        }
    }

    // Tab order: the user field first, then the password, then the sign-in button at 4.
    check (userEditor.getExplicitFocusOrder() == 1);
    check (passwordEditor.getExplicitFocusOrder() == 2);
    check (signInButton.getExplicitFocusOrder() == 4);

    // The callback, size and idle state are put back whatever the checks gave, before the single
    // outcome is returned.
    onSignIn = ownCallback;
    setSize (ownSize.getWidth(), ownSize.getHeight());
    setAccountState (idle);

    return ok ? juce::Result::ok() : juce::Result::fail ("Login UI padding, password clearing or rendering failed.");
}
} // namespace ombrel
