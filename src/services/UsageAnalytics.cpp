/*
 * Keeps a bounded in-memory queue of schema-checked usage events and uploads it in batches through
 * a caller-supplied send function. The static record() checks an event against schema(), then,
 * under Impl's mutex, starts or renews the session and appends the event. flush(), driven by the
 * timer, copies up to ten of the oldest events into a JSON body and hands it to Impl::upload on a
 * detached thread. Any clear bumps a generation counter, and the worker checks it before and after
 * sending, so a late answer from a cleared queue changes nothing. applyLocked then removes the
 * sent events by count and sets the next retry time.
 */
#include "UsageAnalytics.h"
#include "model/Json.h"
#include "model/JsonKinds.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>

namespace ombrel
{
using account_detail::RequestControl;
using account_detail::Response;
using Control = std::shared_ptr<RequestControl>;

namespace
{
constexpr juce::int64 sessionLifetimeMs = 1800000;   // 30 minutes
constexpr juce::int64 clientIdLifetimeMs = 2592000000; // 30 days
constexpr juce::int64 eventLifetimeMs = 900000;      // 15 minutes
// queueLocked refuses new events once 100 are queued, so the oldest are kept and the newest are
// lost.
constexpr size_t largestQueue = 100;
constexpr size_t largestBatch = 10;
constexpr size_t largestBody = 8192;
constexpr int uploadIntervalMs = 10000;
// After a batch is dropped, flush waits five minutes before trying again.
constexpr juce::int64 pauseAfterDropMs = 300000;
// The backoff doubles with each consecutive failure: 30 s after the first and 60 s after the
// second. The third failure drops the batch instead of retrying.
constexpr juce::int64 firstRetrySeconds = 30;
constexpr int longestRetryAfterSeconds = 3600;
constexpr int failuresBeforeDrop = 3;

// One allowed property of an event: its key and the exact string values it may take.
struct PropertyRule
{
    const char* key;
    const char* allowed; ///< the allowed values, '|'-separated
};

// An event name and the complete list of properties it must carry; validEvent rejects any extra
// keys.
struct EventRule
{
    const char* name;
    std::vector<PropertyRule> properties;
};

// Built once on first use; validEvent scans it in order and uses the first rule whose name
// matches.
const std::vector<EventRule>& schema()
{
    static const std::vector<EventRule> rules {
        { "app_session_start", {} },
        { "workspace_open", { { "instrument", "guitar|bass|acoustic" } } },
        { "feature_open", { { "feature", "practice|controllers|tone3000|account|settings|tuner|library" } } },
        { "practice_action",
          { { "action", "backing_load|backing_play|backing_pause|loop_set|looper_record|looper_play|looper_clear|"
                        "recording_start|recording_stop|metronome_toggle" } } },
        { "tone_action",
          { { "action", "open|connect_start|connected|disconnect|search|creator_open|tone_open|audition_start|keep|restore" } } },
        { "content_action", { { "action", "install_start|install_complete|install_failed|update_available" } } },
        { "routing_changed",
          { { "instrument", "guitar|bass|acoustic" },
            { "node_bucket", "0|1_4|5_8|9_16|17_32" },
            { "parallel_bucket", "0|1|2_4|5_plus" } } },
        { "audio_runtime_summary",
          { { "buffer", "32|64|128|256|512|1024|2048|other" },
            { "sample_rate", "44100|48000|88200|96000|other" },
            { "dsp_bucket", "0_24|25_49|50_74|75_99|100_plus" },
            { "overload_bucket", "0|1_4|5_plus" } } },
    };
    return rules;
}

// Only strings pass. The list is split on '|' at each call and compared case-sensitively, so
// "Guitar" is refused where "guitar" is allowed.
bool allowedValue (const juce::var& value, const char* allowed)
{
    if (! value.isString())
        return false;
    return juce::StringArray::fromTokens (allowed, "|", {}).contains (value.toString(), false);
}

// Uses getInstanceWithoutCreating, so the public operations do nothing when no message manager
// exists instead of creating one.
bool onMessageThread()
{
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages != nullptr && messages->isThisTheMessageThread();
}

// Used for client and session ids, and for event ids unless Options supplies eventId.
juce::String newId()
{
    return juce::Uuid().toDashedString().toLowerCase();
}

// Callers pass the control that clearLocked detached, after releasing the mutex.
void cancel (const Control& control)
{
    if (control != nullptr)
        control->cancel();
}
} // namespace

// Shared by the message thread and the upload workers. Methods ending in Locked expect the caller
// to hold mutex.
struct UsageAnalytics::Impl
{
    struct Event
    {
        juce::var object; ///< {"id", "name", "props"} exactly as it will be sent
        juce::int64 queuedAtMs = 0;
    };

