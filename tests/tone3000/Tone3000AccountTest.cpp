/*
 * Tests the account button's painting, the account menu's entries and choices, and the account
 * change (sign out or switch). In that change the panel forgets the session at once and finishes
 * only when a website-data clearer answers through a completion. AccountButtonTest paints buttons
 * offscreen with only a GUI initialiser. AccountTest builds on the signed-in panel fixture, serves
 * a second user "bob" with his token and avatar, and records every page the panel would open
 * instead of launching a browser. WebData builds a web view data folder with links pointing out of
 * it, so clearing can be checked for what it removes and what it leaves.
 */
#include "Tone3000CatalogSupport.h"

#include "platform/WebViewData.h"
#include "support/PopupMenus.h"
#include "tone3000/Tone3000BrowserSession.h"

#include <fcntl.h>
#include <iostream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tone3000AccountTest
{
using ombrel::Tone3000Panel;
using Access = ombrel::Tone3000PanelTestAccess;
using korvane::test::pumpMessagesUntil;
using korvane::test::ServiceStub;

namespace
{
// The exact ARGB colours the painter uses for the body, hovered body, outline, initial circle and
// chevron; tests compare most of them pixel for pixel, and use near() only on antialiased edges.
const juce::Colour buttonFill (0xff1d2b40), buttonHighlight (0xff2a3d57), buttonOutline (0xff364c68), circleFill (0xff385271),
    handleColour (0xffa8bdd8);

// Calls paintButton directly on a button that is never shown, into a transparent image 44 pixels
// high; `highlighted` is passed as the hover flag.
juce::Image paintAccountButton (const juce::String& displayName, const juce::String& username, const juce::Image& avatar,
                                int width, bool highlighted = false)
{
    Tone3000Panel::AccountButton button;
    button.displayName = displayName;
    button.username = username;
    button.avatar = avatar;
    button.setSize (width, 44);
    juce::Image image (juce::Image::ARGB, width, 44, true);
    juce::Graphics g (image);
    button.paintButton (g, highlighted, false);
    return image;
}

// Pixel-exact comparison over area; area must lie inside both images.
bool sameRegion (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

bool onlyColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                return false;
    return true;
}

// Alpha is ignored and each colour channel may differ by up to tolerance, which leaves room for
// antialiased strokes such as the chevron.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** The menu as one line per entry: "[header]", "-", or id, text and "off" when it cannot be chosen. */
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            lines.add ("[" + item.text + "]");
        else if (item.isSeparator)
            lines.add ("-");
        else
            lines.add (juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " off"));
    }
    return lines;
}

ombrel::Tone3000Viewer viewerNamed (const juce::String& id, const juce::String& username, const juce::String& displayName)
{
    ombrel::Tone3000Viewer v;
    v.id = id;
    v.username = username;
    v.displayName = displayName;
    // The profile URL is the origin followed by the username; choosing "Open profile" is expected
    // to open exactly this (checked as origin + "/alice").
    v.profileURL = ombrel::tone3000Origin() + "/" + username;
    return v;
}

/** Whether a new panel of this process would open signed in from the remembered account. */
bool accountRemembered()
{
    // A new panel starts signed in exactly when an account is remembered, so building a throwaway
    // one is how the test reads that process-wide state.
    Tone3000Panel probe (false, "app_pub_client", false, ombrel::guitar);
    return Access::signedIn (probe);
}

/** The sign-in page's data folder as the web view leaves it: files, a folder, and a link to a file
    outside it that must survive. */
struct WebData
{
    juce::File folder = ombrel::platform::webViewDataFolder();
    // The outside folder is a sibling of the data folder's parent, so it lies beyond the tree that
    // clearing empties, and links into it test that clearing does not follow them.
    juce::File outside = folder.getParentDirectory().getSiblingFile ("outside");

    void fill()
    {
        folder.createDirectory();
        outside.createDirectory();
        folder.getChildFile ("cookies.sqlite").replaceWithText ("session=abc");
        folder.getChildFile ("data/webkitgtk/localstorage/site.db").create();
        folder.getChildFile ("data/webkitgtk/localstorage/site.db").replaceWithText ("token");
        folder.getChildFile ("cache/blob").replaceWithText ("x");
        outside.getChildFile ("keep.txt").replaceWithText ("mine");
        // createSymbolicLink makes the link at the file given as its argument, pointing at this
        // file, so "link-to-file" inside the data folder points at outside/keep.txt, whose text
        // the tests check stays "mine".
        outside.getChildFile ("keep.txt").createSymbolicLink (folder.getChildFile ("link-to-file"), true);
        outside.createSymbolicLink (folder.getChildFile ("data/link-to-folder"), true);
    }

