/*
 * Exercises the TONE3000 panel's background worker through the test access class: which posted
 * results get applied, how an audition download fills the tone cache and its sidecar, which
 * failures show which message, and when a failure blocks requests or signs the user out. Each test
 * starts from a fixture panel that the makePanel override signs in. A test stubs service routes on
 * peer.stub, starts an operation through Access or the panel's own starters, waits for the panel
 * to go idle, then checks status text, cache files and stub request counts. Operation kinds are
 * plain numbers, and downloads report into status slot 2.
 */
#include "Tone3000CatalogSupport.h"

#include "model/Json.h"
#include "model/SavedTonePreparation.h"
#include "platform/Sha256.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"

namespace tone3000WorkerTest
{
using ombrel::Tone3000Panel;
using Access = ombrel::Tone3000PanelTestAccess;
using korvane::test::pumpMessagesUntil;
using korvane::test::ServiceStub;
using korvane::test::Tone3000Peer;
using korvane::test::text;
using Route = ServiceStub::Route;

namespace
{
// Client id handed to the panel constructor when a second panel is built to see whether a
// remembered account survives.
const juce::String client ("app_pub_client");
// Stub path for model 77's bytes, the same path that models() puts in model_url under ORIGIN.
const juce::String modelPath ("/api/v1/models/77/download");
// Smallest model body the tests use; its SHA-256 names the cache file "77-<digest>.nam", so tests
// recompute the digest instead of hard-coding it.
const juce::String modelBody (R"({"architecture":"WaveNet","config":{},"weights":[0.5]})");

// Millisecond clock used for the session expiry and to bound the 30 s rate-limit window from both
// sides.
double now() { return juce::Time::getMillisecondCounterHiRes(); }

struct WorkerTest : korvane::test::Tone3000PanelFixture
{
    // Each new panel is signed in as viewer 42 with token "access-1" and a session valid for
    // 3600000 ms, one hour, so failure tests can check that sign-out clears both tokens.
    void makePanel (bool ir) override
    {
        Tone3000PanelFixture::makePanel (ir);
        ombrel::Tone3000Viewer viewer;
        viewer.id = "42";
        viewer.username = "alice";
        Access::signIn (*panel, viewer, "access-1");
        Access::client (*panel).useSession ({ "access-1", "refresh-access-1", now() + 3600000.0 });
    }

    // One-entry model list for model 77; changing updatedAt makes the same model look like a new
    // version to the cache.
    static juce::var models (const juce::String& updatedAt = "2026-01-02T03:04:05Z")
    {
        return korvane::test::tone3000Json (R"([{"id": 77, "name": "Lead/Crunch 5", "updated_at": ")" + updatedAt
                                            + R"(", "model_url": "ORIGIN/api/v1/models/77/download"}])");
    }
    // Tone handed to downloads; the sidecar keeps it whole, which the test checks through
    // user.username "bob".
    static juce::var tone() { return korvane::test::tone3000Json (R"({"id": 5, "title": "Crunch", "user": {"username": "bob"}})"); }

    juce::File cache() const { return Tone3000Panel::cacheDirectory (ombrel::guitar); }

    // Sorted with sort (false), which is case-sensitive, so comparisons of joined names are
    // deterministic.
    juce::StringArray cacheFiles() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (cache(), false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    /** Starts the catalogue (kind 3) or the detail of tone 42 from a catalogue row (kind 4) as the panel's
        controls do, the worker running it. */
    void startKind (int kind)
    {
        // Clearing the search spacing first keeps startSearch from being held back by an earlier
        // search.
        if (kind == 3)
        {
            Access::clearSearchSpacing (*panel);
            panel->startSearch (1);
        }
        else
        {
            // results() is exposed const; the cast puts one row for tone 42 in place so Return on
            // row 0 opens that tone as if the catalogue had listed it.
            auto& rows = const_cast<juce::Array<juce::var>&> (Access::results (*panel));
            rows = *korvane::test::tone3000Json ("[" + korvane::test::toneRow (42) + "]").getArray();
            Access::returnKeyPressed (*panel, 0);
        }
        // If a guard or block refused the start, the test stops here instead of waiting for an
        // operation that never began.
        ASSERT_TRUE (Access::busy (*panel));
        ASSERT_EQ (Access::operationKind (*panel), kind);
    }

    /** Handles every message queued so far, and no more than that has to happen. */
    static void drainQueuedMessages()
    {
        // The flag is shared so the queued lambda can set it safely; the message queue is first
        // in, first out, so once this callback runs every message queued before it has been
        // handled.
        auto handled = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([handled] { *handled = true; });
        ASSERT_TRUE (pumpMessagesUntil ([handled] { return *handled; }, 2000));
    }

    /** Downloads models[0] as the try button will, and waits for the operation to end. */
    void runDownload (const juce::String& updatedAt = "2026-01-02T03:04:05Z")
    {
        // Index 0 of the model list is downloaded; waitUntilIdle must succeed within the fixture's
        // limit.
        Access::startDownload (*panel, models (updatedAt), 0, tone());
        ASSERT_TRUE (waitUntilIdle());
    }
};
} // namespace

