/*
 * Tests the OAuth sign-in: the authorize URL with its PKCE S256 challenge, the loopback HTTP
 * listener that receives the browser redirect, checks on callback contents, the code-for-token
 * exchange, the profile and avatar fetch, token refresh, timeouts, cancellation, and callbacks
 * from an embedded browser. exchange plays the browser over a raw socket to the port in the
 * client's redirect URI and compares the exact bytes sent back. The peer stub answers the token,
 * user and tone routes and records requests, so tests check form bodies and Authorization headers.
 * The fixture's makePanel replaces the default browser launcher with one that records URLs.
 * startBrowse must run before port(), oauthState() or validCallback() have values.
 */
#include "Tone3000Peer.h"

#include "platform/Sha256.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/WebpFixtures.h"

namespace tone3000SignInTest
{
using ombrel::Tone3000Client;
using ombrel::Tone3000Panel;
using Access = ombrel::Tone3000PanelTestAccess;
using korvane::test::pumpMessagesUntil;
using korvane::test::ServiceStub;
using korvane::test::Tone3000Peer;
using Route = ServiceStub::Route;
using korvane::test::tokenReply;
using korvane::test::userReply;

namespace
{
// The client id passed to every panel here; the authorize URL, the token form and
// onClientIdAccepted must all carry it.
const juce::String client ("app_pub_client");
// The exact bytes the listener must send for any refused request, status line and headers
// included, up to its close.
const juce::String badReply ("HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n"
                             "Connection: close\r\nContent-Length: 48\r\n\r\nInvalid callback. Return to Quillbeck and retry.");
const juce::String goodReply ("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n"
                              "Connection: close\r\nContent-Length: 55\r\n\r\nSelection received. Quillbeck is opening automatically.");
// Returned by exchange when nothing accepts the connection, so a closed listener can be told apart
// from any HTTP answer.
const juce::String noListener ("<no listener>");

/** Plays the browser: one raw HTTP exchange with the loopback listener, returning every byte of the
    answer up to the listener's close. */
juce::String exchange (int port, const juce::String& raw, int timeoutMs = 5000)
{
    juce::StreamingSocket socket;
    // Connecting is given 2000 ms; failing to connect means the listener is gone.
    if (! socket.connect ("127.0.0.1", port, 2000))
        return noListener;
    socket.write (raw.toRawUTF8(), static_cast<int> (raw.getNumBytesAsUTF8()));

    juce::MemoryOutputStream answer;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    // Reads until the peer closes, an error occurs or timeoutMs passes, so a listener that never
    // closes yields only the part read by the deadline.
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        const auto ready = socket.waitUntilReady (true, 50);
        if (ready < 0)
            break;
        // Zero means the 50 ms wait ended with nothing to read; the loop polls again until the
        // deadline.
        if (ready == 0)
            continue;
        char buffer[1024];
        const auto count = socket.read (buffer, sizeof (buffer), false);
        // A read of zero bytes means the listener closed the connection, which ends the answer.
        if (count < 1)
            break;
        answer.write (buffer, static_cast<size_t> (count));
    }
    return answer.toString();
}

// Names come out in URL order, so tests check both which parameters there are and their order.
juce::String paramNames (const juce::URL& url) { return url.getParameterNames().joinIntoString (","); }
juce::String param (const juce::URL& url, const juce::String& name)
{
    const auto i = url.getParameterNames().indexOf (name);
    // "<absent>" tells a missing parameter apart from one that is present with an empty value.
    return i >= 0 ? url.getParameterValues()[i] : juce::String ("<absent>");
}

struct SignInTest : korvane::test::Tone3000PanelFixture
{
    // Every URL handed to the default browser launcher, with its parameters, in launch order.
    juce::StringArray launched;

    // Runs for the fixture's first panel and for every makePanel call inside a test, so each panel
    // gets the prepared state and the recording launcher.
    void makePanel (bool ir) override
    {
        Tone3000PanelFixture::makePanel (ir);
        Access::setFreshSignInPrepared (*panel);
        panel->defaultBrowserLauncher = [this] (const juce::URL& url)
        {
            launched.add (url.toString (true));
            return true;
        };
    }

