/*
 * Runs each operation on the client's worker thread and keeps the process-wide remembered account.
 * beginOperation() raises the generation and records it as the running operation's id;
 * startWorker() stores the job and starts the thread, and run() executes it and turns every
 * exception into an operationFailed() post. post() delivers a result on the message thread only if
 * the generation still equals the id captured when it was posted, so abandonOperation(), a newer
 * operation or the client's end drop it. The account store is one static shared by every client of
 * the process and guarded by its own lock.
 */
#include "Tone3000Client.h"
#include "Tone3000Http.h"

namespace ombrel
{
using tone3000_detail::HttpFailure;

namespace
{
/** The last signed-in TONE3000 account of this process, so the next browser opens signed in. It is
    kept in memory only: the session's expiry is on the process's own clock. */
struct AccountStore
{
    // Guards the three fields below; the static store and forget functions take it too, from any
    // client.
    juce::CriticalSection lock;
    Tone3000Session session;
    std::optional<Tone3000Viewer> viewer;
    juce::Image avatar;
};

// A function-local static, made on first use and shared by every client of the process.
AccountStore& accountStore()
{
    static AccountStore account;
    return account;
}
} // namespace

Tone3000Client::Tone3000Client (Listener& listenerToUse, juce::String clientIdToUse, ProductFlavor flavorToUse,
                                platform::HttpsClient::Options clientOptions)
    : juce::Thread ("TONE3000 network"),
      listener (listenerToUse),
      httpClient (std::move (clientOptions)),
      publicClientId (clientIdToUse.trim()),
      flavor (flavorToUse)
{
}

Tone3000Client::~Tone3000Client()
{
    // Cleared only after stop() has waited for the worker, so no running request sees its session
    // change.
    stop();
    tokens = {};
}

void Tone3000Client::stop()
{
    abandonOperation();
    // The exit flag is raised before cancelNetwork(), so a transfer installed by openStream()
    // after the cancel still sees the flag under networkLock and cancels itself.
    signalThreadShouldExit();
    cancelNetwork();
    // The worker notices the exit request within one 200 ms wait and closes the listener itself; closing
    // it from here while the worker waits on it would race with that wait.
    stopThread (-1);
    // stopThread (-1) has returned, so no worker wait on the listener can be in progress.
    callbackListener.close();
}

//==============================================================================
uint64_t Tone3000Client::beginOperation()
{
    // Both counters take the same new value, e.g. 4 becomes 5, and post() delivers while the
    // generation is still 5; abandonOperation() then moves it to 6 and drops the rest.
    const auto id = ++generation;
    operationId = id;
    return id;
}

void Tone3000Client::startWorker (std::function<void()> work)
{
    // The job is written before the thread starts, and run() reads it on the worker.
    job = std::move (work);
    startThread();
}

void Tone3000Client::startSignIn (bool signInOnly, ToneRequest tone)
{
    // The job captures this; the destructor's stop() waits for the worker before the client goes
    // away.
    startWorker ([this, signInOnly, tone] { runSignIn (signInOnly, tone); });
}

void Tone3000Client::startCatalog (CatalogRequest request)
{
    startWorker ([this, request] { runCatalog (request); });
}

void Tone3000Client::startToneLoad (ToneRequest tone, bool auditionWhenReady)
{
    startWorker ([this, tone, auditionWhenReady] { loadTone (tone, auditionWhenReady); });
}

void Tone3000Client::startModelDownload (ModelRequest request)
{
    startWorker ([this, request] { runModelDownload (request); });
}

void Tone3000Client::cancel()
{
    signalThreadShouldExit();
    if (! isThreadRunning())
        callbackListener.close();
    cancelNetwork();
}

void Tone3000Client::post (std::function<void (Listener&)> result)
{
    // The id is read on the posting thread: after beginOperation() gives 5 and abandonOperation()
    // moves the generation to 6, a post still captures 5 and is dropped at delivery.
    const auto id = operationId.load();
    // The weak reference yields null once the client is destroyed, so a queued result never
    // touches a dead client.
    juce::MessageManager::callAsync ([weak = self, id, result = std::move (result)]
    {
        // A result of an operation that was cancelled or replaced meanwhile is dropped unseen.
        if (auto* client = weak.get(); client != nullptr && client->generation.load() == id)
            result (client->listener);
    });
}

void Tone3000Client::run()
{
    try
    {
        if (job)
            job();
    }
    catch (const HttpFailure& failure)
    {
        // A 429 gets its own retry advice in place of the failure's text; the status still travels
        // to the listener.
        const auto message = failure.status == 429 ? juce::String ("Request limit reached. Wait 30 seconds, then retry.")
                                                   : failure.message;
        post ([message, status = failure.status] (Listener& l) { l.operationFailed (message, status); });
    }
    catch (const juce::String& message)
    {
        // A thrown juce::String is already user-facing text; status 0 marks a failure that is not
        // an HTTP answer.
        post ([message] (Listener& l) { l.operationFailed (message, 0); });
    }
    catch (const std::exception&)
    {
        post ([] (Listener& l) { l.operationFailed ("The tone could not be loaded. Please retry.", 0); });
    }
    catch (...)
    {
        post ([] (Listener& l) { l.operationFailed ("The tone request failed. Please retry.", 0); });
    }
}

//==============================================================================
std::optional<Tone3000Client::RememberedAccount> Tone3000Client::resumeRememberedAccount()
{
    auto& store = accountStore();
    const juce::ScopedLock sl (store.lock);
    // A remembered account needs both a profile and a non-empty access token.
    if (! store.viewer.has_value() || store.session.accessToken.isEmpty())
        return std::nullopt;

    // This client takes over the stored session as its own tokens.
    tokens = store.session;
    return RememberedAccount { *store.viewer, store.avatar };
}

void Tone3000Client::rememberAccount (const Tone3000Viewer& viewer, const juce::Image& avatar) const
{
    // Without an access token nothing is stored, and the previously remembered account stays.
    if (tokens.accessToken.isNotEmpty())
        storeRememberedAccount (tokens, viewer, avatar);
}

void Tone3000Client::storeRememberedAccount (const Tone3000Session& session, const std::optional<Tone3000Viewer>& viewer,
                                             const juce::Image& avatar)
{
    auto& store = accountStore();
    const juce::ScopedLock sl (store.lock);
    // All three fields are replaced together under the lock; a nullopt viewer makes
    // resumeRememberedAccount() return nothing.
    store.session = session;
    store.viewer = viewer;
    store.avatar = avatar;
}

void Tone3000Client::forgetRememberedAccount()
{
    auto& store = accountStore();
    const juce::ScopedLock sl (store.lock);
    store.session = {};
    store.viewer.reset();
    store.avatar = {};
}
} // namespace ombrel
