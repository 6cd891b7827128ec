/*
 * Drives an AccountLoginPanel, shown as a window's content, through its real child components the
 * way a person would: typing into editors, pressing Return, clicking buttons, and pushing account
 * states the way the owner does. The LoginWindow fixture finds each part by title, text, type or
 * position. It records every onSignIn call together with what the password field held at that
 * moment, and it pumps the message loop until the window shows and focus arrives. The tests cover
 * layout arithmetic, focus order, link targets, shrinking without negative sizes, empty-field
 * handling, busy and pushed states, the spinner under the reduced-motion override, and snapshot
 * images.
 */
#include "services/AccountLoginPanel.h"
#include "services/ServiceConfig.h"
#include "platform/MotionPreference.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace accountLoginPanelTest
{
using ombrel::AccountLoginPanel;
using ombrel::QuillbeckAccount;
using Status = ombrel::QuillbeckAccountStatus;
using korvane::test::pumpMessagesUntil;

namespace
{
// Expected status text colours, compared by exact value: the tests expect the first for errors
// (empty fields, failed state) and the second for every caption.
const juce::Colour errorColour (0xffffa9b5);
const juce::Colour captionColour (0xffaebcd1);
// Expected when either field is empty, or holds only spaces for the user.
const juce::String emptyFieldsText ("Enter your email or username and password.");

// Builds a state with only status and message set, as the owner would pass it to setAccountState;
// every other field keeps its default.
QuillbeckAccount::State state (int status, const juce::String& message)
{
    QuillbeckAccount::State s;
    s.status = status;
    s.message = message;
    return s;
}

/** Sets the reduced-motion override for a scope. */
struct ScopedMotion
{
    // std::exchange saves the override's old value and writes the new one in one step, so the
    // destructor restores it even when an ASSERT leaves the test early.
    explicit ScopedMotion (int value) : previous (std::exchange (ombrel::reducedMotionTestOverride(), value)) {}
    ~ScopedMotion() { ombrel::reducedMotionTestOverride() = previous; }
    int previous;
};

/** The panel as the window's content, on screen, with handles on its parts found the way a person
    finds them: by their titles, texts and places. */
struct LoginWindow
{
    // Declared first because members are built in declaration order: the GUI subsystem must exist
    // before the window and panel are built, and must outlive them.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::DocumentWindow window { "sign in", juce::Colours::black, 0 };
    // Owned here, not by the window: it is set as non-owned content, and the destructor detaches
    // it before the members are destroyed.
    AccountLoginPanel panel;
    struct Attempt
    {
        std::string user, password;
        // The password editor's text at the moment onSignIn runs, which shows whether the panel
        // emptied the field before calling out.
        juce::String passwordFieldAtCall;
    };
    std::vector<Attempt> attempts;

    // These references are initialised after panel because they are declared after it, so the
    // panel's children already exist when they are searched; moving them above panel would search
    // an unbuilt component.
    juce::TextEditor& user = editor ("Email or username");
    juce::TextEditor& password = editor ("Password");
    // Expects exactly one child of that type; any other count is recorded as a test failure.
    juce::TextButton& signIn = only<juce::TextButton>();
    AccountLoginPanel::PasswordVisibilityButton& eye = only<AccountLoginPanel::PasswordVisibilityButton>();
    // The status label is taken to be the label with the greatest y. On a tie the first label
    // found is kept.
    juce::Label& status = lowestLabel();

    LoginWindow()
    {
        // Records each attempt instead of contacting a service. Reading password.getText() here
        // catches the field's content at call time.
        panel.onSignIn = [this] (juce::String u, juce::String p) {
            attempts.push_back ({ u.toStdString(), p.toStdString(), password.getText() });
        };
        // With true the window sizes itself to the panel, so the panel keeps the 1120 x 800 bounds
        // that the layout test checks.
        window.setContentNonOwned (&panel, true);
        korvane::test::showAndAwaitFocusIn (window);
        window.toFront (true);
        // Showing and focus only arrive through the message loop, so each wait pumps messages
        // under a limit (2 s, then 10 s) instead of assuming they are immediate.
        pumpMessagesUntil ([this] { return window.isShowing(); }, 2000);
        panel.focusUsername();
        pumpMessagesUntil ([this] { return user.hasKeyboardFocus (true); }, 10000);
    }

    ~LoginWindow() { window.clearContentComponent(); }

    // Searches only the panel's direct children, in child order.
    template <typename T>
    std::vector<T*> all()
    {
        std::vector<T*> found;
        for (auto* c : panel.getChildren())
            if (auto* t = dynamic_cast<T*> (c))
                found.push_back (t);
        return found;
    }

    template <typename T>
    T& only()
    {
        const auto found = all<T>();
        EXPECT_EQ (found.size(), 1u);
        return *found.front();
    }

    // Throws instead of returning a reference to nothing, so a missing field stops the test while
    // the fixture is being built.
    juce::TextEditor& editor (const juce::String& title)
    {
        for (auto* e : all<juce::TextEditor>())
            if (e->getTitle() == title)
                return *e;
        throw std::runtime_error ("no editor");
    }

    juce::HyperlinkButton& link (const juce::String& text)
    {
        for (auto* b : all<juce::HyperlinkButton>())
            if (b->getButtonText() == text)
                return *b;
        throw std::runtime_error ("no link");
    }

    juce::Label& lowestLabel()
    {
        juce::Label* lowest = nullptr;
        for (auto* l : all<juce::Label>())
            if (lowest == nullptr || l->getY() > lowest->getY())
                lowest = l;
        return *lowest;
    }

    // Each character goes straight to keyPressed as a key with no modifiers, so the text reaches
    // the given editor whether or not it has the focus.
    static void type (juce::TextEditor& editor, const juce::String& text)
    {
        for (auto c : text)
            editor.keyPressed (juce::KeyPress (static_cast<int> (c), {}, c));
    }

    /** Return as the editor receives it; it reports the key through the message loop. */
    static void pressReturn (juce::TextEditor& editor)
    {
        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The predicate never becomes true, so this simply runs the message loop for 30 ms, giving
        // the Return handling time to happen.
        pumpMessagesUntil ([] { return false; }, 30);
    }

    /** A click as the button receives it (delivered through the message loop). */
    void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessagesUntil ([] { return false; }, 30);
    }

    // The colour the panel sets on the status label's text, which switches between the error
    // colour and the caption colour.
    juce::Colour statusColour() const { return status.findColour (juce::Label::textColourId); }

    // Every interactive part; the tests expect all six to be enabled together or disabled
    // together.
    std::vector<juce::Component*> controls()
    {
        return { &user, &password, &eye, &signIn, &link ("Create an account"), &link ("Forgot password?") };
    }

    void snapshot (const juce::String& name)
    {
        // Writes account-login-<name>.png into the snapshot folder; an invalid image counts as a
        // failure for that name.
        const auto image = korvane::test::snapshotToPng (panel, korvane::test::snapshotFolder().getChildFile ("account-login-" + name + ".png"));
        EXPECT_TRUE (image.isValid()) << name;
    }
};
} // namespace

