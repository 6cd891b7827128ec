/*
 * Tests how the workspace shows a signed-in account: the header button's text, tooltip, visibility
 * and picture, the kept profile with its paged activity, the guard on sign-out, and the settings
 * button's update badge. Each test builds an Account fixture and drives the workspace through
 * setAccountUser, setAccountIdentity, setAccountProfile, setSoundLibraryUpdateAvailable or
 * setAppUpdateState, then reads the result back through SelfCheckAccess and the area helper. The
 * helpers user, picture and page build the values passed in, and activityIds flattens the kept
 * progress into ids so paging results compare as string arrays. Order matters: setAccountUser
 * decides whose profile is kept, and a later profile for another user is dropped.
 */
#include <gtest/gtest.h>

#include <memory>

#include "InspectorTestSupport.h"
#include "model/ThemeColour.h"
#include "support/TempHome.h"

namespace workspaceAccountTest
{
using ombrel::MainComponent;
using ombrel::QuillbeckAccountProfile;
using ombrel::QuillbeckAccountProgress;
using ombrel::QuillbeckAccountUser;
using namespace korvane::test;

namespace
{
// The separator the tooltip cases expect between the name, the handle and each session note.
const juce::String dot = juce::String::fromUTF8 ("\xc2\xb7");
// The status text expected when sign-out is refused because a take or a preset change is still
// running.
const juce::String busyText ("Finish recording or loading before signing out.");

/** A workspace of the guitar edition on no device that keeps its files, so a sign-out saves its bank. */
struct Account
{
    // Members are built in declaration order, so the GUI runtime, the temporary home and the
    // edition exist before the workspace reads its settings, and they are destroyed in reverse,
    // after the workspace.
    juce::ScopedJuceInitialiser_GUI gui;
    TempHome home;
    EditionScope edition { 0 };
    MainComponent w { false, true };
};

QuillbeckAccountUser user (const juce::String& id, const juce::String& displayName, const juce::String& username,
                           const juce::String& avatarUrl = {})
{
    QuillbeckAccountUser u;
    u.id = id;
    u.displayName = displayName;
    u.username = username;
    u.email = username + "@example.org";
    u.avatarUrl = avatarUrl;
    return u;
}

const juce::String adaId ("7d4c6c0e-8d0e-4a9f-9a43-1f6c2c3d9b01");
const juce::String bobId ("2f1b3a9c-5e6d-4c7b-8a90-0b1c2d3e4f50");

// A 100 x 100 picture of one colour, so a test can tell which picture is kept by reading the pixel
// at (50, 50).
juce::Image picture (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// Only the id differs between activities built here, so the paging test tells them apart by id
// alone.
QuillbeckAccountProgress::Activity activity (const juce::String& id)
{
    return { id, "Played " + id, "2026-12-01T10:00:00Z", 10 };
}

// Builds one profile page for u with one activity per id, in the given order, and cursor as
// nextCursor. No avatar is set, so a page stands for a refresh that fetched no picture.
QuillbeckAccountProfile page (const QuillbeckAccountUser& u, std::initializer_list<const char*> ids,
                              const juce::String& cursor)
{
    QuillbeckAccountProfile profile;
    profile.user = u;
    QuillbeckAccountProgress progress;
    progress.accountId = u.id;
    progress.nextCursor = cursor;
    for (const auto* id : ids)
        progress.activities.push_back (activity (id));
    profile.progress = progress;
    return profile;
}

/** The workspace's account area, whose kept state the tests read. */
const ombrel::AccountArea& area (const MainComponent& w)
{
    return ombrel::SelfCheckAccess::account (w);
}

// Gives the kept activity ids in stored order, or an empty array when the kept profile has no
// progress.
juce::StringArray activityIds (const MainComponent& w)
{
    juce::StringArray ids;
    const auto& profile = area (w).profile();
    if (profile.progress.has_value())
        for (const auto& a : profile.progress->activities)
            ids.add (a.id);
    return ids;
}
} // namespace

TEST (WorkspaceAccount, TheHeaderButtonShowsTheNameOrTheHandleAndTheSessionInItsTooltip)
{
    Account account;
    auto& w = account.w;
    EXPECT_FALSE (ombrel::SelfCheckAccess::accountButton (w).isVisible()) << "no account is shown before the window gives one";
    EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (w).getName(), "Quillbeck account");
    EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (w).getTitle(), "Quillbeck account menu");
    // The left edge is 1280 - 182 = 1098 and the width 156, so the right edge lands at 1254.
    EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (w).getBounds(), juce::Rectangle<int> (1280 - 182, 22, 156, 34));

    struct Case
    {
        const char* displayName;
        const char* username;
        bool offline;
        bool newSounds;
        const char* text;
        juce::String tooltip;
        bool visible;
    };
    // Traced from the table: "  Ada  " is trimmed on the button while the tooltip keeps it raw; a
    // name of only spaces falls back to "@ada"; offline adds "(offline session)"; new sounds add
    // one more dot-separated note; an empty handle hides the button, though its tooltip is still
    // built with a bare "@".
    const Case cases[] {
        { "Ada Lovelace", "ada", false, false, "Ada Lovelace", "Ada Lovelace " + dot + " @ada", true },
        { "  Ada  ", "ada", false, false, "Ada", "  Ada   " + dot + " @ada", true },
        { "   ", "ada", false, false, "@ada", "    " + dot + " @ada", true },
        { "Ada", "ada", true, false, "Ada", "Ada " + dot + " @ada (offline session)", true },
        { "Ada", "ada", true, true, "Ada", "Ada " + dot + " @ada (offline session) " + dot + " New sounds available", true },
        { "Ada", "ada", false, true, "Ada", "Ada " + dot + " @ada " + dot + " New sounds available", true },
        { "Ada", "", false, false, "Ada", "Ada " + dot + " @", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.displayName) + "/" + c.username);
        // Both flags are set on every pass, so nothing from the previous case carries over.
        w.setSoundLibraryUpdateAvailable (c.newSounds);
        w.setAccountUser (user (adaId, c.displayName, c.username), c.offline, {}, {});
        EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (w).getButtonText(), c.text);
        EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (w).getTooltip(), c.tooltip);
        EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (w).isVisible(), c.visible);
        EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (w).newSounds, c.newSounds);
    }

    // The self-check replaces only the names of the user the window gave.
    w.setAccountUser (user (adaId, "Ada", "ada", "/avatars/ada.png"), false, "2027-01-31T00:00:00Z", {});
    // The identity update replaces the names, the offline flag and the expiry, while the id and
    // the picture address from setAccountUser stay, as the next checks show.
    w.setAccountIdentity ("Grace", "grace", true, "2027-02-01T00:00:00Z", {});
    EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (w).user.id, adaId);
    EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (w).user.avatarUrl, "/avatars/ada.png");
    EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (w).getButtonText(), "Grace");
    EXPECT_EQ (area (w).expiresIso(), "2027-02-01T00:00:00Z");
    EXPECT_TRUE (area (w).offline());

    // A message from the window is an error in the status line; none leaves the line alone.
    w.setMessage ("Rig loaded.", false);
    w.setAccountUser (user (adaId, "Ada", "ada"), false, {}, {});
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "Rig loaded.");
    // An offline user with a message puts that message in the status line in the error colour.
    w.setAccountUser (user (adaId, "Ada", "ada"), true, {}, "You are offline.");
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "You are offline.");
    EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).findColour (juce::Label::textColourId), ombrel::productColour (MainComponent::errorColour));
}

