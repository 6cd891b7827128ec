/*
 * Exercises AccountProfilePanel in a window of its own. The fixture wires onRefresh and
 * onEditProfile to recorders, and the tests push identities and profiles through setIdentity and
 * setProfile. They then read back button bounds, visibility and enabled state, the History
 * component inside the viewport, and rendered pixels at fixed spots. Helpers build a user, a
 * progress page whose activity ids end in consecutive numbers, and a whole profile. rowNumbers
 * turns the shown ids back into those numbers, so that paging and replacement can be checked as
 * integer lists.
 */
#include "panels/PanelTestSupport.h"
#include "services/AccountProfilePanel.h"
#include "PanelLookup.h"
#include "PixelChecks.h"
#include "services/ServiceTransport.h"
#include "support/WebpFixtures.h"

#include <gtest/gtest.h>

namespace account_profile_panel_test
{
using korvane::test::OnScreen;
using korvane::test::pumpMessagesUntil;
using korvane::test::pixels::near;
using korvane::test::pixels::shows;
using ombrel::AccountProfilePanel;
using ombrel::QuillbeckAccountProfile;
using ombrel::QuillbeckAccountProgress;
using ombrel::QuillbeckAccountUser;

const juce::String adaId ("4f1c2b7e-9a3d-4b8e-a1c2-0123456789ab");
const juce::String otherId ("5a2d3c8f-0b4e-4c9f-b2d3-123456789abc");
const juce::String adaAvatar ("/api/v1/avatars/" + adaId + ".webp");
// An opaque next-page cursor; the tests only check that it comes back to onRefresh unchanged.
const juce::String cursor ("p2.0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
// Appended to "Refreshing" to match the busy button's text exactly.
const juce::String ellipsis = juce::String::charToString (0x2026);

// Colours the tests expect at the probed pixels, checked with near rather than exact equality.
constexpr juce::uint32 background = 0xff101a29, card = 0xff19283d, track = 0xff2e425c, barFill = 0xff79b9f2;
constexpr juce::uint32 avatarBase = 0xff294767, warning = 0xffffc08f;

QuillbeckAccountUser person (const juce::String& id, const juce::String& displayName, const juce::String& avatarUrl = {})
{
    QuillbeckAccountUser user;
    user.id = id;
    // Every user gets the username "ada", which the blank-display-name test relies on to expect
    // "@ada".
    user.username = "ada";
    user.email = "ada@example.com";
    user.displayName = displayName;
    user.avatarUrl = avatarUrl;
    user.emailVerified = true;
    return user;
}

/** A page whose activities have the ids numbered first .. first + count - 1. */
QuillbeckAccountProgress page (int first, int count, const juce::String& next = {}, double percent = 50.0)
{
    QuillbeckAccountProgress progress;
    progress.accountId = adaId;
    progress.levelName = "Gigging";
    progress.nextCursor = next;
    progress.totalExp = 650;
    progress.level = 3;
    progress.expIntoLevel = 250;
    progress.expToNextLevel = 250;
    progress.percentToNextLevel = percent;
    // The number, zero-padded to 12 digits, forms the id's last group; for example, i = 7 ends in
    // -000000000007. The text and the last value also vary with i, so no two rows are alike.
    for (int i = first; i < first + count; ++i)
        progress.activities.push_back ({ juce::String::formatted ("00000000-0000-4000-8000-%012d", i),
                                         "Practised for " + juce::String (20 + i) + " minutes", "2026-02-28T18:30:00.000Z", 40 + i });
    return progress;
}

// A progress of nullopt stands for an answer that carried no progress, usually paired with a
// message.
QuillbeckAccountProfile profileOf (const QuillbeckAccountUser& user, std::optional<QuillbeckAccountProgress> progress,
                                   const juce::String& message = {}, const juce::Image& avatar = {})
{
    QuillbeckAccountProfile profile;
    profile.user = user;
    profile.avatar = avatar;
    profile.progress = std::move (progress);
    profile.message = message;
    return profile;
}

juce::Image picture()
{
    // A 100 x 100 decoded still whose colour the tests look for at (61, 36) inside the avatar
    // circle.
    return ombrel::account_detail::decodeAvatar (korvane::test::webp_fixtures::still (100, 100));
}

/** The panel in a window of its own with the dialog's look, driven through its buttons. */
class AccountProfilePanelTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    AccountProfilePanel panel;
    std::vector<juce::String> refreshes;
    int edits = 0;
    // Declared after panel, so the panel exists before it is put on screen.
    OnScreen screen { panel };

    void SetUp() override
    {
        // Records the cursor of each refresh: a page's cursor for "More activity", an empty string
        // for Refresh.
        panel.onRefresh = [this] (const juce::String& c) { refreshes.push_back (c); };
        panel.onEditProfile = [this] { ++edits; };
    }

    juce::Button& button (const juce::String& text) { return korvane::test::lookup::button (panel, text); }

    juce::Viewport& viewport() { return korvane::test::lookup::child<juce::Viewport> (panel); }

    AccountProfilePanel::History& history()
    {
        return *dynamic_cast<AccountProfilePanel::History*> (viewport().getViewedComponent());
    }

    std::vector<int> rowNumbers()
    {
        std::vector<int> numbers;
        for (const auto& a : history().activities)
            numbers.push_back (a.id.fromLastOccurrenceOf ("-", false, false).getIntValue());
        return numbers;
    }

    // Rendered at scale 1, so image pixel coordinates match the panel's coordinates.
    juce::Image render() { return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f); }

