/*
 * Checks Tone3000Client on its own against a loopback peer: how it tags results with an operation
 * generation, reports catalogue pages and failures, loads a tone and caches its model, and signs
 * in over a local callback listener. Each test builds a fresh client on a session that expires an
 * hour ahead, so requests carry "Bearer access-1" without a refresh. Results arrive through the
 * message loop, so every check pumps messages until enough events have been recorded and the
 * worker has stopped. Remembered accounts are cleared before and after each test, so a sign-in
 * saved by one test cannot reach the next.
 */
#include "Tone3000CatalogSupport.h"

#include "support/TempHome.h"

namespace tone3000ClientTest
{
using ombrel::Tone3000Client;
using korvane::test::pumpMessagesUntil;
using korvane::test::ServiceStub;
using korvane::test::Tone3000Peer;
using Route = ServiceStub::Route;

namespace
{
/** A client with no component around it, talking to its own loopback peer, in a home of its own and
    with no remembered account before or after. */
struct ClientTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    korvane::test::TempHome home;
    Tone3000Peer peer;
    // Collects each delivered result as a short event string, plus the last tone and model file,
    // which the tests compare as text.
    korvane::test::ClientResults results;
    // Held by pointer so a test can destroy the client while a result is still queued.
    std::unique_ptr<Tone3000Client> client;

    void SetUp() override
    {
        // Clears any remembered account before the client exists, so the client starts only from
        // the session given below.
        Tone3000Client::forgetRememberedAccount();
        ASSERT_TRUE (peer.stub.running());
        client = std::make_unique<Tone3000Client> (results, "app_pub_client", ombrel::guitar, peer.options());
        client->useSession ({ "access-1", "refresh-1", juce::Time::getMillisecondCounterHiRes() + 3600000.0 });
    }
    void TearDown() override
    {
        // The client goes first, then the store is cleared, so the next test starts with no
        // remembered account.
        client.reset();
        Tone3000Client::forgetRememberedAccount();
    }

    /** Pumps the message thread until `count` results have arrived and the worker has ended. */
    bool waitForResults (int count, int ms = 15000)
    {
        // The count alone is not enough: a worker can post its last result and still be running,
        // and the next step would then overlap it.
        return pumpMessagesUntil ([&] { return results.events.size() >= count && ! client->isWorking(); }, ms);
    }

    /** Plays the browser reaching the sign-in's loopback listener with one GET; returns the reply. */
    static juce::String visitCallback (const juce::String& redirectUri, const juce::String& query)
    {
        const juce::URL callback (redirectUri);
        juce::StreamingSocket socket;
        // Two seconds to connect; a closed listener yields "<no listener>", which the cancel test
        // expects.
        if (! socket.connect ("127.0.0.1", callback.getPort(), 2000))
            return "<no listener>";
        // A minimal HTTP/1.1 GET the way a browser follows the redirect; the Host header is
        // required by HTTP/1.1.
        const auto request = "GET /callback?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        socket.write (request.toRawUTF8(), static_cast<int> (request.getNumBytesAsUTF8()));

        juce::MemoryOutputStream answer;
        for (;;)
        {
            // The loop ends on a five-second timeout or an error (any value but 1), or below when
            // the peer closes the connection and read returns 0.
            if (socket.waitUntilReady (true, 5000) != 1)
                break;
            char buffer[1024];
            const auto count = socket.read (buffer, sizeof (buffer), false);
            if (count < 1)
                break;
            answer.write (buffer, static_cast<size_t> (count));
        }
        // Only the status line is kept, e.g. "HTTP/1.1 400 Bad Request", which is the form the
        // tests compare.
        return answer.toString().upToFirstOccurrenceOf ("\r\n", false, false);
    }
};
} // namespace

