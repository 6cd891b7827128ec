// The account header run: sign-out preservation, Mute during a pending sign-out and the header's account button,
// checked on an isolated workspace without any account service, then the TONE3000 discovery run.

#include "app/MainComponent.h"
#include "selfcheck/SelfCheckAccess.h"
#include "selfcheck/SelfCheckImages.h"
#include "tone3000/Tone3000Panel.h"

namespace ombrel
{
namespace
{
// The identity the run puts on the header; the button's label and the account's display name must
// read back as shortDisplayName.
const char* const accountFixtureUser = "demo_player";
const char* const shortDisplayName = "Demo Player";
// Long enough to test that the button still stays inside the window and right of the settings
// button.
const char* const longDisplayName = "Demo Player with a deliberately long display name";
const char* const accountFixtureExpiry = "2026-10-17T12:00:00.000Z";

// Each window size at which the header is laid out, checked and snapshotted.
constexpr std::pair<int, int> accountRunSizes[] = { { 1120, 800 }, { 1280, 850 } };
// The least space between adjacent header buttons. Example: a button ending at x 300 needs the
// next one to start at 312 or later.
constexpr int headerButtonGap = 12;
constexpr int accountButtonMinLeft = 229;

// True when the left component's right edge plus the gap does not pass the right component's left
// edge.
bool endsBefore (const juce::Component& left, const juce::Component& right)
{
    return left.getRight() + headerButtonGap <= right.getX();
}

// Containment with touching edges allowed, both rectangles in the same coordinates.
bool insideOf (juce::Rectangle<int> inner, juce::Rectangle<int> outer)
{
    return inner.getX() >= outer.getX() && inner.getY() >= outer.getY() && inner.getRight() <= outer.getRight()
           && inner.getBottom() <= outer.getBottom();
}
} // namespace

bool SelfCheckAccess::accountHeaderFitsShortName (MainComponent& workspace, const juce::String& displayName)
{
    // Also flags a sound-library update, so the check can require the button's new-sounds mark.
    workspace.setAccountIdentity (displayName, accountFixtureUser, false, accountFixtureExpiry, {});
    workspace.setSoundLibraryUpdateAvailable (true);

    const auto& button = workspace.accountButton;
    const auto trimmed = button.user.displayName.trim();
    // The label as the button would show it: the trimmed display name, or "@" and the username
    // when that name is blank.
    const auto label = trimmed.isNotEmpty() ? trimmed : "@" + button.user.username;
    // Checks the header order practice, tone, settings, account, each pair separated by at least
    // the gap.
    return button.isVisible() && endsBefore (workspace.settingsButton, button)
           && endsBefore (workspace.practiceButton, workspace.headerToneButton) && button.getX() >= accountButtonMinLeft
           && endsBefore (workspace.headerToneButton, workspace.settingsButton)
           && insideOf (button.getBounds(), workspace.getLocalBounds()) && label == shortDisplayName
           && workspace.account.displayName() == shortDisplayName && button.newSounds;
}

juce::Result MainComponent::runAccountUISmoke (const juce::File& folder, int* evaluatedChecks)
{
    int checks = 0;
    bool ok = true;
    // Every call counts. ok stays false after the first failure, and the count is written out
    // after each check, so a caller sees how far the run got.
    const auto check = [&checks, &ok, evaluatedChecks] (bool condition) {
        ++checks;
        ok = ok && condition;
        if (evaluatedChecks != nullptr)
            *evaluatedChecks = checks;
    };

    // The failed check is counted before returning.
    if (! isolated || ! folder.createDirectory())
    {
        check (false);
        return juce::Result::fail ("Account UI checks require an isolated snapshot run.");
    }
    check (true);

    // A sign-out never throws away bank edits it cannot store: neither with the storage unavailable nor with a
    // bank file that no write can reach.
    {
        // Bank, bank file, flags and the audio switch are kept, so the two sign-out attempts below
        // can be undone.
        const auto bankKept = road.bank();
        const auto bankFileKept = bankFile;
        const bool dirtyKept = bankDirty;
        const bool unavailableKept = storageUnavailable;
        const bool audioKept = engine.audioEnabled.load (std::memory_order_acquire);

        // Leaving isolation lets prepareForAccountSignOut act as in a normal run. It must refuse
        // while storage is unavailable and leave the bank dirty and audio as it was.
        isolated = false;
        bankDirty = true;
        storageUnavailable = true;
        check (! prepareForAccountSignOut());
        check (engine.audioEnabled.load (std::memory_order_acquire) == audioKept);
        check (bankDirty);

        storageUnavailable = false;
        // A plain file stands where a folder is needed, so the bank path below it cannot be
        // written and the sign-out must refuse again.
        const auto blocker = folder.getChildFile ("blocked-storage-fixture");
        check (blocker.replaceWithText ("Account test fixture", false, false, "\r\n"));
        bankFile = blocker.getChildFile ("preset-banks.json");
        check (! prepareForAccountSignOut());
        check (bankDirty);
        check (engine.audioEnabled.load (std::memory_order_acquire) == audioKept);

        // Everything is restored, isolation last.
        road.bank() = bankKept;
        bankFile = bankFileKept;
        bankDirty = dirtyKept;
        storageUnavailable = unavailableKept;
        isolated = true;
    }

    // Mute keeps audio paused while a sign-out waits for the workspace.
    {
        const bool audioKept = engine.audioEnabled.load (std::memory_order_acquire);
        // With a sign-out pending and audio off, a Mute press must not turn audio back on.
        account.setSignOutPending (true);
        engine.audioEnabled.store (false, std::memory_order_release);
        muteButton.onClick();
        const bool stillPaused = ! engine.audioEnabled.load (std::memory_order_acquire);
        account.setSignOutPending (false);
        engine.audioEnabled.store (audioKept, std::memory_order_release);
        check (stillPaused);
        // Clears any status message the Mute press left.
        setMessage ({}, false);
    }

    const auto snapshot = [this, &folder] (const juce::String& name) {
        return writeSnapshotPng (createComponentSnapshot (getLocalBounds(), true, 1.0f), folder.getChildFile (name));
    };

    for (const auto& [width, height] : accountRunSizes)
    {
        setSize (width, height);
        const auto size = juce::String (width);

        const bool shortFits = SelfCheckAccess::accountHeaderFitsShortName (*this, shortDisplayName);
        check (shortFits);
        check (snapshot ("rig-account-" + size + ".png"));

        // Each long-name check follows a short-name check at the same size.
        setAccountIdentity (longDisplayName, accountFixtureUser, false, accountFixtureExpiry, {});
        check (insideOf (accountButton.getBounds(), getLocalBounds()) && endsBefore (settingsButton, accountButton));
        check (snapshot ("rig-account-long-name-" + size + ".png"));
    }

    accountButton.setVisible (false);

    // The discovery run on a TONE3000 panel of its own, counted as one check.
    {
        // A separate panel that borrows this look and feel; the pointer is cleared before the
        // panel leaves scope.
        Tone3000Panel panel (false, {}, false, ProductFlavor::guitar);
        panel.setLookAndFeel (&getLookAndFeel());
        const auto discovery = panel.runDiscoveryUISmoke (folder);
        panel.setLookAndFeel (nullptr);
        check (discovery.wasOk());
    }

    return ok ? juce::Result::ok() : juce::Result::fail ("Account header layout or sign-out preservation failed.");
}
} // namespace ombrel
