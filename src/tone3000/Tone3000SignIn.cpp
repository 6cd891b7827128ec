#include "Tone3000Http.h"
#include "Tone3000Panel.h"

#include "platform/Sha256.h"
#include "services/UsageAnalytics.h"

#include <openssl/crypto.h>

#include <array>
#include <cerrno>
#include <sys/random.h>

namespace ombrel
{
using tone3000_detail::HttpFailure;

namespace
{
juce::String base64Url (const void* data, size_t size)
{
    return juce::Base64::toBase64 (data, size).replaceCharacter ('+', '-').replaceCharacter ('/', '_').removeCharacters ("=");
}

/** 32 bytes from the kernel's generator as 43 characters of base64url; empty when the generator
    fails, and never a weaker source in its place. */
juce::String randomCode()
{
    std::array<unsigned char, 32> bytes {};
    size_t filled = 0;
    while (filled < bytes.size())
    {
        const auto got = ::getrandom (bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            OPENSSL_cleanse (bytes.data(), bytes.size());
            return {};
        }
        filled += static_cast<size_t> (got);
    }

    auto code = base64Url (bytes.data(), bytes.size());
    OPENSSL_cleanse (bytes.data(), bytes.size());
    return code;
}

constexpr const char* sessionExpired = "Session expired. Browse TONE3000 to sign in again.";
} // namespace

juce::String Tone3000Panel::pkceChallenge (const juce::String& verifier)
{
    const auto hex = platform::Sha256::ofText (verifier);
    juce::MemoryBlock digest;
    digest.loadFromHexString (hex);
    return base64Url (digest.getData(), digest.getSize());
}

juce::String Tone3000Panel::callbackValue (const juce::String& callback, const juce::String& name)
{
    if (! callback.startsWith ("/callback?") || callback.containsAnyOf ("\r\n#") || callback.length() >= 8193)
        return {};

    const juce::URL parsed ("http://127.0.0.1" + callback);
    const auto& names = parsed.getParameterNames();
    const auto& values = parsed.getParameterValues();
    int found = -1;
    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i] != name)
            continue;
        if (found >= 0)
            return {}; // a repeated parameter counts as absent
        found = i;
    }
    return found >= 0 ? values[found] : juce::String();
}

juce::String Tone3000Panel::validatedBrowserCallback (const juce::String& url, const juce::String& redirectUriToMatch,
                                                      const juce::String& expectedState)
{
    if (expectedState.isEmpty() || redirectUriToMatch.isEmpty() || ! url.startsWith (redirectUriToMatch + "?"))
        return {};

    const auto callback = "/callback" + url.substring (redirectUriToMatch.length());
    return tone3000_detail::constantTimeEquals (callbackValue (callback, "state"), expectedState) ? callback : juce::String();
}

//==============================================================================
void Tone3000Panel::startBrowse (bool signInOnlyToUse)
{
    if (isThreadRunning() || auditionPreparing || restoring || signOutPending)
        return;
    if (requestRateLimited (1))
        return;

    auto* props = new juce::DynamicObject();
    props->setProperty ("action", "connect_start");
    UsageAnalytics::record ("tone_action", juce::var (props));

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
        operationKind = 1;
        failOperation (message, 0);
    };

    if (! validPublicClientID (clientId))
        return fail ("Cloud browsing is unavailable in this build. Import a local NAM / IR file instead.");

    if (onClientIdAccepted)
        onClientIdAccepted (clientId);

    // The callback listener takes the loopback address only, on a port the system picks for this attempt.
    callbackListener.close();
    if (! callbackListener.createListener (0, "127.0.0.1"))
        return fail ("Could not open the local sign-in callback. Retry connecting your account.");

    codeVerifier = randomCode();
    oauthState = randomCode();
    if (codeVerifier.isEmpty() || oauthState.isEmpty())
    {
        callbackListener.close();
        return fail ("Secure sign-in could not be initialized. Retry connecting your account.");
    }

    {
        const juce::ScopedLock sl (callbackLock);
        receivedCallback.clear();
    }
    resized();

    redirectUri = "http://127.0.0.1:" + juce::String (callbackListener.getBoundPort()) + "/callback";

    collection = collectionBox.getSelectedId() == 1 ? 1 : 2;
    auto authorize = juce::URL (tone3000Origin() + "/api/v1/oauth/authorize")
                         .withParameter ("client_id", clientId)
                         .withParameter ("redirect_uri", redirectUri)
                         .withParameter ("response_type", "code")
                         .withParameter ("code_challenge", pkceChallenge (codeVerifier))
                         .withParameter ("code_challenge_method", "S256")
                         .withParameter ("state", oauthState);
    if (signInOnly)
    {
        authorize = authorize.withParameter ("menubar", "true");
    }
    else
    {
        authorize = authorize.withParameter ("prompt", "select_tone")
                        .withParameter ("format", irMode ? "ir" : "nam")
                        .withParameter ("gears", gearFilter())
                        .withParameter ("menubar", "true")
                        .withParameter ("preview", "true");
        if (! irMode)
            authorize = authorize.withParameter ("architecture", juce::String (collection));
    }
    authorizationURL = authorize.toString (true);

    collectionBox.setEnabled (false);
    modelBox.setEnabled (false);

    beginOperation (1);
    freshSignInPrepared = false;
    updateControls();

    showStatus (signInOnly ? "Sign in to TONE3000" : "Choose a tone on TONE3000", false);
    startThread();

    openCatalog (juce::URL (authorizationURL));
}