TEST (WorkspaceAccount, APictureBelongsToOneUserAndOneAddressAndAnUnfetchedOneIsKept)
{
    Account account;
    auto& w = account.w;
    const auto ada = user (adaId, "Ada", "ada", "/avatars/ada.png");
    const auto red = picture (juce::Colours::red);

    w.setAccountUser (ada, false, {}, {});
    auto fetched = page (ada, { "a" }, {});
    fetched.avatar = red;
    w.setAccountProfile (fetched, false);
    EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (w).avatar.getPixelAt (50, 50), juce::Colours::red);

    // A refresh that could not fetch the picture keeps the one shown, on the button and in the kept profile.
    w.setAccountProfile (page (ada, { "a" }, {}), false);
    EXPECT_TRUE (ombrel::SelfCheckAccess::accountButton (w).avatar.isValid());
    EXPECT_EQ (area (w).profile().avatar.getPixelAt (50, 50), juce::Colours::red);

    struct Case
    {
        const char* what;
        QuillbeckAccountUser next;
        bool avatarKept;
        bool progressKept;
    };
    // The picture belongs to the pair of user id and address: a new address drops the picture but
    // keeps the progress, and another user drops both, even when the address is the same.
    const Case cases[] {
        { "same user, same address", ada, true, true },
        { "same user, new address", user (adaId, "Ada", "ada", "/avatars/ada-2.png"), false, true },
        { "another user", user (bobId, "Bob", "bob", "/avatars/ada.png"), false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case first restores Ada with the fetched red profile, so cases do not depend on one
        // another.
        w.setAccountUser (ada, false, {}, {});
        w.setAccountProfile (fetched, false);
        w.setAccountUser (c.next, false, {}, {});
        EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (w).avatar.isValid(), c.avatarKept);
        EXPECT_EQ (area (w).profile().avatar.isValid(), c.avatarKept);
        EXPECT_EQ (area (w).profile().progress.has_value(), c.progressKept);
        // Whatever is dropped, the kept profile always takes the user of the latest
        // setAccountUser.
        EXPECT_EQ (area (w).profile().user.id, c.next.id);
    }

    // A user without a picture address shows the initials: a profile without a picture clears the old one.
    const auto plain = user (adaId, "Ada", "ada");
    w.setAccountUser (plain, false, {}, {});
    auto withPicture = page (plain, {}, {});
    withPicture.avatar = red;
    w.setAccountProfile (withPicture, false);
    ASSERT_TRUE (ombrel::SelfCheckAccess::accountButton (w).avatar.isValid());
    w.setAccountProfile (page (plain, {}, {}), false);
    EXPECT_FALSE (ombrel::SelfCheckAccess::accountButton (w).avatar.isValid());
}

