/*
 * Tests the account header button: the initials it derives from a user's names, its accessible
 * name and title, the fallback from a blank display name to the handle, and the pixels of its
 * badge, focus edge, pressed fill and avatar. The visual tests put the button in a window of its
 * own through HeaderOnScreen, render it with createComponentSnapshot, and compare single pixels or
 * whole images of the name area. Each test sets user, newSounds or avatar directly on the button
 * and renders again. Focus and click are checked only after pumping the message loop until they
 * arrive.
 */
#include "panels/PanelTestSupport.h"
#include "services/AccountHeaderButton.h"
#include "PixelChecks.h"
#include "services/ServiceTransport.h"
#include "support/WebpFixtures.h"

#include <gtest/gtest.h>

namespace account_header_button_test
{
using korvane::test::OnScreen;
using korvane::test::pumpMessagesUntil;
using korvane::test::pixels::near;
using korvane::test::pixels::shows;
using ombrel::AccountHeaderButton;
using ombrel::QuillbeckAccountUser;

// Gives every user the same id and a verified email, so cases differ only in display name and
// username.
QuillbeckAccountUser userNamed (const juce::String& displayName, const juce::String& username = "riffs")
{
    QuillbeckAccountUser user;
    user.id = "4f1c2b7e-9a3d-4b8e-a1c2-0123456789ab";
    user.username = username;
    user.displayName = displayName;
    user.emailVerified = true;
    return user;
}

/** The button in a window of its own on the display, at the header's size. */
struct HeaderOnScreen
{
    juce::ScopedJuceInitialiser_GUI gui;
    AccountHeaderButton button;
    int clicks = 0;
    // Built in the constructor once the button has its header size and click handler. Being
    // declared last, it is destroyed before the button and the GUI initialiser.
    std::unique_ptr<OnScreen> screen;

    HeaderOnScreen()
    {
        button.setSize (180, 36);
        button.onClick = [this] { ++clicks; };
        screen = std::make_unique<OnScreen> (button);
    }

    juce::Image render() { return button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f); }

    /** The area where the name is drawn. */
    juce::Image nameArea()
    {
        // Cuts 39 pixels from the left and 24 from the right. At width 180 that keeps x 39 to 155,
        // which leaves out the circle (initials in 6..31) and the chevron (from x 162).
        return render().getClippedImage ({ 39, 0, button.getWidth() - 63, button.getHeight() });
    }
};

// Expects the first and last words of the display name (so "Jean Luc Picard" gives "JP"), one
// letter for a single word, and the username's letter uppercased when the display name is blank.
// Both names empty give an empty string.
TEST (AccountInitials, Table)
{
    const struct
    {
        const char* displayName;
        const char* username;
        const char* initials;
    } cases[] = {
        { "Ada Lovelace", "ada", "AL" },
        { "ada", "someone", "A" },
        { "   ", "zed", "Z" },
        { "", "zed", "Z" },
        { "Jean    Luc     Picard", "jlp", "JP" },
        { "  grace  hopper ", "gh", "GH" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        auto user = userNamed (c.displayName, c.username);
        EXPECT_EQ (ombrel::accountInitials (user), c.initials) << "'" << c.displayName << "' / " << c.username;
    }
}

TEST (AccountHeaderButtonTest, NamesAndTitle)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AccountHeaderButton button;
    EXPECT_EQ (button.getName(), "Quillbeck profile");
    EXPECT_EQ (button.getTitle(), "Quillbeck profile menu");
    EXPECT_FALSE (button.newSounds);
    EXPECT_TRUE (button.avatar.isNull());
}

