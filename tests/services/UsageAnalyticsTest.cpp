/*
 * Exercises UsageAnalytics against an in-process fake endpoint and a clock the test owns, with
 * automatic flushing off so an upload starts only when a test calls flush. The fixture builds
 * every instance through make(), whose clock and send lambdas hold the clock and endpoint by
 * shared_ptr, so a worker thread still inside send keeps working after the instance is gone.
 * flushSends pumps the message loop until the snapshot stops reporting an upload, then compares
 * the endpoint's call count to tell whether a batch left. Timing checks move the clock with at()
 * and probe one millisecond before and at each expected deadline. The last test runs one upload
 * through a signed-in account against a local service stub.
 */
#include "AccountTestSupport.h"
#include "services/UsageAnalytics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace usageAnalyticsTest
{
using ombrel::UsageAnalytics;
using ombrel::account_detail::RequestControl;
using ombrel::account_detail::Response;
using korvane::test::pumpMessagesUntil;

namespace
{
constexpr juce::int64 startMs = 1700000000000; // any fixed time: the clock is the test's

/** The analytics endpoint as the test wants it to answer. Every call is recorded; a held call waits
    inside send until the test releases it, so the test can act while an upload is in flight. */
struct FakeEndpoint
{
    /** The answer to a body; by default 202 accepting every event of the batch. */
    std::function<Response (const juce::var& batch)> answer = [] (const juce::var& batch) {
        Response r;
        r.status = 202;
        // Accepted equals the batch's event count and duplicates is zero, so the two add up to the
        // batch size; the answers test shows that this sum is what clears a batch (9 + 1 of 10
        // drops it, 9 + 1 of 9 counts as a failure).
        r.json = ombrel::account_detail::object ({ { "accepted", batch["events"].size() }, { "duplicates", 0 } });
        return r;
    };
    bool hold = false;
    bool throws = false;

    // Records the body and control before any wait, so calls() already counts a held call and a
    // test can wait for it before acting. The answer sees the parsed body, which lets the default
    // answer count its events.
    Response send (const juce::String& body, const std::shared_ptr<RequestControl>& control)
    {
        std::unique_lock lock (mutex);
        bodies.push_back (body);
        controls.push_back (control);
        if (hold)
            released.wait_for (lock, std::chrono::seconds (10), [this] { return ! hold; });
        // Throwing after the hold lets a test make a send that is both in flight and failing.
        if (throws)
            throw std::runtime_error ("send failed");
        return answer (juce::JSON::parse (body));
    }

    void release()
    {
        const std::lock_guard lock (mutex);
        // Cleared under the same mutex send waits on, so the waiting predicate reads the new value
        // when notify_all wakes it.
        hold = false;
        released.notify_all();
    }

    int calls() const
    {
        const std::lock_guard lock (mutex);
        return static_cast<int> (bodies.size());
    }

    juce::var lastBatch() const
    {
        const std::lock_guard lock (mutex);
        // A void var when nothing was sent, so lastBatch() is safe to call before any upload.
        return bodies.empty() ? juce::var() : juce::JSON::parse (bodies.back());
    }

    juce::String lastBody() const
    {
        const std::lock_guard lock (mutex);
        return bodies.empty() ? juce::String() : bodies.back();
    }

    std::weak_ptr<RequestControl> lastControl() const
    {
        const std::lock_guard lock (mutex);
        // Callers first wait for calls() to report a send, so the vector holds at least one
        // control here.
        return controls.back();
    }

    mutable std::mutex mutex;
    std::condition_variable released;
    std::vector<juce::String> bodies;
    // Weak pointers let a test see whether the worker still holds its control (expired() turns
    // true when it lets go) without keeping the control alive itself.
    std::vector<std::weak_ptr<RequestControl>> controls;
};

// An answer with an empty JSON object and no counts, used where only the status and Retry-After
// decide the outcome.
Response answerWith (int status, int retryAfterSeconds = 0)
{
    Response r;
    r.status = status;
    r.retryAfterSeconds = retryAfterSeconds;
    r.json = ombrel::account_detail::object ({});
    return r;
}

juce::StringArray namesOf (const juce::var& batch)
{
    juce::StringArray names;
    // Expects a batch with an "events" array; getArray() would give null on anything else.
    for (const auto& event : *batch["events"].getArray())
        names.add (event["name"].toString());
    return names;
}

juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    // Keys come back in the order the object holds them, which lets the batch test check the key
    // order of the JSON it parsed.
    for (const auto& property : object.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    return keys;
}

bool isLowerCaseUuid (const juce::String& text)
{
    // Needs both a valid UUID and no upper-case letters, so a valid but upper-case id fails.
    return ombrel::account_detail::validUUID (text) && text == text.toLowerCase();
}

class UsageAnalyticsTest : public ::testing::Test
{
protected:
    // Sets up the message manager that pumpMessagesUntil and the instance's posted callbacks need.
    juce::ScopedJuceInitialiser_GUI gui;
    // Shared so the send lambda can outlive the fixture's own pointer; TearDown uses its use_count
    // to see when every worker has let go.
    std::shared_ptr<FakeEndpoint> endpoint = std::make_shared<FakeEndpoint>();
    // Atomic because worker threads read the clock while the test thread moves it.
    std::shared_ptr<std::atomic<juce::int64>> clock = std::make_shared<std::atomic<juce::int64>> (startMs);
    /** Ids of the events queued from now on, when set; an instance made before keeps its own. */
    std::function<juce::String()> eventIds;
    // Declared after endpoint, clock and eventIds, so these are already initialised when make()
    // reads them.
    std::unique_ptr<UsageAnalytics> analytics = make();

    std::unique_ptr<UsageAnalytics> make()
    {
        UsageAnalytics::Options options;
        // Captures the shared_ptr by value, so the clock lives as long as the instance's state
        // does.
        options.clock = [c = clock] { return c->load(); };
        // Nothing uploads on its own: every upload in these tests follows an explicit flush().
        options.automaticFlush = false;
        options.eventId = eventIds;
        return std::make_unique<UsageAnalytics> (
            [e = endpoint] (const juce::String& body, const std::shared_ptr<RequestControl>& control) {
                // Each copy of this lambda adds one owner of the endpoint, and that is what
                // TearDown counts down to one.
                return e->send (body, control);
            },
            options);
    }

    void TearDown() override
    {
        // The instance goes first, so any held send is cancelled while it still waits; releasing
        // only then lets that worker return against the shared state alone.
        analytics.reset();
        endpoint->release();
        // Workers hold the instance's shared state, which holds the send function: once that lets go
        // of the endpoint, no thread of this test is left.
        EXPECT_TRUE (pumpMessagesUntil ([this] { return endpoint.use_count() == 1; }, 10000));
    }

    void enable()
    {
        // Both are needed before anything queues; once both hold, a session starts and its
        // app_session_start event is queued.
        analytics->setConsent (true);
        analytics->setAuthenticated (true);
    }

    // Times are offsets from startMs, so at(1800000) puts the clock thirty minutes past the start.
    void at (juce::int64 ms) { clock->store (startMs + ms); }

    /** Flushes at the current time and waits for the upload's result; true when a batch was sent. */
    bool flushSends()
    {
        // Taken before the flush, so the result counts only a send this flush started.
        const auto before = endpoint->calls();
        analytics->flush();
        // A flush that sends nothing also ends with uploading false, so this wait ends in both
        // cases.
        EXPECT_TRUE (pumpMessagesUntil ([this] { return ! analytics->snapshot().uploading; }, 10000));
        return endpoint->calls() > before;
    }

    /** True when no upload may start just before `delayMs` after `fromMs` and one starts at it. */
    bool nextAttemptAfter (juce::int64 fromMs, juce::int64 delayMs)
    {
        // For fromMs 0 and delayMs 30000: no send may happen at 29999, and one must happen at
        // 30000; a send at 29999 makes the result false.
        at (fromMs + delayMs - 1);
        if (flushSends())
            return false;
        at (fromMs + delayMs);
        return flushSends();
    }

    static bool recordFeature (const char* feature = "tuner")
    {
        // Goes through the static entry point, which works on whichever instance is currently
        // active.
        return UsageAnalytics::record ("feature_open", UsageAnalytics::properties ({ { "feature", feature } }));
    }
};
} // namespace

TEST_F (UsageAnalyticsTest, QueuesOnlyWhileConsentingAndSignedIn)
{
    // Constructing an instance makes it the active one the static calls reach.
    EXPECT_EQ (UsageAnalytics::active, analytics.get());
    // A new instance has neither consent nor a sign-in, so nothing is queued.
    EXPECT_FALSE (recordFeature());

    std::vector<bool> reported;
    analytics->onConsentChanged = [&] (bool c) { reported.push_back (c); };
    // The static choice sets the active instance's consent and reports it through
    // onConsentChanged.
    UsageAnalytics::chooseConsent (true);
    EXPECT_TRUE (UsageAnalytics::isEnabled()) << "consent alone counts for isEnabled";
    EXPECT_FALSE (recordFeature()) << "but nothing is queued while signed out";
    EXPECT_EQ (analytics->snapshot().queued, 0);
    EXPECT_TRUE (analytics->snapshot().clientId.isEmpty());

    // Signing in with consent already given starts the session: fresh client and session ids and a
    // queued app_session_start.
    analytics->setAuthenticated (true);
    auto s = analytics->snapshot();
    EXPECT_EQ (s.queued, 1);
    EXPECT_TRUE (isLowerCaseUuid (s.clientId));
    EXPECT_TRUE (isLowerCaseUuid (s.sessionId));
    EXPECT_NE (s.clientId, s.sessionId);
    ASSERT_TRUE (flushSends());
    EXPECT_EQ (namesOf (endpoint->lastBatch()), juce::StringArray ("app_session_start"));

    EXPECT_TRUE (recordFeature());
    // app_session_start may also be recorded directly; it queues like any other valid event.
    EXPECT_TRUE (UsageAnalytics::record ("app_session_start"));
    EXPECT_EQ (analytics->snapshot().queued, 2);

    // Setting the same value again reports nothing new.
    analytics->setConsent (true);
    // Only the chooseConsent call above was reported.
    EXPECT_EQ (reported, std::vector<bool> { true });

    // Only the message thread may record or ask.
    bool recordedElsewhere = true, enabledElsewhere = true;
    // A plain thread, not the message thread: record and isEnabled both answer false there even
    // though the instance is enabled.
    std::thread ([&] {
        recordedElsewhere = recordFeature();
        enabledElsewhere = UsageAnalytics::isEnabled();
    }).join();
    EXPECT_FALSE (recordedElsewhere);
    EXPECT_FALSE (enabledElsewhere);
    EXPECT_EQ (analytics->snapshot().queued, 2);
}

TEST_F (UsageAnalyticsTest, EventsFollowTheSchema)
{
    enable();
    using P = std::initializer_list<std::pair<const char*, juce::String>>;
    auto props = [] (P pairs) { return UsageAnalytics::properties (pairs); };
    // The instrument is the integer 1 instead of a string, to show that value types are checked
    // and not only keys.
    juce::var numericInstrument (new juce::DynamicObject());
    numericInstrument.getDynamicObject()->setProperty ("instrument", 1);

    const struct
    {
        const char* label;
        juce::String name;
        juce::var props;
        bool valid;
    } cases[] = {
        { "session start with {}", "app_session_start", props ({}), true },
        { "session start with void", "app_session_start", juce::var(), false },
        { "session start with a key", "app_session_start", props ({ { "feature", "tuner" } }), false },
        { "workspace", "workspace_open", props ({ { "instrument", "bass" } }), true },
        { "numeric instrument", "workspace_open", numericInstrument, false },
        { "feature", "feature_open", props ({ { "feature", "tuner" } }), true },
        { "feature in capitals", "feature_open", props ({ { "feature", "Tuner" } }), false },
        { "feature with a second key", "feature_open", props ({ { "feature", "tuner" }, { "instrument", "bass" } }), false },
        { "feature under another key", "feature_open", props ({ { "action", "tuner" } }), false },
        { "practice", "practice_action", props ({ { "action", "metronome_toggle" } }), true },
        { "tone", "tone_action", props ({ { "action", "audition_start" } }), true },
        { "tone with a practice action", "tone_action", props ({ { "action", "loop_set" } }), false },
        { "content", "content_action", props ({ { "action", "install_failed" } }), true },
        { "routing", "routing_changed",
          props ({ { "instrument", "acoustic" }, { "node_bucket", "17_32" }, { "parallel_bucket", "5_plus" } }), true },
        { "routing without a bucket", "routing_changed", props ({ { "instrument", "acoustic" }, { "node_bucket", "0" } }), false },
        { "audio", "audio_runtime_summary",
          props ({ { "buffer", "other" }, { "sample_rate", "48000" }, { "dsp_bucket", "100_plus" }, { "overload_bucket", "0" } }),
          true },
        { "audio with an unlisted rate", "audio_runtime_summary",
          props ({ { "buffer", "128" }, { "sample_rate", "22050" }, { "dsp_bucket", "0_24" }, { "overload_bucket", "0" } }),
          false },
        { "unknown name", "feature_close", props ({ { "feature", "tuner" } }), false },
        { "properties as an array", "feature_open", juce::var (juce::Array<juce::var> { "tuner" }), false },
    };

    // For every case the static check and record must agree, and the queue grows by exactly one
    // only for a valid event.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto before = analytics->snapshot().queued;
        EXPECT_EQ (UsageAnalytics::validEvent (c.name, c.props), c.valid);
        EXPECT_EQ (UsageAnalytics::record (c.name, c.props), c.valid);
        EXPECT_EQ (analytics->snapshot().queued, before + (c.valid ? 1 : 0));
    }
}