    /** An entry that this process cannot remove, even as root: an immutable file when the system lets
        us mark one, else a folder closed to writing. False when neither can be made here. */
    bool addUnremovable()
    {
        const auto file = folder.getChildFile ("locked/pinned");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("pinned");
        // Root ignores directory permissions, so only the file system's immutable flag (which
        // needs the matching capability) stops root from removing the file.
        if (::geteuid() == 0)
            return setImmutable (file, true);
        // Without write permission on "locked", a non-root process cannot remove "pinned" from it.
        return ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0500) == 0;
    }

    ~WebData()
    {
        // Undoes both locks so the temporary home can be deleted; when the entries were never
        // made, open and chmod simply fail and nothing changes.
        setImmutable (folder.getChildFile ("locked/pinned"), false);
        ::chmod (folder.getChildFile ("locked").getFullPathName().toRawUTF8(), 0700);
    }

    juce::StringArray remaining() const
    {
        juce::StringArray names;
        // Links are listed but not entered, and the case-sensitive sort makes the joined list
        // stable, e.g. "locked,locked/pinned".
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            names.add (f.getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    static bool setImmutable (const juce::File& file, bool on)
    {
        // O_NOFOLLOW makes the open fail on a link, so the flags are only ever changed on the file
        // itself.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        // The current flags are read first so that only the immutable bit changes; if reading
        // failed, done is already false and no set is tried.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close (fd);
        return done;
    }
};

/** The answers of a finished clearer, and whether each came on the message thread. */
struct Answers
{
    std::vector<bool> flags;
    bool offThread = false;

    std::function<void (bool)> completion()
    {
        // Captures this, so the Answers object must outlive every call of the completion it hands
        // out.
        return [this] (bool removed)
        {
            // Sticky: a single call off the message thread leaves offThread true for good.
            offThread = offThread || ! juce::MessageManager::getInstance()->isThisTheMessageThread();
            flags.push_back (removed);
        };
    }
};

struct AccountButtonTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};

/** A panel signed in as "alice" (id 42) in a window, against the loopback peer. Pages go to the
    recording launcher: no web view is made. */
struct AccountTest : korvane::test::SignedInPanel
{
    juce::StringArray launched;

    std::map<juce::String, ServiceStub::Route> routes() override
    {
        // The token route yields "access-2", and the user route yields bob (id 43) with a 40 by 30
        // orange avatar, which is what a switch signs in.
        return { { "/api/v1/tones/search", korvane::test::catalogPage (5) },
                 { "/api/v1/oauth/token", korvane::test::tokenReply ("access-2") },
                 { "/api/v1/user", korvane::test::json (R"({"id": 43, "username": "bob", "display_name": "Bob B", "is_verified": false,
                                                          "url": "ORIGIN/bob", "avatar_url": "https://HOST/avatars/bob.png"})") },
                 { "/avatars/bob.png", korvane::test::pngOf (juce::Colours::orange, 40, 30) },
                 { "/api/v1/users", korvane::test::json (R"({"data": []})") } };
    }

    void SetUp() override
    {
        SignedInPanel::SetUp();
        prepare();
    }

    void prepare()
    {
        // Records each URL and reports it as opened, so tests count and inspect pages without a
        // browser.
        panel->defaultBrowserLauncher = [this] (const juce::URL& url)
        {
            launched.add (url.toString (true));
            return true;
        };
        // Returning no browser means no embedded web view is ever made.
        panel->embeddedBrowserFactory = [] (Tone3000Panel&, uint64_t, const juce::WebBrowserComponent::Options&)
        { return std::unique_ptr<Tone3000Panel::EmbeddedBrowser>(); };
    }

    // The hooks live on the panel object, so a new panel from open needs them installed again; the
    // cleared record lets each case count its own launches.
    void reopen()
    {
        open (false);
        prepare();
        launched.clear();
    }

    // Waits until the account change no longer reports itself as pending, for up to 5 seconds by
    // default.
    bool changeEnded (int ms = 5000) { return pumpMessagesUntil ([this] { return ! Access::signOutPending (*panel); }, ms); }

    /** Opens the menu with a click on the account button. */
    bool openMenu()
    {
        auto& button = Access::accountButton (*panel);
        // A hidden button (no one signed in) makes this return false instead of clicking, so
        // callers' ASSERTs fail plainly.
        if (! button.isShowing())
            return false;
        korvane::test::clickOn (button, button.getLocalBounds().getCentre());
        return korvane::test::waitForMenu (true);
    }