TEST_F (WorkerTest, StaleResultsAreNeverApplied)
{
    // A fresh kind-3 operation tags what the client posts; the first post carries the current tag
    // and is applied.
    Access::beginOperation (*panel, 3);
    int applied = 0;
    Access::client (*panel).post ([&] (auto&) { ++applied; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return applied == 1; }, 2000));

    // A result posted before a cancel, a tab change or a newer operation arrives after it: dropped.
    Access::client (*panel).post ([&] (auto&) { ++applied; });
    // Both the post queued before this call and the one made after it still carry the old tag, and
    // beginOperation then issues a new one.
    Access::client (*panel).abandonOperation();
    Access::client (*panel).post ([&] (auto&) { ++applied; }); // still tagged with the old operation
    Access::beginOperation (*panel, 3);
    int fresh = 0;
    Access::client (*panel).post ([&] (auto&) { ++fresh; });
    // The fresh post was queued after the stale ones, so once it has run the stale ones were
    // handled too; applied staying at 1 proves they were dropped.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return fresh == 1; }, 2000));
    EXPECT_EQ (applied, 1);

    // A posted result whose panel has gone is dropped too.
    Access::client (*panel).post ([&] (auto&) { ++applied; });
    // The panel is destroyed while a post is queued; pumping 50 ms with a predicate that never
    // holds just runs the queue.
    panel.reset();
    pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (applied, 1);
}

