#pragma once

#include "services/AccountCredentialStore.h"
#include "services/QuillbeckAccount.h"
#include "services/ServiceConfig.h"
#include "services/ServiceTransport.h"
#include "ServiceTestValues.h"
#include "support/MemoryStore.h"
#include "support/ServiceStub.h"
#include "support/Snapshot.h"

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <vector>

/** Stores, request functions and records for driving the account against the loopback peer. */
namespace korvane::test::account
{
using ombrel::AccountCredentialStore;
using ombrel::QuillbeckAccount;
using ombrel::QuillbeckAccountSession;
using Status = ombrel::QuillbeckAccountStatus;

constexpr juce::int64 dayMs = 86400000;

using korvane::test::MemoryStore;

/** A store whose chosen operations fail with their own texts. */
class FailingStore : public MemoryStore
{
public:
    using MemoryStore::MemoryStore;
    bool failLoad = false, failSave = false, failClear = false;

    juce::Result load (juce::String& text) override
    {
        return failLoad ? juce::Result::fail ("load failed here") : MemoryStore::load (text);
    }
    juce::Result save (const juce::String& text) override
    {
        return failSave ? juce::Result::fail ("save failed here") : MemoryStore::save (text);
    }
    juce::Result clear() override
    {
        return failClear ? juce::Result::fail ("clear failed here") : MemoryStore::clear();
    }
};

/** A store whose chosen operations wait until the test opens the latch (or the store goes away). */
class LatchStore : public MemoryStore
{
public:
    using MemoryStore::MemoryStore;
    bool blockLoad = false, blockSave = false, blockClear = false;

    ~LatchStore() override { open(); }

    void open()
    {
        const std::lock_guard lock (latchMutex);
        opened = true;
        latch.notify_all();
    }

    /** True once a blocked call has entered the store. */
    bool entered() const
    {
        const std::lock_guard lock (latchMutex);
        return waiting;
    }

    juce::Result load (juce::String& text) override
    {
        wait (blockLoad);
        return MemoryStore::load (text);
    }
    juce::Result save (const juce::String& text) override
    {
        wait (blockSave);
        return MemoryStore::save (text);
    }
    juce::Result clear() override
    {
        wait (blockClear);
        return MemoryStore::clear();
    }

private:
    void wait (bool block)
    {
        if (! block)
            return;
        std::unique_lock lock (latchMutex);
        waiting = true;
        latch.wait_for (lock, std::chrono::seconds (30), [this] { return opened; });
    }

    mutable std::mutex latchMutex;
    std::condition_variable latch;
    bool opened = false, waiting = false;
};

/** "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC. */
inline juce::String isoDate (juce::int64 ms)
{
    const std::time_t seconds = static_cast<std::time_t> (ms / 1000);
    std::tm utc {};
    gmtime_r (&seconds, &utc);
    char text[96];
    std::snprintf (text, sizeof (text), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                   utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int> (ms % 1000));
    return text;
}

inline juce::String userJson (const juce::String& id = service_values::userId)
{
    return R"({"id":")" + id + R"(","username":"riffs","email":"riffs@example.com","displayName":"Riff Player","emailVerified":true,"avatarUrl":""})";
}

/** The account's clock for as long as this lives: moved by hand, so a session expires when a test says, not
    after a wait whose length a loaded machine decides. Put back to the system's clock at the end. */
struct AccountClock
{
    AccountClock() = default;
    ~AccountClock() { reset(); }
    AccountClock (const AccountClock&) = delete;
    AccountClock& operator= (const AccountClock&) = delete;

