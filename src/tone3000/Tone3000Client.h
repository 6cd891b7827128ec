#pragma once

#include "Tone3000.h"

#include "model/Product.h"
#include "platform/HttpsClient.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace ombrel
{
/** The TONE3000 service as the browser panel uses it: HTTP, the bearer session, the sign-in's loopback
    callback and the catalogue, tone and model operations, run on the client's own worker thread.

    One operation runs at a time. The owner starts it on the message thread after beginOperation(), and
    its results reach the Listener on the message thread, only while that operation is still the
    current one: abandonOperation(), a newer operation or the client's end drop them unseen.

    Everything is message-thread only unless its comment says otherwise. */
class Tone3000Client : private juce::Thread
{
public:
    /** The catalogue filters. */
    struct SearchFilters
    {
        juce::String creator, makeModel, tag, modelSize;
        bool calibratedOnly = false;
        bool verifiedOnly = false;
    };

    /** A tone to load: its id, the category's format and the preferred collection (1 or 2). */
    struct ToneRequest
    {
        juce::String toneId;
        bool ir = false;
        int collection = 2;
    };

    /** A catalogue page: the search, or one of the discovery lists (1 creators, 2 favourites, 3
        downloads, 4 own tones); fetchCreatorProfile first looks up filters.creator's profile. */
    struct CatalogRequest
    {
        juce::String query;
        int page = 1;
        bool ir = false, pedal = false;
        int collection = 2;
        int sort = 0;
        juce::String gear;
        SearchFilters filters;
        int list = 0;
        bool fetchCreatorProfile = false;
    };

    /** The model of an audition: models[index] of the tone, in the category's format. */
    struct ModelRequest
    {
        juce::var models;
        int index = -1;
        juce::var tone;
        bool ir = false;
    };

    /** A loaded tone: its record, artwork, creator avatar and the models usable in its category;
        diagnosticWritten when none was usable and the support diagnostic was saved. */
    struct ToneDetail
    {
        juce::var record;
        juce::Image artwork, avatar;
        juce::Array<juce::var> compatible;
        bool diagnosticWritten = false;
    };

    /** The account a previous panel of this process left signed in. */
    struct RememberedAccount
    {
        Tone3000Viewer viewer;
        juce::Image avatar;
    };

    /** Receives the results of the current operation, on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The sign-in's callback has arrived; the token exchange follows. */
        virtual void signInCallbackArrived() = 0;
        /** The sign-in has a session and the user's profile (the account is remembered already). */
        virtual void accountSignedIn (const Tone3000Viewer& viewer, const juce::Image& avatar) = 0;
        /** A sign-in without tone selection has ended. */
        virtual void signInCompleted() = 0;
        virtual void catalogPageArrived (const juce::Array<juce::var>& rows, int totalPages) = 0;
        /** The profile of the creator whose captures the catalogue lists. */
        virtual void creatorProfileArrived (const juce::var& creator, const juce::Image& avatar) = 0;
        virtual void toneArrived (const ToneDetail& detail, bool auditionWhenReady) = 0;
        /** The audition's model is in the tone cache. */
        virtual void modelReady (const juce::File& file, const juce::String& name) = 0;
        /** The operation failed; status is the HTTP status of a failure that is an answer, else 0. */
        virtual void operationFailed (const juce::String& message, int status) = 0;
    };

    /** clientOptions reach the HTTPS client; the application passes none (the system's trust anchors
        and the real hosts), tests point it at a loopback peer. The listener must outlive the client. */
    Tone3000Client (Listener& listener, juce::String clientId, ProductFlavor flavor,
                    platform::HttpsClient::Options clientOptions = {});
    /** Cancels the running operation and waits for the worker. */
    ~Tone3000Client() override;

    const juce::String& clientId() const noexcept { return publicClientId; }
    void setClientId (const juce::String& id) { publicClientId = id; }

    //==============================================================================
    // Operations.
    /** Makes a new operation the current one; returns its id. */
    uint64_t beginOperation();
    /** No result of the operation now running or posted is delivered any more. */
    void abandonOperation() { ++generation; }
    /** The id results are delivered for: equal to an operation's id while it is current. */
    uint64_t currentGeneration() const noexcept { return generation.load(); }
    /** Whether the worker still runs (an abandoned operation may still be ending). */
    bool isWorking() const { return isThreadRunning(); }
    /** Blocks until the worker has ended, at most timeoutMs; true when it has. Its results are then
        queued on the message thread, not yet delivered. */
    bool waitForWorker (int timeoutMs) const { return waitForThreadToExit (timeoutMs); }

    /** Waits for the sign-in's callback, exchanges its code for a session and reads the profile; with
        signInOnly false then loads the chosen tone in the format and collection of `tone` (its id
        comes from the callback). Needs prepareSignIn() first. */
    void startSignIn (bool signInOnly, ToneRequest tone);
    void startCatalog (CatalogRequest request);
    void startToneLoad (ToneRequest tone, bool auditionWhenReady);
    /** Puts the model in the tone cache (reusing an intact cached copy) with its source sidecar. */
    void startModelDownload (ModelRequest request);

    /** Asks the worker to stop and cancels its transfer. The callback listener is closed here only when
        no worker runs: a running worker closes it itself within one wait, and closing it under that
        wait would race. */
    void cancel();
    /** Cancels, then waits for the worker to end: afterwards no result is delivered. */
    void stop();

    /** Delivers `result` to the listener on the message thread if the operation current now is still
        current then. Any thread. */
    void post (std::function<void (Listener&)> result);

    //==============================================================================
    // Sign-in.
    /** Opens the loopback callback listener and makes the PKCE verifier and state; returns the failure
        text, or empty when ready. */
    juce::String prepareSignIn();
    /** The authorize page of the prepared sign-in: sign-in only, or a tone selection in a category. */
    juce::URL authorizePage (bool signInOnly, bool ir, const juce::String& gear, int collection) const;
    /** The prepared sign-in's loopback callback address; empty when none is prepared. */
    const juce::String& redirectUri() const noexcept { return callbackAddress; }
    const juce::String& oauthState() const noexcept { return state; }
    const juce::String& codeVerifier() const noexcept { return verifier; }
    /** Hands the running sign-in a callback seen by the embedded browser; false when the state does
        not match. */
    bool acceptBrowserCallback (const juce::String& url);
    /** Drops a callback that arrived and was not yet taken. */
    void discardCallback();
    /** Forgets the prepared sign-in and closes its listener; only while no worker runs. */
    void endSignIn();
    /** How long a sign-in waits for its callback. */
    void setCallbackWait (double ms) { callbackWaitMs = ms; }

    //==============================================================================
    // The session and the account remembered for the next panel of this process.
    const Tone3000Session& session() const noexcept { return tokens; }
    void useSession (const Tone3000Session& session) { tokens = session; }
    void forgetSession() { tokens = {}; }
    /** Takes over the remembered account's session; returns its user, or nothing when none is kept. */
    std::optional<RememberedAccount> resumeRememberedAccount();
    /** Remembers this user with the present session, when there is one. */
    void rememberAccount (const Tone3000Viewer& viewer, const juce::Image& avatar) const;
    static void storeRememberedAccount (const Tone3000Session& session, const std::optional<Tone3000Viewer>& viewer,
                                        const juce::Image& avatar);
    static void forgetRememberedAccount();

    //==============================================================================
    // The HTTP layer: on the worker, or on a caller's own thread while no worker runs. Failures throw
    // a tone3000_detail::HttpFailure (an answer or no connection) or a juce::String.
    juce::var request (const juce::URL& url, const juce::String& method, const juce::String& bearer);
    /** A GET with the session's bearer, refreshed first when due and once more after a 401. */
    juce::var authenticatedRequest (const juce::URL& url);
    /** Downloads a model (a NAM model unless ir) to target. httpStatus, when given, receives the
        status of a failure that is an HTTP answer (else 0). Never throws. */
    juce::Result download (const juce::URL& modelURL, const juce::File& target, bool ir, int* httpStatus = nullptr);
    /** A PNG or WebP image within `limit` bytes from an ordinary public https host; invalid on any
        failure. Never throws. */
    juce::Image downloadImage (const juce::URL& url, size_t limit);
    /** Cancels the running transfer. Any thread. */
    void cancelNetwork();

    //==============================================================================
    // The service's rules: pure functions of their arguments and the TONE3000 origin.
    /** The "/callback?" text of a navigation to the redirect URI with the expected state, else empty. */
    static juce::String validatedBrowserCallback (const juce::String& url, const juce::String& redirectUri,
                                                  const juce::String& expectedState);
    /** One parameter of a "/callback?" text; empty when absent, repeated, or the text is malformed. */
    static juce::String callbackValue (const juce::String& callback, const juce::String& name);
    /** The S256 challenge of a PKCE verifier: base64url of its SHA-256, without padding. */
    static juce::String pkceChallenge (const juce::String& verifier);

    /** The model listing requests of a tone: one for cabinet IRs, else the preferred collection (1 or
        2) first and then the other. None for an invalid tone id. */
    static juce::Array<juce::URL> modelListingURLs (const juce::String& toneId, bool ir, int preferredCollection);
    /** The listed models usable in the category, in order; the first of each id wins. */
    static juce::Array<juce::var> compatibleModels (const juce::Array<juce::var>& models, const juce::String& toneId, bool ir);
    /** The support diagnostic of a tone's listing: counts over all models, samples of the first 12. */
    static juce::var modelSelectionDiagnostic (const juce::Array<juce::var>& models, const juce::String& toneId, bool ir);
    /** Whether a model may be downloaded from this URL: https on the web host, the model's own id and
        one of the download path shapes. The model id may be empty. */
    static bool validModelURL (const juce::URL& url, const juce::String& modelId);
    /** The reusable cached file of a model (intact, with its sidecar for the same version and
        content), or a default file. */
    static juce::File cachedModel (const juce::File& folder, const juce::var& model, bool ir);
    /** The display and file name of a model: its name without folder parts, legal, with the
        category's extension. */
    static juce::String modelFileName (const juce::String& name, bool ir);
    /** The edition's tone cache folder; not created. */
    static juce::File cacheDirectory (ProductFlavor flavor);

    // The catalogue's requests.
    static juce::URL searchURL (const juce::String& query, int page, bool irMode, bool zododMode, int architecture, int sort,
                                const juce::String& gear);
    static juce::URL filteredSearchURL (const juce::String& query, int page, bool irMode, bool zododMode, int architecture,
                                        int sort, const juce::String& gear, const SearchFilters& filters);
    static juce::URL discoveryURL (int list, const juce::String& query, int page, const juce::String& gear);

private:
    void run() override;
    void startWorker (std::function<void()> job);
    platform::HttpsClient::Transfer* openStream (platform::HttpsClient::Request request);
    void refreshSession (bool force);

    // The operations' work, on the worker.
    void runSignIn (bool signInOnly, const ToneRequest& tone);
    void runCatalog (const CatalogRequest& request);
    void loadTone (const ToneRequest& tone, bool auditionWhenReady);
    void runModelDownload (const ModelRequest& request);

    Listener& listener;
    platform::HttpsClient httpClient;
    juce::String publicClientId;
    const ProductFlavor flavor; ///< whose tone cache the downloads fill
    Tone3000Session tokens;

    std::atomic<uint64_t> generation { 0 };
    std::atomic<uint64_t> operationId { 0 };
    std::function<void()> job; ///< the worker's operation; set while no worker runs

    juce::CriticalSection networkLock;
    std::unique_ptr<platform::HttpsClient::Transfer> activeStream; ///< the running or last transfer

    juce::StreamingSocket callbackListener;
    juce::CriticalSection callbackLock;
    juce::String receivedCallback;
    juce::String verifier, state, callbackAddress;
    double callbackWaitMs = 300000.0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Tone3000Client)
    // Made on the message thread, before any worker could post through it.
    const juce::WeakReference<Tone3000Client> self { this };

    JUCE_DECLARE_NON_COPYABLE (Tone3000Client)
};
} // namespace ombrel