    void click (const juce::String& text)
    {
        OnScreen::click (button (text));
        // Gives the click's handling 30 ms of the message loop before the test reads the result.
        pumpMessagesUntil ([] { return false; }, 30);
    }

    void snapshot (const juce::String& name) { EXPECT_TRUE (korvane::test::snapshot (panel, "account-profile-" + name).isValid()); }
};

TEST_F (AccountProfilePanelTest, StartsLoadingAtItsSize)
{
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (panel.getX(), panel.getY(), 620, 566));
    EXPECT_EQ (button ("Refresh").getBounds(), juce::Rectangle<int> (28, 504, 116, 36));
    EXPECT_EQ (button ("Edit profile on web").getBounds(), juce::Rectangle<int> (158, 504, 184, 36));
    EXPECT_EQ (button ("More activity").getBounds(), juce::Rectangle<int> (454, 504, 138, 36));
    EXPECT_FALSE (button ("More activity").isVisible());
    EXPECT_EQ (viewport().getBounds(), juce::Rectangle<int> (28, 332, 564, 156));
    EXPECT_EQ (history().getBounds(), juce::Rectangle<int> (0, 0, 550, 156)) << "never shorter than the viewport";
    EXPECT_TRUE (history().loading);
    EXPECT_FALSE (viewport().getVerticalScrollBar().isVisible());
    EXPECT_FALSE (viewport().getHorizontalScrollBar().isVisible());

    const auto image = render();
    EXPECT_TRUE (near (image.getPixelAt (5, 5), background));
    EXPECT_TRUE (near (image.getPixelAt (300, 270), card));
    EXPECT_FALSE (shows (image, { 46, 203, 528, 8 }, track)) << "no bar before a progress record";
    snapshot ("loading");
}

TEST_F (AccountProfilePanelTest, ButtonsAskTheOwner)
{
    panel.setIdentity (person (adaId, "Ada Lovelace"), {}, false);
    // A page with a next cursor makes "More activity" visible.
    panel.setProfile (profileOf (person (adaId, "Ada Lovelace"), page (0, 3, cursor)), false);
    EXPECT_TRUE (button ("More activity").isVisible());
    EXPECT_TRUE (button ("More activity").isEnabled());

    click ("Edit profile on web");
    EXPECT_EQ (edits, 1);
    EXPECT_TRUE (refreshes.empty());

    click ("More activity");
    // The cursor of the shown page is passed back unchanged, and both buttons are then disabled
    // until an answer arrives.
    ASSERT_EQ (refreshes, std::vector<juce::String> { cursor });
    EXPECT_FALSE (button ("More activity").isEnabled()) << "disabled while loading";
    EXPECT_FALSE (button ("Refreshing" + ellipsis).isEnabled());
    click ("More activity");
    click ("Refreshing" + ellipsis);
    EXPECT_EQ (refreshes.size(), 1u) << "a disabled button asks nothing";
    EXPECT_TRUE (history().loading);

    // The next page arrives: the last one, so nothing more to ask for.
    panel.setProfile (profileOf (person (adaId, "Ada Lovelace"), page (3, 2)), true);
    EXPECT_FALSE (button ("More activity").isVisible());
    EXPECT_TRUE (button ("Refresh").isEnabled());
    EXPECT_FALSE (history().loading);

    click ("Refresh");
    ASSERT_EQ (refreshes.size(), 2u);
    // A full refresh asks with an empty cursor.
    EXPECT_EQ (refreshes.back(), "");
    EXPECT_FALSE (button ("Refreshing" + ellipsis).isEnabled());
}