TEST_F (WorkerTest, AuditionDownloadFillsTheToneCache)
{
    peer.stub.setRoutes ({ { modelPath, text (200, modelBody) } });
    runDownload();

    // The cache name joins the model id and the content digest, so identical bytes map to one
    // file.
    const auto digest = ombrel::platform::Sha256::ofText (modelBody);
    const auto file = cache().getChildFile ("77-" + digest + ".nam");
    EXPECT_EQ (Access::modelFile (*panel), file);
    // The display name is the model name "Lead/Crunch 5" cut to "Crunch 5" plus ".nam", the same
    // as original_file_name in the sidecar.
    EXPECT_EQ (Access::modelName (*panel), "Crunch 5.nam");
    EXPECT_EQ (file.loadFileAsString(), modelBody);
    // Exactly the model and its sidecar are left, with no pending or partial file beside them.
    EXPECT_EQ (cacheFiles().joinIntoString (","), "77-" + digest + ".nam,77-" + digest + ".source.json");

    const auto sidecarText = file.withFileExtension ("source.json").loadFileAsString();
    // The sidecar is one line, allowing a trailing newline through trimEnd, and carries no UTF-8
    // byte order mark.
    EXPECT_FALSE (sidecarText.trimEnd().containsAnyOf ("\r\n")) << sidecarText;
    EXPECT_FALSE (sidecarText.startsWith ("\xef\xbb\xbf"));
    const auto sidecar = juce::JSON::parse (sidecarText);
    juce::StringArray keys;
    for (const auto& p : sidecar.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    // The key order is checked too, so the sidecar has to be written in this order.
    EXPECT_EQ (keys.joinIntoString (","), "provider,tone,format,model_id,model_name,original_file_name,model_updated_at,cached_at,sha256");
    EXPECT_EQ (sidecar["provider"].toString(), "TONE3000");
    EXPECT_EQ (sidecar["tone"]["user"]["username"].toString(), "bob");
    EXPECT_EQ (sidecar["format"].toString(), "nam");
    EXPECT_EQ (sidecar["model_id"].toString(), "77");
    EXPECT_EQ (sidecar["model_name"].toString(), "Lead/Crunch 5");
    EXPECT_EQ (sidecar["original_file_name"].toString(), "Crunch 5.nam");
    EXPECT_EQ (sidecar["model_updated_at"].toString(), "2026-01-02T03:04:05Z");
    // cached_at changes on every run, so only its date-time form with a 'T' is checked.
    EXPECT_TRUE (sidecar["cached_at"].toString().containsChar ('T'));
    EXPECT_EQ (sidecar["sha256"].toString(), digest);

    // The same version again comes from the cache without a request.
    const auto requests = peer.stub.requests().size();
    // Same model id and updated_at as before: the cache answers and the stub sees no new request.
    runDownload();
    EXPECT_EQ (peer.stub.requests().size(), requests);
    EXPECT_EQ (Access::modelFile (*panel), file);

    // A new version with the same content keeps the file and rewrites the sidecar.
    runDownload ("2026-02-01T00:00:00Z");
    EXPECT_EQ (peer.stub.requests().size(), requests + 1);
    EXPECT_EQ (cacheFiles().size(), 2);
    EXPECT_EQ (juce::JSON::parse (file.withFileExtension ("source.json").loadFileAsString())["model_updated_at"].toString(),
               "2026-02-01T00:00:00Z");
}

// A tone whose title holds U+0007: the sidecar of its audition is JSON that the strict reader takes, the cache finds
// the model again through it, and the model can be saved to My Effects with its provenance.
TEST_F (WorkerTest, AToneWithAControlCharacterInItsTitleCanBeSavedToMyEffects)
{
    peer.stub.setRoutes ({ { modelPath, text (200, modelBody) } });
    const auto bell = korvane::test::tone3000Json (R"({"id": 77, "title": "Bell\u0007tone", "user": {"username": "bob"}})");
    // The whole tone object, control character included, goes into the sidecar.
    Access::startDownload (*panel, models(), 0, bell);
    ASSERT_TRUE (waitUntilIdle());

    const auto file = Access::modelFile (*panel);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.withFileExtension ("source.json").loadFileAsData (bytes));
    juce::var sidecar;
    // The raw bytes go to the strict reader, so the control character has to be escaped in the
    // file rather than written raw.
    ASSERT_TRUE (ombrel::Json::parse (static_cast<const char*> (bytes.getData()), bytes.getSize(), sidecar).wasOk())
        << bytes.toString();
    // "\a" is the C escape for U+0007.
    EXPECT_EQ (sidecar["tone"]["title"].toString(), "Bell\atone");

    const auto requests = peer.stub.requests().size();
    Access::startDownload (*panel, models(), 0, bell);
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_EQ (peer.stub.requests().size(), requests) << "the cached model is found through its sidecar";
    EXPECT_EQ (Access::modelFile (*panel), file);

    korvane::test::TempFolder myEffects;
    // The cached model and the panel's display name feed the save; success with source "TONE3000"
    // and toneId "77" shows the provenance came through.
    const auto saved = ombrel::SavedTonePreparation::prepare ({ file, myEffects / "Models", 4, "Bell", Access::modelName (*panel) }, {});
    ASSERT_TRUE (saved.result.wasOk()) << saved.result.getErrorMessage();
    EXPECT_EQ (saved.tone.source, "TONE3000");
    EXPECT_EQ (saved.tone.toneId, "77");
    juce::var kept;
    // The saved copy keeps its provenance in a sibling "model.source.json", which still parses and
    // keeps the title.
    ASSERT_TRUE (ombrel::Json::parse (juce::File (saved.tone.filePath).getSiblingFile ("model.source.json").loadFileAsString(), kept).wasOk());
    EXPECT_EQ (kept["tone"]["title"].toString(), "Bell\atone");
}