TEST_F (ClientTest, ResultsReachTheListenerOnlyWhileTheirOperationIsCurrent)
{
    int delivered = 0;
    const auto count = [&delivered] (Tone3000Client::Listener&) { ++delivered; };

    // A first operation with one post delivered shows the listener is reached at all.
    client->beginOperation();
    client->post (count);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return delivered == 1; }, 2000));

    // Posted before an abandon or a newer operation, delivered after it: dropped.
    client->post (count);
    client->abandonOperation();
    client->post (count); // still tagged with the abandoned operation
    // The new generation makes the two earlier posts stale, though they are still in the queue.
    const auto fresh = client->beginOperation();
    EXPECT_EQ (client->currentGeneration(), fresh);
    int freshDelivered = 0;
    client->post ([&freshDelivered] (Tone3000Client::Listener&) { ++freshDelivered; });
    // The fresh result is posted last, so by the time it arrives the stale ones have been handled;
    // delivered must still be 1.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return freshDelivered == 1; }, 2000));
    EXPECT_EQ (delivered, 1);

    // A result whose client has gone is dropped too.
    client->post (count);
    client.reset();
    // The predicate never holds, so this only runs the message loop for 50 ms to let any late
    // delivery happen.
    pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (delivered, 1);
}

TEST_F (ClientTest, TheCatalogueEndsInOnePageOrOneFailure)
{
    struct Case
    {
        const char* name;
        Route reply;
        const char* result;
    };
    // The expected strings show the reply being reshaped: 14 rows with "total_pages" 250000 are
    // reported as "page 12/100000", and a page with no total reads as one page of its 2 rows.
    const Case cases[] = {
        { "page", korvane::test::catalogPage (14, "250000"), "page 12/100000" },
        { "no total", korvane::test::catalogPage (2, {}), "page 2/1" },
        { "not a list", Route::json (200, R"({"data": {}})"), "failed 0: The catalog returned an unsupported response." },
        { "limit", Route::json (429, "{}"), "failed 429: Request limit reached. Wait 30 seconds, then retry." },
        { "refused", Route::json (403, "{}"), "failed 403: This account or integration cannot access the selected tone." },
    };
    for (const auto& c : cases)
    {
        // Each case clears the earlier events, swaps the peer's reply and begins a new operation,
        // so exactly one result belongs to it.
        results.events.clear();
        peer.stub.setRoutes ({ { "/api/v1/tones/search", c.reply } });
        client->beginOperation();
        Tone3000Client::CatalogRequest request;
        request.query = "plexi";
        request.gear = "amp";
        client->startCatalog (request);
        ASSERT_TRUE (waitForResults (1)) << c.name;
        EXPECT_EQ (results.events.joinIntoString ("|"), c.result) << c.name;
    }
    const auto sent = peer.requestsFor ("/api/v1/tones/search");
    ASSERT_FALSE (sent.empty());
    // Only the last request is checked, but each case used the same session.
    EXPECT_EQ (Tone3000Peer::authorization (sent.back()), "Bearer access-1");
}

TEST_F (ClientTest, AToneLoadsWithItsModelsAndItsModelReachesTheCache)
{
    using korvane::test::model;
    using korvane::test::models;
    peer.stub.setRoutes ({
        { "/api/v1/tones/42", korvane::test::json (korvane::test::plexi) },
        { "/api/v1/models?tone_id=42&page_size=300&architecture=2", models (model (7, 42, "2", "Lead")) },
        { "/api/v1/models?tone_id=42&page_size=300&architecture=1", models (model (8, 42, "1", "Crunch")) },
        { "/api/v1/models/7/download", korvane::test::text (200, R"({"architecture":"WaveNet","weights":[]})") },
    });

    client->beginOperation();
    client->startToneLoad ({ "42", false, 2 }, false);
    ASSERT_TRUE (waitForResults (1));
    EXPECT_EQ (results.events.joinIntoString ("|"), "tone 42 2");
    // The architecture-2 model (id 7) is listed first among the compatible ones, and the download
    // below takes index 0.
    EXPECT_EQ (results.tone.compatible.getFirst()["id"].toString(), "7");

    client->beginOperation();
    client->startModelDownload ({ juce::var (results.tone.compatible), 0, results.tone.record, false });
    ASSERT_TRUE (waitForResults (2));
    EXPECT_EQ (results.events[1], "model " + results.model.getFileName());
    EXPECT_EQ (results.model.getParentDirectory(), Tone3000Client::cacheDirectory (ombrel::guitar));
    // The download leaves a "source.json" sidecar next to the model file.
    EXPECT_TRUE (results.model.withFileExtension ("source.json").existsAsFile());

    // A second download of the same model reuses the cached file without a request.
    const auto downloads = peer.requestsFor ("/api/v1/models/7/download").size();
    client->beginOperation();
    client->startModelDownload ({ juce::var (results.tone.compatible), 0, results.tone.record, false });
    ASSERT_TRUE (waitForResults (3));
    // The third result names the same cached file as the second, and the request count below
    // proves nothing was fetched.
    EXPECT_EQ (results.events[2], results.events[1]);
    EXPECT_EQ (peer.requestsFor ("/api/v1/models/7/download").size(), downloads);
}

