#pragma once

#include "ServiceTransport.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

namespace ombrel
{
/** Optional usage events, uploaded to the maker's service while the user agrees to it.

    Events come from a fixed schema of eight names whose properties are strings from fixed lists;
    anything else is refused. Nothing is queued unless the user has consented and an account is signed
    in. Events live in memory only: nothing about the user is ever written to disk, and whatever is still
    queued when the application quits is lost.

    The owner creates the one instance with the account's analytics request function; every other part
    of the application records through the static record(), which reaches that instance. A 10-second
    timer uploads queued events in batches of at most 10 on a short-lived worker thread.

    Every operation except consent() and snapshot() acts only on the message thread: called elsewhere,
    or with no message manager, it does nothing and answers false. */
class UsageAnalytics : private juce::Timer
{
public:
    /** Posts one batch body and blocks until the answer; the account lends it (analyticsRequester). */
    using SendFunction = std::function<account_detail::Response (const juce::String& body,
                                                                 const std::shared_ptr<account_detail::RequestControl>&)>;

    struct Options
    {
        std::function<juce::int64()> clock; ///< milliseconds; empty means juce::Time::currentTimeMillis
        bool automaticFlush = true;         ///< upload every 10 s on a timer
        std::function<juce::String()> eventId; ///< a new event's id; empty means a new lower-case UUID
    };

    /** A copy of the analytics state, taken under the lock. */
    struct Snapshot
    {
        bool consent = false;
        bool authenticated = false;
        bool uploading = false;
        int queued = 0;
        juce::String clientId;
        juce::String sessionId;
        int failures = 0;
    };

    /** Shared with the upload worker, so that a running upload outlives this object harmlessly. */
    struct Impl;

    explicit UsageAnalytics (SendFunction send);
    UsageAnalytics (SendFunction send, Options options);

    /** Forgets every queued event and drops the result of a running upload. */
    ~UsageAnalytics() override;

    UsageAnalytics (const UsageAnalytics&) = delete;
    UsageAnalytics& operator= (const UsageAnalytics&) = delete;

    /** Called on the message thread with the new value whenever consent changes, so the owner can store it. */
    std::function<void (bool)> onConsentChanged;

    /** The live instance, or null. Set by the constructor, cleared by the destructor; read on the message thread. */
    static UsageAnalytics* active;

    /** Queues an event of the schema while enabled (consent, a signed-in account, a live instance).
        True when the event was queued; false when it was refused, analytics are off or the queue was full. */
    static bool record (const juce::String& name, const juce::var& props);

    /** The same with an empty properties object. */
    static bool record (const juce::String& name);

    /** True when the name is one of the schema's and the properties are an object with exactly its keys,
        each a string among the allowed texts. Pure; any thread. */
    static bool validEvent (const juce::String& name, const juce::var& props);

    /** A new object with one string property per pair, in the given order. */
    static juce::var properties (std::initializer_list<std::pair<const char*, juce::String>> pairs);

    /** The "node_bucket" text for a count of effects, or the "parallel_bucket" text for a count of splits. */
    static juce::String countBucket (int n, bool parallel);

    /** The privacy switch: setConsent on the live instance; nothing without one. */
    static void chooseConsent (bool consent);

    /** The live instance's consent flag; false off the message thread or without an instance. */
    static bool isEnabled();

    /** The stored choice of the user; reports a change through onConsentChanged. */
    void setConsent (bool consent);

    /** The consent flag; any thread. */
    bool consent() const;

    /** Whether an account is signed in. */
    void setAuthenticated (bool authenticated);

    /** Signing out: consent is withdrawn (reported through onConsentChanged) and the account marked signed
        out, so the user opts in again after the next sign-in. */
    void logout();

    /** Starts a session when analytics just became enabled; forgets events and ids when they became disabled. */
    void readyChanged();

    /** Any thread. */
    Snapshot snapshot() const;

    /** Starts an upload of the oldest events when one is due. */
    void flush();

    void timerCallback() override;

private:
    std::shared_ptr<Impl> impl;
};
} // namespace ombrel