// A file already holds the expected digest name but other bytes, so the name alone must not count
// as a cache hit.
TEST_F (WorkerTest, ATamperedFileUnderTheSameNameIsReplaced)
{
    const auto digest = ombrel::platform::Sha256::ofText (modelBody);
    ASSERT_TRUE (cache().createDirectory().wasOk());
    const auto file = cache().getChildFile ("77-" + digest + ".nam");
    ASSERT_TRUE (file.replaceWithText (R"({"architecture":"evil"})"));

    peer.stub.setRoutes ({ { modelPath, text (200, modelBody) } });
    runDownload();
    // After the download the file holds the real body and is still the one the panel uses.
    EXPECT_EQ (file.loadFileAsString(), modelBody);
    EXPECT_EQ (Access::modelFile (*panel), file);
}

TEST_F (WorkerTest, ALinkedCacheFolderIsRefused)
{
    korvane::test::TempFolder elsewhere;
    // The link is created inside the cache's parent, which has to exist first.
    ASSERT_TRUE (cache().getParentDirectory().createDirectory().wasOk());
    // cache() becomes a symbolic link pointing at a temporary folder elsewhere.
    ASSERT_TRUE (elsewhere.path().createSymbolicLink (cache(), true));
    peer.stub.setRoutes ({ { modelPath, text (200, modelBody) } });
    runDownload();
    EXPECT_EQ (Access::statusText (*panel), "Cannot create the local tone cache.");
    EXPECT_TRUE (Access::statusIsError (*panel));
    // The refusal comes before any network request, and the folder the link points to stays empty.
    EXPECT_TRUE (peer.stub.requests().empty());
    int written = 0;
    for ([[maybe_unused]] const auto& entry : juce::RangedDirectoryIterator (elsewhere.path(), false, "*", juce::File::findFilesAndDirectories))
        ++written;
    EXPECT_EQ (written, 0);
}

TEST_F (WorkerTest, FailedDownloadsLeaveNoPendingFile)
{
    struct Case
    {
        Route route;
        juce::String message;
    };
    // A body that is not a NAM model, a redirect to plain http, and a 404; each must fail with its
    // own message.
    const Case cases[] = {
        { text (200, "[1,2]"), "The download is not a supported NAM model." },
        { korvane::test::redirectTo ("http://" + Tone3000Peer::downloadHost() + "/m"), "Rejected insecure model redirect." },
        { Route::json (404, "{}"), "This tone or model is no longer available." },
    };
    // Each failure shows in the status line as an error and in status slot 2, and leaves the cache
    // empty, so no partial file survives.
    for (const auto& c : cases)
    {
        peer.stub.setRoutes ({ { modelPath, c.route } });
        runDownload();
        EXPECT_EQ (Access::statusText (*panel), c.message);
        EXPECT_TRUE (Access::statusIsError (*panel));
        EXPECT_EQ (Access::status (*panel, 2).message, c.message);
        EXPECT_TRUE (cacheFiles().isEmpty()) << cacheFiles().joinIntoString (", ");
    }

    // Both are refused before any request: a model id that is not a number, and an empty list.
    const std::pair<juce::var, const char*> refusedModels[] = {
        { korvane::test::tone3000Json (R"([{"id": "7a", "model_url": "ORIGIN/api/v1/models/7/download"}])"), "Invalid model ID." },
        { korvane::test::tone3000Json ("[]"), "Select a model first." },
    };
    for (const auto& [list, message] : refusedModels)
    {
        Access::startDownload (*panel, list, 0, tone());
        ASSERT_TRUE (waitUntilIdle());
        EXPECT_EQ (Access::statusText (*panel), message);
    }
}

