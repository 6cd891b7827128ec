/*
 * Draws the account button, builds and shows the signed-in user's menu, and leaves the account on
 * sign-out or switch. accountMenu builds a new menu each time showAccountMenu opens it. The menu's
 * asynchronous callback acts only if the panel still exists and still shows the same viewer.
 * changeAccount drops the signed-in state at once and starts a new client operation, so late
 * results of the old one are ignored. It passes website-data clearing to a clearer whose answer is
 * stored in flags, then arms a 50 ms timer. clearAccountPresentation resets every account,
 * catalogue and audition field the panel shows.
 */
#include "Tone3000Http.h"
#include "Tone3000Panel.h"

namespace ombrel
{
namespace
{
const juce::Colour placeholderText (0xff91a4be);
const juce::Colour handleText (0xffa8bdd8);

// The circle spans x 10 to 38, so the names start 9 px to its right at x 47.
const juce::Rectangle<float> avatarCircle (10.0f, 8.0f, 28.0f, 28.0f);
constexpr int namesX = 47;

// IDs start at 1 because a dismissed PopupMenu reports 0, which the callback treats as no choice;
// auditionFirst is only ever added disabled, as a notice.
enum AccountMenuItem
{
    myProfile = 1,
    openProfileOnWeb,
    switchAccount,
    signOut,
    auditionFirst
};
} // namespace

void Tone3000Panel::AccountButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto w = getWidth();

    g.setColour (juce::Colour (highlighted || down ? 0xff2a3d57 : 0xff1d2b40));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (juce::Colour (0xff364c68));
    // The border is inset by half a pixel so the 1 px stroke falls on whole pixels; the clamps
    // keep a collapsed button from giving a negative size.
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, std::max (0.0f, bounds.getWidth() - 1.0f),
                            std::max (0.0f, bounds.getHeight() - 1.0f), 8.0f, 1.0f);

    g.setColour (juce::Colour (0xff385271));
    g.fillEllipse (avatarCircle);
    if (avatar.isValid())
    {
        // The saved state undoes the circular clip after the avatar, so the names and chevron
        // below are not clipped to the circle.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path circle;
        circle.addEllipse (avatarCircle);
        g.reduceClipRegion (circle);
        g.drawImage (avatar, avatarCircle, juce::RectanglePlacement::fillDestination);
    }
    else
    {
        // The username's initial: the display name may be anything, the username is the handle.
        g.setColour (juce::Colour (0xffd6e8ff));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        // An empty username gives an empty string here, so the circle stays blank.
        g.drawText (username.substring (0, 1).toUpperCase(), avatarCircle, juce::Justification::centred, false);
    }

    // A button too narrow for names keeps only the circle and the chevron.
    const int textWidth = w - namesX > 23 ? w - 70 : 0;
    // With w = 200 the names get 130 px, from x 47 to 177, ending 7 px before the chevron at 184.
    g.setColour (juce::Colour (0xffedf3ff));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    // One line at a minimum scale of 1.0 means long names are cut, never shrunk.
    g.drawFittedText (displayName, namesX, 7, textWidth, 15, juce::Justification::centredLeft, 1, 1.0f);
    g.setColour (handleText);
    g.setFont (juce::Font (10.5f));
    g.drawFittedText ("@" + username, namesX, 22, textWidth, 15, juce::Justification::centredLeft, 1, 1.0f);

    juce::Path chevron;
    // A downward V, 8 px wide and 4 px tall, centred 12 px from the right edge.
    chevron.startNewSubPath ((float) w - 16.0f, 20.0f);
    chevron.lineTo ((float) w - 12.0f, 24.0f);
    chevron.lineTo ((float) w - 8.0f, 20.0f);
    g.strokePath (chevron, juce::PathStrokeType (1.5f));
}

//==============================================================================
juce::PopupMenu Tone3000Panel::accountMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    // Signed out, the menu is empty.
    if (! viewer.has_value() || ! signedIn)
        return menu;

    menu.addSectionHeader (viewer->displayName + " / @" + viewer->username);
    // Opening the profile on the web only launches a browser, so only the in-panel profile waits
    // for busy, preparing or restoring to end.
    menu.addItem (myProfile, "My TONE3000 profile", ! busy && ! auditionPreparing && ! restoring);
    menu.addItem (openProfileOnWeb, "Open profile on TONE3000");
    menu.addSeparator();
    // Same conditions as the guard at the top of changeAccount, so these items are disabled
    // exactly when that call would refuse.
    const bool canChange = ! auditionActive && ! auditionPreparing && ! restoring && ! signOutPending;
    menu.addItem (switchAccount, "Switch account", canChange);
    menu.addItem (signOut, "Sign out", canChange);
    if (! canChange)
        menu.addItem (auditionFirst, "Keep or restore your audition first", false);
    return menu;
}