    juce::StringArray shownItems() const
    {
        juce::StringArray texts;
        for (const auto& item : korvane::test::openMenuItems())
            texts.add (item.text + (item.enabled ? "" : " off"));
        return texts;
    }

    void TearDown() override
    {
        // Closes any menu and waits for it to go before the base teardown, so no menu window is
        // left open when the panel is destroyed or the next test starts.
        juce::PopupMenu::dismissAllActiveMenus();
        korvane::test::waitForMenu (false);
        SignedInPanel::TearDown();
    }
};
} // namespace

//==============================================================================
TEST_F (AccountButtonTest, PaintsItsFrameCircleNamesAndChevron)
{
    const auto normal = paintAccountButton ("Alice", "alice", {}, 220);
    // For a 220-wide button: (44, 40) lies in the body below the names, (110, 0) on the top edge,
    // (219, 22) on the antialiased right edge, and (13, 22) inside the circle.
    EXPECT_EQ (normal.getPixelAt (44, 40), buttonFill);
    EXPECT_EQ (paintAccountButton ("Alice", "alice", {}, 220, true).getPixelAt (44, 40), buttonHighlight);
    EXPECT_EQ (normal.getPixelAt (110, 0), buttonOutline);
    EXPECT_TRUE (near (normal.getPixelAt (219, 22), buttonOutline, 2));
    EXPECT_EQ (normal.getPixelAt (13, 22), circleFill);
    // The chevron's left stroke runs through (220 - 14.5, 21.5).
    EXPECT_TRUE (near (normal.getPixelAt (205, 21), handleColour, 40)) << normal.getPixelAt (205, 21).toDisplayString (true);

    // For people to look at: the button as the header shows it, with and without an avatar.
    juce::Component strip;
    // Room for two 220-wide buttons with a 20-pixel gap.
    strip.setSize (460, 44);
    Tone3000Panel::AccountButton plain, pictured;
    plain.displayName = pictured.displayName = "Alice Liddell";
    plain.username = pictured.username = "alice";
    pictured.avatar = juce::Image (juce::Image::RGB, 32, 32, true);
    // Only the top half is orange, so the picture also shows whether the avatar is drawn upright.
    pictured.avatar.clear ({ 0, 0, 32, 16 }, juce::Colours::orange);
    plain.setBounds (0, 0, 220, 44);
    pictured.setBounds (240, 0, 220, 44);
    strip.addAndMakeVisible (plain);
    strip.addAndMakeVisible (pictured);
    EXPECT_TRUE (korvane::test::snapshotToPng (strip, korvane::test::snapshotFolder().getChildFile ("tone3000-account-button.png")).isValid());
}

TEST_F (AccountButtonTest, WithoutAnAvatarTheCircleShowsTheUsernamesCapitalInitial)
{
    // The circle's bounding square: x 10 to 37, y 8 to 35, centred on (24, 22).
    const juce::Rectangle<int> circle (10, 8, 28, 28);
    const auto aliceAsZed = paintAccountButton ("Zed", "alice", {}, 220);
    // "alice" and "Andrew" both give the capital "A", whatever the display name, so the circles
    // match exactly; "zed" gives "Z" and they differ.
    EXPECT_TRUE (sameRegion (aliceAsZed, paintAccountButton ("Amy", "Andrew", {}, 220), circle));
    EXPECT_FALSE (sameRegion (aliceAsZed, paintAccountButton ("Alice", "zed", {}, 220), circle));
    // reduced(9) leaves the 10 by 10 centre (19 to 28, 17 to 26), where the letter must leave some
    // pixel not in the circle colour.
    EXPECT_FALSE (onlyColour (aliceAsZed, circle.reduced (9), circleFill)) << "the initial is drawn";

    // An avatar fills the circle and nothing outside it.
    juce::Image avatar (juce::Image::RGB, 60, 40, true);
    avatar.clear (avatar.getBounds(), juce::Colours::red);
    const auto withAvatar = paintAccountButton ("Alice", "alice", avatar, 220);
    for (const auto& p : { juce::Point<int> (24, 22), juce::Point<int> (13, 22), juce::Point<int> (24, 10), juce::Point<int> (35, 22) })
        EXPECT_EQ (withAvatar.getPixelAt (p.x, p.y), juce::Colours::red) << p.toString();
    // (11, 9) is inside the circle's square but outside the circle, so it still shows the body
    // colour: the avatar is clipped to the circle.
    EXPECT_EQ (withAvatar.getPixelAt (11, 9), buttonFill);
}