TEST_F (WorkerTest, RateLimitBlocksEveryStarterForThirtySeconds)
{
    // The block runs on the panel's request clock, which this test moves by hand.
    const auto clock = Access::useRequestClock (*panel, 100000.0);
    peer.stub.setRoutes ({ { modelPath, Route::json (429, "{}") } });
    runDownload();
    EXPECT_EQ (Access::statusText (*panel), "Request limit reached. Wait 30 seconds, then retry.");
    const auto until = Access::requestBlockedUntil (*panel);
    EXPECT_EQ (until, 130000.0);
    // The next search waits for the same moment, so searching cannot start early either.
    EXPECT_EQ (Access::nextSearchAt (*panel), until);
    EXPECT_TRUE (Access::signedIn (*panel)); // a request limit is no reason to sign out

    // Every kind is refused while the block lasts; the countdown is rounded up, never below 1.
    const std::pair<double, const char*> countdown[] = {
        { 29500.0, "Request limit reached. Wait 30 seconds, then retry." },
        { 1200.0, "Request limit reached. Wait 2 seconds, then retry." },
        { 400.0, "Request limit reached. Wait 1 seconds, then retry." },
    };
    // Seconds left are rounded up: 29500 ms shows 30, 1200 ms shows 2, 400 ms shows 1.
    for (const auto& [left, message] : countdown)
    {
        for (const int kind : { 1, 2, 3, 4 })
        {
            // The block is set again for every kind so each check starts from the same remaining
            // time.
            Access::requestBlockedUntil (*panel) = *clock + left;
            ASSERT_TRUE (Access::requestRateLimited (*panel, kind));
            EXPECT_EQ (Access::status (*panel, kind).message, message) << kind;
            EXPECT_FALSE (Access::status (*panel, kind).loading);
            // Kinds 1 and 3 show the message on their own screen, kind 3 in the catalogue message,
            // and leave the status line empty; kinds 2 and 4 use the status line as an error.
            const bool ownScreen = kind == 1 || kind == 3;
            EXPECT_EQ (Access::statusText (*panel), ownScreen ? juce::String() : juce::String (message)) << kind;
            EXPECT_EQ (Access::statusIsError (*panel), ! ownScreen);
            if (kind == 3)
            {
                EXPECT_EQ (Access::catalogMessage (*panel), message);
            }
        }
    }

    // A sign-in is refused too: no listener, no page.
    Access::requestBlockedUntil (*panel) = *clock + 10000.0;
    // The launcher fails the test if it is ever called, proving the sign-in never opens a page.
    panel->defaultBrowserLauncher = [] (const juce::URL&) { ADD_FAILURE() << "launched"; return false; };
    panel->startBrowse (true);
    EXPECT_TRUE (Access::authorizationURL (*panel).isEmpty());
    EXPECT_FALSE (Access::client (*panel).isWorking());

    // The block is over once the clock reaches the stored moment: one ms before and exactly at it
    // both allow requests.
    Access::requestBlockedUntil (*panel) = *clock - 1.0;
    EXPECT_FALSE (Access::requestRateLimited (*panel, 2));
    Access::requestBlockedUntil (*panel) = *clock;
    EXPECT_FALSE (Access::requestRateLimited (*panel, 2)) << "the block ends at its moment";
}

// By this table, 401 always signs out whatever the message, 403 signs out for kinds 1 and 3 but
// not 2 and 4, and with status 0 the message decides: session and profile messages sign out, the
// size limit does not.
TEST_F (WorkerTest, FailuresSignOutOnRefusedSessionsOnly)
{
    struct Case
    {
        int kind;
        const char* message;
        int status;
        bool signsOut;
    };
    const Case cases[] = {
        { 2, "Session expired. Browse TONE3000 to sign in again.", 401, true },
        { 4, "x", 401, true },
        { 1, "This account or integration cannot access the selected tone.", 403, true },
        { 3, "This account or integration cannot access the selected tone.", 403, true },
        { 2, "This account or integration cannot access the selected tone.", 403, false },
        { 4, "This account or integration cannot access the selected tone.", 403, false },
        { 2, "Session expired. Browse TONE3000 to sign in again.", 0, true },
        { 3, "TONE3000 returned an invalid session. Browse to sign in again.", 0, true },
        { 1, "TONE3000 returned an invalid account profile. id (x). Reconnect to try again.", 0, true },
        { 3, "TONE3000 request failed (HTTP 500).", 500, false },
        { 2, "Model exceeds the 64 MB limit.", 0, false },
    };
    for (const auto& c : cases)
    {
        // Each case gets a fresh signed-in panel so one case's sign-out cannot leak into the next.
        makePanel (false);
        Access::beginOperation (*panel, c.kind);
        Access::failOperation (*panel, c.message, c.status);
        SCOPED_TRACE (juce::String (c.kind) + " " + c.message);
        EXPECT_FALSE (Access::busy (*panel));
        EXPECT_EQ (Access::status (*panel, c.kind).message, c.message);
        EXPECT_EQ (Access::signedIn (*panel), ! c.signsOut);
        EXPECT_EQ (Access::viewer (*panel).has_value(), ! c.signsOut);
        EXPECT_EQ (Access::client (*panel).session().accessToken.isEmpty(), c.signsOut);
        EXPECT_EQ (Access::client (*panel).session().refreshToken.isEmpty(), c.signsOut);
        // Only kinds 2 and 4 raise the error flag on the status line.
        EXPECT_EQ (Access::statusIsError (*panel), c.kind == 2 || c.kind == 4);

        // A signed-out panel leaves nothing for the next one to resume.
        panel.reset();
        // A new panel built with the same peer options comes up signed in only if the failure kept
        // the account; forgetting it afterwards resets the next case.
        Tone3000Panel next (false, client, false, ombrel::guitar, peer.options());
        EXPECT_EQ (Access::signedIn (next), ! c.signsOut);
        ombrel::Tone3000Client::forgetRememberedAccount();
    }
}