TEST (AccountHeaderButtonTest, NameFallsBackToTheHandle)
{
    HeaderOnScreen h;
    // A blank display name draws exactly what a display name of "@" + username draws.
    h.button.user = userNamed ("", "zed");
    const auto fallback = h.nameArea();
    h.button.user = userNamed ("   ", "zed");
    const auto blank = h.nameArea();
    h.button.user = userNamed ("@zed", "someone");
    const auto literal = h.nameArea();
    EXPECT_TRUE (korvane::test::sameImages (fallback, literal));
    EXPECT_TRUE (korvane::test::sameImages (blank, literal));
    EXPECT_TRUE (shows (literal, literal.getBounds(), 0xffedf4ff));

    // A display name is drawn trimmed.
    h.button.user = userNamed ("  Riff Player  ");
    const auto padded = h.nameArea();
    h.button.user = userNamed ("Riff Player");
    EXPECT_TRUE (korvane::test::sameImages (padded, h.nameArea()));
    EXPECT_FALSE (korvane::test::sameImages (padded, literal));
}

TEST (AccountHeaderButtonTest, BadgeFocusPressAndAvatar)
{
    HeaderOnScreen h;
    h.button.user = userNamed ("Riff Player");
    const auto right = h.button.getWidth();
    // At width 180 the badge pixel is (174, 5) in the top right corner, fill is (150, 30) inside
    // the body, and edge is on the top border at x 90.
    const juce::Point<int> badge (right - 6, 5), fill (right - 30, 30), edge (90, 0), avatarInside (19, 8);

    auto image = h.render();
    EXPECT_TRUE (near (image.getPixelAt (badge.x, badge.y), 0xff182435));
    EXPECT_TRUE (near (image.getPixelAt (fill.x, fill.y), 0xff182435));
    EXPECT_TRUE (near (image.getPixelAt (edge.x, edge.y), 0xff334860));
    EXPECT_TRUE (near (image.getPixelAt (avatarInside.x, avatarInside.y), 0xff294767));
    EXPECT_TRUE (shows (image, { 6, 5, 26, 26 }, 0xffd1e7ff)) << "the initials";
    EXPECT_TRUE (shows (image, { right - 18, 12, 10, 12 }, 0xff9fb4ce)) << "the chevron";

    h.button.newSounds = true;
    image = h.render();
    EXPECT_TRUE (near (image.getPixelAt (badge.x, badge.y), 0xff71dbab));
    korvane::test::snapshot (h.button, "account-header-badge");
    h.button.newSounds = false;
    EXPECT_TRUE (near (h.render().getPixelAt (badge.x, badge.y), 0xff182435));

    h.button.grabKeyboardFocus();
    // Focus is granted through the message loop, so this waits up to ten seconds before reading
    // the edge colour.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return h.button.hasKeyboardFocus (false); }, 10000));
    EXPECT_TRUE (near (h.render().getPixelAt (edge.x, edge.y), 0xff80b8ee));
    korvane::test::snapshot (h.button, "account-header-focused");

    // Held down it lightens; released, it reports the click (the workspace opens its menu then).
    OnScreen::press (h.button, { 60.0f, 18.0f });
    EXPECT_TRUE (near (h.render().getPixelAt (fill.x, fill.y), 0xff25384f));
    OnScreen::release (h.button, { 60.0f, 18.0f });
    // The click count is read only after pumping for up to a second, so a click delivered late is
    // still counted.
    pumpMessagesUntil ([&] { return h.clicks > 0; }, 1000);
    EXPECT_EQ (h.clicks, 1);

    // With a picture, the circle shows it instead of the initials.
    h.button.avatar = ombrel::account_detail::decodeAvatar (korvane::test::webp_fixtures::still (100, 100));
    ASSERT_TRUE (h.button.avatar.isValid());
    image = h.render();
    // The fixture decodes to a red picture, so a pure red pixel inside the circle shows the avatar
    // drawn there.
    EXPECT_TRUE (near (image.getPixelAt (avatarInside.x, avatarInside.y), 0xffff0000));
    EXPECT_FALSE (shows (image, { 6, 5, 26, 26 }, 0xffd1e7ff));
    EXPECT_TRUE (near (image.getPixelAt (3, 18), 0xff182435)) << "nothing drawn outside the circle";
    h.button.newSounds = true;
    // The badge is switched on before this snapshot, so it shows the badge over a button that has
    // an avatar.
    korvane::test::snapshot (h.button, "account-header-avatar");
}
} // namespace account_header_button_test