TEST_F (AccountButtonTest, ANarrowButtonDrawsNoNames)
{
    struct Case
    {
        int width;
        bool names;
    };
    // 70 pixels is the widest button with no names and 71 the narrowest with them.
    for (const auto& c : { Case { 70, false }, Case { 71, true }, Case { 120, true } })
    {
        const auto image = paintAccountButton ("WWWWWWWW", "wwwwwwww", {}, c.width);
        // Everything between the circle and the chevron's stroke.
        const juce::Rectangle<int> textArea (47, 2, c.width - 18 - 47, 40);
        EXPECT_EQ (! onlyColour (image, textArea, buttonFill), c.names) << c.width;
        EXPECT_EQ (image.getPixelAt (13, 22), circleFill) << c.width;
        // The chevron keeps its place 15 pixels from the right edge at every width.
        EXPECT_TRUE (near (image.getPixelAt (c.width - 15, 21), handleColour, 40)) << c.width;
    }
}

//==============================================================================
TEST_F (AccountTest, TheMenuFollowsTheAccountAndTheAudition)
{
    // Display name and username are both "alice", so the header reads "alice / @alice".
    Access::signIn (*panel, viewerNamed ("42", "alice", "alice"), "access-1");
    EXPECT_EQ (describe (panel->accountMenu()).joinIntoString ("|"),
               "[alice / @alice]|1 My TONE3000 profile|2 Open profile on TONE3000|-|3 Switch account|4 Sign out");

    struct Case
    {
        const char* state;
        std::function<void (Tone3000Panel&)> enter, leave;
        const char* menu;
    };
    // Appended to any case whose menu ends in "|": during an audition both account changes are
    // disabled, and a disabled fifth entry says why.
    const juce::String changes ("-|3 Switch account off|4 Sign out off|5 Keep or restore your audition first off");
    const Case cases[] = {
        { "busy", [] (Tone3000Panel& p) { Access::setBusy (p, true, 3); }, [] (Tone3000Panel& p) { Access::setBusy (p, false, 3); },
          "1 My TONE3000 profile off|2 Open profile on TONE3000|-|3 Switch account|4 Sign out" },
        { "audition", [] (Tone3000Panel& p) { Access::setAuditionActive (p, true); }, [] (Tone3000Panel& p) { Access::setAuditionActive (p, false); },
          "1 My TONE3000 profile|2 Open profile on TONE3000|" },
        { "preparing", [] (Tone3000Panel& p) { p.setAuditionPreparing (true); }, [] (Tone3000Panel& p) { p.setAuditionPreparing (false); },
          "1 My TONE3000 profile off|2 Open profile on TONE3000|" },
        { "restoring", [] (Tone3000Panel& p) { Access::setRestoring (p, true); }, [] (Tone3000Panel& p) { Access::setRestoring (p, false); },
          "1 My TONE3000 profile off|2 Open profile on TONE3000|" },
    };
    for (const auto& c : cases)
    {
        c.enter (*panel);
        // For "audition" this gives the header, items 1 and 2, then the suffix: "-|3 Switch
        // account off|4 Sign out off|5 Keep or restore your audition first off".
        auto expected = "[alice / @alice]|" + juce::String (c.menu);
        if (expected.endsWith ("|"))
            expected += changes;
        EXPECT_EQ (describe (panel->accountMenu()).joinIntoString ("|"), expected) << c.state;
        // Each state is undone before the next, so the cases do not mix.
        c.leave (*panel);
    }

    // Nothing to offer without a signed-in viewer.
    Access::failOperation (*panel, "Session expired. Browse TONE3000 to sign in again.", 401);
    EXPECT_TRUE (describe (panel->accountMenu()).isEmpty());
    panel->showAccountMenu();
    EXPECT_FALSE (pumpMessagesUntil ([] { return korvane::test::openMenuWindow() != nullptr; }, 200));
}

