/*
 * Tests AccountArea through a rig of real buttons and a tool-window host, with the workspace
 * replaced by callbacks that count what they are asked and collect what they show. The sign-out
 * gate, the per-user profile store and the update state are each driven through the area's public
 * calls. The effects are then read back from the buttons, the kept profile, the tool windows and
 * the counters. Error messages reach the list with an "error: " prefix, so a test can tell them
 * from plain notices.
 */
#include <gtest/gtest.h>

#include "app/AccountArea.h"
#include "app/ToolWindows.h"
#include "services/AccountHeaderButton.h"

namespace accountAreaTest
{
using ombrel::AccountArea;
using ombrel::QuillbeckAccountProfile;
using ombrel::QuillbeckAccountProgress;
using ombrel::QuillbeckAccountUser;

namespace
{
// The one message the area is expected to show, as an error, when it refuses a sign-out.
const juce::String busyText ("Finish recording or loading before signing out.");

// The display name is the username plus " Player", which the tests compare with the account
// button's text and the area's displayName().
QuillbeckAccountUser user (const juce::String& id, const juce::String& username)
{
    QuillbeckAccountUser u;
    u.id = id;
    u.displayName = username + " Player";
    u.username = username;
    return u;
}

// Builds one page of progress for `u` with one activity per id, all with the same timestamp and
// value 10. An id repeated across two pages lets a test see whether merging lists it once.
QuillbeckAccountProfile page (const QuillbeckAccountUser& u, std::initializer_list<const char*> ids)
{
    QuillbeckAccountProfile profile;
    profile.user = u;
    QuillbeckAccountProgress progress;
    progress.accountId = u.id;
    for (const auto* id : ids)
        progress.activities.push_back ({ id, juce::String ("Played ") + id, "2026-12-01T10:00:00Z", 10 });
    profile.progress = progress;
    return profile;
}

/** An area on buttons of its own, with the workspace's answers and requests kept for the test. */
struct Rig
{
    // Member order matters: `area` is declared last, so the runtime, the buttons, the tool windows
    // and the counters its callbacks touch exist before it is built.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::LookAndFeel_V4 lookAndFeel;
    juce::Component workspace;
    ombrel::AccountHeaderButton accountButton;
    juce::TextButton settingsButton, tourButton;
    ombrel::ToolWindows tools;

    bool busy = false;
    int busyQuestions = 0;
    juce::StringArray messages;
    int updateChecks = 0;
    int signOuts = 0;

    AccountArea area { tools, { workspace, accountButton, settingsButton, tourButton, lookAndFeel }, around() };

    // Every callback captures `this`, so these answers stay tied to this rig. launchDialog builds
    // a real dialog window that owns the content, which lets showUpdates open its tool window with
    // no workspace behind it.
    AccountArea::Workspace around()
    {
        AccountArea::Workspace w;
        w.busy = [this] {
            ++busyQuestions;
            return busy;
        };
        w.showMessage = [this] (const juce::String& text, bool isError) { messages.add ((isError ? "error: " : "") + text); };
        w.launchDialog = [] (juce::Component* content, const juce::String& title, juce::Colour background, bool) {
            auto* dialog = new juce::DialogWindow (title, background, true, false);
            dialog->setContentOwned (content, true);
            return dialog;
        };
        w.tourSteps = [] { return ombrel::WelcomeTourOperations {}; };
        w.signOut = [this] { ++signOuts; };
        w.showSoundLibrary = [] {};
        w.refreshProfile = [] (const juce::String&) {};
        w.reportTourStep = [] (const juce::String&) {};
        w.checkForUpdates = [this] { ++updateChecks; };
        return w;
    }

