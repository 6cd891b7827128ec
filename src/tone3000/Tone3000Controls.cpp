/*
 * Connects the panel's buttons, boxes and list to its actions, and keeps their enabled state and
 * labels in step with the panel's flags. connectControls installs the callbacks, and each one
 * calls back into the panel. updateControls works out every control's enabled state again from
 * busy, signedIn, auditionPreparing, restoring, signOutPending and pendingAction, so it can run
 * after any state change without tracking controls one by one. The filters button's count and its
 * tooltip are both built from the same SearchFilters. Web links open through
 * defaultBrowserLauncher only after the address is checked against the service's origin.
 */
#include "Tone3000Http.h"
#include "Tone3000Panel.h"

namespace ombrel
{
namespace
{
const juce::Colour normalStatusColour (0xffaebdd2);
const juce::Colour errorStatusColour (0xffffa3aa);
const juce::Colour placeholderText (0xff91a4be);

/** The filters button's text: how many filters narrow the catalogue. The creator filter is not
    counted: the creator's own page shows it. */
juce::String filtersText (const Tone3000Panel::SearchFilters& f, bool irMode)
{
    // calibratedOnly counts only outside IR mode, matching the tooltip. Example: make/model and
    // tag set with calibratedOnly in IR mode gives n = 2 and "Filters (2)".
    const int n = (f.makeModel.isNotEmpty() ? 1 : 0) + (f.tag.isNotEmpty() ? 1 : 0) + (f.modelSize.isNotEmpty() ? 1 : 0)
                + (f.calibratedOnly && ! irMode ? 1 : 0) + (f.verifiedOnly ? 1 : 0);
    return n > 0 ? "Filters (" + juce::String (n) + ")" : juce::String ("Filters");
}

// One line for each set filter, the creator included, which the button count leaves out. With
// nothing set, the tooltip describes what the filters can do instead.
juce::String filtersTooltip (const Tone3000Panel::SearchFilters& f, bool irMode)
{
    juce::StringArray lines;
    if (f.creator.isNotEmpty())
        lines.add ("@" + f.creator);
    if (f.makeModel.isNotEmpty())
        lines.add ("Make/model: " + f.makeModel);
    if (f.tag.isNotEmpty())
        lines.add ("Tag: " + f.tag);
    if (f.modelSize.isNotEmpty())
        lines.add ("Size: " + f.modelSize);
    if (f.calibratedOnly && ! irMode)
        lines.add ("Calibrated");
    if (f.verifiedOnly)
        lines.add ("Verified creator");
    if (lines.isEmpty())
        return "Filter by make/model, tag, model size, calibration and verified creator";
    return lines.joinIntoString ("\n") + "\nOpen Filters to edit or clear.";
}
} // namespace

// The tab lambdas capture their index by value, so tab i always chooses category i, whatever order
// placeTabs puts the tabs in on screen.
void Tone3000Panel::connectControls()
{
    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i].onClick = [this, i] { chooseCategory (static_cast<int> (i)); };

