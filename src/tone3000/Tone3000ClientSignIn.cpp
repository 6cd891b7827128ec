/*
 * Runs the browser sign-in for TONE3000: PKCE codes and a state value, a one-shot loopback HTTP
 * listener for the redirect, token exchange, and the account profile fetch. prepareSignIn must run
 * first to bind the listener and make the verifier, state and callback address that authorizePage,
 * acceptBrowserCallback and runSignIn all read. The callback arrives either on the loopback socket
 * inside runSignIn or from acceptBrowserCallback, which hands it over through receivedCallback
 * under callbackLock. After tokens are accepted, refreshSession and authenticatedRequest keep the
 * session current, refreshing before expiry and retrying once after a 401. endSignIn clears all
 * sign-in state and closes the listener.
 */
#include "Tone3000Client.h"
#include "Tone3000Http.h"

#include "platform/Sha256.h"

#include <openssl/crypto.h>

#include <array>
#include <cerrno>
#include <limits>
#include <sys/random.h>

namespace ombrel
{
using tone3000_detail::HttpFailure;

namespace
{
// Upper bound on request-head characters read from a loopback connection; it matches the length
// limit in callbackValue.
constexpr int callbackHeadCharacters = 8192;
// Time allowed for one connection to deliver its request head before it is judged.
constexpr double callbackHeadMs = 1500.0;
constexpr const char* sessionExpired = "Session expired. Browse TONE3000 to sign in again.";

double now()
{
    // High-resolution millisecond counter, used for the callback deadline, the read timeout and
    // token timing.
    return juce::Time::getMillisecondCounterHiRes();
}

juce::String base64Url (const void* data, size_t size)
{
    // Standard base64 is turned into the URL-safe alphabet and its padding stripped, so it can be
    // sent in query parameters.
    return juce::Base64::toBase64 (data, size).replaceCharacter ('+', '-').replaceCharacter ('/', '_').removeCharacters ("=");
}

/** 32 bytes from the kernel's generator as 43 characters of base64url; empty when the generator
    fails, and never a weaker source in its place. */
juce::String randomCode()
{
    // 32 bytes encode to 44 base64 characters with one "=" of padding, which is stripped, leaving
    // 43.
    std::array<unsigned char, 32> bytes {};
    size_t filled = 0;
    while (filled < bytes.size())
    {
        // Short reads are accumulated; an EINTR interruption is retried rather than treated as
        // failure.
        const auto got = ::getrandom (bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            // The buffer is wiped on both the failure and success paths so the raw bytes do not
            // linger in memory.
            OPENSSL_cleanse (bytes.data(), bytes.size());
            return {};
        }
        filled += static_cast<size_t> (got);
    }

    auto code = base64Url (bytes.data(), bytes.size());
    OPENSSL_cleanse (bytes.data(), bytes.size());
    return code;
}

juce::String loopbackReply (bool valid)
{
    // The reply closes the connection and forbids caching; Content-Length counts UTF-8 bytes, not
    // characters.
    const juce::String status (valid ? "200 OK" : "400 Bad Request");
    const juce::String body (valid ? "Selection received. Quillbeck is opening automatically."
                                   : "Invalid callback. Return to Quillbeck and retry.");
    return "HTTP/1.1 " + status
         + "\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: "
         + juce::String (static_cast<int> (body.getNumBytesAsUTF8())) + "\r\n\r\n" + body;
}

/** The request line split at every single space, so a doubled space leaves an empty token. */
juce::StringArray requestLineTokens (const juce::String& line)
{
    // "GET  /x HTTP/1.1" gives four tokens, "GET", "", "/x" and "HTTP/1.1", which the three-token
    // check in runSignIn then rejects.
    juce::StringArray tokens;
    int start = 0;
    for (;;)
    {
        const auto space = line.indexOfChar (start, ' ');
        if (space < 0)
        {
            tokens.add (line.substring (start));
            return tokens;
        }
        tokens.add (line.substring (start, space));
        start = space + 1;
    }
}

/** A tone id of the callback: 1 to 20 decimal digits whose value as a signed 64-bit number is above 0. */
bool positiveToneId (const juce::String& id)
{
    // "0" and "00" pass the digit test but are refused below, since their value is not above 0.
    if (id.isEmpty() || id.length() > 20 || ! id.containsOnly ("0123456789"))
        return false;

    // A value beyond the 64-bit range names no tone; it is refused rather than clamped.
    juce::int64 value = 0;
    for (const auto c : id)
    {
        const auto digit = static_cast<juce::int64> (c - '0');
        // The bound is checked before multiplying; "9223372036854775808" fails on its last digit
        // because it is one past the signed 64-bit maximum.
        if (value > (std::numeric_limits<juce::int64>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return value > 0;
}
} // namespace

juce::String Tone3000Client::pkceChallenge (const juce::String& verifierToHash)
{
    // PKCE S256: the hex SHA-256 of the verifier is turned back into 32 raw bytes, then encoded as
    // 43 base64url characters.
    const auto hex = platform::Sha256::ofText (verifierToHash);
    juce::MemoryBlock digest;
    digest.loadFromHexString (hex);
    return base64Url (digest.getData(), digest.getSize());
}

juce::String Tone3000Client::callbackValue (const juce::String& callback, const juce::String& name)
{
    // Only a path in /callback form, without CR, LF or a fragment and at most 8192 characters, is
    // parsed at all.
    if (! callback.startsWith ("/callback?") || callback.containsAnyOf ("\r\n#") || callback.length() >= 8193)
        return {};

    // A loopback origin is prefixed so juce::URL can parse the path-and-query as a full URL.
    const juce::URL parsed ("http://127.0.0.1" + callback);
    const auto& names = parsed.getParameterNames();
    const auto& values = parsed.getParameterValues();
    int found = -1;
    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i] != name)
            continue;
        // "/callback?code=a&code=b" yields empty for "code", so an ambiguous value is never
        // picked.
        if (found >= 0)
            return {}; // a repeated parameter counts as absent
        found = i;
    }
    return found >= 0 ? values[found] : juce::String();
}

juce::String Tone3000Client::validatedBrowserCallback (const juce::String& url, const juce::String& redirectUriToMatch,
                                                       const juce::String& expectedState)
{
    // The URL must start with the exact redirect address plus "?", so a longer path or another
    // port does not match.
    if (expectedState.isEmpty() || redirectUriToMatch.isEmpty() || ! url.startsWith (redirectUriToMatch + "?"))
        return {};

    const auto callback = "/callback" + url.substring (redirectUriToMatch.length());
    return tone3000_detail::constantTimeEquals (callbackValue (callback, "state"), expectedState) ? callback : juce::String();
}

//==============================================================================
juce::String Tone3000Client::prepareSignIn()
{
    // The callback listener takes the loopback address only, on a port the system picks for this attempt.
    callbackListener.close();
    // Port 0 lets the system choose; the previous listener is closed first so each attempt gets
    // its own socket.
    if (! callbackListener.createListener (0, "127.0.0.1"))
        return "Could not open the local sign-in callback. Retry connecting your account.";

    // A new verifier and state are made for every attempt; if either could not be generated, the
    // listener is closed and sign-in stops.
    verifier = randomCode();
    state = randomCode();
    if (verifier.isEmpty() || state.isEmpty())
    {
        callbackListener.close();
        return "Secure sign-in could not be initialized. Retry connecting your account.";
    }

    // Any callback left over from an earlier attempt is dropped before the new address is
    // published.
    discardCallback();
    callbackAddress = "http://127.0.0.1:" + juce::String (callbackListener.getBoundPort()) + "/callback";
    // An empty string means success; any other return is a message for the user.
    return {};
}

juce::URL Tone3000Client::authorizePage (bool signInOnly, bool ir, const juce::String& gear, int collection) const
{
    auto authorize = juce::URL (tone3000Origin() + "/api/v1/oauth/authorize")
                         .withParameter ("client_id", publicClientId)
                         .withParameter ("redirect_uri", callbackAddress)
                         .withParameter ("response_type", "code")
                         .withParameter ("code_challenge", pkceChallenge (verifier))
                         .withParameter ("code_challenge_method", "S256")
                         .withParameter ("state", state);
    // A sign-in-only page carries just the OAuth parameters plus menubar, with no tone-picking
    // options.
    if (signInOnly)
        return authorize.withParameter ("menubar", "true");

    authorize = authorize.withParameter ("prompt", "select_tone")
                    .withParameter ("format", ir ? "ir" : "nam")
                    .withParameter ("gears", gear)
                    .withParameter ("menubar", "true")
                    .withParameter ("preview", "true");
    // Architecture is sent only for NAM selection, as the collection number itself.
    if (! ir)
        authorize = authorize.withParameter ("architecture", juce::String (collection));
    return authorize;
}

bool Tone3000Client::acceptBrowserCallback (const juce::String& url)
{
    // Validation happens before taking the lock, which guards only the handover to runSignIn.
    const auto callback = validatedBrowserCallback (url, callbackAddress, state);
    if (callback.isEmpty())
        return false;

    const juce::ScopedLock sl (callbackLock);
    receivedCallback = callback;
    return true;
}

void Tone3000Client::discardCallback()
{
    const juce::ScopedLock sl (callbackLock);
    receivedCallback.clear();
}

void Tone3000Client::endSignIn()
{
    // Clearing state makes later callbacks fail validation, because an empty expected state never
    // matches.
    verifier.clear();
    state.clear();
    callbackAddress.clear();
    discardCallback();
    callbackListener.close();
}

//==============================================================================
void Tone3000Client::runSignIn (bool signInOnly, const ToneRequest& tone)
{
    juce::String received;
    // The wait ends at callbackWaitMs, on thread exit, or when a valid callback arrives by either
    // path.
    const auto deadline = now() + callbackWaitMs;

    while (! threadShouldExit() && now() < deadline)
    {
        {
            const juce::ScopedLock sl (callbackLock);
            // The callback from acceptBrowserCallback is taken and cleared in one step, so it is
            // consumed only once.
            received = std::exchange (receivedCallback, {});
        }
        if (received.isNotEmpty())
            break;

        // Short 200 ms waits keep the loop responsive to the deadline, thread exit and browser
        // callbacks.
        if (callbackListener.waitUntilReady (true, 200) < 1)
            continue;
        std::unique_ptr<juce::StreamingSocket> connection (callbackListener.waitForNextConnection());
        if (connection == nullptr)
            continue;

        juce::MemoryOutputStream bytes;
        juce::String head;
        const auto start = now();
        // Reading stops at the blank line ending the head, at 8192 characters, after 1500 ms, or
        // on a closed or failed socket.
        while (head.length() < callbackHeadCharacters && now() - start < callbackHeadMs && ! threadShouldExit())
        {
            const auto ready = connection->waitUntilReady (true, 100);
            if (ready == 0)
                continue;
            char buffer[2048];
            const auto count = ready < 0 ? -1 : connection->read (buffer, static_cast<int> (sizeof (buffer)), false);
            if (count < 1)
                break;
            bytes.write (buffer, static_cast<size_t> (count));
            head = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getDataSize()));
            if (head.contains ("\r\n\r\n"))
                break;
        }