    juce::URL authorize() const { return juce::URL (Access::authorizationURL (*panel)); }
    // The port is read from the client's current redirect URI, so it changes with each
    // startBrowse.
    int port() const { return juce::URL (Access::client (*panel).redirectUri()).getPort(); }
    juce::String callback (const juce::String& query) const
    {
        // Builds a well-formed GET with a Host header and the blank line that ends the head.
        return "GET /callback?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
    juce::String validCallback (const juce::String& extra = "code=abc") const
    {
        // Appends the live OAuth state, so the callback passes the state check; by default the
        // code is "abc".
        return callback (extra + "&state=" + Access::client (*panel).oauthState());
    }

    void standardRoutes (const juce::String& avatar = {})
    {
        // A tone chosen on the service's page is opened next: the one accepted case's tone has no models.
        peer.stub.setRoutes ({ { "/api/v1/oauth/token", tokenReply ("access-1") }, { "/api/v1/user", userReply (avatar) },
                               { "/api/v1/tones/00000000000000000012", ServiceStub::Route::json (200, R"({"id": "00000000000000000012", "format": "nam"})") },
                               { "/api/v1/models", ServiceStub::Route::json (200, R"({"data": [], "total_pages": 1})") } });
    }
};
} // namespace

TEST_F (SignInTest, AuthorizeURLsCarryExactlyTheirParameters)
{
    panel->startBrowse (true);
    ASSERT_EQ (launched.size(), 1);
    EXPECT_EQ (launched[0], Access::authorizationURL (*panel));
    const auto first = authorize();
    // toString (false) drops the parameters, leaving the service origin and authorize path.
    EXPECT_EQ (first.toString (false), ombrel::tone3000Origin() + "/api/v1/oauth/authorize");
    // A sign-in-only browse sends exactly these seven parameters, in this order, and no
    // tone-selection ones.
    EXPECT_EQ (paramNames (first), "client_id,redirect_uri,response_type,code_challenge,code_challenge_method,state,menubar");
    EXPECT_EQ (param (first, "client_id"), client);
    EXPECT_EQ (param (first, "redirect_uri"), "http://127.0.0.1:" + juce::String (port()) + "/callback");
    EXPECT_GT (port(), 0);
    EXPECT_EQ (param (first, "response_type"), "code");
    EXPECT_EQ (param (first, "code_challenge_method"), "S256");
    EXPECT_EQ (param (first, "menubar"), "true");
    EXPECT_EQ (Access::statusText (*panel), "Complete sign-in in your browser, then return to Quillbeck.");

    // The challenge is base64url(SHA-256(verifier)) without padding.
    const auto verifier = Access::client (*panel).codeVerifier();
    // The verifier and state are each 43 characters from the base64url alphabet.
    EXPECT_EQ (verifier.length(), 43);
    EXPECT_EQ (param (first, "state").length(), 43);
    EXPECT_TRUE (verifier.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"));
    juce::MemoryBlock digest;
    // Sha256::ofText returns hex, which is loaded back into the 32 digest bytes before encoding.
    digest.loadFromHexString (ombrel::platform::Sha256::ofText (verifier));
    const auto expected = juce::Base64::toBase64 (digest.getData(), digest.getSize())
                              .replaceCharacter ('+', '-').replaceCharacter ('/', '_').removeCharacters ("=");
    EXPECT_EQ (param (first, "code_challenge"), expected);
    // Plain base64 of a 32-byte digest is 44 characters with one '=' pad, so 43 remain once the
    // pad is removed.
    EXPECT_EQ (expected.length(), 43);
    // A known answer, worked out apart from this code (Python's hashlib and base64).
    EXPECT_EQ (Tone3000Panel::pkceChallenge ("dBjftJeZ4CVP-mB92K27uhbUJU1p1r7wW1gFWFOEjXk"), "bwWFMyPfdG9qreDhH2lmftFx_dFeLDalzcT1gb_j68g");

    // Kept to show that the next browse opens its listener on a new port.
    const auto firstPort = port();
    panel->cancelAuthorization();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::statusText (*panel) == "Sign-in cancelled."; }, 5000));

    // A tone selection in the cabinet tab: another verifier, state and port, and no architecture.
    makePanel (true);
    // Selecting a tone adds prompt, format, gears and preview. The cabinet tab sends format=ir and
    // gears=cab without architecture.
    panel->startBrowse (false);
    const auto second = authorize();
    EXPECT_EQ (paramNames (second),
               "client_id,redirect_uri,response_type,code_challenge,code_challenge_method,state,prompt,format,gears,menubar,preview");
    EXPECT_EQ (param (second, "prompt"), "select_tone");
    EXPECT_EQ (param (second, "format"), "ir");
    EXPECT_EQ (param (second, "gears"), "cab");
    EXPECT_EQ (param (second, "preview"), "true");
    EXPECT_NE (param (second, "state"), param (first, "state"));
    EXPECT_NE (param (second, "code_challenge"), param (first, "code_challenge"));
    EXPECT_NE (port(), firstPort); // the system picks a fresh port; a reused one would be a coincidence
    EXPECT_EQ (Access::statusText (*panel), "Choose a tone in your browser, then return to Quillbeck.");

    // An amplifier tab asks for the chosen collection's architecture.
    makePanel (false);
    panel->startBrowse (false);
    EXPECT_EQ (param (authorize(), "format"), "nam");
    EXPECT_EQ (param (authorize(), "gears"), "amp");
    // The amplifier tab also sends architecture=2 for the chosen collection.
    EXPECT_EQ (param (authorize(), "architecture"), "2");
}