void Tone3000Panel::showAccountMenu()
{
    if (! viewer.has_value() || ! signedIn)
        return;

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&accountButton)
                             .withMinimumWidth (252)
                             .withStandardItemHeight (34);
    // The viewer ID is captured by value so the callback can check that the user has not changed
    // while the menu was open.
    accountMenu().showMenuAsync (options, [weak = weakSelf, viewerId = viewer->id] (int chosen)
    {
        auto* component = weak.get();
        if (chosen == 0 || component == nullptr)
            return;

        // The menu stayed open while anything could happen: a choice counts only for the same user.
        auto& panel = static_cast<Tone3000Panel&> (*component);
        if (! panel.viewer.has_value() || panel.viewer->id != viewerId)
            return;

        switch (chosen)
        {
            case myProfile: panel.openCreator (panel.viewer->publicProfile()); break;
            case openProfileOnWeb:
                // Without a launcher this choice does nothing.
                if (panel.defaultBrowserLauncher)
                    panel.defaultBrowserLauncher (juce::URL (panel.viewer->profileURL));
                break;
            // An empty clearer makes changeAccount use clearTone3000WebsiteData.
            case switchAccount: panel.changeAccount (true, {}); break;
            case signOut: panel.changeAccount (false, {}); break;
            default: break;
        }
    });
}

void Tone3000Panel::changeAccount (bool switchAccount, WebsiteDataClearer clearer)
{
    if (signOutPending || auditionActive || auditionPreparing || restoring)
    {
        showStatus ("Keep or restore your audition before changing your TONE3000 account.", false);
        return;
    }

    // A disconnect is recorded only for a session that was signed in.
    if (signedIn)
        tone3000_detail::recordToneAction ("disconnect");

    // Whatever runs now belongs to the account being left: its results and page events are dropped.
    const auto id = client.beginOperation();
    stopTimer();
    client.cancel();
    browser.reset();

    signedIn = false;
    browserPageLoaded = false;
    browserShown = false;
    viewer.reset();
    viewerAvatar = {};

    signOutPending = true;
    switchAccountAfterSignOut = switchAccount;
    busy = true;
    freshSignInPrepared = false;
    // Both flags are cleared so an answer from an earlier change cannot be read as this one's.
    websiteDataCleared = false;
    websiteDataClearSucceeded = false;

    Tone3000Client::forgetRememberedAccount();

    showStatus (switchAccount ? "Preparing a fresh TONE3000 sign-in..." : "Signing out of TONE3000...", false);
    updateControls();
    startTimer (50);

    // The timer finishes the change once the clearer has answered and the worker has stopped. Only
    // the first answer counts, and none once the panel has moved on to another operation.
    auto answered = std::make_shared<bool> (false);
    if (! clearer)
        clearer = clearTone3000WebsiteData;
    // The shared flag is common to every copy of the callback, so a clearer that answers twice is
    // heard once.
    clearer ([weak = weakSelf, id, answered] (bool removed)
    {
        auto* component = weak.get();
        if (component == nullptr || std::exchange (*answered, true))
            return;
        auto& panel = static_cast<Tone3000Panel&> (*component);
        if (panel.client.currentGeneration() != id)
            return;
        panel.websiteDataCleared = true;
        panel.websiteDataClearSucceeded = removed;
    });
}

// Unlike changeAccount, this touches neither the timer nor the worker; on the client it only ends
// sign-in.
void Tone3000Panel::clearAccountPresentation()
{
    signedIn = false;
    viewer.reset();
    viewerAvatar = {};
    accountButton.displayName.clear();
    accountButton.username.clear();
    accountButton.avatar = {};

    snapshot.reset();
    creatorMode = false;
    creatorCardShown = false;
    creatorLacksProfile = false;
    fetchCreatorProfile = false;
    creator = juce::var();
    creatorAvatar = {};
    toneArtwork = {};

    filters = {};
    discoveryList = 0;
    // Combo box IDs start at 1, so ID 1 is the first list, matching discoveryList 0.
    discoveryBox.setSelectedId (1, juce::dontSendNotification);
    results.clear();
    catalogList.deselectAllRows();
    catalogList.updateContent();
    catalogMessage.clear();

    query.clear();
    searchField.clear();
    searchField.setTextToShowWhenEmpty ("Search amps, pedals or cabinets", placeholderText);

    page = 1;
    totalPages = 1;
    modelBox.clear (juce::dontSendNotification);
    models = juce::var();
    modelFile = juce::File();
    modelName.clear();
    // -1 means no model is chosen for an audition.
    auditionModelIndex = -1;
    modelFileReady = false;
    keepAvailable = false;

    selectedToneId.clear();
    setTonePresentation ({}, {}, {});

    signInStatus = {};
    catalogStatus = {};
    detailStatus = {};
    auditionStatus = {};

    pendingCategory = -1;
    backPending = false;
    pendingAction = 0;

    authorizationURL.clear();
    client.endSignIn();
    openedInSystemBrowser = false;
}
} // namespace ombrel