TEST_F (AccountTest, AChoiceCountsOnlyForTheSameUserInAPanelThatStillExists)
{
    Access::signIn (*panel, viewerNamed ("42", "alice", "Alice"), "access-1");
    panel->updateControls();
    auto& button = Access::accountButton (*panel);
    EXPECT_EQ (button.getButtonText(), "TONE3000 account: Alice, @alice");
    EXPECT_EQ (button.username, "alice");
    snapshot ("account-header");
    ASSERT_TRUE (openMenu());
    auto* window = korvane::test::openMenuWindow();
    // The menu is at least 252 wide and opens below the button, allowing one pixel of overlap.
    EXPECT_GE (window->getWidth(), 252);
    EXPECT_GE (window->getScreenY(), Access::accountButton (*panel).getScreenBounds().getBottom() - 1);
    // In the shown menu the header appears as a disabled item.
    EXPECT_EQ (shownItems().joinIntoString ("|"),
               "Alice / @alice off|My TONE3000 profile|Open profile on TONE3000|Switch account|Sign out");
    korvane::test::snapshotToPng (*window,
                                  korvane::test::snapshotFolder().getChildFile ("tone3000-account-menu.png"));

    ASSERT_TRUE (korvane::test::chooseMenuItem ("Open profile on TONE3000"));
    // The launch happens through the message loop, so it is awaited rather than checked at once.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return launched.size() == 1; }, 2000));
    EXPECT_EQ (launched[0], ombrel::tone3000Origin() + "/alice");

    // Another user signed in while the menu was open: nothing happens for the one who opened it.
    ASSERT_TRUE (korvane::test::waitForMenu (false));
    ASSERT_TRUE (openMenu());
    // The same username with a different id counts as another user, so the pending choice is
    // dropped.
    Access::signIn (*panel, viewerNamed ("43", "alice", "Alice"), "access-9");
    ASSERT_TRUE (korvane::test::chooseMenuItem ("Open profile on TONE3000"));
    ASSERT_TRUE (korvane::test::waitForMenu (false));
    // Pumps messages for 100 ms with no exit condition, so a launch already queued would run
    // before the count is checked.
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (launched.size(), 1);

    // Nor after a sign-out.
    ASSERT_TRUE (openMenu());
    // The viewer is signed out while the menu stays open, so choosing "Sign out" afterwards starts
    // no change.
    Access::failOperation (*panel, "Session expired. Browse TONE3000 to sign in again.", 401);
    ASSERT_TRUE (korvane::test::chooseMenuItem ("Sign out"));
    ASSERT_TRUE (korvane::test::waitForMenu (false));
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_FALSE (Access::signOutPending (*panel));

    // A panel that closed with its menu open takes no choice.
    reopen();
    ASSERT_TRUE (openMenu());
    // The panel is destroyed while its menu is open; the choice made afterwards must not reach it,
    // and only the menu's closing is checked.
    close();
    korvane::test::chooseMenuItem ("Sign out");
    EXPECT_TRUE (korvane::test::waitForMenu (false));
}

TEST_F (AccountTest, MyProfileOpensTheViewerAsACreator)
{
    ASSERT_TRUE (openMenu());
    ASSERT_TRUE (korvane::test::chooseMenuItem ("My TONE3000 profile"));
    // The profile item opens the viewer in creator mode for alice, keeping a snapshot of what was
    // shown before.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return Access::creatorMode (*panel); }, 2000));
    EXPECT_EQ (Access::creator (*panel)["username"].toString(), "alice");
    EXPECT_TRUE (Access::hasSnapshot (*panel));
    EXPECT_TRUE (waitUntilIdle());
}

TEST_F (AccountTest, AnAccountChangeIsRefusedDuringAnAudition)
{
    struct Case
    {
        const char* state;
        std::function<void (Tone3000Panel&, bool)> set;
    };
    const Case cases[] = {
        { "active", [] (Tone3000Panel& p, bool on) { Access::setAuditionActive (p, on); } },
        { "preparing", [] (Tone3000Panel& p, bool on) { p.setAuditionPreparing (on); } },
        { "restoring", [] (Tone3000Panel& p, bool on) { Access::setRestoring (p, on); } },
    };
    for (const auto& c : cases)
    {
        // Both sign-out (false) and switch (true) are refused in each state.
        for (const bool switching : { false, true })
        {
            c.set (*panel, true);
            int cleared = 0;
            const auto before = Access::client (*panel).currentGeneration();
            // The clearer only counts its calls; a refused change must not call it at all.
            panel->changeAccount (switching, [&] (std::function<void (bool)>) { ++cleared; });
            EXPECT_EQ (Access::statusText (*panel), "Keep or restore your audition before changing your TONE3000 account.") << c.state;
            EXPECT_FALSE (Access::statusIsError (*panel));
            EXPECT_EQ (cleared, 0);
            EXPECT_TRUE (Access::signedIn (*panel));
            EXPECT_FALSE (Access::signOutPending (*panel));
            // An unchanged generation shows no operation was abandoned, and the token shows the
            // session is kept.
            EXPECT_EQ (Access::client (*panel).currentGeneration(), before);
            EXPECT_EQ (Access::client (*panel).session().accessToken, "access-1");
            c.set (*panel, false);
        }
    }
    // The remembered account also survives every refused change.
    EXPECT_TRUE (accountRemembered());
}

