/*
 * Drives the workspace's account menu and the dialogs it opens, in a window on the test's display,
 * with a signed-in user whose window callbacks and browser openings are counted. The fixture
 * replaces the browser launcher with a recorder and restores it when done. Menus are opened by
 * clicking the header's account button and are read or chosen through the popup-menu helpers. The
 * tests check the menu's items for online and offline sessions and what each choice reaches. They
 * also check that sign-out is refused while a capture runs, how the profile dialog pages activity,
 * and that What's new checks for updates only on its first opening.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "InspectorTestSupport.h"
#include "model/ThemeColour.h"
#include "services/AccountProfilePanel.h"
#include "services/AppUpdatesPanel.h"
#include "services/ServiceConfig.h"
#include "services/UsageAnalytics.h"
#include "services/UsagePrivacyPanel.h"
#include "support/PopupMenus.h"
#include "support/TempHome.h"
#include "ui/OmbrelLookAndFeel.h"

namespace workspaceAccountMenuTest
{
using ombrel::MainComponent;
using ombrel::QuillbeckAccountProfile;
using ombrel::QuillbeckAccountProgress;
using ombrel::QuillbeckAccountUser;
using namespace korvane::test;

namespace
{
// Joins the library item and its new-sounds note in the expected menu text.
const juce::String dot = juce::String::fromUTF8 ("\xc2\xb7");
const juce::String adaId ("7d4c6c0e-8d0e-4a9f-9a43-1f6c2c3d9b01");

// A user with a fixed id, the handle ada and the given display name; the tests vary only the name.
QuillbeckAccountUser ada (const juce::String& displayName = "Ada Lovelace")
{
    QuillbeckAccountUser u;
    u.id = adaId;
    u.displayName = displayName;
    u.username = "ada";
    u.email = "ada@example.org";
    return u;
}

// A profile page for that user: each id becomes one activity titled "Played <id>", and `cursor` is
// the next page's cursor that More activity asks for.
QuillbeckAccountProfile page (std::initializer_list<const char*> ids, const juce::String& cursor)
{
    QuillbeckAccountProfile profile;
    profile.user = ada();
    QuillbeckAccountProgress progress;
    progress.accountId = adaId;
    progress.level = 3;
    progress.levelName = "Regular";
    progress.nextCursor = cursor;
    for (const auto* id : ids)
        progress.activities.push_back ({ id, juce::String ("Played ") + id, "2026-12-01T10:00:00Z", 10 });
    profile.progress = progress;
    return profile;
}

template <typename Type>
Type* findChild (juce::Component& root)
{
    // Depth first in child order: a child's subtree is searched before its later siblings, and the
    // first match wins.
    for (auto* child : root.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* found = findChild<Type> (*child))
            return found;
    }
    return nullptr;
}

juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        // Matches the button's own text, not its title or component name.
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}

/** Presses a button of a dialog as a click would, and lets the answer arrive. */
void press (juce::Component& root, const juce::String& text)
{
    auto* button = findButton (root, text);
    ASSERT_NE (button, nullptr) << text;
    // Only a showing, enabled button would answer a real click; a failed ASSERT here ends this
    // helper, not the calling test.
    ASSERT_TRUE (button->isShowing() && button->isEnabled()) << text;
    button->triggerClick();
    // Lets queued messages run, so the dialog's answer is handled before the test goes on.
    settle();
}

/** A workspace in a window on the test's display with a signed-in user and its window callbacks recorded. */
struct Signed
{
    Signed()
    {
        // Links the workspace would open are recorded instead of reaching a browser; the
        // destructor clears this hook again.
        MainComponent::browserLauncherForTesting() = [this] (const juce::URL& url) { opened.add (url.toString (false)); };
        MainComponent::WindowCallbacks callbacks;
        callbacks.onSignOut = [this] { ++signOuts; };
        callbacks.onShowSoundLibrary = [this] { ++libraries; };
        callbacks.onRefreshAccountProfile = [this] (const juce::String& cursor) { refreshes.add (cursor); };
        callbacks.onCheckForUpdates = [this] { ++checks; };
        w.setWindowCallbacks (std::move (callbacks));
        // Starts online with no expiry; the tests change this user to set up each state.
        w.setAccountUser (ada(), false, {}, {});
    }