TEST_F (UsageAnalyticsTest, CountBuckets)
{
    const struct
    {
        int n;
        bool parallel;
        const char* bucket;
    } cases[] = {
        { 0, false, "0" },  { -3, false, "0" },   { 1, false, "1_4" },    { 4, false, "1_4" },  { 5, false, "5_8" },
        { 8, false, "5_8" }, { 9, false, "9_16" }, { 16, false, "9_16" }, { 17, false, "17_32" }, { 40, false, "17_32" },
        { 0, true, "0" },   { 1, true, "1" },      { 2, true, "2_4" },    { 4, true, "2_4" },   { 5, true, "5_plus" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (UsageAnalytics::countBucket (c.n, c.parallel), c.bucket) << c.n << (c.parallel ? " parallel" : " nodes");
        // Puts the computed bucket into its own slot and "0" into the other, so the event is valid
        // whichever slot is tested.
        const auto props = c.parallel ? UsageAnalytics::properties ({ { "instrument", "guitar" }, { "node_bucket", "0" },
                                                                      { "parallel_bucket", UsageAnalytics::countBucket (c.n, true) } })
                                      : UsageAnalytics::properties ({ { "instrument", "guitar" },
                                                                      { "node_bucket", UsageAnalytics::countBucket (c.n, false) },
                                                                      { "parallel_bucket", "0" } });
        EXPECT_TRUE (UsageAnalytics::validEvent ("routing_changed", props)) << "every bucket is one the schema allows";
    }
}

TEST_F (UsageAnalyticsTest, SessionsLastThirtyMinutesAndClientIdsThirtyDays)
{
    enable();
    const auto first = analytics->snapshot();

    // 1799999 ms after the session began it is still the same session.
    at (1799999);
    EXPECT_TRUE (recordFeature());
    EXPECT_EQ (analytics->snapshot().sessionId, first.sessionId);

    // At exactly 1800000 ms the session is replaced, although the last event came only 1 ms
    // earlier.
    at (1800000);
    EXPECT_TRUE (recordFeature ("library"));
    const auto second = analytics->snapshot();
    EXPECT_EQ (second.clientId, first.clientId);
    EXPECT_NE (second.sessionId, first.sessionId);
    // The new session's start plus this event; the earlier session's unsent events are discarded.
    EXPECT_EQ (second.queued, 2) << "the old session's events are gone";
    ASSERT_TRUE (flushSends());
    const auto batch = endpoint->lastBatch();
    EXPECT_EQ (namesOf (batch), juce::StringArray ({ "app_session_start", "feature_open" }));
    EXPECT_EQ (batch["events"][1]["props"]["feature"].toString(), "library");
    EXPECT_EQ (batch["sessionId"].toString(), second.sessionId);

    // Keep the sessions going until the client id is 30 days old: then it is made anew too.
    const juce::int64 dayMs = 86400000;
    // An event every 1700000 ms, up to the thirtieth day, so recording never stops before the
    // client id's deadline.
    for (juce::int64 t = 1800000; t < 30 * dayMs; t += 1700000)
    {
        at (t);
        ASSERT_TRUE (recordFeature());
    }
    // 30 × 86400000 = 2592000000 ms: one millisecond before it the client id stays, and at it a
    // new one is made.
    at (30 * dayMs - 1);
    recordFeature();
    EXPECT_EQ (analytics->snapshot().clientId, first.clientId);
    at (30 * dayMs);
    recordFeature();
    EXPECT_NE (analytics->snapshot().clientId, first.clientId);
    EXPECT_TRUE (isLowerCaseUuid (analytics->snapshot().clientId));
}

TEST_F (UsageAnalyticsTest, TheQueueHoldsAHundredEventsOfFifteenMinutes)
{
    enable(); // "app_session_start" is the first of the hundred
    // Events 2 to 100 after the session start fill the queue.
    for (int i = 1; i < 100; ++i)
        ASSERT_TRUE (recordFeature());
    EXPECT_FALSE (recordFeature()) << "the 101st event is dropped, and record says so";
    EXPECT_EQ (analytics->snapshot().queued, 100);

    // An event 900000 ms old is dropped unsent; one a millisecond younger still goes.
    analytics.reset();
    analytics = make();
    // The session start is queued at 0 and the feature event at 1, so at 900000 the first is
    // 900000 ms old and dropped while the second, 899999 ms old, is sent.
    at (0);
    enable();
    at (1);
    recordFeature ("practice");
    at (900000);
    ASSERT_TRUE (flushSends());
    const auto batch = endpoint->lastBatch();
    EXPECT_EQ (namesOf (batch), juce::StringArray ("feature_open"));
    EXPECT_EQ (analytics->snapshot().queued, 0);

    // Still the session that began at 0, so only this one event is queued; at 1800001 it is
    // exactly 900000 ms old and expires.
    at (900001);
    recordFeature();
    at (1800001);
    EXPECT_FALSE (flushSends()) << "nothing is sent when every event expired";
    EXPECT_EQ (analytics->snapshot().queued, 0);
}

TEST_F (UsageAnalyticsTest, BatchesAreOneLineJsonOfAtMostTenEvents)
{
    enable();
    // Eleven events plus the session start make twelve queued, so the first batch takes ten and
    // leaves two.
    for (int i = 0; i < 11; ++i)
        recordFeature();
    const auto s = analytics->snapshot();

    ASSERT_TRUE (flushSends());
    const auto body = endpoint->lastBody();
    // The body must be a single line with no carriage return or newline.
    EXPECT_FALSE (body.containsAnyOf ("\r\n")) << body;
    const auto batch = endpoint->lastBatch();
    // Both the key set and its order are checked.
    EXPECT_EQ (keysOf (batch), juce::StringArray ({ "version", "consent", "clientId", "sessionId", "events" }));
    EXPECT_TRUE (batch["version"].isInt() && static_cast<int> (batch["version"]) == 1);
    EXPECT_TRUE (batch["consent"].isBool() && static_cast<bool> (batch["consent"]));
    EXPECT_EQ (batch["clientId"].toString(), s.clientId);
    EXPECT_EQ (batch["sessionId"].toString(), s.sessionId);
    ASSERT_EQ (batch["events"].size(), 10);

    juce::StringArray ids;
    for (const auto& event : *batch["events"].getArray())
    {
        EXPECT_EQ (keysOf (event), juce::StringArray ({ "id", "name", "props" }));
        EXPECT_TRUE (isLowerCaseUuid (event["id"].toString()));
        ids.addIfNotAlreadyThere (event["id"].toString());
    }
    // Collected without duplicates, so ten entries means ten distinct ids.
    EXPECT_EQ (ids.size(), 10) << "every event has its own id";
    EXPECT_EQ (analytics->snapshot().queued, 2);

    ASSERT_TRUE (flushSends()) << "after a success the next batch may go at once";
    EXPECT_EQ (endpoint->lastBatch()["events"].size(), 2);
    EXPECT_EQ (analytics->snapshot().queued, 0);
}

TEST_F (UsageAnalyticsTest, ABodyOverTheByteLimitEmptiesTheQueueAndSendsNothing)
{
    // Ten events of the schema stay far below 8192 bytes: long event ids make a body of a chosen size.
    auto idLengths = std::make_shared<std::vector<int>>();
    // Each new event id takes its length from the front of the list and removes it; an empty list
    // gives 36 characters.
    eventIds = [idLengths] {
        const int length = idLengths->empty() ? 36 : idLengths->front();
        if (! idLengths->empty())
            idLengths->erase (idLengths->begin());
        return juce::String::repeatedString ("a", length);
    };
    // make() copies eventIds when it builds the options, so a new instance is needed to pick up
    // this generator.
    analytics = make();
    enable();
    // The session start was queued with an empty list, so its id has the default length.
    ASSERT_TRUE (flushSends()) << "the session's start goes alone";

    auto queueTen = [&] (int firstIdLength) {
        // Ten ids of 100 characters, then the first is set to the chosen length.
        idLengths->assign (10, 100);
        idLengths->front() = firstIdLength;
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE (recordFeature());
    };
    queueTen (100);
    ASSERT_TRUE (flushSends());
    // The size of a batch of ten ids of 100 characters each, the base the next two bodies are
    // sized from.
    const auto baseBytes = static_cast<int> (endpoint->lastBody().getNumBytesAsUTF8());
    ASSERT_LT (baseBytes, 8192);

    // Each extra "a" adds one UTF-8 byte, so lengthening one id by 8192 − baseBytes gives a body
    // of exactly 8192 bytes; with a base of 3000 the first id would be 5292 characters.
    queueTen (100 + 8192 - baseBytes);
    ASSERT_TRUE (flushSends()) << "a body of exactly 8192 bytes is sent";
    EXPECT_EQ (endpoint->lastBody().getNumBytesAsUTF8(), 8192u);

    queueTen (100 + 8193 - baseBytes);
    // The length list is empty by now, so this event gets a 36-character id.
    ASSERT_TRUE (recordFeature()) << "an eleventh event, not in the batch, goes with the queue too";
    const auto before = analytics->snapshot();
    // An oversized body empties the whole queue without sending, counts no failure and keeps the
    // ids.
    EXPECT_FALSE (flushSends()) << "a body of 8193 bytes is never sent";
    const auto after = analytics->snapshot();
    EXPECT_EQ (after.queued, 0);
    EXPECT_FALSE (after.uploading);
    EXPECT_EQ (after.failures, before.failures);
    EXPECT_EQ (after.clientId, before.clientId);
    EXPECT_EQ (after.sessionId, before.sessionId);

    ASSERT_TRUE (recordFeature());
    EXPECT_TRUE (flushSends()) << "the next batch is not delayed";
}

TEST_F (UsageAnalyticsTest, AnswersDecideWhatHappensToTheBatch)
{
    auto counted = [] (int accepted, int duplicates) {
        return [=] (const juce::var&) {
            Response r;
            r.status = 202;
            r.json = ombrel::account_detail::object ({ { "accepted", accepted }, { "duplicates", duplicates } });
            return r;
        };
    };
    // Builds an answer that returns the same response whatever the batch holds.
    auto fixed = [] (Response r) { return [=] (const juce::var&) { return r; }; };

    const struct
    {
        const char* label;
        int batch;
        std::function<Response (const juce::var&)> answer;
        // dropped and failures describe the state right after the first upload; nextAttemptMs is
        // the pause before the next one may start, 0 meaning at once.
        bool dropped;    // the batch left the queue
        int failures;    // afterwards
        juce::int64 nextAttemptMs;
    } cases[] = {
        { "9 accepted and 1 duplicate of 10", 10, counted (9, 1), true, 0, 0 },
        { "9 accepted and 1 duplicate of 9", 9, counted (9, 1), false, 1, 30000 },
        { "a negative count", 2, counted (3, -1), false, 1, 30000 },
        { "200 instead of 202", 2, [&] (const juce::var& b) { auto r = counted (2, 0) (b); r.status = 200; return r; }, false, 1, 30000 },
        { "400", 2, fixed (answerWith (400)), true, 0, 300000 },
        { "401", 2, fixed (answerWith (401)), true, 0, 300000 },
        { "413", 2, fixed (answerWith (413)), true, 0, 300000 },
        { "415", 2, fixed (answerWith (415)), true, 0, 300000 },
        { "503 with Retry-After 120", 2, fixed (answerWith (503, 120)), false, 1, 120000 },
        { "refused by the client", 2, fixed (Response::refused()), false, 1, 30000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A fresh instance with the clock at 0 per case, so failures and pauses do not carry over
        // between cases.
        analytics.reset();
        analytics = make();
        at (0);
        enable();
        // Starts at 1 because the session start is already the first event of the batch.
        for (int i = 1; i < c.batch; ++i)
            recordFeature();
        // Set after recording so only the upload under test meets this answer.
        endpoint->answer = c.answer;

        ASSERT_TRUE (flushSends());
        EXPECT_EQ (analytics->snapshot().queued, c.dropped ? 0 : c.batch);
        EXPECT_EQ (analytics->snapshot().failures, c.failures);

        // Back to the default answer, so the probe upload below succeeds.
        endpoint->answer = FakeEndpoint().answer;
        recordFeature(); // something to send once the pause is over, even when the batch was dropped
        if (c.nextAttemptMs == 0)
            EXPECT_TRUE (flushSends());
        else
            EXPECT_TRUE (nextAttemptAfter (0, c.nextAttemptMs));
    }
}

TEST_F (UsageAnalyticsTest, RetriesBackOffAndTheThirdFailureDropsTheBatch)
{
    enable();
    recordFeature();
    endpoint->answer = [] (const juce::var&) { return answerWith (503); };

    // The first failure at time 0 sets a 30000 ms pause.
    ASSERT_TRUE (flushSends());
    EXPECT_TRUE (nextAttemptAfter (0, 30000));
    // The second failure, at 30000, leaves the batch queued with two failures counted.
    EXPECT_EQ (analytics->snapshot().failures, 2);
    // The pause doubles to 60000 ms; the third failure, at 90000, drops the batch and resets the
    // count to 0.
    EXPECT_TRUE (nextAttemptAfter (30000, 60000));
    EXPECT_EQ (analytics->snapshot().failures, 0);
    EXPECT_EQ (analytics->snapshot().queued, 0) << "three failures in a row drop the batch";

    endpoint->answer = [] (const juce::var&) { return answerWith (202); };
    recordFeature();
    // After a dropped batch the next upload waits 300000 ms, here until 390000.
    EXPECT_TRUE (nextAttemptAfter (90000, 300000));

    // A Retry-After longer than the back-off wins, up to an hour.
    analytics.reset();
    analytics = make();
    at (0);
    enable();
    // Retry-After of 5000 s, i.e. 5000000 ms, is longer than the hour the delay is capped at, so
    // the next attempt is due at 3600000.
    endpoint->answer = [] (const juce::var&) { return answerWith (503, 5000); };
    ASSERT_TRUE (flushSends());
    at (3599999);
    EXPECT_FALSE (flushSends());
    EXPECT_EQ (analytics->snapshot().queued, 1) << "not yet due: the batch stays";
    at (3600000);
    EXPECT_FALSE (flushSends());
    // The session start queued at 0 is far older than 900000 ms by now, so it expires instead of
    // being sent.
    EXPECT_EQ (analytics->snapshot().queued, 0) << "due: the batch, long expired, is dropped unsent";
}

TEST_F (UsageAnalyticsTest, AMissingOrThrowingSendIsANetworkFailure)
{
    // Set before enable(), so the session start's upload is the one that throws; the failure keeps
    // the event queued.
    endpoint->throws = true;
    enable();
    ASSERT_TRUE (flushSends());
    EXPECT_EQ (analytics->snapshot().failures, 1);
    EXPECT_EQ (analytics->snapshot().queued, 1);

    UsageAnalytics::Options options;
    options.clock = [c = clock] { return c->load(); };
    options.automaticFlush = false;
    // An empty send function; the flush must count a failure rather than crash.
    analytics = std::make_unique<UsageAnalytics> (UsageAnalytics::SendFunction(), options);
    at (0);
    enable();
    analytics->flush();
    // Waits on the failure count, since a send that never runs is not observed by the endpoint.
    EXPECT_TRUE (pumpMessagesUntil ([this] { return analytics->snapshot().failures == 1; }, 10000));
    EXPECT_FALSE (analytics->snapshot().uploading);
    EXPECT_EQ (analytics->snapshot().queued, 1);
}

TEST_F (UsageAnalyticsTest, ConsentOffDuringAnUploadCancelsIt)
{
    std::vector<bool> reported;
    analytics->onConsentChanged = [&] (bool c) { reported.push_back (c); };
    enable();
    // The send blocks inside the endpoint until release(), so the upload stays in flight.
    endpoint->hold = true;
    analytics->flush();
    // Acting only once the worker is inside send makes sure the cancellation hits a running
    // upload.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return endpoint->calls() == 1; }, 10000));
    const auto control = endpoint->lastControl();
    const auto oldClient = analytics->snapshot().clientId;

    // Takes effect at once, without waiting for the held worker: the control is marked cancelled,
    // the queue is cleared and the ids are forgotten.
    analytics->setConsent (false);
    // The worker is still inside send and holds the control.
    ASSERT_FALSE (control.expired());
    EXPECT_TRUE (control.lock()->cancelled.load());
    EXPECT_FALSE (analytics->snapshot().uploading);
    EXPECT_EQ (analytics->snapshot().queued, 0);
    EXPECT_TRUE (analytics->snapshot().clientId.isEmpty()) << "ids are forgotten on opting out";

    // Still signed in, so consenting again at once starts a new session with a new client id and
    // queues its start.
    analytics->setConsent (true);
    const auto fresh = analytics->snapshot();
    EXPECT_EQ (fresh.queued, 1);
    EXPECT_NE (fresh.clientId, oldClient);

    // The late 202 for one event would remove the new session's start if it counted.
    endpoint->release();
    // The control expires once the worker has returned and let it go.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return control.expired(); }, 10000)) << "the worker has ended";
    const auto after = analytics->snapshot();
    EXPECT_EQ (after.queued, 1);
    EXPECT_EQ (after.failures, 0);
    EXPECT_EQ (after.sessionId, fresh.sessionId);
    EXPECT_EQ (reported, (std::vector<bool> { true, false, true }));
}

TEST_F (UsageAnalyticsTest, SigningOutWithdrawsConsent)
{
    std::vector<bool> reported;
    analytics->onConsentChanged = [&] (bool c) { reported.push_back (c); };
    enable();
    recordFeature();

    // Signing out clears the sign-in, withdraws consent (reported as false) and erases the queue
    // and both ids.
    analytics->logout();
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));
    const auto s = analytics->snapshot();
    EXPECT_FALSE (s.consent);
    EXPECT_FALSE (s.authenticated);
    EXPECT_EQ (s.queued, 0);
    EXPECT_TRUE (s.clientId.isEmpty());
    EXPECT_TRUE (s.sessionId.isEmpty());

    analytics->logout();
    EXPECT_EQ (reported.size(), 2u) << "no second report when consent was already off";

    // Signing in again does not restore consent: the user opts in again.
    analytics->setAuthenticated (true);
    EXPECT_FALSE (recordFeature());
}