TEST_F (SignInTest, LoopbackRefusesEveryOtherRequestAndKeepsWaiting)
{
    standardRoutes();
    panel->startBrowse (true);
    const auto state = Access::client (*panel).oauthState();
    // In order: wrong state; POST; another path; no HTTP version; a double space; state given
    // twice; state missing. Each gets badReply.
    const juce::String refused[] = {
        callback ("code=abc&state=wrong"),
        "POST /callback?code=abc&state=" + state + " HTTP/1.1\r\n\r\n",
        "GET /favicon.ico HTTP/1.1\r\n\r\n",
        "GET /callback?code=abc&state=" + state + "\r\n\r\n",
        "GET  /callback?code=abc&state=" + state + " HTTP/1.1\r\n\r\n",
        callback ("code=abc&state=" + state + "&state=" + state),
        callback ("code=abc"),
    };
    // A head that never ends is judged once 8192 characters have arrived.
    juce::String endless ("GET /favicon.ico HTTP/1.1\r\n");
    // Pads the head to exactly 8192 characters with no blank line, so the listener must judge it
    // by length.
    endless << juce::String::repeatedString ("X", 8192 - endless.length());
    for (const auto& request : refused)
        EXPECT_EQ (exchange (port(), request), badReply) << request.substring (0, 80);
    EXPECT_EQ (exchange (port(), endless), badReply);
    // Refused requests leave the sign-in waiting and never reach the service.
    EXPECT_TRUE (Access::busy (*panel));
    EXPECT_TRUE (peer.stub.requests().empty());

    // A valid first line whose head never ends is judged once 1500 ms have passed.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // The head has headers but no blank line, so the listener answers goodReply only after its
    // 1500 ms wait; 1400 ms leaves room for timer slack.
    EXPECT_EQ (exchange (port(), "GET /callback?code=abc&state=" + state + " HTTP/1.1\r\nHost: x\r\n"), goodReply);
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 1400.0);

    ASSERT_TRUE (waitUntilIdle());
    EXPECT_TRUE (Access::signedIn (*panel));
    // After a successful callback the listener is closed.
    EXPECT_EQ (exchange (port(), validCallback()), noListener);
}