bool Tone3000Panel::openAuthorizationInBrowser (std::function<bool (const juce::URL&)> launcher)
{
    if (operationKind != 1 || ! busy || authorizationURL.isEmpty())
        return false;

    const juce::URL url (authorizationURL);
    if (url.getScheme() != "https" || url.getDomain() != tone3000WebHost()
        || url.toString (false) != tone3000Origin() + "/api/v1/oauth/authorize")
        return false;

    browserShown = false;
    openedInSystemBrowser = true;
    resized();
    repaint();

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
    if (operationKind != 1 || ! busy || redirectUri.isEmpty() || ! url.startsWith (redirectUri + "?"))
        return false;

    const auto callback = validatedBrowserCallback (url, redirectUri, oauthState);
    if (callback.isNotEmpty())
    {
        {
            const juce::ScopedLock sl (callbackLock);
            receivedCallback = callback;
        }
        browserShown = false;
        resized();
        repaint();
        showStatus ("Receiving your selected tone...", false);
    }
    return true;
}

void Tone3000Panel::cancelAuthorization()
{
    if (operationKind != 1 || signOutPending || authorizationURL.isEmpty()
        || ! (busy || signInStatus.loading || signInStatus.message.isNotEmpty()))
        return;

    ++generation;
    browserShown = false;
    resized();
    repaint();

    // The worker closes the listener itself within one wait; the timer's last step closes it when no
    // worker runs.
    signalThreadShouldExit();
    cancelNetwork();
    if (! isThreadRunning())
        callbackListener.close();

    authorizationURL.clear();
    signInStatus = {};
    openedInSystemBrowser = false;
    {
        const juce::ScopedLock sl (callbackLock);
        receivedCallback.clear();
    }

    pendingCategory = -1;
    backPending = false;
    pendingAction = 5;
    startTimer (50);
    showStatus ("Cancelling sign-in...", false);
}

//==============================================================================
void Tone3000Panel::refreshSession (bool force)
{
    if (! force && ! session.needsRefresh (juce::Time::getMillisecondCounterHiRes()))
        return;
    if (session.refreshToken.isEmpty())
        throw juce::String (sessionExpired);

    juce::var reply;
    try
    {
        // The refresh token goes to the token endpoint only, in the body, never in a header.
        reply = request (juce::URL (tone3000Origin() + "/api/v1/oauth/token")
                             .withParameter ("grant_type", "refresh_token")
                             .withParameter ("refresh_token", session.refreshToken)
                             .withParameter ("client_id", clientId),
                         "POST", {});
    }
    catch (const HttpFailure& failure)
    {
        if (failure.status != 400 && failure.status != 401 && failure.status != 403)
            throw;
        session = {};
        throw juce::String (sessionExpired);
    }

    if (session.accept (reply, juce::Time::getMillisecondCounterHiRes()))
        return;
    session = {};
    throw juce::String ("TONE3000 returned an invalid session. Browse to sign in again.");
}

juce::var Tone3000Panel::authenticatedRequest (const juce::URL& url)
{
    refreshSession (false);
    try
    {
        return request (url, "GET", session.accessToken);
    }
    catch (const HttpFailure& failure)
    {
        if (failure.status != 401)
            throw;
    }
    refreshSession (true);
    return request (url, "GET", session.accessToken);
}
} // namespace ombrel