    // Empty clock or eventId options fall back to the wall clock and newId.
    Impl (SendFunction sendFunction, Options options)
        : send (std::move (sendFunction)),
          clock (options.clock ? std::move (options.clock) : std::function<juce::int64()> (&juce::Time::currentTimeMillis)),
          automaticFlush (options.automaticFlush),
          eventId (options.eventId ? std::move (options.eventId) : std::function<juce::String()> (&newId))
    {
    }

    std::mutex mutex;
    SendFunction send;
    std::function<juce::int64()> clock;
    bool automaticFlush;
    std::function<juce::String()> eventId;
    // Cleared only by the destructor, so an upload that finishes afterwards sees enabledLocked()
    // false and discards its answer.
    bool active = true;
    bool consent = false;
    bool authenticated = false;
    bool uploading = false;
    // Bumped by each clearLocked. An upload carries the value it started with and ignores its
    // result when the two differ.
    juce::int64 generation = 0;
    juce::String clientId;
    juce::String sessionId;
    juce::int64 clientIdCreatedMs = 0;
    juce::int64 sessionStartedMs = 0;
    // flush waits until the clock reaches this value; 0 means no pause.
    juce::int64 nextAttemptMs = 0;
    // Consecutive failed attempts since the last success or drop; it picks the backoff step.
    int failures = 0;
    std::deque<Event> queue;
    // The upload in flight, held so that clearLocked can hand it out for cancelling.
    Control request;

    // Events are queued and uploaded only while all three flags hold.
    bool enabledLocked() const { return active && consent && authenticated; }

    /** Forgets the events, the ids and the pause; returns the upload in flight for the caller to cancel
        once the lock is released. */
    Control clearLocked()
    {
        // Any upload already running now fails its generation check and leaves the fresh queue
        // alone.
        ++generation;
        auto detached = std::move (request);
        request = nullptr;
        uploading = false;
        queue.clear();
        clientId.clear();
        sessionId.clear();
        clientIdCreatedMs = sessionStartedMs = nextAttemptMs = 0;
        failures = 0;
        return detached;
    }

    // The client id is kept unless it is absent or 30 days old, while the session id is renewed on
    // every call. For example, with clientIdCreatedMs 0 and now 2592000000, the client id is
    // replaced too.
    void rotateLocked (juce::int64 now)
    {
        if (clientId.isEmpty() || now - clientIdCreatedMs >= clientIdLifetimeMs)
        {
            clientId = newId();
            clientIdCreatedMs = now;
        }
        sessionId = newId();
        sessionStartedMs = now;
    }

    void dropExpiredLocked (juce::int64 now)
    {
        // The queue is in arrival order, so expiry stops at the first event younger than 15
        // minutes.
        while (! queue.empty() && now - queue.front().queuedAtMs >= eventLifetimeMs)
            queue.pop_front();
    }

    /** False when the queue is full and the event was dropped. */
    bool queueLocked (const juce::String& name, const juce::var& props, juce::int64 now)
    {
        // While a batch is in flight its result removes the sent events from the front by count, so
        // nothing may leave the front meanwhile.
        if (! uploading)
            dropExpiredLocked (now);

        if (queue.size() >= largestQueue)
            return false;

        // The props are cloned, so the queued event does not share the caller's object.
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", eventId());
        object->setProperty ("name", name);
        object->setProperty ("props", props.clone());
        queue.push_back ({ juce::var (object), now });
        return true;
    }