TEST_F (UsageAnalyticsTest, DestroyingTheInstanceDropsARunningUpload)
{
    enable();
    endpoint->hold = true;
    analytics->flush();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return endpoint->calls() == 1; }, 10000));
    const auto control = endpoint->lastControl();

    // Destroying the instance clears the active pointer and cancels the running upload, while the
    // worker still holds its control.
    analytics.reset();
    EXPECT_EQ (UsageAnalytics::active, nullptr);
    EXPECT_FALSE (recordFeature());
    ASSERT_FALSE (control.expired());
    EXPECT_TRUE (control.lock()->cancelled.load());

    endpoint->release(); // the worker finishes with the shared state alone (TearDown waits for it)
}

/** Once through a signed-in account, the real transport and the loopback HTTPS peer. */
TEST (UsageAnalyticsService, UploadsThroughTheSignedInAccount)
{
    using namespace korvane::test::account;
    using Route = korvane::test::ServiceStub::Route;
    juce::ScopedJuceInitialiser_GUI gui;

    korvane::test::ServiceStub stub;
    ASSERT_TRUE (stub.running());
    // Login answers with a token; the analytics path answers 202 with one accepted and one
    // duplicate.
    stub.setRoutes ({ { "/api/v1/native/auth/login", Route::json (200, loginAnswer()) },
                      { "/api/v1/native/analytics/events", Route::json (202, R"({"accepted":1,"duplicates":1})") } });
    QuillbeckAccount account (std::make_shared<MemoryStore>(), peerRequests (stub), 5000);
    StateLog log { account };
    account.login ("riffs", "pass");
    ASSERT_TRUE (log.waitFor ([] (const auto& s) { return s.status == Status::signedIn; }));

    UsageAnalytics::Options options;
    options.automaticFlush = false;
    // Uses the account's requester as the send function and the default clock.
    auto analytics = std::make_unique<UsageAnalytics> (account.analyticsRequester(), options);
    analytics->setConsent (true);
    analytics->setAuthenticated (log.last().isAuthenticated());
    // With the session start this makes a batch of two.
    ASSERT_TRUE (UsageAnalytics::record ("workspace_open", UsageAnalytics::properties ({ { "instrument", "guitar" } })));

    analytics->flush();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! analytics->snapshot().uploading; }, 10000));
    EXPECT_EQ (analytics->snapshot().queued, 0) << "one accepted and one duplicate clear a batch of two";
    EXPECT_EQ (analytics->snapshot().failures, 0);

    juce::var sent;
    // Keeps the last recorded request to the analytics path.
    for (const auto& r : stub.requests())
        if (r["path"].toString() == "/api/v1/native/analytics/events")
            sent = r;
    ASSERT_TRUE (sent.isObject());
    EXPECT_EQ (sent["method"].toString(), "POST");
    // The upload carries the token from the login as a bearer token.
    EXPECT_EQ (korvane::test::ServiceStub::headerOf (sent, "Authorization"), "Bearer " + korvane::test::service_values::token43);
    const auto body = korvane::test::ServiceStub::bodyOf (sent);
    const auto batch = juce::JSON::parse (body.toString());
    EXPECT_EQ (namesOf (batch), juce::StringArray ({ "app_session_start", "workspace_open" }));
    EXPECT_EQ (batch["clientId"].toString(), analytics->snapshot().clientId);

    analytics.reset();
}

} // namespace usageAnalyticsTest