TEST (AccountLoginPanelTest, LayoutAtTheInitialSize)
{
    LoginWindow w;
    ASSERT_EQ (w.panel.getBounds().getWidth(), 1120);
    ASSERT_EQ (w.panel.getHeight(), 800);

    // Card 480 x 472 centred at (320, 164); its content starts 32 px in and 20 px down.
    const int left = 320 + 32, top = 164 + 20, width = 480 - 64;
    // With left 352, top 184 and width 416, the user field sits at y 344 (184 plus 40 + 16 + 34 +
    // 24 + 20 + 21 + 5). Chaining from there: the password field is at 428, Sign in at 490 to 534,
    // the links at 544, and the status from 580 to 612.
    EXPECT_EQ (w.user.getBounds(), juce::Rectangle<int> (left, top + 40 + 16 + 34 + 24 + 20 + 21 + 5, width, 44));
    EXPECT_EQ (w.password.getBounds(), juce::Rectangle<int> (left, w.user.getBottom() + 14 + 21 + 5, width, 44));
    EXPECT_EQ (w.signIn.getBounds(), juce::Rectangle<int> (left, w.password.getBottom() + 18, width, 44));
    // The eye is 42 wide at x 724, so it ends at 766, 2 px short of the field's right edge at 768.
    EXPECT_EQ (w.eye.getBounds(), juce::Rectangle<int> (left + width - 44, w.password.getY(), 42, 44));
    // The links split the width as width / 2 and the remainder, so with an odd width the right
    // link gets the extra pixel; here both are 208.
    EXPECT_EQ (w.link ("Forgot password?").getBounds(), juce::Rectangle<int> (left, w.signIn.getBottom() + 10, width / 2, 28));
    EXPECT_EQ (w.link ("Create an account").getBounds(), juce::Rectangle<int> (left + width / 2, w.signIn.getBottom() + 10, width - width / 2, 28));
    EXPECT_EQ (w.status.getBounds(), juce::Rectangle<int> (left, w.signIn.getBottom() + 10 + 28 + 8, width, 32));
    EXPECT_EQ (w.status.getBottom() - top, 428) << "the slices use 428 of the 432 px";

    // The eye sits in front of the password field, whose text stops short of it.
    const auto& children = w.panel.getChildren();
    // A later child index puts the eye above the password field, so it is painted over the field
    // and receives clicks where the two overlap.
    EXPECT_GT (children.indexOf (&w.eye), children.indexOf (&w.password));
}