    void removeSentLocked (size_t count)
    {
        // Pops from the front because flush took the batch from there, and nothing else leaves the
        // front while uploading is set.
        for (size_t i = 0; i < count && ! queue.empty(); ++i)
            queue.pop_front();
    }

    /** Applies the answer to a batch of `count` events. */
    void applyLocked (const Response& response, size_t count, juce::int64 now)
    {
        // Success needs a 202 whose JSON has non-negative integers accepted and duplicates that
        // add up to the batch size. With count 10, accepted 8 and duplicates 2 pass; accepted 8
        // and duplicates 1 fail.
        const auto& accepted = response.json["accepted"];
        const auto& duplicates = response.json["duplicates"];
        // The sum is taken in 64 bits, so two large ints cannot overflow before the comparison.
        const bool counted = jsonKind::isInt (accepted) && jsonKind::isInt (duplicates) && jsonKind::toInt (accepted) >= 0
                          && jsonKind::toInt (duplicates) >= 0
                          && static_cast<juce::int64> (jsonKind::toInt (accepted)) + jsonKind::toInt (duplicates)
                                 == static_cast<juce::int64> (count);

        if (response.status == 202 && ! response.rejected && ! response.networkFailed && counted)
        {
            removeSentLocked (count);
            failures = 0;
            nextAttemptMs = 0;
            return;
        }

        const auto status = response.status;
        // Statuses 400, 401, 413 and 415 drop the batch at once. Because of the short-circuit,
        // ++failures runs only for other failures, and the third such failure also drops the
        // batch.
        if (status == 400 || status == 401 || status == 413 || status == 415 || ++failures >= failuresBeforeDrop)
        {
            removeSentLocked (count);
            failures = 0;
            nextAttemptMs = now + pauseAfterDropMs;
            return;
        }

        // failures is 1 or 2 here, giving 30 s or 60 s. A Retry-After value is clamped to 0 to
        // 3600 s and wins when it is larger: failures 2 with Retry-After 120 waits 120 s.
        const auto backoffSeconds = firstRetrySeconds << (failures - 1);
        const auto retryAfterSeconds = std::min (std::max (response.retryAfterSeconds, 0), longestRetryAfterSeconds);
        nextAttemptMs = now + 1000 * std::max (backoffSeconds, static_cast<juce::int64> (retryAfterSeconds));
    }