    searchField.onReturnKey = [this] { startSearch (1); };
    searchButton.onClick = [this] { startSearch (1); };
    // Does nothing once signed in. startBrowse(true) is the same entry that retryCatalog and
    // retryDetail use when no one is signed in.
    connectButton.onClick = [this]
    {
        if (! signedIn)
            startBrowse (true);
    };
    viewProfileButton.onClick = [this] { openCreatorProfileOnWeb(); };
    accountButton.onClick = [this] { showAccountMenu(); };
    // page - 1 would be 0 on the first page, but updateControls enables previous only when page >
    // 1 and next only when page < totalPages.
    previousButton.onClick = [this] { startSearch (page - 1); };
    nextButton.onClick = [this] { startSearch (page + 1); };
    // A new sort or collection restarts at page 1, and only while signed in. Signed out, no search
    // starts.
    sortBox.onChange = [this]
    {
        if (signedIn)
            startSearch (1);
    };
    discoveryBox.onChange = [this] { discoveryListChanged(); };
    filtersButton.onClick = [this] { showFilters(); };
    // On the sign-in screen Back cancels authorization instead of returning through earlier
    // results.
    backButton.onClick = [this]
    {
        if (authenticationScreen())
            cancelAuthorization();
        else
            goBack();
    };
    retryCatalogButton.onClick = [this] { retryCatalog(); };
    retryDetailButton.onClick = [this] { retryDetail(); };
    // Both controls open the creator of the tone on the card, taken from its "user" object, not
    // the panel's creator field.
    creatorProfileButton.onClick = [this] { openCreator (tone["user"]); };
    creatorNameLink.onClick = [this] { openCreator (tone["user"]); };
    collectionBox.onChange = [this]
    {
        if (signedIn)
            startSearch (1);
    };
    importButton.onClick = [this]
    {
        // A copy: the hook may replace itself, or close the panel, while it runs.
        if (! importButton.isEnabled() || ! onImportLocal)
            return;
        const auto hook = onImportLocal;
        hook();
    };
    saveButton.onClick = [this] { saveAuditionToLibrary(); };
    openInBrowserButton.onClick = [this] { openAuthorizationInBrowser ({}); };
    cancelBrowsingButton.onClick = [this] { cancelAuthorization(); };
    browseButton.onClick = [this] { startBrowse (false); };
    previewButton.onClick = [this] { startPreview(); };
    keepButton.onClick = [this] { keepAudition(); };
    restoreButton.onClick = [this] { restoreAudition(); };
    viewOnWebButton.onClick = [this] { openToneOnWeb(); };
    modelBox.onChange = [this]
    {
        // Another model is not the downloaded one: it has to be tried before it can be kept or saved.
        modelFileReady = false;
        keepAvailable = false;
        updateControls();
    };
}

//==============================================================================
void Tone3000Panel::openCreatorProfileOnWeb()
{
    // Only the creator's own profile page on the service, whatever the record's "url" says.
    const juce::URL url (creator["url"].toString());
    // Two checks: the URL must be https on the service's web host, and the whole URL without
    // parameters must equal origin + "/" + username. A record pointing at any other page on that
    // host opens nothing.
    if (url.getScheme() != "https" || url.getDomain() != tone3000WebHost())
        return;
    if (url.toString (false) != tone3000Origin() + "/" + creator["username"].toString())
        return;
    if (defaultBrowserLauncher)
        defaultBrowserLauncher (url);
}

void Tone3000Panel::openToneOnWeb()
{
    const auto address = visibleWebURL();
    // The trailing slash keeps a longer host name that only begins with the origin's text from
    // matching.
    if (address.startsWith (tone3000Origin() + "/") && defaultBrowserLauncher)
        defaultBrowserLauncher (juce::URL (address));
}

void Tone3000Panel::discoveryListChanged()
{
    // Nothing changes while an operation, a restore or an audition preparation is running.
    if (busy || restoring || auditionPreparing)
        return;

    // Switching lists leaves creator mode and drops the back snapshot, the creator and all
    // filters, so the new list starts unfiltered on page 1.
    snapshot.reset();
    creatorMode = false;
    creatorCardShown = false;
    creator = juce::var();
    filters = {};
    detailStatus = {};

    // The auditioned tone stays on the card while the list changes around it.
    if (auditionActive)
        setTonePresentation (tone, toneArtwork, toneCreatorAvatar);

    // Box ids start at 1. Id 1 gives list 0, which updateControls treats as explore and enables
    // sort and filters for. Id 2 gives list 1, whose rows open creators.
    discoveryList = discoveryBox.getSelectedId() - 1;
    nextSearchAt = 0.0;
    searchField.setTextToShowWhenEmpty (discoveryList == 1 ? "Search creator usernames" : "Search amps, pedals or cabinets",
                                        placeholderText);
    startSearch (1);
}

void Tone3000Panel::retryCatalog()
{
    if (busy && operationKind == 1 && signInStatus.message.isNotEmpty())
    {
        // A failed sign-in screen whose worker may still wait for the callback: end that attempt and
        // start a new one once the worker has stopped.
        client.abandonOperation();
        client.cancel();

        busy = false;
        signInStatus = {};
        authorizationURL.clear();
        browserShown = false;
        resized();
        repaint();
        // The new attempt is put off through pendingAction 3 and a 50 ms timer. resized counts
        // pendingAction 3 as loading, so the tabs pulse in the meantime.
        pendingAction = 3;
        startTimer (50);
        return;
    }

    // Otherwise retry what failed: the current page when signed in, or a fresh sign-in browse when
    // not.
    if (signedIn)
        startSearch (page);
    else
        startBrowse (true);
}