TEST_F (AccountTest, TheClearersAnswerDecidesHowTheChangeEnds)
{
    const juce::String failed ("A fresh TONE3000 sign-in could not be prepared on this device. Please retry.");
    struct Case
    {
        const char* name;
        bool switching;
        std::vector<bool> answers; ///< given in this order
        bool later;                ///< after the change has waited a while
        const char* status;
        bool fresh;
        bool signInFailed;
        int launches;
    };
    // fresh, the sign-in failure message and launches describe the end state. With two answers
    // only the first counts: "twice" ends signed out despite its later false, and "twice, failing
    // first" fails despite its later true.
    const Case cases[] = {
        { "sign-out", false, { true }, false, "Signed out of TONE3000.", true, false, 0 },
        { "switch", true, { true }, false, "Complete sign-in in your browser, then return to Quillbeck.", false, false, 1 },
        { "failing", false, { false }, false, "", false, true, 0 },
        { "failing switch", true, { false }, false, "", false, true, 0 },
        { "later", false, { true }, true, "Signed out of TONE3000.", true, false, 0 },
        { "twice", false, { true, false }, false, "Signed out of TONE3000.", true, false, 0 },
        { "twice, failing first", true, { false, true }, false, "", false, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        reopen();
        std::function<void (bool)> completion;
        // The clearer hands over its completion; unless the case waits, it answers at once, from
        // inside changeAccount.
        panel->changeAccount (c.switching, [&] (std::function<void (bool)> done)
        {
            completion = done;
            if (! c.later)
                for (const bool answer : c.answers)
                    completion (answer);
        });

        // At once: signed out here and in the process, the page and the work of the old account gone.
        EXPECT_EQ (Access::statusText (*panel), c.switching ? "Preparing a fresh TONE3000 sign-in..." : "Signing out of TONE3000...");
        EXPECT_FALSE (Access::statusIsError (*panel));
        EXPECT_FALSE (Access::signedIn (*panel));
        EXPECT_FALSE (Access::viewer (*panel).has_value());
        EXPECT_TRUE (Access::busy (*panel));
        EXPECT_TRUE (Access::signOutPending (*panel));
        EXPECT_FALSE (accountRemembered());
        // While the change is pending the panel's timer runs every 50 ms.
        EXPECT_EQ (Access::timerInterval (*panel), 50);

        if (c.later)
        {
            // 300 ms without an answer leaves the change pending: it has no timeout of its own in
            // that span.
            pumpMessagesUntil ([] { return false; }, 300);
            EXPECT_TRUE (Access::signOutPending (*panel)) << "waits for the clearer";
            for (const bool answer : c.answers)
                completion (answer);
        }
        ASSERT_TRUE (changeEnded());
        pumpMessagesUntil ([] { return false; }, 100);

        EXPECT_TRUE (Access::client (*panel).session().accessToken.isEmpty());
        EXPECT_TRUE (Access::client (*panel).session().refreshToken.isEmpty());
        // Whatever the answer, the old session is gone: both tokens are empty and the expiry is
        // zero.
        EXPECT_EQ (Access::client (*panel).session().expiry, 0.0);
        EXPECT_EQ (Access::results (*panel).size(), 0);
        EXPECT_EQ (Access::statusText (*panel), c.status);
        EXPECT_FALSE (Access::statusIsError (*panel));
        EXPECT_EQ (Access::freshSignInPrepared (*panel), c.fresh);
        EXPECT_EQ (Access::signInStatusMessage (*panel), c.signInFailed ? failed : juce::String());
        EXPECT_EQ (launched.size(), c.launches);
        if (c.launches > 0)
        {
            EXPECT_TRUE (launched[0].startsWith (ombrel::tone3000Origin() + "/api/v1/oauth/authorize?"));
        }

        if (c.signInFailed)
        {
            // The next sign-in clears the site's data again (with the real clearer) before it opens the page.
            panel->startBrowse (true);
            EXPECT_EQ (Access::statusText (*panel), "Preparing a fresh TONE3000 sign-in...");
            ASSERT_TRUE (changeEnded());
            // The failing cases opened no page, so the retry's authorize page is the first launch.
            ASSERT_TRUE (pumpMessagesUntil ([this] { return launched.size() == 1; }, 2000));
        }
        // Cancels the pending sign-in and waits for idle, so the next case starts from a quiet
        // panel.
        panel->cancelAuthorization();
        EXPECT_TRUE (waitUntilIdle());
    }
}

TEST_F (AccountTest, AnAnswerAfterThePanelMovedOnChangesNothing)
{
    std::function<void (bool)> completion;
    panel->changeAccount (false, [&] (std::function<void (bool)> done) { completion = done; });
    // Once the client has abandoned the operation, a late true answer is ignored: the data is not
    // marked cleared and the change stays pending.
    Access::client (*panel).abandonOperation();
    completion (true);
    pumpMessagesUntil ([] { return false; }, 300);
    EXPECT_FALSE (Access::websiteDataCleared (*panel));
    EXPECT_TRUE (Access::signOutPending (*panel));

    // A panel that closed meanwhile is not reached either.
    reopen();
    panel->changeAccount (false, [&] (std::function<void (bool)> done) { completion = done; });
    close();
    // The panel is gone; calling the completion must reach nothing, and the test only checks that
    // the call returns.
    completion (true);
}

TEST_F (AccountTest, SigningOutFromTheMenuEmptiesTheWebDataFolder)
{
    WebData data;
    data.fill();
    ASSERT_TRUE (openMenu());
    ASSERT_TRUE (korvane::test::chooseMenuItem ("Sign out"));
    // The change can end before a first look at the panel (the clearer answers at once on an idle
    // machine), so the test waits for its end rather than for its pending state.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return Access::statusText (*panel) == "Signed out of TONE3000."; }, 5000));
    EXPECT_FALSE (Access::signOutPending (*panel));
    EXPECT_TRUE (data.folder.isDirectory());
    // The folder itself stays, but it is empty, and the file that links pointed to still holds
    // "mine", so links were removed without being followed.
    EXPECT_EQ (data.remaining().joinIntoString (","), "");
    EXPECT_EQ (data.outside.getChildFile ("keep.txt").loadFileAsString(), "mine");
    // With no viewer, the account button is hidden.
    EXPECT_FALSE (Access::accountButton (*panel).isVisible());
    EXPECT_FALSE (accountRemembered());
    snapshot ("signed-out");
}

TEST_F (AccountTest, ASwitchSignsInTheNextUserWhoIsRememberedForTheNextPanel)
{
    ASSERT_TRUE (openMenu());
    ASSERT_TRUE (korvane::test::chooseMenuItem ("Switch account"));
    // The web data folder is empty: the change ends at the timer's first tick and opens the authorize page.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return launched.size() == 1; }, 2000));
    EXPECT_FALSE (Access::signOutPending (*panel));
    EXPECT_EQ (Access::statusText (*panel), "Complete sign-in in your browser, then return to Quillbeck.");

    // The page sends the browser to the loopback callback; the worker signs "bob" in.
    const auto searchesBefore = searches();
    // The callback carries a code and the client's own state value, which the worker needs in
    // order to accept it.
    EXPECT_TRUE (panel->receiveBrowserCallback (Access::client (*panel).redirectUri() + "?code=abc&state=" + Access::client (*panel).oauthState()));
    // Waits up to 10 s for bob to be signed in, a new listing to be asked for and the panel to be
    // idle.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::signedIn (*panel) && searches() > searchesBefore && idle(); }, 10000));
    ASSERT_TRUE (Access::viewer (*panel).has_value());
    EXPECT_EQ (Access::viewer (*panel)->username, "bob");
    const auto session = Access::client (*panel).session();
    EXPECT_EQ (session.accessToken, "access-2");
    EXPECT_TRUE (Access::viewerAvatar (*panel).isValid());

    // The next panel of the process opens as bob, with the same session and avatar, and lists at once.
    window.clearContentComponent();
    panel.reset();
    // peer.options() makes the new panel's requests reach the same loopback peer, so its listing
    // can be checked below.
    Tone3000Panel next (false, "app_pub_client", false, ombrel::guitar, peer.options());
    EXPECT_TRUE (Access::signedIn (next));
    ASSERT_TRUE (Access::viewer (next).has_value());
    EXPECT_EQ (Access::viewer (next)->id, "43");
    EXPECT_EQ (Access::viewer (next)->displayName, "Bob B");
    EXPECT_EQ (Access::client (next).session().accessToken, "access-2");
    EXPECT_EQ (Access::client (next).session().refreshToken, "refresh-access-2");
    EXPECT_EQ (Access::client (next).session().expiry, session.expiry);
    EXPECT_EQ (Access::viewerAvatar (next).getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
    EXPECT_EQ (Access::viewerAvatar (next).getPixelAt (5, 5), juce::Colour (juce::Colours::orange));
    const auto listed = searches();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return searches() > listed; }, 5000));
    // The first listing of the new panel already carries bob's token.
    EXPECT_EQ (korvane::test::Tone3000Peer::authorization (peer.requestsFor ("/api/v1/tones/search").back()), "Bearer access-2");
}