    ~Signed()
    {
        // Menus are dismissed and awaited before the members are destroyed, so no menu outlives
        // the workspace it belongs to.
        juce::PopupMenu::dismissAllActiveMenus();
        waitForMenu (false);
        MainComponent::browserLauncherForTesting() = {};
    }

    /** Clicks the header's account button and waits for its menu. */
    std::vector<MenuItemView> openMenu()
    {
        window.click (ombrel::SelfCheckAccess::accountButton (w));
        EXPECT_TRUE (waitForMenu (true));
        return openMenuItems();
    }

    void choose (const juce::String& item)
    {
        // Every choice opens the menu afresh, so each one also asks for a profile refresh.
        openMenu();
        ASSERT_TRUE (chooseMenuItem (item)) << item;
        // Waits for the menu to close and the choice's messages to run before any count is read.
        ASSERT_TRUE (waitForMenu (false));
        settle();
    }

    // Members are built in declaration order: the GUI runtime and temporary home first, then the
    // edition, the workspace and the window holding it; they are destroyed in reverse.
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition { 0 };
    MainComponent w { false, true };
    WorkspaceWindow window { w };
    juce::StringArray refreshes, opened;
    int signOuts = 0, libraries = 0, checks = 0;
};
} // namespace

TEST (WorkspaceAccountMenu, TheMenuListsTheAccountAndItsSessionByState)
{
    Signed s;
    struct Case
    {
        const char* what;
        juce::String displayName;
        bool offline;
        juce::String expires;
        bool newSounds;
        // Each entry is an item's text and whether it is enabled.
        std::vector<std::pair<juce::String, bool>> session; // the items between the header and the separator
        juce::String library;
    };
    const Case cases[] {
        { "online", "Ada Lovelace", false, {}, false, { { "@ada", false } }, "Sound library" },
        { "blank display name keeps a blank header", "   ", false, {}, false, { { "@ada", false } }, "Sound library" },
        { "offline with expiry", "Ada Lovelace", true, "2027-01-31T12:00:00Z", false,
          { { "@ada", false }, { "Offline session", false }, { "Sign in again by 2027-01-31", false } },
          "Sound library" },
        { "offline without expiry", "Ada Lovelace", true, {}, true,
          { { "@ada", false }, { "Offline session", false } }, "Sound library " + dot + " New sounds" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        s.w.setSoundLibraryUpdateAvailable (c.newSounds);
        s.w.setAccountUser (ada (c.displayName), c.offline, c.expires, {});
        const auto items = s.openMenu();

        // The header is the display name exactly as given, disabled, even when blank.
        std::vector<std::pair<juce::String, bool>> expected { { c.displayName, false } };
        expected.insert (expected.end(), c.session.begin(), c.session.end());
        // Five enabled items follow in every case, with the library item's text taken from the
        // case.
        for (const auto& item : { juce::String ("Your profile and progress"), juce::String ("Edit profile on web"),
                                  c.library, juce::String ("Privacy & usage..."), juce::String ("Sign out of Quillbeck") })
            expected.emplace_back (item, true);

        std::vector<std::pair<juce::String, bool>> shown;
        for (const auto& item : items)
            shown.emplace_back (item.text, item.enabled);
        EXPECT_EQ (shown, expected);
        // Only the offline case with an expiry is saved as an image.
        if (c.offline && c.expires.isNotEmpty())
            snapshotToPng (*openMenuWindow(), snapshotFolder().getChildFile ("workspace-account-menu.png"));

        // The menu is closed before the next case opens its own.
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (waitForMenu (false));
    }

    // The button shows the handle for a blank name while the menu's header stayed blank above.
    EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (s.w).getButtonText(), "Ada Lovelace");
    s.w.setAccountUser (ada ("   "), false, {}, {});
    // A name of only spaces counts as blank for the button, which then shows the handle with @.
    EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (s.w).getButtonText(), "@ada");
    // Only an empty name falls back to the handle in the header.
    s.w.setAccountUser (ada (""), false, {}, {});
    // An empty name puts the handle without @ in the header; this menu stays open until the
    // fixture's destructor dismisses it.
    EXPECT_EQ (s.openMenu().front().text, "ada");
}