TEST (AccountLoginPanelTest, LinksOpenTheServicePagesAndFollowTheFocusOrder)
{
    LoginWindow w;
    for (const auto& [text, page] : { std::pair<juce::String, juce::String> { "Create an account", "/account/signup/" },
                                      std::pair<juce::String, juce::String> { "Forgot password?", "/account/forgot/" } })
    {
        SCOPED_TRACE (text);
        const auto url = w.link (text).getURL();
        EXPECT_TRUE (url.isWellFormed());
        // Each link's URL must be the service origin followed by the page's path, exactly.
        EXPECT_EQ (url.toString (true), ombrel::serviceOrigin() + page);
    }

    // Tab walks the fields, the eye, "Sign in", then the two links.
    std::vector<juce::Component*> visited;
    // Starts at the user field, which the fixture focused, and records six stops; each step moves
    // forward in the panel's focus order, which puts "Forgot password?" before "Create an
    // account".
    for (int i = 0; i < 6; ++i)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr);
        visited.push_back (focused);
        focused->moveKeyboardFocusToSibling (true);
    }
    const std::vector<juce::Component*> expected { &w.user, &w.password, &w.eye, &w.signIn, &w.link ("Forgot password?"),
                                                   &w.link ("Create an account") };
    EXPECT_EQ (visited, expected);
}