TEST_F (ClientTest, ASignInTakesOnlyItsOwnCallbackAndIsRememberedForTheNextClient)
{
    peer.stub.setRoutes ({ { "/api/v1/oauth/token", korvane::test::tokenReply ("access-9") },
                           { "/api/v1/user", korvane::test::userReply() } });
    // Signed out, so the sign-in has to go through the browser callback.
    client->forgetSession();
    ASSERT_EQ (client->prepareSignIn(), "");
    const auto redirect = client->redirectUri();
    ASSERT_TRUE (redirect.startsWith ("http://127.0.0.1:"));
    const auto page = client->authorizePage (true, false, "amp", 2);
    EXPECT_EQ (page.toString (false), ombrel::tone3000Origin() + "/api/v1/oauth/authorize");
    // substring (1) drops the query's leading "?", so the authorize page's query can be parsed as
    // a callback; its code_challenge must be the PKCE challenge of this client's verifier.
    EXPECT_EQ (Tone3000Client::callbackValue ("/callback?" + page.getQueryString().substring (1), "code_challenge"),
               Tone3000Client::pkceChallenge (client->codeVerifier()));

    client->beginOperation();
    client->startSignIn (true, {});

    // Another state is answered with 400 and not taken; the sign-in's own state is.
    EXPECT_EQ (visitCallback (redirect, "state=forged&code=c1"), "HTTP/1.1 400 Bad Request");
    EXPECT_FALSE (client->acceptBrowserCallback (redirect + "?state=forged&code=c1"));
    EXPECT_TRUE (results.events.isEmpty());
    // Only the state this sign-in generated is accepted; the token exchange must use its code c2,
    // not the forged c1.
    EXPECT_EQ (visitCallback (redirect, "state=" + client->oauthState() + "&code=c2"), "HTTP/1.1 200 OK");

    ASSERT_TRUE (waitForResults (3));
    EXPECT_EQ (results.events.joinIntoString ("|"), "callback|signed in alice|sign-in done");
    const auto exchanged = peer.requestsFor ("/api/v1/oauth/token");
    ASSERT_EQ (exchanged.size(), 1u);
    EXPECT_EQ (Tone3000Peer::formOf (exchanged[0])["code"], "c2");
    EXPECT_EQ (client->session().accessToken, "access-9");

    // A second client in the same home picks up the account the first one stored, with the new
    // access token.
    korvane::test::ClientResults nextResults;
    Tone3000Client next (nextResults, "app_pub_client", ombrel::guitar, peer.options());
    const auto remembered = next.resumeRememberedAccount();
    ASSERT_TRUE (remembered.has_value());
    EXPECT_EQ (remembered->viewer.username, "alice");
    EXPECT_EQ (next.session().accessToken, "access-9");
}

TEST_F (ClientTest, CancelEndsAWaitingSignInWithNothingDelivered)
{
    ASSERT_EQ (client->prepareSignIn(), "");
    const auto redirect = client->redirectUri();
    client->beginOperation();
    client->startSignIn (false, { {}, false, 2 });
    ASSERT_TRUE (client->isWorking());

    // Abandoning first makes anything the worker posts while shutting down stale, and so dropped.
    client->abandonOperation();
    client->cancel();
    // The worker notices within one wait of its listener and closes it.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! client->isWorking(); }, 5000));
    // Gives any result posted late 100 ms to arrive before the client is checked for silence.
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_TRUE (results.events.isEmpty()) << results.events.joinIntoString ("|");
    // The listener must be closed, not merely ignoring callbacks.
    EXPECT_EQ (visitCallback (redirect, "state=" + client->oauthState() + "&code=c"), "<no listener>");
    client->endSignIn();
    EXPECT_TRUE (client->redirectUri().isEmpty());
}
} // namespace tone3000ClientTest