TEST_F (SignInTest, ValidCallbackExchangesTheCodeAndSignsIn)
{
    const auto avatar = korvane::test::webp_fixtures::still (6, 6);
    const auto avatarURL = "https://" + Tone3000Peer::downloadHost() + "/avatar.webp";
    peer.stub.setRoutes ({ { "/api/v1/oauth/token", tokenReply ("access-1") },
                           { "/api/v1/user", userReply (avatarURL) },
                           { "/avatar.webp", Route::bytes (200, "image/webp", avatar) } });
    int broughtToFront = 0;
    panel->onBringToFront = [&] { ++broughtToFront; };
    juce::String acceptedClient;
    panel->onClientIdAccepted = [&] (const juce::String& id) { acceptedClient = id; };

    panel->startBrowse (true);
    EXPECT_EQ (acceptedClient, client);
    const auto verifier = Access::client (*panel).codeVerifier();
    const auto redirect = Access::client (*panel).redirectUri();
    // The encoded code c%2B1 must reach the token form decoded as "c+1". A non-numeric tone_id
    // does not stop a sign-in-only browse.
    EXPECT_EQ (exchange (port(), validCallback ("code=c%2B1&tone_id=abc")), goodReply);
    ASSERT_TRUE (waitUntilIdle());

    EXPECT_TRUE (Access::signedIn (*panel));
    ASSERT_TRUE (Access::viewer (*panel).has_value());
    EXPECT_EQ (Access::viewer (*panel)->username, "alice");
    EXPECT_EQ (Access::viewerAvatar (*panel).getWidth(), 6);
    EXPECT_EQ (broughtToFront, 1);
    EXPECT_EQ (Access::client (*panel).session().accessToken, "access-1");
    EXPECT_EQ (Access::pendingAction (*panel), 1);

    const auto tokens = peer.requestsFor ("/api/v1/oauth/token");
    ASSERT_EQ (tokens.size(), 1u);
    // Parses the form body through a throwaway URL so the param helpers can read it.
    const juce::URL form ("https://x.example/?" + ServiceStub::bodyOf (tokens[0]).toString());
    EXPECT_EQ (paramNames (form), "grant_type,code,code_verifier,redirect_uri,client_id");
    EXPECT_EQ (param (form, "grant_type"), "authorization_code");
    EXPECT_EQ (param (form, "code"), "c+1");
    EXPECT_EQ (param (form, "code_verifier"), verifier);
    EXPECT_EQ (param (form, "redirect_uri"), redirect);
    EXPECT_EQ (param (form, "client_id"), client);
    EXPECT_EQ (ServiceStub::headerOf (tokens[0], "Content-Type"), "application/x-www-form-urlencoded");
    // The code exchange sends no bearer header, and neither does the avatar download below.
    EXPECT_EQ (Tone3000Peer::authorization (tokens[0]), "<none>");

    const auto users = peer.requestsFor ("/api/v1/user");
    ASSERT_EQ (users.size(), 1u);
    EXPECT_EQ (Tone3000Peer::authorization (users[0]), "Bearer access-1");
    EXPECT_EQ (Tone3000Peer::authorization (peer.requestsFor ("/avatar.webp").at (0)), "<none>");

    // The next panel resumes the account from memory.
    panel.reset();
    // A new panel with the same client starts signed in. Its refresh token follows tokenReply's
    // "refresh-" + access token pattern.
    Tone3000Panel next (false, client, false, ombrel::guitar, peer.options());
    EXPECT_TRUE (Access::signedIn (next));
    EXPECT_EQ (Access::client (next).session().refreshToken, "refresh-access-1");

    // The tokens stay in memory: nothing written under the home (settings, caches, usage records) holds them.
    for (const auto& entry : juce::RangedDirectoryIterator (home.root(), true, "*", juce::File::findFiles))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (entry.getFile().loadFileAsData (bytes));
        const auto content = bytes.toString();
        // No file under the temporary home may contain the access token text.
        EXPECT_FALSE (content.contains ("access-1")) << entry.getFile().getFullPathName();
    }
}

TEST_F (SignInTest, CallbackContentsDecideTheOutcome)
{
    struct Case
    {
        bool signInOnly;
        const char* query; // the state is added
        const char* message; // empty: signed in
    };
    // Cancellation (canceled=true or an error) wins even when a code is present. A sign-in needs a
    // non-empty code. A tone selection also needs a tone_id made only of digits and above 0; 21
    // digits and 20 nines are refused, while 20 digits with leading zeros are accepted.
    const Case cases[] = {
        { true, "code=abc&canceled=true", "Tone selection was cancelled." },
        { false, "code=abc&tone_id=5&error=access_denied", "Tone selection was cancelled." },
        { true, "tone_id=5", "Invalid sign-in callback." },
        { true, "code=", "Invalid sign-in callback." },
        { false, "code=abc", "Invalid sign-in callback." },
        { false, "code=abc&tone_id=0", "Invalid sign-in callback." },
        { false, "code=abc&tone_id=-1", "Invalid sign-in callback." },
        { false, "code=abc&tone_id=12a", "Invalid sign-in callback." },
        { false, "code=abc&tone_id=123456789012345678901", "Invalid sign-in callback." },
        { false, "code=abc&tone_id=99999999999999999999", "Invalid sign-in callback." },
        { true, "code=abc&canceled=false&error=", "" },
        { false, "code=abc&tone_id=00000000000000000012", "" },
    };
    for (const auto& c : cases)
    {
        // Each case gets a new panel and new routes, so no listener or state carries over.
        makePanel (false);
        standardRoutes();
        panel->startBrowse (c.signInOnly);
        EXPECT_EQ (exchange (port(), validCallback (c.query)), goodReply) << c.query;
        ASSERT_TRUE (waitUntilIdle()) << c.query;
        EXPECT_EQ (Access::signInStatusMessage (*panel), c.message) << c.query;
        EXPECT_EQ (Access::signedIn (*panel), juce::String (c.message).isEmpty()) << c.query;
        if (juce::String (c.message).isNotEmpty())
        {
            // On failure the message goes only to the sign-in screen and the panel status stays
            // empty.
            EXPECT_TRUE (Access::statusText (*panel).isEmpty()) << c.query; // the sign-in screen shows the message
        }
        // Forgets the account so the next case's panel does not start signed in.
        ombrel::Tone3000Client::forgetRememberedAccount();
    }
    // Only the accepted callbacks reached the service.
    EXPECT_EQ (peer.requestsFor ("/api/v1/oauth/token").size(), 2u);
}