    // Lists the kept activities' ids in order, and is empty when the area keeps no progress at
    // all.
    juce::StringArray activityIds() const
    {
        juce::StringArray ids;
        if (const auto& progress = area.profile().progress; progress.has_value())
            for (const auto& a : progress->activities)
                ids.add (a.id);
        return ids;
    }
};
} // namespace

TEST (AccountArea, ASignOutIsRefusedOnlyWhileTheWorkspaceSaysItIsBusy)
{
    struct Case
    {
        const char* what;
        bool busy;
        bool refused;
        juce::StringArray messages;
    };
    const Case cases[] {
        { "idle", false, false, {} },
        { "a take or a preset change running", true, true, { "error: " + busyText } },
    };

    // One rig serves both cases, so busyQuestions accumulates across them. Expecting exactly one
    // more question per call shows that the answer is never cached. Clearing `messages` keeps each
    // case's expectation on its own.
    Rig rig;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.messages.clear();
        const auto asked = rig.busyQuestions;
        rig.busy = c.busy;
        EXPECT_EQ (rig.area.refuseSignOutWhileBusy(), c.refused);
        EXPECT_EQ (rig.busyQuestions, asked + 1) << "asked each time, never remembered";
        EXPECT_EQ (rig.messages, c.messages);
        EXPECT_EQ (rig.signOuts, 0) << "the gate alone never signs out";
    }
}

TEST (AccountArea, AProfileIsKeptForItsOwnUserOnlyAndFurtherPagesListEachActivityOnce)
{
    Rig rig;
    const auto ada = user ("id-ada", "ada");
    const auto bob = user ("id-bob", "bob");

    // With an empty message the call adds nothing to `messages`. Passing true makes the area
    // report itself offline.
    rig.area.setUser (ada, true, "2027-01-31T00:00:00Z", {});
    EXPECT_TRUE (rig.accountButton.isVisible());
    EXPECT_EQ (rig.accountButton.getButtonText(), "ada Player");
    EXPECT_TRUE (rig.area.offline());

    rig.area.setProfile (page (ada, { "a", "b" }), false);
    // A page passed with true is merged into the kept one, so "b" from both pages appears only
    // once: a, b, c.
    rig.area.setProfile (page (ada, { "b", "c" }), true);
    EXPECT_EQ (rig.activityIds(), juce::StringArray ({ "a", "b", "c" }));
    EXPECT_EQ (rig.area.expiresIso(), "2027-01-31T00:00:00Z") << "a profile keeps the session's expiry";

    // The area still holds ada, so a page for bob is dropped and the kept profile stays hers.
    rig.area.setProfile (page (bob, { "x" }), false);
    EXPECT_EQ (rig.activityIds(), juce::StringArray ({ "a", "b", "c" })) << "a late answer for another user";
    EXPECT_EQ (rig.area.profile().user.id, ada.id);

    // Switching to another user discards ada's progress, and the non-empty message is shown as an
    // error.
    rig.area.setUser (bob, false, {}, "Signed in again");
    EXPECT_FALSE (rig.area.profile().progress.has_value()) << "another user starts with no kept progress";
    EXPECT_EQ (rig.area.displayName(), "bob Player");
    EXPECT_EQ (rig.messages, juce::StringArray ({ "error: Signed in again" }));
}

TEST (AccountArea, TheUpdateStateBadgesSettingsAndWhatsNewAsksForNotesOnlyBeforeAnyCheck)
{
    struct Case
    {
        const char* what;
        bool checking, checked, updateAvailable;
        int checksAsked;
        const char* tooltip;
    };
    const Case cases[] {
        { "never checked", false, false, false, 1, "Audio, MIDI and performance settings" },
        { "a check running", true, false, false, 0, "Audio, MIDI and performance settings" },
        { "checked, update available", false, true, true, 0, "App update available. Settings > Help > What's new" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh rig per case starts the check counter at zero and the tool windows closed.
        Rig rig;
        ombrel::AppUpdateState state;
        state.checking = c.checking;
        state.checked = c.checked;
        state.updateAvailable = c.updateAvailable;
        rig.area.setUpdateState (state);
        EXPECT_EQ ((bool) rig.settingsButton.getProperties()["app-update-available"], c.updateAvailable);
        EXPECT_EQ (rig.settingsButton.getTooltip(), c.tooltip);
        EXPECT_EQ (rig.area.updateState().checked, c.checked);

        // Only the "never checked" case, neither checking nor checked, asks for a check. The
        // second call finds the updates window already open and asks nothing.
        rig.area.showUpdates();
        EXPECT_NE (rig.tools.find (ombrel::ToolWindows::Tool::updates), nullptr);
        EXPECT_EQ (rig.updateChecks, c.checksAsked);
        rig.area.showUpdates(); // brought to the front: nothing asked again
        EXPECT_EQ (rig.updateChecks, c.checksAsked);
    }
}

} // namespace accountAreaTest