TEST_F (AccountProfilePanelTest, ProfilesOfAnotherUser)
{
    // With no user yet, any user's profile is taken.
    panel.setProfile (profileOf (person (adaId, "Ada Lovelace", adaAvatar), page (0, 2), {}, picture()), false);
    EXPECT_EQ (rowNumbers(), (std::vector<int> { 0, 1 }));
    EXPECT_TRUE (near (render().getPixelAt (61, 36), 0xffff0000)) << "the picture shows";

    // Once someone is shown, another user's late answer is dropped whole.
    panel.setProfile (profileOf (person (otherId, "Somebody Else"), page (7, 3), "Progress is unavailable. Refresh to try again."), false);
    EXPECT_EQ (rowNumbers(), (std::vector<int> { 0, 1 }));
    const auto image = render();
    EXPECT_TRUE (near (image.getPixelAt (61, 36), 0xffff0000));
    EXPECT_FALSE (shows (image, { 28, 276, 564, 20 }, warning));

    // A new identity of another user drops the rows, the record and the picture.
    panel.setIdentity (person (otherId, "Somebody Else"), {}, true);
    EXPECT_TRUE (rowNumbers().empty());
    // With no rows the history falls back to the viewport's height.
    EXPECT_EQ (history().getHeight(), 156);
    EXPECT_TRUE (near (render().getPixelAt (61, 36), avatarBase));
    EXPECT_FALSE (shows (render(), { 46, 203, 528, 8 }, track));
}

TEST_F (AccountProfilePanelTest, PagingAppendsNewRowsAndARefreshReplacesThem)
{
    const auto ada = person (adaId, "Ada Lovelace");
    panel.setIdentity (ada, {}, false);
    panel.setProfile (profileOf (ada, page (0, 10, cursor)), false);
    // Ten rows at 58 px each give 580, taller than the 156 px viewport, so the vertical scroll bar
    // shows.
    EXPECT_EQ (history().getHeight(), 580);
    EXPECT_EQ (history().getWidth(), 550);
    EXPECT_TRUE (viewport().getVerticalScrollBar().isVisible());
    EXPECT_EQ (viewport().getScrollBarThickness(), 8);
    snapshot ("loaded");

    // The next page overlaps the rows shown: only the new ids are added, in order.
    panel.setProfile (profileOf (ada, page (5, 10)), true);
    std::vector<int> expected;
    for (int i = 0; i < 15; ++i)
        expected.push_back (i);
    EXPECT_EQ (rowNumbers(), expected);
    EXPECT_EQ (history().getHeight(), 15 * 58);

    // A full refresh replaces them.
    panel.setProfile (profileOf (ada, page (20, 2, cursor)), false);
    EXPECT_EQ (rowNumbers(), (std::vector<int> { 20, 21 }));
    // Two rows would need only 116 px, so the history is held at the viewport's 156.
    EXPECT_EQ (history().getHeight(), 156);
    EXPECT_FALSE (shows (render(), { 28, 276, 564, 20 }, warning));

    // A refresh that brings no progress keeps the record and the rows, and says why above the history.
    panel.setProfile (profileOf (ada, std::nullopt, "Progress is unavailable. Refresh to try again."), false);
    EXPECT_EQ (rowNumbers(), (std::vector<int> { 20, 21 }));
    EXPECT_EQ (history().message, "Progress is unavailable. Refresh to try again.");
    EXPECT_TRUE (button ("More activity").isVisible()) << "the kept record still has a next page";
    const auto image = render();
    EXPECT_TRUE (shows (image, { 28, 276, 564, 20 }, warning));
    EXPECT_TRUE (shows (image, { 46, 203, 528, 8 }, track)) << "the level card stays";
    snapshot ("kept-with-message");

    // Refresh takes the message away until the next answer says otherwise.
    click ("Refresh");
    EXPECT_FALSE (shows (render(), { 28, 276, 564, 20 }, warning));
}