TEST (AccountLoginPanelTest, SmallPanelsShrinkTheCardWithoutNegativeSizes)
{
    LoginWindow w;
    for (const auto size : { juce::Point<int> (519, 800), juce::Point<int> (1120, 503), juce::Point<int> (300, 200),
                             juce::Point<int> (60, 40), juce::Point<int> (10, 10), juce::Point<int> (0, 0) })
    {
        SCOPED_TRACE (size.toString());
        w.panel.setSize (size.x, size.y);
        for (auto* child : w.panel.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        // The card is min(width, 520) - 40 wide and the user field 64 less, clamped at 0. For
        // example, 300 wide gives a 260 card and a 196 field; 60 wide gives a 20 card and a 0
        // field; 0 wide gives -40 and a 0 field.
        const int cardWidth = juce::jmin (size.x, 520) - 40;
        if (cardWidth >= 64)
            EXPECT_EQ (w.user.getWidth(), cardWidth - 64);
        else
            EXPECT_EQ (w.user.getWidth(), 0);
        // Either the status ends within the panel's height, or it starts below that height and
        // then must have no height at all.
        EXPECT_EQ (w.status.getBottom() <= juce::jmax (size.y, w.status.getY()), true);
        w.panel.repaint();
        // The repaint only happens when messages run, so the loop is pumped briefly at each size.
        korvane::test::pumpMessagesUntil ([] { return false; }, 10); // painting at that size must not fail
    }
    w.panel.setSize (300, 200);
    EXPECT_EQ (w.user.getWidth(), 196);
    // At 300 x 200 the slices above use up the height, so the status gets 0.
    EXPECT_EQ (w.status.getHeight(), 0) << "the last slices get what is left, or nothing";
}

TEST (AccountLoginPanelTest, EmptyFieldsSendNothing)
{
    struct Case
    {
        const char* name;
        juce::String user, password;
        bool focusOnPassword;
    };
    // Spaces alone count as no user. Only the missing-password case expects the focus to move to
    // the password field.
    for (const auto& c : { Case { "no user", {}, "secret", false }, Case { "blank user", "   ", "secret", false },
                           Case { "no password", "riffs", {}, true } })
    {
        SCOPED_TRACE (c.name);
        LoginWindow w;
        LoginWindow::type (w.user, c.user);
        LoginWindow::type (w.password, c.password);
        w.click (w.signIn);

        EXPECT_TRUE (w.attempts.empty());
        EXPECT_EQ (w.status.getText(), emptyFieldsText);
        EXPECT_EQ (w.statusColour(), errorColour);
        auto& focused = c.focusOnPassword ? w.password : w.user;
        // The focus moves through the message loop, so the check waits for it instead of reading
        // it at once.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return focused.hasKeyboardFocus (true); }, 10000));
        EXPECT_FALSE ((c.focusOnPassword ? w.user : w.password).hasKeyboardFocus (true));
        EXPECT_EQ (w.password.getText(), c.password) << "the password stays in its field";
        for (auto* control : w.controls())
            EXPECT_TRUE (control->isEnabled());
    }
}

TEST (AccountLoginPanelTest, ValidAttemptsHandOverAndForgetTheCredentials)
{
    struct Case
    {
        const char* name;
        std::function<void (LoginWindow&)> submit;
    };
    const std::vector<Case> cases {
        { "click", [] (LoginWindow& w) { w.click (w.signIn); } },
        { "Return in the user field", [] (LoginWindow& w) { LoginWindow::pressReturn (w.user); } },
        { "Return in the password field", [] (LoginWindow& w) { LoginWindow::pressReturn (w.password); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoginWindow w;
        // The user text is sent trimmed, while the password is sent exactly as typed, spaces
        // included.
        LoginWindow::type (w.user, "  riffs@example.com ");
        LoginWindow::type (w.password, " pa ss ");
        // Reveals the password first, so the test can check that submitting hides it again and
        // restores the masking character.
        w.click (w.eye); // shown while typing
        ASSERT_TRUE (w.eye.getToggleState());
        c.submit (w);

        ASSERT_EQ (w.attempts.size(), 1u);
        EXPECT_EQ (w.attempts[0].user, "riffs@example.com");
        EXPECT_EQ (w.attempts[0].password, " pa ss ");
        EXPECT_TRUE (w.attempts[0].passwordFieldAtCall.isEmpty()) << "cleared before onSignIn runs";
        EXPECT_FALSE (w.eye.getToggleState());
        EXPECT_EQ (w.password.getPasswordCharacter(), (juce::juce_wchar) 0x2022);

        // Busy until the owner pushes another state: everything is disabled and ignored.
        EXPECT_EQ (w.signIn.getButtonText(), "Signing in...");
        EXPECT_EQ (w.status.getText(), "Signing in...");
        for (auto* control : w.controls())
            EXPECT_FALSE (control->isEnabled());
        LoginWindow::type (w.password, "x");
        // Even a direct call to attemptSignIn must be ignored while busy; the count stays at the
        // one attempt made above.
        w.panel.attemptSignIn();
        LoginWindow::pressReturn (w.user);
        w.click (w.signIn);
        EXPECT_EQ (w.attempts.size(), 1u);
    }
}

TEST (AccountLoginPanelTest, WithoutAnOwnerAnAttemptOnlyClearsThePassword)
{
    LoginWindow w;
    // With no callback the attempt cannot start, so the test expects no busy state: the button
    // text and enabled state stay as they were.
    w.panel.onSignIn = nullptr;
    LoginWindow::type (w.user, "riffs");
    LoginWindow::type (w.password, "secret");
    w.click (w.signIn);
    EXPECT_TRUE (w.password.getText().isEmpty());
    EXPECT_EQ (w.signIn.getButtonText(), "Sign in");
    EXPECT_TRUE (w.signIn.isEnabled());
}

TEST (AccountLoginPanelTest, PushedStates)
{
    struct Case
    {
        int status;
        juce::String message, buttonText;
        bool enabled;
        juce::Colour colour;
    };
    // For busy states the button text follows the message, with "Preparing your workspace..."
    // still showing "Signing in...". Failed uses the error colour. Every state other than busy
    // leaves the controls enabled, signedIn included.
    const std::vector<Case> cases {
        { Status::busy, "Checking your account...", "Checking account...", false, captionColour },
        { Status::busy, "Signing out...", "Signing out...", false, captionColour },
        { Status::busy, "Signing in...", "Signing in...", false, captionColour },
        { Status::busy, "Preparing your workspace...", "Signing in...", false, captionColour },
        { Status::failed, "The email, username or password is incorrect.", "Sign in", true, errorColour },
        { Status::signedOut, "Your session has expired. Sign in again to continue.", "Sign in", true, captionColour },
        { Status::signedOut, {}, "Sign in", true, captionColour },
        { Status::signedIn, {}, "Sign in", true, captionColour },
    };
    LoginWindow w;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        // Resets to signedOut before each case so the controls are enabled and the eye can reveal
        // the password that the case then expects to be hidden.
        w.panel.setAccountState (state (Status::signedOut, {}));
        LoginWindow::type (w.password, "secret");
        w.click (w.eye);
        ASSERT_TRUE (w.eye.getToggleState());
        // A password character of 0 makes the editor show its text plainly.
        ASSERT_EQ (w.password.getPasswordCharacter(), (juce::juce_wchar) 0);
        EXPECT_EQ (w.eye.getButtonText(), "Hide password");

        w.panel.setAccountState (state (c.status, c.message));
        EXPECT_EQ (w.signIn.getButtonText(), c.buttonText);
        EXPECT_EQ (w.status.getText(), c.message);
        EXPECT_EQ (w.statusColour(), c.colour);
        for (auto* control : w.controls())
            EXPECT_EQ (control->isEnabled(), c.enabled);
        // Every pushed state hides a shown password and empties its field.
        EXPECT_TRUE (w.password.getText().isEmpty());
        EXPECT_FALSE (w.eye.getToggleState());
        EXPECT_EQ (w.password.getPasswordCharacter(), (juce::juce_wchar) 0x2022);
        EXPECT_EQ (w.eye.getButtonText(), "Show password");
    }
}

TEST (AccountLoginPanelTest, SpinnerTurnsUnlessMotionIsReduced)
{
    LoginWindow w;
    const auto spinnerArea = [&w] {
        const auto b = w.signIn.getBounds();
        // A 20 x 20 square centred 100 px left of the Sign in button's centre, where the arc is
        // expected.
        return juce::Rectangle<int> (b.getCentreX() - 110, b.getCentreY() - 10, 20, 20);
    };
    const auto render = [&w, &spinnerArea] {
        return w.panel.createComponentSnapshot (w.panel.getLocalBounds()).getClippedImage (spinnerArea());
    };
    // Assumes both images are the same size, and stops at the first pixel that differs.
    const auto differs = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };

    for (const int reduced : { 0, 1 })
    {
        SCOPED_TRACE (reduced);
        const ScopedMotion motion (reduced);
        w.panel.setAccountState (state (Status::signedOut, {}));
        // Stored as copies, so later renders are compared against a fixed frame.
        const auto idle = render().createCopy();
        w.panel.setAccountState (state (Status::busy, "Checking your account..."));
        const auto first = render().createCopy();
        EXPECT_TRUE (differs (idle, first)) << "the arc is drawn";
        if (reduced == 0)
        {
            // Waits up to 3 s for any change in the arc's square.
            EXPECT_TRUE (pumpMessagesUntil ([&] { return differs (first, render()); }, 3000)) << "the arc turns";
        }
        else
        {
            EXPECT_FALSE (pumpMessagesUntil ([&] { return differs (first, render()); }, 250)) << "about six frames at 24 Hz";
        }
    }

    // Reduced motion switched on while turning: one more step, then still.
    const ScopedMotion motion (0);
    w.panel.setAccountState (state (Status::busy, "Signing in..."));
    ombrel::reducedMotionTestOverride() = 1;
    // 150 ms lets any frame already due be drawn before the still image is taken; after that, 250
    // ms more must change nothing.
    pumpMessagesUntil ([] { return false; }, 150);
    const auto stopped = render().createCopy();
    pumpMessagesUntil ([] { return false; }, 250);
    EXPECT_FALSE (differs (stopped, render()));
}

TEST (AccountLoginPanelTest, Snapshots)
{
    // Reduced motion keeps the busy snapshot's arc still, so the image is the same on every run.
    const ScopedMotion motion (1);
    LoginWindow w;
    w.snapshot ("idle");
    w.signIn.grabKeyboardFocus(); // both placeholders show while neither field has the focus
    w.snapshot ("placeholders");

    LoginWindow::type (w.user, "riffs@example.com");
    LoginWindow::type (w.password, "secret");
    w.click (w.eye);
    w.snapshot ("typed-shown");

    w.panel.setAccountState (state (Status::busy, "Checking your account..."));
    w.snapshot ("busy");

    w.panel.setAccountState (state (Status::failed, "The email, username or password is incorrect."));
    w.snapshot ("failed");

    // Snapshots a shrunken card after the failed state.
    w.panel.setSize (400, 360);
    w.snapshot ("small");
}

} // namespace accountLoginPanelTest