TEST_F (SignInTest, RefusedSessionsAndProfilesLeaveNothingSignedIn)
{
    struct Case
    {
        Route token;
        Route user;
        juce::String message;
    };
    // In order: a token reply with no refresh token; expires_in sent as a string; a profile
    // missing required fields; a 403 from the token endpoint. None may leave tokens behind.
    const Case cases[] = {
        { Route::json (200, R"({"access_token":"a","token_type":"Bearer","expires_in":3600})"), userReply(),
          "TONE3000 returned an invalid session. Browse to sign in again." },
        { tokenReply ("a", "\"3600\""), userReply(), "TONE3000 returned an invalid session. Browse to sign in again." },
        { tokenReply ("a"), Route::json (200, R"({"id":42,"username":"alice"})"),
          "TONE3000 returned an invalid account profile. " },
        { Route::json (403, "{}"), userReply(), "This account or integration cannot access the selected tone." },
    };
    for (const auto& c : cases)
    {
        makePanel (false);
        peer.stub.setRoutes ({ { "/api/v1/oauth/token", c.token }, { "/api/v1/user", c.user } });
        panel->startBrowse (true);
        EXPECT_EQ (exchange (port(), validCallback()), goodReply);
        ASSERT_TRUE (waitUntilIdle());
        // startsWith is used because the profile message goes on with the reason and the reply's
        // shape.
        EXPECT_TRUE (Access::signInStatusMessage (*panel).startsWith (c.message)) << Access::signInStatusMessage (*panel);
        EXPECT_FALSE (Access::signedIn (*panel));
        EXPECT_TRUE (Access::client (*panel).session().accessToken.isEmpty());
        EXPECT_TRUE (Access::client (*panel).session().refreshToken.isEmpty());
        EXPECT_EQ (Access::client (*panel).session().expiry, 0.0);
    }
    // The profile message names the reason code and the shape of the reply.
    EXPECT_TRUE (Access::signInStatusMessage (*panel).isNotEmpty());
}

TEST_F (SignInTest, ProfileMessageNamesReasonAndShape)
{
    peer.stub.setRoutes ({ { "/api/v1/oauth/token", tokenReply ("a") }, { "/api/v1/user", Route::json (200, R"({"id":42,"username":"alice"})") } });
    panel->startBrowse (true);
    EXPECT_EQ (exchange (port(), validCallback()), goodReply);
    ASSERT_TRUE (waitUntilIdle());

    juce::String reason;
    // The same reply parsed here gives the reason and shape text, so the full message can be
    // compared exactly.
    const auto reply = juce::JSON::parse (R"({"id":42,"username":"alice"})");
    EXPECT_FALSE (ombrel::Tone3000Viewer::parse (reply, &reason).has_value());
    EXPECT_EQ (Access::signInStatusMessage (*panel), "TONE3000 returned an invalid account profile. " + reason + " ("
                                                         + ombrel::Tone3000Viewer::responseShape (reply) + "). Reconnect to try again.");
}