TEST (WorkspaceAccount, FurtherPagesOfActivityAddOnlyWhatIsNewAndOtherUsersAreDropped)
{
    Account account;
    auto& w = account.w;
    const auto ada = user (adaId, "Ada", "ada");
    w.setAccountUser (ada, false, "2027-01-31T00:00:00Z", {});

    w.setAccountProfile (page (ada, { "a", "b" }, "cursor-1"), false);
    EXPECT_EQ (activityIds (w), juce::StringArray ({ "a", "b" }));

    // true asks for the page to be added to the kept list. Of b, c, c only c is new and is added
    // once, which gives a, b, c.
    w.setAccountProfile (page (ada, { "b", "c", "c" }, "cursor-2"), true);
    EXPECT_EQ (activityIds (w), juce::StringArray ({ "a", "b", "c" }));
    EXPECT_EQ (area (w).profile().progress->nextCursor, "cursor-2") << "paging goes on from the newest page";

    w.setAccountProfile (page (ada, { "b", "c" }, {}), true);
    EXPECT_EQ (activityIds (w), juce::StringArray ({ "a", "b", "c" })) << "a repeated page adds nothing";
    EXPECT_EQ (area (w).profile().progress->nextCursor, "");
    EXPECT_EQ (area (w).expiresIso(), "2027-01-31T00:00:00Z") << "a profile keeps the session's expiry";

    // A profile for Bob while Ada is signed in changes neither the list nor the button.
    w.setAccountProfile (page (user (bobId, "Bob", "bob"), { "x" }, {}), false);
    EXPECT_EQ (activityIds (w), juce::StringArray ({ "a", "b", "c" }));
    EXPECT_EQ (ombrel::SelfCheckAccess::accountButton (w).getButtonText(), "Ada");

    // false replaces the list instead of adding to it.
    w.setAccountProfile (page (ada, { "z" }, {}), false);
    EXPECT_EQ (activityIds (w), juce::StringArray ({ "z" })) << "a full refresh starts the list again";
}