    // Runs on the detached worker and keeps Impl alive through self. The send function is copied
    // under the lock and called without it, so the message thread is not blocked during the
    // request. An exception from send counts as a failed response.
    static void upload (std::shared_ptr<Impl> self, Control control, juce::int64 g, juce::String body, size_t count)
    {
        SendFunction sendCopy;
        {
            const std::lock_guard lock (self->mutex);
            if (! self->enabledLocked() || self->generation != g || control->cancelled.load())
                return;
            sendCopy = self->send;
        }

        Response response = Response::failed();
        if (sendCopy)
        {
            try
            {
                response = sendCopy (body, control);
            }
            catch (...)
            {
                response = Response::failed();
            }
        }

        const std::lock_guard lock (self->mutex);
        // Checked again after the send. If analytics were disabled, cleared or cancelled
        // meanwhile, the answer is discarded.
        if (! self->enabledLocked() || self->generation != g || control->cancelled.load())
            return;

        self->uploading = false;
        self->request = nullptr;
        // Pauses are measured from the time the answer arrived.
        self->applyLocked (response, count, self->clock());
    }
};

// The single live instance that the static operations reach; a newer instance replaces it.
UsageAnalytics* UsageAnalytics::active = nullptr;

UsageAnalytics::UsageAnalytics (SendFunction send) : UsageAnalytics (std::move (send), Options {}) {}

UsageAnalytics::UsageAnalytics (SendFunction send, Options options)
    : impl (std::make_shared<Impl> (std::move (send), std::move (options)))
{
    active = this;
    if (impl->automaticFlush)
        startTimer (uploadIntervalMs);
}

UsageAnalytics::~UsageAnalytics()
{
    stopTimer();
    // Cleared only when it still points here, so destroying a replaced instance leaves the newer
    // one reachable.
    if (active == this)
        active = nullptr;

    Control detached;
    {
        const std::lock_guard lock (impl->mutex);
        // With active false, a running upload discards its answer even though Impl lives on
        // through the worker's shared_ptr.
        impl->active = false;
        detached = impl->clearLocked();
    }
    cancel (detached);
}

bool UsageAnalytics::record (const juce::String& name, const juce::var& props)
{
    // Validation runs before any lock is taken; a schema failure is refused even while analytics
    // are enabled.
    if (! onMessageThread() || active == nullptr || ! validEvent (name, props))
        return false;

    auto& impl = *active->impl;
    Control detached;
    bool queued = false;
    {
        const std::lock_guard lock (impl.mutex);
        if (! impl.enabledLocked())
            return false;

        const auto now = impl.clock();
        // A new session starts when there is none, 30 minutes after its start (not after the last
        // event), or once the client id is 30 days old.
        const bool newSession = impl.sessionId.isEmpty() || now - impl.sessionStartedMs >= sessionLifetimeMs
                             || now - impl.clientIdCreatedMs >= clientIdLifetimeMs;
        if (newSession)
        {
            // The old session's events go, but the installation run keeps its client id for 30 days.
            const auto clientId = impl.clientId;
            const auto clientIdCreatedMs = impl.clientIdCreatedMs;
            // Clearing bumps the generation, so a batch still in flight from the old session is
            // discarded.
            detached = impl.clearLocked();
            impl.clientId = clientId;
            impl.clientIdCreatedMs = clientIdCreatedMs;
            impl.rotateLocked (now);
            // The queue was just cleared, so app_session_start always fits ahead of the event.
            impl.queueLocked ("app_session_start", juce::var (new juce::DynamicObject()), now);
        }
        queued = impl.queueLocked (name, props, now);
    }
    cancel (detached);
    return queued;
}

bool UsageAnalytics::record (const juce::String& name)
{
    return record (name, juce::var (new juce::DynamicObject()));
}

bool UsageAnalytics::validEvent (const juce::String& name, const juce::var& props)
{
    // Properties must be an object, even when the rule lists none.
    auto* object = props.getDynamicObject();
    if (object == nullptr)
        return false;

    for (const auto& rule : schema())
    {
        if (name != rule.name)
            continue;

        const auto& values = object->getProperties();
        // The key count must equal the rule's count, so workspace_open with {instrument: "bass"}
        // passes but the same with one extra key fails.
        if (values.size() != static_cast<int> (rule.properties.size()))
            return false;

        for (const auto& property : rule.properties)
        {
            const auto* value = values.getVarPointer (property.key);
            if (value == nullptr || ! allowedValue (*value, property.allowed))
                return false;
        }
        return true;
    }
    // Names not in the schema are refused.
    return false;
}

juce::var UsageAnalytics::properties (std::initializer_list<std::pair<const char*, juce::String>> pairs)
{
    auto* object = new juce::DynamicObject();
    // setProperty replaces, so a repeated key keeps its last value.
    for (const auto& [key, value] : pairs)
        object->setProperty (key, value);
    return juce::var (object);
}

// For n = 6 this gives "5_8" for nodes and "5_plus" for parallel splits. Zero or negative counts
// give "0", and node counts above 32 still give "17_32".
juce::String UsageAnalytics::countBucket (int n, bool parallel)
{
    if (n < 1)
        return "0";
    if (parallel)
        return n == 1 ? "1" : n <= 4 ? "2_4" : "5_plus";
    return n <= 4 ? "1_4" : n <= 8 ? "5_8" : n <= 16 ? "9_16" : "17_32";
}

void UsageAnalytics::chooseConsent (bool consent)
{
    if (onMessageThread() && active != nullptr)
        active->setConsent (consent);
}

bool UsageAnalytics::isEnabled()
{
    // Reports consent only; whether an account is signed in is not checked.
    return onMessageThread() && active != nullptr && active->consent();
}

void UsageAnalytics::setConsent (bool newConsent)
{
    if (! onMessageThread())
        return;

    bool previous;
    {
        const std::lock_guard lock (impl->mutex);
        previous = impl->consent;
        impl->consent = newConsent;
    }
    // readyChanged runs even when the value is unchanged, while the callback fires only on a real
    // change, after the lock is released.
    readyChanged();

    if (newConsent != previous && onConsentChanged)
        onConsentChanged (newConsent);
}

bool UsageAnalytics::consent() const
{
    const std::lock_guard lock (impl->mutex);
    return impl->consent;
}

void UsageAnalytics::setAuthenticated (bool authenticated)
{
    if (! onMessageThread())
        return;

    {
        const std::lock_guard lock (impl->mutex);
        impl->authenticated = authenticated;
    }
    readyChanged();
}

void UsageAnalytics::logout()
{
    if (! onMessageThread())
        return;

    bool wasConsenting;
    {
        const std::lock_guard lock (impl->mutex);
        wasConsenting = impl->consent;
        impl->consent = false;
    }
    // Consent goes first, so this readyChanged already clears the queue and ids before
    // setAuthenticated runs its own.
    readyChanged();

    if (wasConsenting && onConsentChanged)
        onConsentChanged (false);

    setAuthenticated (false);
}

void UsageAnalytics::readyChanged()
{
    if (! onMessageThread())
        return;

    Control detached;
    {
        const std::lock_guard lock (impl->mutex);
        // Enabled with no session: a session starts with app_session_start. Disabled: everything
        // is cleared, even if it was already clear, which still bumps the generation.
        if (impl->enabledLocked())
        {
            if (impl->sessionId.isEmpty())
            {
                const auto now = impl->clock();
                impl->rotateLocked (now);
                impl->queueLocked ("app_session_start", juce::var (new juce::DynamicObject()), now);
            }
        }
        else
        {
            detached = impl->clearLocked();
        }
    }
    cancel (detached);
}

UsageAnalytics::Snapshot UsageAnalytics::snapshot() const
{
    const std::lock_guard lock (impl->mutex);
    return { impl->consent, impl->authenticated, impl->uploading, static_cast<int> (impl->queue.size()),
             impl->clientId, impl->sessionId, impl->failures };
}

// Only one upload runs at a time. Sent events stay queued until applyLocked removes them, so a
// failed batch is resent from the same front.
void UsageAnalytics::flush()
{
    if (! onMessageThread())
        return;

    auto control = std::make_shared<RequestControl>();
    juce::String body;
    size_t count = 0;
    juce::int64 g = 0;
    {
        const std::lock_guard lock (impl->mutex);
        const auto now = impl->clock();
        if (! impl->enabledLocked() || impl->uploading || now < impl->nextAttemptMs || impl->queue.empty())
            return;

        impl->dropExpiredLocked (now);
        if (impl->queue.empty())
            return;

        // With 23 queued, a batch of 10 goes now and the other 13 wait for later ticks.
        count = std::min (impl->queue.size(), largestBatch);
        juce::Array<juce::var> events;
        for (size_t i = 0; i < count; ++i)
            events.add (impl->queue[i].object);

        auto* batch = new juce::DynamicObject();
        batch->setProperty ("version", 1);
        // Reached only while enabled, so the body always states consent.
        batch->setProperty ("consent", true);
        batch->setProperty ("clientId", impl->clientId);
        batch->setProperty ("sessionId", impl->sessionId);
        batch->setProperty ("events", events);
        body = Json::toText (juce::var (batch));

        // Ten events of the schema fit easily; a body this large means something is wrong with the queue
        // itself, so none of it is worth keeping.
        if (body.getNumBytesAsUTF8() > largestBody)
        {
            impl->queue.clear();
            return;
        }

        // Passes largestBody to the send function through the control.
        control->byteLimit = largestBody;
        impl->request = control;
        impl->uploading = true;
        // The worker compares this generation after sending to detect a clear.
        g = impl->generation;
    }

    // The worker gets its own shared_ptr to Impl, so Impl stays valid if this object is destroyed
    // while the request runs.
    std::thread (&Impl::upload, impl, std::move (control), g, std::move (body), count).detach();
}

void UsageAnalytics::timerCallback()
{
    // The timer runs only when automaticFlush was set at construction.
    flush();
}
} // namespace ombrel