        const auto tokensOfLine = requestLineTokens (head.upToFirstOccurrenceOf ("\r\n", false, false));
        // A valid request is exactly "GET", a /callback path and a version, with a state that
        // matches in constant time.
        const bool valid = tokensOfLine.size() == 3 && tokensOfLine[0] == "GET" && tokensOfLine[1].startsWith ("/callback?")
                        && state.isNotEmpty()
                        && tone3000_detail::constantTimeEquals (callbackValue (tokensOfLine[1], "state"), state);
        if (valid)
            received = tokensOfLine[1];

        // Every connection gets a reply, 200 or 400, and is closed before the loop continues or
        // ends.
        const auto reply = loopbackReply (valid);
        connection->write (reply.toRawUTF8(), static_cast<int> (reply.getNumBytesAsUTF8()));
        connection->close();
        connection.reset();

        if (received.isNotEmpty())
            break;
    }
    // The listener is closed whether or not a callback came, so the port is released at once.
    callbackListener.close();

    if (received.isEmpty())
        throw juce::String ("Sign-in cancelled or timed out. You can browse again.");

    // Listeners learn that the browser answered before the callback's contents are checked.
    post ([] (Listener& l) { l.signInCallbackArrived(); });

    if (callbackValue (received, "canceled") == "true" || callbackValue (received, "error").isNotEmpty())
        throw juce::String ("Tone selection was cancelled.");

    const auto code = callbackValue (received, "code");
    const auto toneId = callbackValue (received, "tone_id");
    // A code is always required; a tone id must be a positive decimal id unless this was sign-in
    // only.
    if (code.isEmpty() || (! signInOnly && ! positiveToneId (toneId)))
        throw juce::String ("Invalid sign-in callback.");

    // The code is exchanged together with the verifier and the same redirect address used in
    // authorizePage.
    const auto reply = request (juce::URL (tone3000Origin() + "/api/v1/oauth/token")
                                    .withParameter ("grant_type", "authorization_code")
                                    .withParameter ("code", code)
                                    .withParameter ("code_verifier", verifier)
                                    .withParameter ("redirect_uri", callbackAddress)
                                    .withParameter ("client_id", publicClientId),
                                "POST", {});
    if (! tokens.accept (reply, now()))
        throw juce::String ("TONE3000 returned an invalid session. Browse to sign in again.");

    const auto user = authenticatedRequest (juce::URL (tone3000Origin() + "/api/v1/user"));
    juce::String reason;
    const auto parsed = Tone3000Viewer::parse (user, &reason);
    if (! parsed.has_value())
    {
        // Tokens are dropped when the profile cannot be parsed, so no half-signed-in session
        // remains.
        tokens = {};
        throw "TONE3000 returned an invalid account profile. " + reason + " (" + Tone3000Viewer::responseShape (user)
            + "). Reconnect to try again.";
    }

    const auto avatar = parsed->avatarURL.isNotEmpty() ? downloadImage (juce::URL (parsed->avatarURL), tone3000_detail::avatarImageLimit)
                                                       : juce::Image();
    // A cancelled thread returns quietly here without posting the account.
    if (threadShouldExit())
        return;

    // The session is copied into the posted callback, and storeRememberedAccount runs there
    // together with accountSignedIn.
    post ([viewer = *parsed, avatar, session = tokens] (Listener& l)
    {
        storeRememberedAccount (session, viewer, avatar);
        l.accountSignedIn (viewer, avatar);
    });

    if (signInOnly)
    {
        post ([] (Listener& l) { l.signInCompleted(); });
        return;
    }
    // The selected tone is then loaded without starting an audition.
    loadTone ({ toneId, tone.ir, tone.collection }, false);
}