TEST (WorkspaceAccount, SignOutIsRefusedWhileATakeOrAPresetChangeRunsOrTheBankCannotBeSaved)
{
    // arrange puts the workspace in the state under test, agreed is the expected answer of
    // prepareForAccountSignOut, and message is the expected start of the status line.
    struct Case
    {
        const char* what;
        std::function<void (MainComponent&)> arrange;
        bool agreed;
        juce::String message;
    };
    const Case cases[] {
        { "idle", [] (MainComponent&) {}, true, {} },
        { "take running",
          [] (MainComponent& w) { ASSERT_TRUE (w.getEngine().capture.start (48000.0, 1)); }, false, busyText },
        { "take held",
          [] (MainComponent& w) {
              // Starts a take, asks it to stop and runs one audio callback of 128 frames with one
              // input and two outputs, so the capture reaches finished; the case still expects
              // sign-out to be refused.
              ASSERT_TRUE (w.getEngine().capture.start (48000.0, 1));
              w.getEngine().capture.stopRequested.store (true);
              std::array<float, 128> in {}, left {}, right {};
              const float* inputs[] = { in.data() };
              float* outputs[] = { left.data(), right.data() };
              w.getEngine().audioDeviceIOCallbackWithContext (inputs, 1, outputs, 2, 128, {});
              ASSERT_EQ (w.recordingCloseHost().recordingCaptureState(), ombrel::DiagnosticCapture::finished);
          },
          false, busyText },
        { "preset change pending",
          [] (MainComponent& w) {
              // The assertion makes sure the preset change is still outstanding before sign-out is
              // tried.
              w.applyPreset (namedRig ("Pending"), -1, -1);
              ASSERT_NE (presetRoad (w).requested(), 0u);
          },
          false, busyText },
        { "bank cannot be saved",
          [] (MainComponent& w) {
              // A folder where the session file belongs makes the save fail as a full disk would.
              ASSERT_TRUE (ombrel::SelfCheckAccess::bankFile (w).getSiblingFile ("preset-session.json").createDirectory().wasOk());
              // Renaming a slot leaves the bank with unsaved changes, so sign-out has to save it
              // and runs into the folder.
              w.renameSlot (1, "Unsaved");
              ASSERT_TRUE (ombrel::SelfCheckAccess::bankDirty (w));
          },
          false, "Preset bank save failed: " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh workspace per case, so no take, preset or bank state leaks between cases.
        Account account;
        auto& w = account.w;
        ASSERT_TRUE (w.getEngine().audioEnabled.load());
        c.arrange (w);
        // Clears the status line, so the checks see only what sign-out writes.
        w.setMessage ({}, false);

        EXPECT_EQ (w.prepareForAccountSignOut(), c.agreed);
        EXPECT_EQ (w.getEngine().audioEnabled.load(), ! c.agreed) << "audio stops only when the workspace agrees";
        // With an empty expected message startsWith always passes, hence the exact check below.
        EXPECT_TRUE (ombrel::SelfCheckAccess::statusLabel (w).getText().startsWith (c.message)) << ombrel::SelfCheckAccess::statusLabel (w).getText();
        if (c.message.isEmpty())
        {
            EXPECT_EQ (ombrel::SelfCheckAccess::statusLabel (w).getText(), "");
        }
        // Asks any take a case started to stop before the workspace is destroyed.
        w.getEngine().capture.stopRequested.store (true);
    }
}

TEST (WorkspaceAccount, TheSettingsButtonWearsTheUpdateBadgeWhileAnUpdateIsAvailable)
{
    Account account;
    auto& w = account.w;
    w.setAccountUser (user (adaId, "Ada Lovelace", "ada"), false, {}, {});
    w.setSoundLibraryUpdateAvailable (true);
    const auto accent = ombrel::productColour (0xff65a9ff);
    // Reads the pixel 8 px in from the right edge and 8 px down, and accepts it as the badge when
    // the red, green and blue differences from the accent add up to 9 or less, e.g. 3 on each
    // channel.
    const auto badgeAt = [&] (const juce::Image& gear) {
        const auto pixel = gear.getPixelAt (gear.getWidth() - 8, 8);
        return std::abs (pixel.getRed() - accent.getRed()) + std::abs (pixel.getGreen() - accent.getGreen())
                   + std::abs (pixel.getBlue() - accent.getBlue())
               <= 9;
    };

    ombrel::AppUpdateState state;
    state.installedVersion = "0.10.24";
    state.latestVersion = "0.10.25";
    state.checked = true;
    state.updateAvailable = true;
    w.setAppUpdateState (state);

    EXPECT_TRUE ((bool) ombrel::SelfCheckAccess::settingsButton (w).getProperties()["app-update-available"]);
    EXPECT_EQ (ombrel::SelfCheckAccess::settingsButton (w).getTooltip(), "App update available. Settings > Help > What's new");
    EXPECT_EQ (ombrel::SelfCheckAccess::settingsButton (w).getDescription(), "Settings, app update available");
    EXPECT_EQ (area (w).updateState().latestVersion, "0.10.25");
    EXPECT_TRUE (badgeAt (snapshotToPng (ombrel::SelfCheckAccess::settingsButton (w), snapshotFolder().getChildFile ("workspace-gear-badge.png"))));

    // The header as the player sees it: the studio logo, the gear with its badge and the account button.
    EXPECT_TRUE (ombrel::SelfCheckAccess::studioLogo (w).isValid());
    const auto whole = snapshotToPng (w, snapshotFolder().getChildFile ("workspace-account-full.png"));
    // Keeps the top 76 rows of the full 1280-wide snapshot as the header.
    const auto header = whole.getClippedImage ({ 0, 0, 1280, 76 }).rescaled (1280, 76);
    juce::PNGImageFormat png;
    juce::FileOutputStream out (snapshotFolder().getChildFile ("workspace-account-header.png"));
    ASSERT_TRUE (out.openedOk());
    // Rewinding and truncating make a file left over from an earlier run be overwritten whole, not
    // leave an old tail behind the new PNG.
    out.setPosition (0);
    out.truncate();
    png.writeImageToStream (header, out);
    int logoPixels = 0;
    const auto headerFill = ombrel::productColour (0xff0f1521);
    // Counts pixels in the box x 26 to 227, y 15 to 47 that differ from the header fill; more than
    // 200 means the logo was drawn there.
    for (int y = 15; y < 48; ++y)
        for (int x = 26; x < 228; ++x)
            logoPixels += header.getPixelAt (x, y) != headerFill ? 1 : 0;
    EXPECT_GT (logoPixels, 200) << "the logo is drawn into the header";

    // Clearing the flag has to take away the property, the tooltip, the description and the badge
    // pixels together.
    state.updateAvailable = false;
    w.setAppUpdateState (state);
    EXPECT_FALSE ((bool) ombrel::SelfCheckAccess::settingsButton (w).getProperties()["app-update-available"]);
    EXPECT_EQ (ombrel::SelfCheckAccess::settingsButton (w).getTooltip(), "Audio, MIDI and performance settings");
    EXPECT_EQ (ombrel::SelfCheckAccess::settingsButton (w).getDescription(), "Settings");
    EXPECT_FALSE (badgeAt (snapshotToPng (ombrel::SelfCheckAccess::settingsButton (w), snapshotFolder().getChildFile ("workspace-gear.png"))));
}

} // namespace workspaceAccountTest