TEST_F (WorkerTest, ClosingThePanelEndsABlockedDownloadPromptly)
{
    auto held = text (200, modelBody);
    // The stub sends the head and holds the body until the connection closes.
    held.holdBodyUntilClose = true;
    peer.stub.setRoutes ({ { modelPath, held } });
    Access::startDownload (*panel, models(), 0, tone());
    // Waiting for the head means the worker is now blocked reading the body.
    ASSERT_TRUE (peer.stub.waitFor ([] (const auto& e) { return ServiceStub::count (e, "head_sent") == 1; }));

    // Closing hangs up on the held answer instead of waiting for its body.
    panel.reset();
    // The connection closes before any body is sent, and nothing reaches the cache.
    EXPECT_TRUE (peer.stub.waitFor ([] (const auto& e) { return ServiceStub::count (e, "closed_before_body") == 1; }));
    EXPECT_EQ (ServiceStub::count (peer.stub.events(), "body_sent"), 0);
    EXPECT_TRUE (cacheFiles().isEmpty()) << cacheFiles().joinIntoString (", ");
}

TEST_F (WorkerTest, AResultAfterACancelIsDropped)
{
    auto held = text (200, modelBody);
    held.holdBodyUntilClose = true;
    peer.stub.setRoutes ({ { modelPath, held } });
    Access::startDownload (*panel, models(), 0, tone());
    ASSERT_TRUE (peer.stub.waitFor ([] (const auto& e) { return ServiceStub::count (e, "head_sent") == 1; }));

    // A cancel step moves the generation on and stops the transfer; the worker's failure never lands.
    Access::client (*panel).abandonOperation();
    Access::client (*panel).cancel();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! Access::client (*panel).isWorking(); }, 5000));
    // An extra 100 ms pump gives any posted failure time to run; busy staying set and the messages
    // empty show it was dropped.
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_TRUE (Access::busy (*panel));
    EXPECT_TRUE (Access::status (*panel, 2).message.isEmpty());
    EXPECT_TRUE (Access::statusText (*panel).isEmpty());
}