void Tone3000Panel::retryDetail()
{
    if (! signedIn)
    {
        startBrowse (true);
        return;
    }
    // Needs a numeric id, an idle panel and client, and no rate limit. If any test fails, the
    // screen stays as it is.
    if (! tone3000_detail::validNumericId (selectedToneId) || busy || client.isWorking() || requestRateLimited (4))
        return;

    beginOperation (4);
    showStatus ({}, false);
    client.startToneLoad (selectedTone(), true);
}

//==============================================================================
void Tone3000Panel::showStatus (juce::String text, bool isError)
{
    statusIsError = isError;
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, isError ? errorStatusColour : normalStatusColour);
    // resized follows because layOutDetail sizes the status row from its text and statusIsError: 0
    // when empty, 22 for a normal message, 36 for an error.
    resized();
}

void Tone3000Panel::updateControls()
{
    // settled gates only the tabs and the account button. interactive also requires that no
    // operation is running.
    const bool settled = ! auditionPreparing && ! restoring && ! signOutPending;
    const bool interactive = settled && ! busy;
    const bool validId = validPublicClientID (client.clientId());
    const bool explore = discoveryList == 0;
    const bool pageable = interactive && pendingAction != 4 && signedIn && ! results.isEmpty();
    // The same test retryCatalog uses. While a failed sign-in worker is still busy, the retry
    // button stays enabled so a new attempt can start.
    const bool failedSignInScreen = busy && operationKind == 1 && signInStatus.message.isNotEmpty();
    const bool toneHasCreator = tone["user"]["username"].toString().isNotEmpty();

    for (auto& tab : tabs)
        tab.setEnabled (settled);
    accountButton.setEnabled (settled);
    searchButton.setEnabled (interactive && signedIn && validId);
    connectButton.setEnabled (interactive && ! signedIn && validId);

    const bool searchable = interactive && signedIn;
    // The accessibility handler is rebuilt only on a real change of state, not on every update.
    if (searchField.isEnabled() != searchable)
    {
        searchField.setEnabled (searchable);
        searchField.invalidateAccessibilityHandler();
    }
    catalogList.setEnabled (searchable);
    discoveryBox.setEnabled (searchable);
    sortBox.setEnabled (searchable && explore);
    filtersButton.setEnabled (searchable && explore);

    // Back stays enabled on the sign-in screen even while busy, because there it cancels sign-in.
    backButton.setEnabled (authenticationScreen() || (interactive && snapshot.has_value()));
    retryCatalogButton.setEnabled (interactive || failedSignInScreen);
    retryDetailButton.setEnabled (interactive);
    creatorProfileButton.setEnabled (interactive && toneHasCreator);
    creatorNameLink.setEnabled (interactive && toneHasCreator);
    previousButton.setEnabled (pageable && page > 1);
    nextButton.setEnabled (pageable && page < totalPages);
    importButton.setEnabled (interactive && ! auditionActive);
    // Save also checks, on every update, that the downloaded file still exists.
    saveButton.setEnabled (interactive && modelFileReady && modelFile.existsAsFile());
    browseButton.setEnabled (interactive && validId);
    modelBox.setEnabled (interactive);
    collectionBox.setEnabled (interactive);
    previewButton.setEnabled (interactive && modelBox.getSelectedId() > 0);
    keepButton.setEnabled (interactive && auditionActive && keepAvailable);
    restoreButton.setEnabled (interactive && auditionActive);

    if (viewer.has_value())
    {
        accountButton.displayName = viewer->displayName;
        accountButton.username = viewer->username;
        accountButton.avatar = viewerAvatar;
        accountButton.setButtonText ("TONE3000 account: " + viewer->displayName + ", @" + viewer->username);
    }

    filtersButton.setButtonText (filtersText (filters, irMode));
    filtersButton.setTooltip (filtersTooltip (filters, irMode));

    // While a kind 1 or 3 operation runs, or pendingAction is 4, the label reads "0 / 0" instead
    // of the old page.
    const bool listing = busy && (operationKind == 1 || operationKind == 3);
    pageLabel.setText (signOutPending || results.isEmpty() || pendingAction == 4 || listing
                           ? juce::String ("0 / 0")
                           : juce::String (page) + " / " + juce::String (totalPages),
                       juce::dontSendNotification);

    resized();
    repaint();
}
} // namespace ombrel
