/*
 * Layout tests for the tone panel, run on a fixture panel of 1040 by 720. Access sets the panel's
 * private state and reads it back. Each test puts the panel in one state, such as signed in on the
 * catalogue, welcome, sign-in, connecting, the creator page, loading or a very small size. It
 * calls resized() so the layout runs again, then checks pixel bounds, visibility, text and colour
 * of named child widgets. The expected numbers follow from a 24 px outer margin and 14 px inside
 * the tab page. Several tests also write a PNG snapshot, and tests that force reduced motion set
 * the override back to -1 at the end.
 */
#include "Tone3000Peer.h"

#include "platform/MotionPreference.h"
#include "support/Snapshot.h"

#include <gtest/gtest.h>

namespace tone3000LayoutTest
{
using ombrel::Tone3000Panel;
using Access = ombrel::Tone3000PanelTestAccess;
using Rect = juce::Rectangle<int>;

// The two text colours the tests expect: messageColour on failure messages, hintColour on neutral
// hints and prompts.
const juce::Colour messageColour (0xffffa3aa);
const juce::Colour hintColour (0xffa8b6cc);

// Both helpers assume the widget is a juce::Label. A dynamic_cast on a reference throws
// std::bad_cast otherwise, so a wrong widget fails the test instead of reading some other type.
juce::Colour colourOf (juce::Component& label) { return dynamic_cast<juce::Label&> (label).findColour (juce::Label::textColourId); }
juce::String textOf (juce::Component& label) { return dynamic_cast<juce::Label&> (label).getText(); }

// The viewer used as the signed-in account in every signed-in state below.
ombrel::Tone3000Viewer alice()
{
    ombrel::Tone3000Viewer v;
    v.id = "42";
    v.username = "alice";
    v.displayName = "Alice";
    return v;
}

struct LayoutTest : korvane::test::Tone3000PanelFixture
{
    // Looks up a child of the panel by its component name through Access. The tests refer to
    // widgets only by these names.
    juce::Component& w (const char* name) { return Access::widget (*panel, name); }

    /** Signed in on the catalogue, with one result and nothing pending. */
    void catalogue()
    {
        Access::signIn (*panel, alice(), "token");
        Access::setPendingAction (*panel, 0);
        Access::setResults (*panel, 1);
        // Layout runs only when resized() is called, so each state change is followed by it before
        // any bounds are read.
        panel->resized();
    }