//==============================================================================
void Tone3000Client::refreshSession (bool force)
{
    // Unless forced, nothing happens while the access token does not need refreshing yet.
    if (! force && ! tokens.needsRefresh (juce::Time::getMillisecondCounterHiRes()))
        return;
    if (tokens.refreshToken.isEmpty())
        throw juce::String (sessionExpired);

    juce::var reply;
    try
    {
        // The refresh token goes to the token endpoint only, in the body, never in a header.
        reply = request (juce::URL (tone3000Origin() + "/api/v1/oauth/token")
                             .withParameter ("grant_type", "refresh_token")
                             .withParameter ("refresh_token", tokens.refreshToken)
                             .withParameter ("client_id", publicClientId),
                         "POST", {});
    }
    catch (const HttpFailure& failure)
    {
        // Only 400, 401 and 403 mean the refresh token is rejected; other HTTP failures propagate
        // unchanged.
        if (failure.status != 400 && failure.status != 401 && failure.status != 403)
            throw;
        tokens = {};
        throw juce::String (sessionExpired);
    }

    // A reply that tokens.accept rejects also ends the session.
    if (tokens.accept (reply, juce::Time::getMillisecondCounterHiRes()))
        return;
    tokens = {};
    throw juce::String ("TONE3000 returned an invalid session. Browse to sign in again.");
}

juce::var Tone3000Client::authenticatedRequest (const juce::URL& url)
{
    // Refreshes first when the token is due, so most requests never see a 401.
    refreshSession (false);
    try
    {
        return request (url, "GET", tokens.accessToken);
    }
    catch (const HttpFailure& failure)
    {
        if (failure.status != 401)
            throw;
    }
    // One forced refresh and one retry; a second 401 propagates to the caller.
    refreshSession (true);
    return request (url, "GET", tokens.accessToken);
}
} // namespace ombrel