TEST_F (WorkerTest, CatalogueAndToneFailuresThroughTheWorker)
{
    const juce::String search ("/api/v1/tones/search"), tonePath ("/api/v1/tones/42"), token ("/api/v1/oauth/token");
    const juce::String expired ("Session expired. Browse TONE3000 to sign in again.");
    const juce::String forbidden ("This account or integration cannot access the selected tone.");
    const juce::String limit ("Request limit reached. Wait 30 seconds, then retry.");
    struct Case
    {
        int kind;
        int status;           ///< the catalogue's or the tone's answer
        Route refresh;        ///< the token endpoint's answer to the refresh a 401 forces
        juce::String message;
        bool signsOut;
        int refreshes;
        int asked; ///< catalogue or tone requests: a second one only after a refresh that succeeded
    };
    // A 401 forces one refresh. If it succeeds with access-2 the request is retried, hits 401
    // again and signs out (asked 2); a refused refresh or a reply without a refresh token stops
    // after one request. 403 signs out only for the catalogue; 500, 404 and 429 keep the session.
    const Case cases[] = {
        { 3, 401, korvane::test::tokenReply ("access-2"), expired, true, 1, 2 },
        { 4, 401, korvane::test::tokenReply ("access-2"), expired, true, 1, 2 },
        { 3, 401, Route::json (400, "{}"), expired, true, 1, 1 },
        { 4, 401, Route::json (200, R"({"access_token":"a","token_type":"Bearer","expires_in":3600})"),
          "TONE3000 returned an invalid session. Browse to sign in again.", true, 1, 1 },
        { 3, 403, {}, forbidden, true, 0, 1 },
        { 4, 403, {}, forbidden, false, 0, 1 },
        { 3, 500, {}, "TONE3000 request failed (HTTP 500).", false, 0, 1 },
        { 4, 404, {}, "This tone or model is no longer available.", false, 0, 1 },
        { 3, 429, {}, limit, false, 0, 1 },
        { 4, 429, {}, limit, false, 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.kind) + " " + juce::String (c.status) + " " + c.message);
        makePanel (false);
        // Kind 3 asks the search endpoint, kind 4 the detail of tone 42.
        const auto& asked = c.kind == 3 ? search : tonePath;
        const auto askedBefore = peer.requestsFor (asked).size(), refreshesBefore = peer.requestsFor (token).size();
        peer.stub.setRoutes ({ { asked, Route::json (c.status, "{}") }, { token, c.refresh } });
        // Taken before the start so the 30 s window can be bounded on both sides.
        const auto before = now();
        startKind (c.kind);
        ASSERT_TRUE (waitUntilIdle());

        EXPECT_EQ (Access::status (*panel, c.kind).message, c.message);
        EXPECT_FALSE (Access::status (*panel, c.kind).loading);
        // Catalogue failures use the catalogue message and leave the status line empty; tone
        // failures are shown there as errors.
        if (c.kind == 3)
        {
            EXPECT_EQ (Access::catalogMessage (*panel), c.message);
            EXPECT_TRUE (Access::statusText (*panel).isEmpty());
        }
        else
        {
            EXPECT_EQ (Access::statusText (*panel), c.message);
            EXPECT_TRUE (Access::statusIsError (*panel));
        }
        EXPECT_EQ (Access::signedIn (*panel), ! c.signsOut);
        EXPECT_EQ (Access::viewer (*panel).has_value(), ! c.signsOut);
        EXPECT_EQ (Access::client (*panel).session().accessToken.isEmpty(), c.signsOut);
        EXPECT_EQ (Access::client (*panel).session().refreshToken.isEmpty(), c.signsOut);
        if (c.signsOut)
        {
            // A signed-out session also has its expiry reset to zero.
            EXPECT_EQ (Access::client (*panel).session().expiry, 0.0);
        }
        EXPECT_EQ (peer.requestsFor (token).size(), refreshesBefore + static_cast<size_t> (c.refreshes));
        EXPECT_EQ (peer.requestsFor (asked).size(), askedBefore + static_cast<size_t> (c.asked));

        // Only a request limit blocks the starters, for 30 s from the answer.
        const auto until = Access::requestBlockedUntil (*panel);
        if (c.status == 429)
        {
            // The block is 30 s from the answer, so it falls between before + 30000 and now +
            // 30000.
            EXPECT_GE (until, before + 30000.0);
            EXPECT_LE (until, now() + 30000.0);
            EXPECT_EQ (Access::nextSearchAt (*panel), until);
        }
        else
        {
            // Without a 429 nothing is blocked: the stored moment is earlier than this case's
            // start.
            EXPECT_LT (until, before);
        }
    }
}