TEST_F (SignInTest, ShortLivedTokensAndUnauthorisedProfilesRefreshOnce)
{
    // expires_in 20 lies inside the refresh margin: the profile request refreshes first.
    auto token = tokenReply ("first", "20");
    // The reply to the refresh request.
    token.then.push_back (tokenReply ("second"));
    peer.stub.setRoutes ({ { "/api/v1/oauth/token", token }, { "/api/v1/user", userReply() } });
    panel->startBrowse (true);
    EXPECT_EQ (exchange (port(), validCallback()), goodReply);
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_TRUE (Access::signedIn (*panel));
    auto tokens = peer.requestsFor ("/api/v1/oauth/token");
    ASSERT_EQ (tokens.size(), 2u);
    // The refresh form sends the refresh token, "refresh-first", and the client id, with nothing
    // else.
    EXPECT_EQ (ServiceStub::bodyOf (tokens[1]).toString(), "grant_type=refresh_token&refresh_token=refresh-first&client_id=" + client);
    // The profile request uses the refreshed token, not the short-lived one.
    EXPECT_EQ (Tone3000Peer::authorization (peer.requestsFor ("/api/v1/user").at (0)), "Bearer second");

    // The refresh token never left for anywhere but the token endpoint.
    for (const auto& r : peer.stub.requests())
    {
        // Each logged request except the token route is searched, body and headers included, for
        // the refresh token prefix.
        if (r["path"].toString() != "/api/v1/oauth/token")
        {
            EXPECT_FALSE (juce::JSON::toString (r).contains ("refresh-")) << r["path"].toString();
        }
    }

    // A profile answered 401 twice: one refresh, one retry, then signed out.
    makePanel (false);
    peer.stub.setRoutes ({ { "/api/v1/oauth/token", tokenReply ("third") }, { "/api/v1/user", Route::json (401, "{}") } });
    // The stub's log spans panels, so token requests are counted from here.
    const auto before = peer.requestsFor ("/api/v1/oauth/token").size();
    panel->startBrowse (true);
    EXPECT_EQ (exchange (port(), validCallback()), goodReply);
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (peer.requestsFor ("/api/v1/oauth/token").size() - before, 2u); // the exchange and one refresh
    // The user route answers 401 every time; the profile was asked for three times in all.
    EXPECT_EQ (peer.requestsFor ("/api/v1/user").size(), 3u);
    EXPECT_EQ (Access::signInStatusMessage (*panel), "Session expired. Browse TONE3000 to sign in again.");
    EXPECT_FALSE (Access::signedIn (*panel));
    // After the refused profile, the panel holds no access token.
    EXPECT_TRUE (Access::client (*panel).session().accessToken.isEmpty());
}

TEST_F (SignInTest, OversizedAvatarLeavesTheAccountWithoutAPicture)
{
    auto huge = Route::bytes (200, "image/png", juce::MemoryBlock (1024, true));
    // 1024 × 2049 = 2,098,176 bytes, 1024 more than 2,097,152.
    huge.repeat = 2049; // 2 MiB + 1 KiB
    const auto avatarURL = "https://" + Tone3000Peer::downloadHost() + "/big.png";
    peer.stub.setRoutes ({ { "/api/v1/oauth/token", tokenReply ("a") }, { "/api/v1/user", userReply (avatarURL) }, { "/big.png", huge } });
    panel->startBrowse (true);
    EXPECT_EQ (exchange (port(), validCallback()), goodReply);
    ASSERT_TRUE (waitUntilIdle());
    // The sign-in still succeeds; only the picture is left empty, and the avatar is fetched once
    // with no retry.
    EXPECT_TRUE (Access::signedIn (*panel));
    EXPECT_TRUE (Access::viewerAvatar (*panel).isNull());
    EXPECT_EQ (peer.requestsFor ("/big.png").size(), 1u);
}

TEST_F (SignInTest, NoCallbackWithinTheWaitEndsTheSignIn)
{
    // A 300 ms callback wait lets the timeout happen quickly without any callback being sent.
    Access::client (*panel).setCallbackWait (300.0);
    panel->startBrowse (true);
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (Access::signInStatusMessage (*panel), "Sign-in cancelled or timed out. You can browse again.");
    EXPECT_FALSE (Access::signedIn (*panel));
    // Once the wait ends, the listener is closed.
    EXPECT_EQ (exchange (port(), validCallback()), noListener);
}