TEST (WorkspaceAccountMenu, ChoicesReachTheWindowAndSignOutWaitsForATake)
{
    Signed s;
    ombrel::UsageAnalytics::Options options;
    options.automaticFlush = false;
    // The sender returns an empty response and automatic flushing is off, so events stay queued
    // and the queue can be counted.
    ombrel::UsageAnalytics analytics ([] (const juce::String&, const auto&) { return ombrel::account_detail::Response {}; },
                                      options);
    analytics.setConsent (true);
    analytics.setAuthenticated (true);
    analytics.readyChanged();
    // Consent and sign-in are set before readyChanged; this count is the baseline for the event
    // the menu adds.
    const auto queued = analytics.snapshot().queued;

    s.openMenu();
    EXPECT_EQ (analytics.snapshot().queued, queued + 1) << "opening the menu is a feature_open of the account";
    // An empty cursor asks for the first page.
    EXPECT_EQ (s.refreshes, juce::StringArray ({ "" })) << "opening the menu asks for a fresh profile";
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (waitForMenu (false));
    settle();

    s.choose ("Sound library");
    EXPECT_EQ (s.libraries, 1);

    s.choose ("Edit profile on web");
    // The web link is the service origin followed by the profile path.
    EXPECT_EQ (s.opened, juce::StringArray ({ ombrel::serviceOrigin() + "/account/profile/" }));

    // A running take is never cut short: the refusal comes before the window is asked.
    ASSERT_TRUE (s.w.getEngine().capture.start (48000.0, 1));
    s.choose ("Sign out of Quillbeck");
    EXPECT_EQ (s.signOuts, 0);
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (s.w).getText(), "Finish recording or loading before signing out.");
    // Audio stays on: the refused sign-out leaves the engine as it was.
    EXPECT_TRUE (s.w.getEngine().audioEnabled.load());
    // Sets the capture idle directly, so the next sign-out is let through.
    s.w.getEngine().capture.state.store (ombrel::DiagnosticCapture::idle);

    s.choose ("Sign out of Quillbeck");
    EXPECT_EQ (s.signOuts, 1);

    s.choose ("Privacy & usage...");
    auto* privacy = toolWindow (s.w, Tool::privacy);
    ASSERT_NE (privacy, nullptr);
    EXPECT_EQ (privacy->getName(), "quillbeck korvane / Privacy & usage");
    EXPECT_EQ (privacy->getBackgroundColour(), ombrel::productColour (0xff131c2b));
    auto* privacyPanel = dynamic_cast<ombrel::UsagePrivacyPanel*> (privacy->getContentComponent());
    ASSERT_NE (privacyPanel, nullptr);
    EXPECT_EQ (&privacyPanel->getLookAndFeel(), ombrel::SelfCheckAccess::lookAndFeel (s.w));
    s.w.showUsagePrivacy(); // as the settings menu would, while the dialog is open
    // A second request while the dialog is open returns that same dialog rather than a new one.
    EXPECT_EQ (toolWindow (s.w, Tool::privacy), privacy) << "one privacy dialog at a time";
    press (*privacyPanel, "Done");
    // Done closes the dialog through the message loop, so the test waits up to 2000 ms for it to
    // go.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return toolWindow (s.w, Tool::privacy) == nullptr; }, 2000));
}