TEST_F (WorkerTest, ARateLimitedCatalogueRefusesEveryStarterWithoutARequest)
{
    peer.stub.setRoutes ({ { "/api/v1/tones/search", Route::json (429, "{}") } });
    startKind (3);
    ASSERT_TRUE (waitUntilIdle());
    ASSERT_EQ (Access::catalogMessage (*panel), "Request limit reached. Wait 30 seconds, then retry.");
    const auto requests = peer.stub.requests().size();

    // The block is read when each starter is used: the seconds left, rounded up.
    const auto clock = Access::useRequestClock (*panel, 100000.0);
    Access::requestBlockedUntil (*panel) = *clock + 12300.0;
    // Refused at once: the message is set and the panel never turns busy.
    panel->startSearch (1);
    EXPECT_EQ (Access::catalogMessage (*panel), "Request limit reached. Wait 13 seconds, then retry.");
    EXPECT_FALSE (Access::busy (*panel));

    auto& rows = const_cast<juce::Array<juce::var>&> (Access::results (*panel));
    rows = *korvane::test::tone3000Json ("[" + korvane::test::toneRow (42) + "]").getArray();
    Access::returnKeyPressed (*panel, 0);
    EXPECT_EQ (Access::statusText (*panel), "Request limit reached. Wait 13 seconds, then retry.");
    EXPECT_TRUE (Access::statusIsError (*panel));
    EXPECT_FALSE (Access::busy (*panel));

    // The category still changes, but its catalogue shows the block instead of loading.
    panel->chooseCategory (2);
    EXPECT_EQ (Access::category (*panel), 2);
    EXPECT_EQ (Access::catalogMessage (*panel), "Request limit reached. Wait 13 seconds, then retry.");

    // No worker runs, and after a 100 ms pump the stub has seen no new request.
    EXPECT_FALSE (Access::client (*panel).isWorking());
    pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (peer.stub.requests().size(), requests);
    EXPECT_TRUE (Access::signedIn (*panel));
}

TEST_F (WorkerTest, ACatalogueOrToneResultPostedBeforeACancelOrATabChangeIsNeverApplied)
{
    using korvane::test::model;
    // Search gives three rows; tone 42 has one model per architecture query, 2 and 1.
    const std::map<juce::String, Route> routes {
        { "/api/v1/tones/search", korvane::test::catalogPage (3, "2", 100) },
        { "/api/v1/tones/42", korvane::test::json (korvane::test::plexi) },
        { "/api/v1/models?tone_id=42&page_size=300&architecture=2", korvane::test::models (model (7, 42, "2", "Lead")) },
        { "/api/v1/models?tone_id=42&page_size=300&architecture=1", korvane::test::models (model (8, 42, "1", "Clean")) },
    };
    for (const int kind : { 3, 4 })
    {
        for (const bool tabChange : { false, true })
        {
            SCOPED_TRACE (juce::String (kind) + (tabChange ? " tab change" : " cancel"));
            makePanel (false);
            peer.stub.setRoutes (routes);
            startKind (kind);
            const int rowsBefore = Access::numRows (*panel);

            // The worker has posted its result; the message thread has not handled it yet.
            ASSERT_TRUE (Access::client (*panel).waitForWorker (10000));
            if (tabChange)
            {
                panel->chooseCategory (2);
                // With the timer stopped, the new tab's load cannot begin during the drain, so
                // only the stale result is in play.
                Access::stopTimer (*panel); // the switch waits until the old result has been looked at
            }
            else
            {
                Access::client (*panel).abandonOperation();
            }
            // Every queued message, the stale result among them, is handled before the checks.
            drainQueuedMessages();

            // Rows, tone, models, pages and status line are untouched, and the panel stays busy
            // because the stale result finished nothing.
            EXPECT_EQ (Access::numRows (*panel), rowsBefore);
            EXPECT_FALSE (Access::tone (*panel).isObject());
            EXPECT_EQ (Access::modelBox (*panel).getNumItems(), 0);
            EXPECT_FALSE (Access::models (*panel).isArray());
            EXPECT_EQ (Access::totalPages (*panel), 1);
            EXPECT_NE (Access::statusText (*panel), "Choose a model and try it in your rig.");
            EXPECT_TRUE (Access::busy (*panel)); // nothing of the old operation finished it

            if (tabChange)
            {
                // The new tab's own catalogue follows.
                panel->chooseCategory (2);
                ASSERT_TRUE (pumpMessagesUntil ([&]
                { return Access::category (*panel) == 2 && ! Access::busy (*panel) && ! Access::client (*panel).isWorking(); }, 10000));
                EXPECT_TRUE (Access::irMode (*panel));
                EXPECT_EQ (Access::numRows (*panel), 3);
            }
        }
    }
}

} // namespace tone3000WorkerTest
