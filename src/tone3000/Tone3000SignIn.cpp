/*
 * Drives the sign-in and tone-picking flow through the service's authorisation page. startBrowse
 * makes sure a signed-out user starts from cleared site data, prepares the client, builds the
 * authorisation URL and opens it with openCatalog; openAuthorizationInBrowser can hand that page
 * to the system browser, and receiveBrowserCallback passes the redirect back to the client.
 * cancelAuthorization tears the flow down and leaves the last steps to timerCallback through
 * pendingAction 5. Each entry point acts only while operationKind is 1, the kind this flow sets.
 */
#include "Tone3000Http.h"
#include "Tone3000Panel.h"

namespace ombrel
{
//==============================================================================
void Tone3000Panel::startBrowse (bool signInOnlyToUse)
{
    if (client.isWorking() || auditionPreparing || restoring || signOutPending)
        return;
    if (requestRateLimited (1))
        return;

    tone3000_detail::recordToneAction ("connect_start");

    // A first sign-in never meets cookies a previous account left behind: the site's stored data is
    // removed first, and the account change starts this sign-in again when that is done.
    if (! signedIn && ! freshSignInPrepared)
    {
        changeAccount (true, {});
        return;
    }

    stopTimer();
    pendingAction = 0;
    signInOnly = signInOnlyToUse;

    const auto fail = [this] (const juce::String& message)
    {
        // Failures are marked as operation kind 1, the kind every other check in this file treats
        // as a sign-in.
        operationKind = 1;
        failOperation (message, 0);
    };

    if (! validPublicClientID (client.clientId()))
        return fail ("Cloud browsing is unavailable in this build. Import a local NAM / IR file instead.");

    if (onClientIdAccepted)
        onClientIdAccepted (client.clientId());

    if (const auto failure = client.prepareSignIn(); failure.isNotEmpty())
        return fail (failure);
    resized();

    // Only collection id 1 is kept; any other selection, including none, becomes 2.
    collection = collectionBox.getSelectedId() == 1 ? 1 : 2;
    authorizationURL = client.authorizePage (signInOnly, irMode, gearFilter(), collection).toString (true);

    collectionBox.setEnabled (false);
    modelBox.setEnabled (false);

    beginOperation (1);
    // The fresh-data flag is spent on this attempt, so the next signed-out attempt clears site
    // data again.
    freshSignInPrepared = false;
    updateControls();

    showStatus (signInOnly ? "Sign in to TONE3000" : "Choose a tone on TONE3000", false);
    client.startSignIn (signInOnly, { {}, irMode, collection });

    openCatalog (juce::URL (authorizationURL));
}

bool Tone3000Panel::openAuthorizationInBrowser (std::function<bool (const juce::URL&)> launcher)
{
    if (operationKind != 1 || ! busy || authorizationURL.isEmpty())
        return false;

    const juce::URL url (authorizationURL);
    // Only the exact authorisation endpoint over https on the service's host is handed to a
    // launcher; toString (false) drops the query, so only scheme, host and path are compared.
    if (url.getScheme() != "https" || url.getDomain() != tone3000WebHost()
        || url.toString (false) != tone3000Origin() + "/api/v1/oauth/authorize")
        return false;

    browserShown = false;
    openedInSystemBrowser = true;
    resized();
    repaint();

    // An empty launcher argument falls back to defaultBrowserLauncher; if that is empty too, the
    // launch counts as failed.
    const auto& launch = launcher ? launcher : defaultBrowserLauncher;
    if (launch && launch (url))
    {
        signInStatus.message.clear();
        signInStatus.loading = true;
        showStatus (signInOnly ? "Complete sign-in in your browser, then return to Quillbeck."
                               : "Choose a tone in your browser, then return to Quillbeck.",
                    false);
        return true;
    }

    signInStatus.loading = false;
    signInStatus.message = "Could not open your browser. Try Open in browser again, or cancel and reconnect.";
    showStatus ({}, false);
    updateControls();
    return false;
}

bool Tone3000Panel::receiveBrowserCallback (const juce::String& url)
{
    const auto& redirectUri = client.redirectUri();
    // The URL must start with the redirect URI followed by '?', so one that merely shares the
    // redirect URI as a prefix, such as the URI plus "x", is rejected.
    if (operationKind != 1 || ! busy || redirectUri.isEmpty() || ! url.startsWith (redirectUri + "?"))
        return false;

    if (client.acceptBrowserCallback (url))
    {
        browserShown = false;
        resized();
        repaint();
        showStatus ("Receiving your selected tone...", false);
    }
    // true means the URL was this panel's callback, even when the client turned it down.
    return true;
}

void Tone3000Panel::cancelAuthorization()
{
    // Acts only on a sign-in that is running, loading, or showing an error message, and never
    // during a sign-out.
    if (operationKind != 1 || signOutPending || authorizationURL.isEmpty()
        || ! (busy || signInStatus.loading || signInStatus.message.isNotEmpty()))
        return;

    client.abandonOperation();
    browserShown = false;
    resized();
    repaint();

    // The worker closes the listener itself within one wait; the timer's last step closes it when no
    // worker runs.
    client.cancel();

    authorizationURL.clear();
    signInStatus = {};
    openedInSystemBrowser = false;
    // The callback is discarded after the cancel so a redirect that arrived meanwhile is not used.
    client.discardCallback();

    // Clearing the parked category and back step means nothing else queued runs after the cancel
    // completes.
    pendingCategory = -1;
    backPending = false;
    pendingAction = 5;
    startTimer (50);
    showStatus ("Cancelling sign-in...", false);
}

} // namespace ombrel