TEST_F (AccountProfilePanelTest, ANewAvatarPathDropsTheOldPicture)
{
    const juce::Point<int> inCircle (61, 36);
    auto ada = person (adaId, "Ada Lovelace", adaAvatar);
    panel.setIdentity (ada, picture(), false);
    EXPECT_TRUE (near (render().getPixelAt (inCircle.x, inCircle.y), 0xffff0000));

    // The same path without a picture yet keeps the one shown.
    panel.setIdentity (ada, {}, false);
    EXPECT_TRUE (near (render().getPixelAt (inCircle.x, inCircle.y), 0xffff0000));

    // Another path: the old picture goes at once, before the new one arrives.
    ada.avatarUrl = "/api/v1/avatars/0b5e6f70-1a2b-4c3d-8e4f-5a6b7c8d9e0f.webp";
    panel.setIdentity (ada, {}, false);
    EXPECT_TRUE (near (render().getPixelAt (inCircle.x, inCircle.y), avatarBase));

    panel.setProfile (profileOf (ada, std::nullopt, {}, picture()), false);
    EXPECT_TRUE (near (render().getPixelAt (inCircle.x, inCircle.y), 0xffff0000));

    // No path at all clears the picture.
    ada.avatarUrl = {};
    panel.setIdentity (ada, picture(), false);
    EXPECT_TRUE (near (render().getPixelAt (inCircle.x, inCircle.y), 0xffff0000)) << "a picture given with it is taken";
    panel.setIdentity (ada, {}, false);
    EXPECT_TRUE (near (render().getPixelAt (inCircle.x, inCircle.y), avatarBase));
}

TEST_F (AccountProfilePanelTest, ExpBarStaysInsideItsTrack)
{
    // The track runs from x 46 to 574 (620 - 92 wide) on rows 203 to 210.
    const struct
    {
        double percent;
        bool startFilled, endFilled;
    } cases[] = {
        { 0.0, false, false },
        { -25.0, false, false },
        { 50.0, true, false },
        { 100.0, true, true },
        { 150.0, true, true },
        { std::numeric_limits<double>::quiet_NaN(), false, false },
    };
    const auto ada = person (adaId, "Ada Lovelace");
    panel.setIdentity (ada, {}, false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.percent);
        panel.setProfile (profileOf (ada, page (0, 2, {}, c.percent)), false);
        const auto image = render();
        // Probes 6 px inside each end of the track (x 52 and 568) on row 207. Negative and NaN
        // percentages must fill nothing, 50 fills only the start, and anything from 100 up fills
        // to the end.
        EXPECT_TRUE (near (image.getPixelAt (52, 207), c.startFilled ? barFill : track));
        EXPECT_TRUE (near (image.getPixelAt (568, 207), c.endFilled ? barFill : track));
        // Pixels just past the track's right end must keep the card colour, so percentages above
        // 100 never draw beyond it.
        for (const auto x : { 575, 578, 590 })
            EXPECT_TRUE (near (image.getPixelAt (x, 207), card)) << x;
        if (c.percent > 100.0)
            snapshot ("bar-over-100");
    }
}

TEST_F (AccountProfilePanelTest, BlankDisplayNameShowsTheHandle)
{
    // A blank display name draws exactly what a display name of "@" + username draws.
    const juce::Rectangle<int> nameRow (112, 28, 480, 32);
    const auto nameRowOf = [this, nameRow] (const juce::String& displayName) {
        panel.setIdentity (person (adaId, displayName), {}, false);
        return render().getClippedImage (nameRow);
    };
    const auto literal = nameRowOf ("@ada");
    EXPECT_TRUE (korvane::test::sameImages (nameRowOf (""), literal));
    EXPECT_TRUE (korvane::test::sameImages (nameRowOf ("  "), literal));
    // The literal row must actually contain the text colour; otherwise two empty rows would also
    // compare as equal.
    EXPECT_TRUE (shows (literal, literal.getBounds(), 0xfff0f5ff));
}

TEST_F (AccountProfilePanelTest, FailedAndOfflineStates)
{
    auto ada = person (adaId, "");
    panel.setIdentity (ada, {}, true);
    snapshot ("offline-loading");

    auto offline = profileOf (ada, std::nullopt, "Connect to refresh your profile and progress.");
    // Marks the answer as offline, and it carries no progress record, so no bar is drawn.
    offline.offline = true;
    panel.setProfile (offline, false);
    EXPECT_FALSE (history().loading);
    EXPECT_EQ (history().message, "Connect to refresh your profile and progress.");
    const auto image = render();
    EXPECT_FALSE (shows (image, { 46, 203, 528, 8 }, track));
    EXPECT_FALSE (shows (image, { 28, 276, 564, 20 }, warning)) << "without a record the message stands in the card";
    // Where the bar would be, the card shows the message's text colour instead.
    EXPECT_TRUE (shows (image, { 46, 191, 528, 48 }, 0xffa7bed8));
    snapshot ("failed");
}
} // namespace account_profile_panel_test
