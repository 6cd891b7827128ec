#include "Tone3000Http.h"
#include "Tone3000Panel.h"

#include "model/Json.h"
#include "platform/Sha256.h"
#include "services/UsageAnalytics.h"

#include <cmath>
#include <limits>

namespace ombrel
{
using tone3000_detail::HttpFailure;

namespace
{
constexpr double rateLimitBlockMs = 30000.0;
constexpr size_t avatarSizeLimit = 2097152;
constexpr int callbackHeadCharacters = 8192;
constexpr double callbackHeadMs = 1500.0;

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::String loopbackReply (bool valid)
{
    const juce::String status (valid ? "200 OK" : "400 Bad Request");
    const juce::String body (valid ? "Selection received. Quillbeck is opening automatically."
                                   : "Invalid callback. Return to Quillbeck and retry.");
    return "HTTP/1.1 " + status
         + "\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: "
         + juce::String (static_cast<int> (body.getNumBytesAsUTF8())) + "\r\n\r\n" + body;
}

/** The request line split at every single space, so a doubled space leaves an empty token. */
juce::StringArray requestLineTokens (const juce::String& line)
{
    juce::StringArray tokens;
    int start = 0;
    for (;;)
    {
        const auto space = line.indexOfChar (start, ' ');
        if (space < 0)
        {
            tokens.add (line.substring (start));
            return tokens;
        }
        tokens.add (line.substring (start, space));
        start = space + 1;
    }
}

/** A tone id of the callback: 1 to 20 decimal digits whose value as a signed 64-bit number is above 0. */
bool positiveToneId (const juce::String& id)
{
    if (id.isEmpty() || id.length() > 20 || ! id.containsOnly ("0123456789"))
        return false;

    // A value beyond the 64-bit range names no tone; it is refused rather than clamped.
    juce::int64 value = 0;
    for (const auto c : id)
    {
        const auto digit = static_cast<juce::int64> (c - '0');
        if (value > (std::numeric_limits<juce::int64>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return value > 0;
}
} // namespace

//==============================================================================
Tone3000Panel::OperationStatus& Tone3000Panel::statusOf (int kind)
{
    switch (kind)
    {
        case 2:  return auditionStatus;
        case 3:  return catalogStatus;
        case 4:  return detailStatus;
        default: return signInStatus;
    }
}

void Tone3000Panel::beginOperation (int kind)
{
    stopTimer();
    pendingAction = 0;
    operationKind = kind;
    busy = true;
    operationId = ++generation;

    auto& status = statusOf (kind);
    status.loading = true;
    status.message.clear();

    if (kind == 3)
    {
        catalogMessage.clear();
        if (signedIn)
            signInStatus.message.clear();
    }
    else if (kind == 1)
    {
        openedInSystemBrowser = false;
    }
    else if (kind == 4)
    {
        detailStatus.message.clear();
    }
    updateControls();
}

void Tone3000Panel::post (std::function<void (Tone3000Panel&)> result)
{
    const auto id = operationId;
    juce::MessageManager::callAsync ([weak = weakSelf, id, result = std::move (result)]
    {
        // A result of an operation that was cancelled or replaced meanwhile is dropped unseen.
        if (auto* component = weak.get())
        {
            auto& panel = static_cast<Tone3000Panel&> (*component);
            if (panel.generation.load() == id)
                result (panel);
        }
    });
}

void Tone3000Panel::finish (bool keepTryEnabled)
{
    busy = false;
    statusOf (operationKind).loading = false;
    browserShown = false;
    resized();
    repaint();
    updateControls();
    if (! keepTryEnabled)
        previewButton.setEnabled (false);
}

void Tone3000Panel::signOutInPanel()
{
    signedIn = false;
    viewer.reset();
    viewerAvatar = {};
    connectButton.setButtonText ("Connect account");
    clearRememberedAccount();

    // A refused session is not kept in memory either.
    session.accessToken.clear();
    session.refreshToken.clear();
    session.expiry = 0.0;
}

void Tone3000Panel::failOperation (const juce::String& message, int status)
{
    auto& slot = statusOf (operationKind);
    slot.loading = false;
    slot.message = message;
    if (operationKind == 3)
        catalogMessage = message;

    if (status == 401 || (status == 403 && (operationKind == 1 || operationKind == 3))
        || message.startsWith ("Session expired.") || message.startsWith ("TONE3000 returned an invalid session.")
        || message.startsWith ("TONE3000 returned an invalid account profile."))
        signOutInPanel();

    if (status == 429)
        nextSearchAt = requestBlockedUntil = requestClock() + rateLimitBlockMs;

    busy = false;
    slot.loading = false;
    browserShown = false;
    resized();
    repaint();
    updateControls();
    if (modelBox.getNumItems() == 0)
        previewButton.setEnabled (false);

    const bool ownScreen = operationKind == 1 || operationKind == 3;
    showStatus (ownScreen ? juce::String() : message, ! ownScreen);
    updateControls();
}

bool Tone3000Panel::requestRateLimited (int kind)
{
    const auto current = requestClock();
    if (current >= requestBlockedUntil)
        return false;

    stopTimer();
    pendingAction = 0;
    operationKind = kind;

    const auto seconds = std::max (1, static_cast<int> (std::ceil ((requestBlockedUntil - current) / 1000.0)));
    const auto text = "Request limit reached. Wait " + juce::String (seconds) + " seconds, then retry.";
    auto& slot = statusOf (kind);
    slot.loading = false;
    slot.message = text;
    if (kind == 3)
        catalogMessage = text;

    const bool ownScreen = kind == 1 || kind == 3;
    showStatus (ownScreen ? juce::String() : text, ! ownScreen);
    updateControls();
    return true;
}

//==============================================================================
void Tone3000Panel::run()
{
    const int kind = operationKind;
    try
    {
        if (kind == 1)
            runSignIn();
        else if (kind == 2)
            runAuditionDownload();
        else if (kind == 3)
            runCatalog();
        else if (kind == 4)
            loadTone (selectedToneId, true);
    }
    catch (const HttpFailure& failure)
    {
        const auto message = failure.status == 429 ? juce::String ("Request limit reached. Wait 30 seconds, then retry.")
                                                   : failure.message;
        post ([message, status = failure.status] (Tone3000Panel& p) { p.failOperation (message, status); });
    }
    catch (const juce::String& message)
    {
        post ([message] (Tone3000Panel& p) { p.failOperation (message, 0); });
    }
    catch (const std::exception&)
    {
        post ([] (Tone3000Panel& p) { p.failOperation ("The tone could not be loaded. Please retry.", 0); });
    }
    catch (...)
    {
        post ([] (Tone3000Panel& p) { p.failOperation ("The tone request failed. Please retry.", 0); });
    }
}

void Tone3000Panel::runSignIn()
{
    juce::String received;
    const auto deadline = now() + callbackWaitMs;

    while (! threadShouldExit() && now() < deadline)
    {
        {
            const juce::ScopedLock sl (callbackLock);
            received = std::exchange (receivedCallback, {});
        }
        if (received.isNotEmpty())
            break;

        if (callbackListener.waitUntilReady (true, 200) < 1)
            continue;
        std::unique_ptr<juce::StreamingSocket> connection (callbackListener.waitForNextConnection());
        if (connection == nullptr)
            continue;

        juce::MemoryOutputStream bytes;
        juce::String head;
        const auto start = now();
        while (head.length() < callbackHeadCharacters && now() - start < callbackHeadMs && ! threadShouldExit())
        {
            const auto ready = connection->waitUntilReady (true, 100);
            if (ready == 0)
                continue;
            char buffer[2048];
            const auto count = ready < 0 ? -1 : connection->read (buffer, static_cast<int> (sizeof (buffer)), false);
            if (count < 1)
                break;
            bytes.write (buffer, static_cast<size_t> (count));
            head = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getDataSize()));
            if (head.contains ("\r\n\r\n"))
                break;
        }

        const auto tokens = requestLineTokens (head.upToFirstOccurrenceOf ("\r\n", false, false));
        const bool valid = tokens.size() == 3 && tokens[0] == "GET" && tokens[1].startsWith ("/callback?")
                        && oauthState.isNotEmpty()
                        && tone3000_detail::constantTimeEquals (callbackValue (tokens[1], "state"), oauthState);
        if (valid)
            received = tokens[1];

        const auto reply = loopbackReply (valid);
        connection->write (reply.toRawUTF8(), static_cast<int> (reply.getNumBytesAsUTF8()));
        connection->close();
        connection.reset();

        if (received.isNotEmpty())
            break;
    }
    callbackListener.close();

    if (received.isEmpty())
        throw juce::String ("Sign-in cancelled or timed out. You can browse again.");

    post ([] (Tone3000Panel& p)
    {
        p.browserShown = false;
        p.resized();
        p.repaint();
        if (p.onBringToFront)
            p.onBringToFront();
    });

    if (callbackValue (received, "canceled") == "true" || callbackValue (received, "error").isNotEmpty())
        throw juce::String ("Tone selection was cancelled.");

    const auto code = callbackValue (received, "code");
    const auto toneId = callbackValue (received, "tone_id");
    if (code.isEmpty() || (! signInOnly && ! positiveToneId (toneId)))
        throw juce::String ("Invalid sign-in callback.");

    const auto reply = request (juce::URL (tone3000Origin() + "/api/v1/oauth/token")
                                    .withParameter ("grant_type", "authorization_code")
                                    .withParameter ("code", code)
                                    .withParameter ("code_verifier", codeVerifier)
                                    .withParameter ("redirect_uri", redirectUri)
                                    .withParameter ("client_id", clientId),
                                "POST", {});
    if (! session.accept (reply, now()))
        throw juce::String ("TONE3000 returned an invalid session. Browse to sign in again.");

    const auto user = authenticatedRequest (juce::URL (tone3000Origin() + "/api/v1/user"));
    juce::String reason;
    const auto parsed = Tone3000Viewer::parse (user, &reason);
    if (! parsed.has_value())
    {
        session = {};
        throw "TONE3000 returned an invalid account profile. " + reason + " (" + Tone3000Viewer::responseShape (user)
            + "). Reconnect to try again.";
    }

    const auto avatar = parsed->avatarURL.isNotEmpty() ? downloadImage (juce::URL (parsed->avatarURL), avatarSizeLimit)
                                                       : juce::Image();
    if (threadShouldExit())
        return;

    post ([viewerCopy = *parsed, avatar, access = session.accessToken, refresh = session.refreshToken,
           expiry = session.expiry] (Tone3000Panel& p)
    {
        p.viewer = viewerCopy;
        p.viewerAvatar = avatar;
        p.signedIn = true;
        auto* props = new juce::DynamicObject();
        props->setProperty ("action", "connected");
        UsageAnalytics::record ("tone_action", juce::var (props));
        storeRememberedAccount ({ access, refresh, expiry }, viewerCopy, avatar);
        p.connectButton.setButtonText ("Connect account");
        p.updateControls();
    });

    if (signInOnly)
    {
        post ([] (Tone3000Panel& p)
        {
            p.finish (false);
            p.pendingAction = 1;
            p.startTimer (50);
        });
        return;
    }
    loadTone (toneId, false);
}

//==============================================================================
void Tone3000Panel::runAuditionDownload()
{
    const auto* list = models.getArray();
    if (list == nullptr || auditionModelIndex < 0 || auditionModelIndex >= list->size())
        throw juce::String ("Select a model first.");

    const auto model = list->getReference (auditionModelIndex);
    const auto id = model["id"].toString();
    if (id.isEmpty() || ! id.containsOnly ("0123456789"))
        throw juce::String ("Invalid model ID.");

    // A linked cache folder would let whoever placed the link choose where downloads land.
    const auto cache = cacheDirectory (flavor);
    if (cache.isSymbolicLink() || cache.createDirectory().failed() || cache.isSymbolicLink())
        throw juce::String ("Cannot create the local tone cache.");

    auto file = cachedModel (cache, model, irMode);
    if (file == juce::File())
    {
        const auto pending = cache.getNonexistentChildFile ("pending-" + id, ".download", false);
        int status = 0;
        const auto downloaded = download (juce::URL (model["model_url"].toString()), pending, &status);
        if (downloaded.failed())
        {
            pending.deleteFile();
            // An HTTP answer keeps its status, so a request limit blocks the starters and a 401 signs out.
            if (status > 0)
                throw HttpFailure { status, downloaded.getErrorMessage() };
            throw downloaded.getErrorMessage();
        }

        const auto digest = platform::Sha256::ofFile (pending);
        file = cache.getChildFile (id + "-" + digest + (irMode ? ".wav" : ".nam"));

        // A file already under this name is kept only when it really holds the same content.
        const bool sameContent = file.existsAsFile() && ! file.isSymbolicLink() && digest.isNotEmpty()
                              && platform::Sha256::ofFile (file) == digest;
        if (sameContent)
        {
            pending.deleteFile();
        }
        else if (digest.isEmpty() || ! pending.moveFileTo (file))
        {
            pending.deleteFile();
            throw juce::String ("Could not finalize the local tone cache.");
        }

        auto* sidecar = new juce::DynamicObject();
        sidecar->setProperty ("provider", "TONE3000");
        sidecar->setProperty ("tone", tone);
        sidecar->setProperty ("format", irMode ? "ir" : "nam");
        sidecar->setProperty ("model_id", id);
        sidecar->setProperty ("model_name", model["name"]);
        sidecar->setProperty ("original_file_name", modelFileName (model["name"].toString(), irMode));
        sidecar->setProperty ("model_updated_at", model["updated_at"]);
        sidecar->setProperty ("cached_at", juce::Time::getCurrentTime().toISO8601 (true));
        sidecar->setProperty ("sha256", digest);

        const juce::TemporaryFile written (file.withFileExtension ("source.json"));
        if (! written.getFile().replaceWithText (Json::toText (juce::var (sidecar)), false, false, "\n")
            || ! written.overwriteTargetFileWithTemporary())
            throw juce::String ("Could not save this tone's creator and source information.");
    }

    const auto name = modelFileName (model["name"].toString(), irMode);
    post ([file, name] (Tone3000Panel& p) { p.auditionFileReady (file, name); });
}

} // namespace ombrel