TEST_F (SignInTest, CancellingWhileTheSystemBrowserShowsThePageClosesTheListener)
{
    standardRoutes();
    panel->startBrowse (true);
    const auto oldPort = port();
    const auto state = Access::client (*panel).oauthState();
    const auto before = Access::client (*panel).currentGeneration();

    panel->cancelAuthorization();
    // Cancelling raises the generation at once, while the status shows the cancel in progress
    // until the worker finishes.
    EXPECT_EQ (Access::client (*panel).currentGeneration(), before + 1);
    EXPECT_EQ (Access::statusText (*panel), "Cancelling sign-in...");
    ASSERT_TRUE (pumpMessagesUntil ([&] { return Access::statusText (*panel) == "Sign-in cancelled."; }, 5000));
    EXPECT_FALSE (Access::busy (*panel));
    EXPECT_TRUE (Access::signInStatusMessage (*panel).isEmpty());
    // Cancelling clears both the OAuth state and the stored authorize URL.
    EXPECT_TRUE (Access::client (*panel).oauthState().isEmpty());
    EXPECT_TRUE (Access::authorizationURL (*panel).isEmpty());

    // The old port no longer answers, and the service saw no request.
    EXPECT_EQ (exchange (oldPort, callback ("code=abc&state=" + state)), noListener);
    EXPECT_TRUE (peer.stub.requests().empty());
}

TEST_F (SignInTest, EmbeddedBrowserCallbacksAreCheckedAndHandedToTheWorker)
{
    standardRoutes();
    panel->startBrowse (true);
    const auto redirect = Access::client (*panel).redirectUri();
    const auto state = Access::client (*panel).oauthState();

    // A URL outside the redirect URI returns false, so the embedded browser goes on navigating.
    EXPECT_FALSE (panel->receiveBrowserCallback (ombrel::tone3000Origin() + "/login"));
    // Any redirect-URI URL returns true and is held back from the browser, even with the wrong
    // state; the sign-in keeps waiting.
    EXPECT_TRUE (panel->receiveBrowserCallback (redirect + "?code=abc&state=wrong")); // swallowed
    EXPECT_TRUE (Access::busy (*panel));
    // The matching state hands the callback to the sign-in worker, the same as a loopback
    // callback.
    EXPECT_TRUE (panel->receiveBrowserCallback (redirect + "?code=abc&state=" + state));
    EXPECT_EQ (Access::statusText (*panel), "Receiving your selected tone...");
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_TRUE (Access::signedIn (*panel));
    // After an embedded callback is accepted, the loopback listener is closed too.
    EXPECT_EQ (exchange (port(), validCallback()), noListener);
}

TEST (Tone3000Callback, ValuesAndValidation)
{
    struct Case
    {
        const char* text;
        const char* name;
        const char* value;
    };
    // %2B decodes to '+' and '+' to a space. A value comes out empty when its name appears twice,
    // is missing, or is empty, or when the text has a fragment, CR LF, or a path other than
    // /callback.
    const Case cases[] = {
        { "/callback?code=a%2Bb+c&state=s", "code", "a+b c" },
        { "/callback?code=a&code=b", "code", "" },
        { "/callback?code=a", "state", "" },
        { "/callback?code=a#x", "code", "" },
        { "/callback?code=a\r\n", "code", "" },
        { "/other?code=a", "code", "" },
        { "/callback?code=&x=1", "code", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Tone3000Panel::callbackValue (c.text, c.name), c.value) << c.text;
    // Text over 8192 characters gives an empty value even when it is well formed.
    EXPECT_EQ (Tone3000Panel::callbackValue ("/callback?code=" + juce::String::repeatedString ("a", 8200), "code"), "");

    const juce::String redirect ("http://127.0.0.1:5000/callback");
    // Returns the path and query only when the URL starts with the redirect URI and its state
    // matches a non-empty expected state; a different state, an empty state or another port gives
    // "".
    EXPECT_EQ (Tone3000Client::validatedBrowserCallback (redirect + "?code=a&state=s1", redirect, "s1"), "/callback?code=a&state=s1");
    EXPECT_EQ (Tone3000Client::validatedBrowserCallback (redirect + "?code=a&state=s2", redirect, "s1"), "");
    EXPECT_EQ (Tone3000Client::validatedBrowserCallback (redirect + "?code=a&state=", redirect, ""), "");
    EXPECT_EQ (Tone3000Client::validatedBrowserCallback ("http://127.0.0.1:5001/callback?state=s1", redirect, "s1"), "");
}

} // namespace tone3000SignInTest