TEST (WorkspaceAccountMenu, TheProfileDialogPagesActivityOnceAndRefreshesThroughTheWindow)
{
    Signed s;
    // With false this page replaces whatever profile is kept, and the dialog shows it as soon as
    // it opens.
    s.w.setAccountProfile (page ({ "a", "b" }, "cursor-1"), false);

    s.choose ("Your profile and progress");
    auto* dialog = toolWindow (s.w, Tool::profile);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Your Quillbeck profile");
    EXPECT_EQ (dialog->getBackgroundColour(), juce::Colour (0xff101a29));
    auto* panel = dynamic_cast<ombrel::AccountProfilePanel*> (dialog->getContentComponent());
    ASSERT_NE (panel, nullptr);
    EXPECT_NE (&panel->getLookAndFeel(), ombrel::SelfCheckAccess::lookAndFeel (s.w)) << "the profile keeps its own look";
    EXPECT_EQ (s.refreshes, juce::StringArray ({ "", "" })) << "the menu and the dialog each ask for a fresh profile";

    auto* history = findChild<ombrel::AccountProfilePanel::History> (*panel);
    ASSERT_NE (history, nullptr);
    const auto shownIds = [history] {
        juce::StringArray ids;
        for (const auto& a : history->activities)
            ids.add (a.id);
        return ids;
    };
    EXPECT_EQ (shownIds(), juce::StringArray ({ "a", "b" })) << "the kept profile shows at once";

    // Repeats the first page as the answer, so More activity asks for cursor-1.
    s.w.setAccountProfile (page ({ "a", "b" }, "cursor-1"), false); // the answer to the dialog's refresh
    press (*panel, "More activity");
    EXPECT_EQ (s.refreshes[s.refreshes.size() - 1], "cursor-1");
    // Marks a refresh as running; the panel disables More activity until an answer arrives.
    s.w.beginAccountProfileRefresh();
    EXPECT_FALSE (findButton (*panel, "More activity")->isEnabled()) << "the panel shows the refresh running";

    // With true the page is added after the kept activities: b is already shown so only c is
    // added, and the repeat below adds nothing.
    s.w.setAccountProfile (page ({ "b", "c" }, "cursor-2"), true);
    s.w.setAccountProfile (page ({ "b", "c" }, "cursor-2"), true); // the same page answered twice
    EXPECT_EQ (shownIds(), juce::StringArray ({ "a", "b", "c" }));
    snapshotToPng (*panel, snapshotFolder().getChildFile ("workspace-account-profile.png"));

    press (*panel, "Edit profile on web");
    // The dialog's link opens the same profile page as the menu's item.
    EXPECT_EQ (s.opened, juce::StringArray ({ ombrel::serviceOrigin() + "/account/profile/" }));

    // Counted before asking again, to check that exactly one refresh with an empty cursor is
    // added.
    const auto asked = s.refreshes.size();
    s.w.showAccountProfile();
    EXPECT_EQ (toolWindow (s.w, Tool::profile), dialog) << "asking again brings the open dialog forward";
    EXPECT_EQ (s.refreshes.size(), asked + 1);
    EXPECT_EQ (s.refreshes[asked], "");
}

TEST (WorkspaceAccountMenu, WhatsNewChecksOnItsFirstOpeningOnly)
{
    Signed s;
    // Opens What's new before any update state has been set.
    s.w.showAppUpdates();
    auto* dialog = toolWindow (s.w, Tool::updates);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "quillbeck korvane / What's new");
    EXPECT_EQ (dialog->getBackgroundColour(), ombrel::productColour (0xff0e111a));
    auto* panel = dynamic_cast<ombrel::AppUpdatesPanel*> (dialog->getContentComponent());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (&panel->getLookAndFeel(), ombrel::SelfCheckAccess::lookAndFeel (s.w));
    EXPECT_EQ (s.checks, 1) << "the first opening starts a check";

    s.w.showAppUpdates();
    EXPECT_EQ (toolWindow (s.w, Tool::updates), dialog);
    EXPECT_EQ (s.checks, 1);

    // The window reports the running check, then its answer; the open dialog follows both.
    ombrel::AppUpdateState state;
    // First a running check, then a finished one whose installed and latest versions match; the
    // open dialog receives each state.
    state.installedVersion = "0.10.24";
    state.checking = true;
    s.w.setAppUpdateState (state);
    state.checking = false;
    state.checked = true;
    state.latestVersion = "0.10.24";
    state.message = "You have the latest beta.";
    s.w.setAppUpdateState (state);

    // Check again reaches the window's callback even though a check has already finished.
    press (*panel, "Check again");
    EXPECT_EQ (s.checks, 2) << "Check again asks the window";
    press (*panel, "Done");
    EXPECT_TRUE (pumpMessagesUntil ([&] { return toolWindow (s.w, Tool::updates) == nullptr; }, 2000));

    // After Done the dialog is gone; opening it again shows it but starts no new check.
    s.w.showAppUpdates();
    EXPECT_NE (toolWindow (s.w, Tool::updates), nullptr);
    EXPECT_EQ (s.checks, 2) << "a later opening after a check does not check again";
}

} // namespace workspaceAccountMenuTest
