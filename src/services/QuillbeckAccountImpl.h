#pragma once

#include "QuillbeckAccount.h"
#include "platform/SecureBytes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ombrel
{
/** A lock whose waits are bounded, usable with std::unique_lock. It does what std::timed_mutex does, but
    through a condition variable: the standard library's timed lock goes through a call that the thread
    checker cannot see, so it reported every release as an unlock of an unlocked mutex. */
class BoundedWaitLock
{
public:
    template <typename Rep, typename Period>
    bool try_lock_for (std::chrono::duration<Rep, Period> limit)
    {
        std::unique_lock lock (mutex);
        if (! released.wait_for (lock, limit, [this] { return ! held; }))
            return false;
        held = true;
        return true;
    }

    void unlock()
    {
        {
            const std::lock_guard lock (mutex);
            held = false;
        }
        released.notify_one();
    }

private:
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
};

/** The account's shared state. Worker threads, timers, posted messages and lent request functions hold
    their own references, so it outlives the account object for as long as any of them runs.

    A result of operation g is current while `active` is set and `generation` equals g. Every worker tests
    this before each step that changes something, and every step that publishes tests it again.
    `stateMutex` is never held while a request runs, the store is called or a listener runs. */
struct QuillbeckAccount::Impl : std::enable_shared_from_this<QuillbeckAccount::Impl>
{
    Impl (std::shared_ptr<AccountCredentialStore> store, RequestFunction request, int storageDeadlineMs);

    std::shared_ptr<AccountCredentialStore> store;
    RequestFunction request;
    int storageDeadlineMs;

    mutable std::mutex stateMutex; ///< guards the two controls, state, session and stateCallback
    BoundedWaitLock storageMutex; ///< one store call at a time, each wait bounded by storageDeadlineMs
    std::atomic<std::uint64_t> generation { 0 };
    std::atomic<std::uint64_t> operationGeneration { 0 }; ///< changed only by starting an operation
    std::atomic<std::uint64_t> settledGeneration { 0 };   ///< the last operation that published beyond busy
    std::atomic<bool> active { true };
    Control currentRequest;
    Control profileRequest;
    std::atomic<std::uint64_t> profileGeneration { 0 };
    State state;
    QuillbeckAccountSession session;
    std::function<void (const State&)> stateCallback;

    bool isCurrent (std::uint64_t g) const noexcept { return active.load() && generation.load() == g; }

    /** Begins an operation: a new generation and control, the old controls cancelled, busy published. */
    std::uint64_t start (const juce::String& message);

    /** Delivers the state on the message thread while g is still current there. */
    void publish (std::uint64_t g, const State& state);

    /** Fails operation g with message when it has published nothing but busy within the deadline. */
    void armStorageGateDeadline (std::uint64_t g, const juce::String& message);

    /** Takes the session into memory and publishes it signed in (or offline). */
    void authenticate (std::uint64_t g, const QuillbeckAccountSession& session, bool offline, const juce::String& message);

    /** Signs in at once, then saves the session within the deadline, warning while it is not saved. */
    void persistAndAuthenticate (std::uint64_t g, QuillbeckAccountSession session);

    juce::Result save (std::uint64_t g, const QuillbeckAccountSession& session);

    /** Republishes the in-memory session signed in with a new message (empty withdraws a warning). */
    void persistenceWarning (std::uint64_t g, const juce::String& message);

    juce::Result erase (std::uint64_t g);

    /** Removes the saved session unless a later operation started; cancelling does not stop it. */
    juce::Result eraseForLogout (std::uint64_t g);

    /** The restore's worker: load, parse, check with the service, decide. */
    void restore (std::uint64_t g, Control control);

    /** The sign-in's worker. The password is wiped here. */
    void signIn (std::uint64_t g, juce::String user, platform::SecureBytes password, Control control);

    /** What one profile refresh works on, taken when it starts. */
    struct ProfileRefresh
    {
        std::uint64_t g = 0; ///< the operation generation, not advanced by a refresh
        std::uint64_t p = 0; ///< the refresh's own profile generation
        QuillbeckAccountSession session;
        bool wasOffline = false;
        Control control;
        std::function<void (const QuillbeckAccountProfile&)> onProfile;
        juce::String cursor;
    };

    /** A refresh may still publish and deliver: no operation, later refresh or cancel has overtaken it. */
    bool isProfileCurrent (const ProfileRefresh& refresh) const noexcept;

    /** The refresh's worker: check the session, then fetch progress and avatar, then deliver. */
    void refreshProfile (ProfileRefresh refresh);

    /** The service refused the session during a refresh: forget it and sign out. */
    void expireFromRefresh (const ProfileRefresh& refresh);

    /** Posts the profile; the message thread calls back only while the refresh is still current. */
    void deliverProfile (ProfileRefresh& refresh, QuillbeckAccountProfile profile);

    /** Calls the request function with a token held in secure bytes, and wipes every copy it made. */
    Response requestWithToken (const juce::URL& url, const juce::String& method, const platform::SecureBytes& body,
                               const platform::SecureBytes& token, const Control& control) const;

    /** Under stateMutex: the session may be lent to another service now. */
    bool canLendLocked (juce::int64 nowMs) const;
};
} // namespace ombrel