TEST_F (AccountTest, AnAuthenticationFailureForgetsTheRememberedAccount)
{
    EXPECT_TRUE (accountRemembered());
    Access::setBusy (*panel, true, 3);
    // A 401 while busy forgets the remembered account at once, and closing the panel afterwards
    // does not store it again.
    Access::failOperation (*panel, "Please reconnect.", 401);
    EXPECT_FALSE (accountRemembered());
    close();
    EXPECT_FALSE (accountRemembered()) << "a closing panel that was signed out leaves nothing";
}

//==============================================================================
TEST_F (AccountButtonTest, TheMainWindowsSignOutForgetsTheAccountAndTheSitesData)
{
    // Its own home for this test, which fills and deletes the real web data folder under it.
    korvane::test::TempHome home;
    struct Case
    {
        const char* name;
        std::function<bool (WebData&)> prepare; ///< false: this system cannot make the case
        bool removed;
        const char* remaining;
    };
    // An entry that cannot be removed makes the answer false and stays listed. When the folder
    // itself is a link, the clearer answers false and leaves the target's "keep.txt", which the
    // listing shows through the link.
    const Case cases[] = {
        { "files, folders and links", [] (WebData& d) { d.fill(); return true; }, true, "" },
        { "an entry that stays", [] (WebData& d) { d.fill(); return d.addUnremovable(); }, false, "locked,locked/pinned" },
        { "no folder yet", [] (WebData&) { return true; }, true, "" },
        { "the folder is a link", [] (WebData& d)
          {
              d.outside.createDirectory();
              d.outside.getChildFile ("keep.txt").replaceWithText ("mine");
              d.folder.getParentDirectory().createDirectory();
              return d.outside.createSymbolicLink (d.folder, true);
          }, false, "keep.txt" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            // The inner scope ends data before the folder is deleted below, so its destructor
            // unlocks "locked" first.
            WebData data;
            if (! c.prepare (data))
            {
                // Root without the right to mark a file immutable (a container without that
                // capability) cannot make an entry it could not delete; the other cases still run.
                std::cout << "[ NOTE     ] " << c.name << ": this system cannot make the case\n";
                continue;
            }
            ombrel::Tone3000Client::storeRememberedAccount ({ "access-1", "refresh-1", 1.0e9 }, viewerNamed ("42", "alice", "Alice"), {});
            ASSERT_TRUE (accountRemembered());

            Answers answers;
            ombrel::clearTone3000Account (answers.completion());
            EXPECT_FALSE (accountRemembered()) << "forgotten at once";
            EXPECT_TRUE (answers.flags.empty()) << "the answer comes later";
            // Waits for the first answer, then 50 ms more, so a second answer would show up and
            // fail the check for exactly one.
            ASSERT_TRUE (pumpMessagesUntil ([&] { return ! answers.flags.empty(); }, 2000));
            pumpMessagesUntil ([] { return false; }, 50);
            EXPECT_EQ (answers.flags, std::vector<bool> { c.removed });
            EXPECT_FALSE (answers.offThread);
            EXPECT_EQ (data.remaining().joinIntoString (","), c.remaining);
            if (data.outside.isDirectory())
            {
                EXPECT_EQ (data.outside.getChildFile ("keep.txt").loadFileAsString(), "mine");
            }
        }
        // Removes the folder two levels above the data folder, so every case, "no folder yet"
        // above all, starts without one.
        ombrel::platform::webViewDataFolder().getParentDirectory().getParentDirectory().deleteRecursively();
    }

    // Without a completion the account is forgotten all the same.
    ombrel::Tone3000Client::storeRememberedAccount ({ "access-1", "refresh-1", 1.0e9 }, viewerNamed ("42", "alice", "Alice"), {});
    // An empty completion still clears the account, and the next panel starts signed out.
    ombrel::clearTone3000Account ({});
    pumpMessagesUntil ([] { return false; }, 50);
    Tone3000Panel next (false, "app_pub_client", false, ombrel::guitar);
    EXPECT_FALSE (Access::signedIn (next));
    EXPECT_EQ (Access::pendingAction (next), 3) << "the next panel starts with a sign-in";
}
} // namespace tone3000AccountTest