    void snapshot (const juce::String& name)
    {
        // Writes the panel's current image under the snapshot folder as tone3000-<name>.png.
        korvane::test::snapshotToPng (*panel, korvane::test::snapshotFolder().getChildFile ("tone3000-" + name + ".png"));
    }
};

TEST_F (LayoutTest, CatalogueAt1040x720)
{
    catalogue();
    ASSERT_EQ (panel->getWidth(), 1040);
    // 1040 less 24 on each side gives the 992 wide tab page.
    EXPECT_EQ (Access::tabPageBounds (*panel).getWidth(), 992);
    // The list column is max(38 % of 964, 250) = 366; the detail card takes the rest after a 20 gap.
    const auto list = w ("catalogList").getBounds();
    // The list starts 14 inside the tab page: 24 + 14 = 38.
    EXPECT_EQ (list.getX(), 24 + 14);
    EXPECT_EQ (list.getWidth(), 366);
    const auto card = Access::detailCardBounds (*panel);
    EXPECT_EQ (card.getX(), 38 + 366 + 20);
    // The card's right edge ends 964 past the list's left, which is the page width less 14 on each
    // side.
    EXPECT_EQ (card.getRight() - list.getX(), 964);

    // Tabs left to right in the order 0, 6, 1, 2, 3, 4, 5: six of 992 / 7 = 141 and the last 146.
    const int order[] = { 0, 6, 1, 2, 3, 4, 5 };
    // Each tab must start where the previous one ended, so walking in display order checks for
    // gaps and overlaps.
    int x = 24;
    for (int i = 0; i < 7; ++i)
    {
        const auto b = Access::tab (*panel, order[i]).getBounds();
        EXPECT_EQ (b.getX(), x) << i;
        // The last tab takes the remainder: 992 - 6 × 141 = 146.
        EXPECT_EQ (b.getWidth(), i < 6 ? 141 : 146) << i;
        EXPECT_EQ (b.getHeight(), 38);
        x = b.getRight();
    }
    // Once signed in, the catalogue shows and the account button replaces connect.
    EXPECT_TRUE (w ("catalogList").isVisible());
    EXPECT_FALSE (w ("connectButton").isVisible());
    EXPECT_TRUE (w ("accountButton").isVisible());
    EXPECT_FALSE (w ("headingLabel").isVisible());
    EXPECT_EQ (textOf (w ("emptyDetailLabel")), "Choose a tone\nSelect a capture from the catalog to see its models and try it in your rig.");
    snapshot ("catalogue");
}

TEST_F (LayoutTest, DetailHeaderAndStatusLine)
{
    catalogue();
    // The card's top is 24 + 44 + 16 + 40 + 14 + 38 + 16 = 192; its content starts 20 lower.
    const int top = 212, cx = 424 + 20;
    Access::setTone (*panel, "Plexi", {});
    panel->resized();
    EXPECT_TRUE (w ("toneTitleLabel").isVisible());
    // Without artwork, the 64 px placeholder is centred in a 72 wide, 100 high slot: (72 - 64) / 2
    // = 4 across and (100 - 64) / 2 = 18 down.
    EXPECT_EQ (w ("artworkView").getBounds(), Rect (cx + 4, top + 18, 64, 64)); // a 100 high row, 72 wide column
    EXPECT_EQ (w ("toneTitleLabel").getY(), top + 1);

    Access::setTone (*panel, "Plexi", juce::Image (juce::Image::ARGB, 8, 8, true));
    panel->resized();
    // With an image, the artwork grows to 108 square at the content corner, and the title moves
    // from 1 to 5 below the top.
    EXPECT_EQ (w ("artworkView").getBounds(), Rect (cx, top, 108, 108));
    EXPECT_EQ (w ("toneTitleLabel").getY(), top + 5);

    // The status line is pinned 12 above the card's bottom whatever its height.
    const int bottom = 192 + Access::detailCardBounds (*panel).getHeight() - 12;
    struct Case { const char* text; bool error; int height; };
    // An error takes 36 px and a plain status 22. An empty text collapses to 0 but keeps the same
    // bottom.
    for (const auto& c : { Case { "Download failed.", true, 36 }, Case { "Ready.", false, 22 }, Case { "", false, 0 } })
    {
        panel->showStatus (c.text, c.error);
        EXPECT_EQ (Access::statusBounds (*panel).getHeight(), c.height) << c.text;
        EXPECT_EQ (Access::statusBounds (*panel).getBottom(), bottom);
        EXPECT_EQ (w ("statusLabel").getBounds(), Access::statusBounds (*panel));
    }
    snapshot ("detail");
}

TEST_F (LayoutTest, RetryDetailOnlyForAToneIdTheServiceCanHave)
{
    catalogue();
    Access::setDetailStatus (*panel, "Could not load this tone.");
    struct Case { const char* id; bool shown; };
    // Retry shows only for ids of 1 to 20 digits that are not all zeros. Leading zeros are
    // allowed. The 21-digit id, letters, a sign and the empty id are not.
    const Case cases[] = { { "123", true }, { "00012", true }, { "12345678901234567890", true }, { "123456789012345678901", false },
                           { "0", false }, { "000", false }, { "12a", false }, { "-5", false }, { "", false } };
    for (const auto& c : cases)
    {
        Access::setSelectedToneId (*panel, c.id);
        // Each id is checked with and without a tone's detail shown, since visibility must not
        // depend on it.
        for (bool detailShown : { false, true })
        {
            Access::setTone (*panel, detailShown ? "Plexi" : "", {});
            panel->resized();
            EXPECT_EQ (w ("retryDetailButton").isVisible(), c.shown) << c.id << " detail " << detailShown;
            // The web link stays hidden in every case here.
            EXPECT_EQ (w ("viewOnWebButton").isVisible(), false) << c.id;
        }
    }
    Access::setTone (*panel, "", {});
    panel->resized();
    // With no tone shown, the detail status fills the empty label in the message colour.
    EXPECT_EQ (textOf (w ("emptyDetailLabel")), "Could not load this tone.");
    EXPECT_EQ (colourOf (w ("emptyDetailLabel")), messageColour);
}

TEST_F (LayoutTest, CreatorCardFollowsThePanelHeight)
{
    Access::signIn (*panel, alice(), "token");
    Access::setPendingAction (*panel, 0);
    Access::setCreator (*panel,
                        korvane::test::tone3000Json (R"({"username":"bob","display_name":"","is_verified":true,"tones_count":12,)"
                                                     R"("bio":"Amps.","url":"ORIGIN/bob"})"),
                        true, true);
    panel->resized();
    struct Case { int height, card, column; };
    // At a height of 660 and above, the creator card is 110 high with a 76 wide avatar column.
    // Below 660 these shrink to 94 and 64.
    for (const auto& c : { Case { 720, 110, 76 }, Case { 660, 110, 76 }, Case { 659, 94, 64 }, Case { 500, 94, 64 } })
    {
        panel->setSize (1040, c.height);
        // The card sits at the tab-page origin (24, 84) and spans the page's full 992 width.
        EXPECT_EQ (Access::creatorCardBounds (*panel), Rect (24, 84, 992, c.card)) << c.height;
        // The 64 px avatar sits in the middle of its column.
        EXPECT_EQ (Access::creatorAvatarBounds (*panel).getX(), 40 + (c.column - 64) / 2) << c.height;
        // The name follows the column after a 16 gap: at 720 that is 40 + 76 + 16 = 132, where 40
        // is the card's x of 24 plus 16.
        EXPECT_EQ (w ("creatorNameLabel").getX(), 40 + c.column + 16) << c.height;
        if (c.height == 720)
            snapshot ("creator");
    }
    // The separator is a middle dot (U+00B7) padded with three spaces on each side.
    const juce::String dot = juce::String ("   ") + juce::String::charToString (0x00b7) + "   ";
    // An empty display_name falls back to the username.
    EXPECT_EQ (textOf (w ("creatorNameLabel")), "bob");
    EXPECT_EQ (textOf (w ("creatorHandleLabel")), "@bob" + dot + "Verified creator" + dot + "12 captures");
    EXPECT_TRUE (w ("viewProfileButton").isVisible());
    EXPECT_TRUE (w ("viewProfileButton").isEnabled());
    EXPECT_FALSE (w ("toneTitleLabel").isVisible());

    // A profile url off the service's web host disables the profile button.
    Access::setCreator (*panel, korvane::test::tone3000Json (R"({"username":"bob","url":"https://elsewhere.example/bob"})"), true, true);
    panel->resized();
    EXPECT_FALSE (w ("viewProfileButton").isEnabled());
}

TEST_F (LayoutTest, WelcomeScreen)
{
    // Not signed in and nothing pending gives the welcome screen.
    Access::setPendingAction (*panel, 0);
    panel->resized();
    EXPECT_FALSE (w ("catalogList").isVisible());
    EXPECT_FALSE (Access::tab (*panel, 0).isVisible());
    EXPECT_TRUE (w ("emptyDetailLabel").isVisible());
    EXPECT_EQ (textOf (w ("emptyDetailLabel")), "Your next tone starts here.\nSign in with your TONE3000 account to explore NAM captures,\n"
                                                "cabinet IRs and your saved collections.");
    EXPECT_EQ (colourOf (w ("emptyDetailLabel")), hintColour);
    // w = 540 centred in 992; top = 84 + (612 - 220) / 2.
    EXPECT_EQ (w ("emptyDetailLabel").getBounds(), Rect (24 + 226, 84 + 196, 540, 104));
    // The button is centred under the label, (540 - 210) / 2 = 165 from its x and 122 below its
    // top.
    EXPECT_EQ (w ("connectButton").getBounds(), Rect (250 + 165, 280 + 122, 210, 40));
    EXPECT_TRUE (w ("connectButton").isVisible());
    EXPECT_FALSE (w ("retryCatalogButton").isVisible());
    snapshot ("welcome");
}

TEST_F (LayoutTest, SignInScreens)
{
    bool launches = true;
    // Stands in for the system browser. The test flips launches to make opening succeed or fail.
    panel->defaultBrowserLauncher = [&] (const juce::URL&) { return launches; };
    struct Case
    {
        // signInOnly picks the prompt, launches says whether the browser opens, embedded whether
        // the in-panel browser is used, and failed whether that browser reports a load error.
        bool signInOnly, launches, embedded, failed;
        const char* text;
        bool message;
    };
    const Case cases[] = {
        { true, true, false, false, "Complete sign-in in your browser,\nthen return to Quillbeck.", false },
        { false, true, false, false, "Choose a tone in your browser,\nthen return to Quillbeck.", false },
        { true, false, false, false, "Could not open your browser. Try Open in browser again, or cancel and reconnect.", true },
        { true, true, true, false, "Loading secure sign-in...", false },
        { true, true, true, true, "The sign-in page could not load. Open in browser to continue, or cancel and reconnect.", true },
    };
    int shot = 0;
    for (const auto& c : cases)
    {
        // The launcher captures launches by reference, so it sees this case's value.
        launches = c.launches;
        // Each sign-in uses up the prepared fresh start; without one it would clear the site's data first.
        Access::setFreshSignInPrepared (*panel);
        panel->startBrowse (c.signInOnly);
        ASSERT_TRUE (panel->authenticationScreen());
        if (c.embedded)
        {
            Access::setOpenedInSystemBrowser (*panel, false);
            panel->showEmbeddedBrowser (true);
            if (c.failed)
                panel->browserFailed (Access::client (*panel).currentGeneration());
        }
        EXPECT_EQ (textOf (w ("emptyDetailLabel")), c.text);
        EXPECT_EQ (colourOf (w ("emptyDetailLabel")), c.message ? messageColour : hintColour) << c.text;
        EXPECT_EQ (w ("retryCatalogButton").isVisible(), c.message) << c.text;
        if (c.message)
        {
            EXPECT_EQ (dynamic_cast<juce::TextButton&> (w ("retryCatalogButton")).getButtonText(), "Retry sign-in");
        }
        // Open in browser shows when there is a message or the embedded browser is not used.
        // signInLoading shows exactly when there is no message.
        EXPECT_EQ (w ("openInBrowserButton").isVisible(), c.message || ! c.embedded) << c.text;
        EXPECT_EQ (w ("signInLoading").isVisible(), ! c.message) << c.text;
        EXPECT_TRUE (w ("headingLabel").isVisible());
        EXPECT_EQ (textOf (w ("headingLabel")), "Sign in to TONE3000");
        EXPECT_TRUE (w ("backButton").isVisible());
        EXPECT_EQ (dynamic_cast<juce::TextButton&> (w ("backButton")).getTooltip(), "Cancel TONE3000 sign-in and return");
        EXPECT_FALSE (w ("catalogList").isVisible());
        EXPECT_FALSE (w ("statusLabel").isVisible());
        // The sign-in screen hides the tabs, leaving an empty tab page.
        EXPECT_TRUE (Access::tabPageBounds (*panel).isEmpty());
        snapshot ("sign-in-" + juce::String (shot++));
        // Cancels and waits for the panel to go idle, so the next case starts without a sign-in in
        // progress.
        panel->cancelAuthorization();
        ASSERT_TRUE (waitUntilIdle());
    }
}

TEST_F (LayoutTest, AccountChangePulsesTheTabsUnlessMotionIsReduced)
{
    // Connecting: not signed in with a sign-in pending, on the catalogue.
    for (int override : { 0, 1 })
    {
        // 0 lets the pulse run; 1 forces reduced motion.
        ombrel::reducedMotionTestOverride() = override;
        // Clears any remembered account, so makePanel builds a panel that is not signed in.
        ombrel::Tone3000Client::forgetRememberedAccount();
        makePanel (false);
        // Pending action 3 with no account gives the connecting state.
        Access::setPendingAction (*panel, 3);
        panel->resized();
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_TRUE (Access::tab (*panel, i).loading);
            // Each tab pulses by its own timer, which runs only when motion is not reduced.
            EXPECT_EQ (Access::tab (*panel, i).isTimerRunning(), override == 0);
        }
        EXPECT_TRUE (w ("listLoading").isVisible());
        EXPECT_EQ (dynamic_cast<juce::Timer&> (dynamic_cast<Tone3000Panel::LoadingSurface&> (w ("listLoading"))).isTimerRunning(), override == 0);
        EXPECT_EQ (textOf (w ("emptyDetailLabel")), "Connecting to TONE3000\nYour catalog will appear after sign-in.");
        // Laying out twice more must neither restart nor stop the pulse.
        panel->resized();
        panel->resized();
        EXPECT_EQ (Access::tab (*panel, 3).isTimerRunning(), override == 0);

        Access::setPendingAction (*panel, 0);
        Access::signIn (*panel, alice(), "token");
        panel->resized();
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_FALSE (Access::tab (*panel, i).loading);
            // Signing in clears loading and stops every tab timer.
            EXPECT_FALSE (Access::tab (*panel, i).isTimerRunning());
        }
        EXPECT_FALSE (w ("listLoading").isVisible());
    }

    // When motion becomes reduced while the tabs pulse, each timer stops itself at its next tick.
    ombrel::reducedMotionTestOverride() = 0;
    ombrel::Tone3000Client::forgetRememberedAccount();
    makePanel (false);
    Access::setPendingAction (*panel, 3);
    panel->resized();
    ASSERT_TRUE (Access::tab (*panel, 0).isTimerRunning());
    ombrel::reducedMotionTestOverride() = 1;
    // Pumps messages for up to 2000 until none of the seven tab timers is running.
    EXPECT_TRUE (korvane::test::pumpMessagesUntil ([this]
    {
        for (int i = 0; i < 7; ++i)
            if (Access::tab (*panel, i).isTimerRunning())
                return false;
        return true;
    }, 2000));
    // Clears the forced value before leaving.
    ombrel::reducedMotionTestOverride() = -1;
}

TEST_F (LayoutTest, DetailSkeletonFollowsTheWidgets)
{
    catalogue();
    ombrel::reducedMotionTestOverride() = 0;
    // Being busy with action 4 shows the detail skeleton in place of the empty label.
    Access::setBusy (*panel, true, 4);
    panel->resized();
    auto& surface = Access::detailLoading (*panel);
    EXPECT_TRUE (surface.isVisible());
    EXPECT_TRUE (surface.isTimerRunning());
    EXPECT_FALSE (w ("emptyDetailLabel").isVisible());
    // The skeleton covers the detail card inset by 1 px.
    EXPECT_EQ (surface.getBounds(), Access::detailCardBounds (*panel).reduced (1));
    // Block areas are relative to the surface, so each widget's bounds are shifted by the surface
    // origin before comparing.
    const auto origin = surface.getPosition().toFloat();
    ASSERT_GE (surface.blocks.size(), 11u);
    EXPECT_EQ (surface.blocks.front().area, w ("artworkView").getBounds().toFloat() - origin);
    EXPECT_EQ (surface.blocks.front().corner, 8.0f);
    const auto title = w ("toneTitleLabel").getBounds().toFloat() - origin;
    // The title block is a 16 px bar centred on the title's centre line and 90 % of its width.
    EXPECT_EQ (surface.blocks[1].area, juce::Rectangle<float> (title.getX(), title.getCentreY() - 8.0f, title.getWidth() * 0.9f, 16.0f));
    EXPECT_EQ (surface.blocks[3].area, Access::detailAvatarBounds (*panel).toFloat() - origin);
    EXPECT_EQ (surface.blocks[3].corner, 14.0f);
    // The model box's block is the fifth from the end.
    EXPECT_EQ (surface.blocks[surface.blocks.size() - 5].area, w ("modelBox").getBounds().toFloat() - origin);
    // The skeleton moves with the widgets when the panel changes size.
    panel->setSize (900, 640);
    EXPECT_EQ (surface.blocks.front().area, w ("artworkView").getBounds().toFloat() - surface.getPosition().toFloat());
    ombrel::reducedMotionTestOverride() = -1;
}

TEST_F (LayoutTest, AVerySmallPanelNeverGetsNegativeSizes)
{
    // The states are: welcome; a tone with artwork and an error status; catalogue and detail
    // failures; and a creator page with an audition started.
    const std::function<void()> states[] = {
        [&] { Access::setPendingAction (*panel, 0); },
        [&] { catalogue(); Access::setTone (*panel, "Plexi", juce::Image (juce::Image::ARGB, 8, 8, true)); panel->showStatus ("x", true); },
        [&] { catalogue(); Access::setCatalogMessage (*panel, "Catalog failed."); Access::setDetailStatus (*panel, "Tone failed."); },
        [&] { Access::signIn (*panel, alice(), "token"); Access::setCreator (*panel, korvane::test::tone3000Json (R"({"username":"b"})"), true, true);
              Access::startAudition (*panel); },
    };
    for (const auto& state : states)
    {
        state();
        // Zero, tiny and small sizes, all well below the normal 1040 by 720.
        for (const auto& size : { Rect (0, 0, 0, 0), Rect (0, 0, 30, 20), Rect (0, 0, 90, 70), Rect (0, 0, 300, 200) })
        {
            panel->setSize (size.getWidth(), size.getHeight());
            // Every child widget, every computed region and every skeleton block must have a
            // non-negative width and height.
            for (auto* child : panel->getChildren())
            {
                EXPECT_GE (child->getWidth(), 0) << size.toString() << " " << child->getName();
                EXPECT_GE (child->getHeight(), 0) << size.toString();
            }
            for (const auto& r : { Access::creatorCardBounds (*panel), Access::creatorAvatarBounds (*panel), Access::detailCardBounds (*panel),
                                   Access::statusBounds (*panel), Access::detailAvatarBounds (*panel), Access::tabPageBounds (*panel) })
                EXPECT_TRUE (r.getWidth() >= 0 && r.getHeight() >= 0) << size.toString() << " " << r.toString();
            for (const auto& block : Access::detailLoading (*panel).blocks)
                EXPECT_TRUE (block.area.getWidth() >= 0 && block.area.getHeight() >= 0) << size.toString();
        }
        // Restores the full size before the next state is built.
        panel->setSize (1040, 720);
    }
}
} // namespace tone3000LayoutTest