    /** From now on the account's clock reads `ms` (since 1970) where the system's reads the present moment. */
    void moveTo (juce::int64 ms) { QuillbeckAccount::setClockOffsetForTesting (ms - juce::Time::currentTimeMillis()); }
    void reset() { QuillbeckAccount::setClockOffsetForTesting (0); }
};

/** A saved session whose last check was ageMs ago and that expires seven days after it. */
inline QuillbeckAccountSession savedSession (juce::int64 ageMs)
{
    QuillbeckAccountSession session;
    session.token = service_values::token43;
    session.user.id = service_values::userId;
    session.user.username = "riffs";
    session.user.email = "riffs@example.com";
    session.user.displayName = "Riff Player";
    session.user.emailVerified = true;
    session.lastSuccessfulValidationMs = juce::Time::currentTimeMillis() - ageMs;
    session.expiresAtMs = session.lastSuccessfulValidationMs + 7 * dayMs;
    return session;
}

/** A check answer for the session's user and expiry. */
inline juce::String checkAnswer (const QuillbeckAccountSession& session)
{
    return R"({"user":)" + userJson() + R"(,"expiresAt":")" + isoDate (session.expiresAtMs) + "\"}";
}

/** A login answer with the given token, valid for a week. */
inline juce::String loginAnswer (const juce::String& token = service_values::token43)
{
    return R"({"token":")" + token + R"(","user":)" + userJson() + R"(,"expiresAt":")"
         + isoDate (juce::Time::currentTimeMillis() + 7 * dayMs) + "\"}";
}

inline juce::String errorAnswer (const juce::String& code)
{
    return R"({"error":{"code":")" + code + R"(","message":"no"}})";
}

/** Requests through the real transport to the peer, under the service's own host name. */
inline QuillbeckAccount::RequestFunction peerRequests (const ServiceStub& stub)
{
    const auto transport = std::make_shared<ombrel::account_detail::ServiceTransport> (
        ombrel::platform::HttpsClient::Options { stub.caFile().getFullPathName().toStdString(), stub.connectTo() });
    return [transport] (const juce::URL& url, const juce::String& method, const juce::String& body,
                        const juce::String& token, const QuillbeckAccount::Control& control) {
        return transport->perform (url, method, body, token, control);
    };
}

/** Requests through the real transport to a port where nothing listens: no server at all. */
inline QuillbeckAccount::RequestFunction noServer()
{
    const auto host = ombrel::serviceOrigin().fromFirstOccurrenceOf ("://", false, false);
    const auto transport = std::make_shared<ombrel::account_detail::ServiceTransport> (ombrel::platform::HttpsClient::Options {
        {}, { (host + ":443:127.0.0.1:9").toStdString() } });
    return [transport] (const juce::URL& url, const juce::String& method, const juce::String& body,
                        const juce::String& token, const QuillbeckAccount::Control& control) {
        return transport->perform (url, method, body, token, control);
    };
}

/** How many requests for path the peer has logged. */
inline int requestsTo (const ServiceStub& stub, const juce::String& path)
{
    int n = 0;
    for (const auto& r : stub.requests())
        n += r["path"].toString() == path ? 1 : 0;
    return n;
}

/** The last request for path the peer logged; void when none. */
inline juce::var lastRequestTo (const ServiceStub& stub, const juce::String& path)
{
    juce::var found;
    for (const auto& r : stub.requests())
        if (r["path"].toString() == path)
            found = r;
    return found;
}

/** Every state the account delivers, in order. */
struct StateLog
{
    explicit StateLog (QuillbeckAccount& account)
    {
        account.setStateCallback ([log = states] (const QuillbeckAccount::State& s) { log->push_back (s); });
    }

    /** Pumps the message loop until a state other than busy arrives after index `from`. */
    bool waitSettled (size_t from = 0, int ms = 10000) const
    {
        return pumpMessagesUntil ([this, from] {
            for (size_t i = from; i < states->size(); ++i)
                if ((*states)[i].status != Status::busy)
                    return true;
            return false;
        }, ms);
    }

    bool waitFor (const std::function<bool (const QuillbeckAccount::State&)>& match, int ms = 10000) const
    {
        return pumpMessagesUntil ([this, &match] { return ! states->empty() && match (states->back()); }, ms);
    }

    const QuillbeckAccount::State& last() const { return states->back(); }

    std::shared_ptr<std::vector<QuillbeckAccount::State>> states = std::make_shared<std::vector<QuillbeckAccount::State>>();
};

/** Runs the message loop for a while with no condition, to show that nothing more arrives. */
inline void settle (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}
} // namespace korvane::test::account
