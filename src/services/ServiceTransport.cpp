#include "ServiceTransport.h"
#include "AppGuidance.h"
#include "QuillbeckAccount.h"
#include "ServiceConfig.h"
#include "model/Json.h"
#include "platform/WebpImage.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace ombrel::account_detail
{
namespace
{
using platform::HttpsClient;
using platform::SecureBytes;

constexpr size_t smallAnswerCeiling = 32768;
constexpr size_t imageAnswerCeiling = 65536;
constexpr size_t contentAnswerCeiling = 134217728;
constexpr size_t largestJsonListing = 262144;
constexpr int longestRetryAfter = 3600;
constexpr int avatarSide = 100;

/** What an admitted request waits for and asks for. */
struct Admission
{
    std::chrono::milliseconds timeout;
    const char* accept;
};

/** Plain digits only, at most six of them, clamped to an hour; every other form counts as none. */
int parseRetryAfter (const HttpsClient::ResponseHead& head)
{
    bool present = false;
    const auto value = head.header ("Retry-After", &present);
    if (! present || value.empty() || value.size() > 6)
        return 0;

    int seconds = 0;
    for (const auto c : value)
    {
        if (c < '0' || c > '9')
            return 0;
        seconds = seconds * 10 + (c - '0');
    }
    return std::min (seconds, longestRetryAfter);
}

/** The answer as it arrives, judged against the request's control. */
struct Reception
{
    explicit Reception (RequestControl& c) : control (c) {}

    bool acceptHead (const HttpsClient::ResponseHead& head)
    {
        status = head.status;
        retryAfterSeconds = parseRetryAfter (head);

        if (head.contentLength >= 0 && static_cast<uint64_t> (head.contentLength) > control.byteLimit)
            return false;

        const char* expected = "application/json";
        if (control.binary && status == 200)
            expected = control.avatar ? "image/webp" : "application/octet-stream";
        return head.mimeType == expected;
    }

    bool acceptChunk (const char* data, size_t size)
    {
        if (size > control.byteLimit - std::min (control.byteLimit, received))
            return false;

        if (control.binary)
            appendBytes (data, size);
        else
            text.append (data, size);

        received += size;
        if (control.progress)
            control.progress (received);
        return true;
    }

    /** The binary answer as received, trimmed to its length. */
    juce::MemoryBlock takeBytes()
    {
        bytes.setSize (control.binary ? received : 0);
        return std::move (bytes);
    }

    RequestControl& control;
    int status = 0;
    int retryAfterSeconds = 0;
    size_t received = 0;
    SecureBytes text; // JSON answers may carry a session token: wiped when done

private:
    /** A pack arrives in thousands of small chunks: growing the block by each chunk would copy everything received so
        far once per chunk. Its capacity at least doubles instead (up to the byte limit), as the text's does. */
    void appendBytes (const char* data, size_t size)
    {
        const auto needed = received + size;
        if (needed > bytes.getSize())
            bytes.setSize (std::min (control.byteLimit, std::max ({ needed, 2 * bytes.getSize(), initialBinaryCapacity })),
                           false);
        std::memcpy (static_cast<char*> (bytes.getData()) + received, data, size);
    }

    static constexpr size_t initialBinaryCapacity = 16384;
    juce::MemoryBlock bytes; // images and packs; its size is the capacity until takeBytes()
};

/** The token rule of the guidance endpoints, the byte ceiling of the URL and the request's kind,
    for a request already on the allow-list; nothing when one of them refuses. */
std::optional<Admission> admit (const juce::URL& url, const juce::String& method, const juce::String& token,
                                const RequestControl& control)
{
    const auto text = url.toString (true);
    const bool releaseCheck = AppGuidance::allowedEndpoint (url, method) && text.contains ("/releases?installed=");
    const bool onboarding = text == serviceOrigin() + "/api/v1/native/onboarding";
    if ((releaseCheck && token.isNotEmpty()) || (onboarding && token.isEmpty()))
        return std::nullopt;

    auto path = url.getSubPath (false);
    if (! path.startsWithChar ('/'))
        path = "/" + path;

    const bool avatarPath = QuillbeckAccount::allowedAvatarPath (path);
    const bool content = QuillbeckAccount::allowedContentEndpoint (url);

    const auto ceiling = avatarPath || releaseCheck ? imageAnswerCeiling
                       : content                    ? contentAnswerCeiling
                                                    : smallAnswerCeiling;
    if (control.byteLimit > ceiling)
        return std::nullopt;

    if (! control.binary && ! control.avatar && ! avatarPath && (! content || control.byteLimit <= largestJsonListing))
        return Admission { std::chrono::milliseconds (8000), "application/json" };

    if (control.binary && control.avatar && avatarPath && token.isEmpty())
        return Admission { std::chrono::milliseconds (8000), "image/webp" };

    if (control.binary && ! control.avatar && content && path.endsWith ("/download"))
        return Admission { std::chrono::milliseconds (120000), "application/octet-stream" };

    return std::nullopt;
}

SecureBytes headerLine (std::string_view nameAndSeparator, const juce::String& value)
{
    SecureBytes line (nameAndSeparator);
    line.append (value.toRawUTF8(), value.getNumBytesAsUTF8());
    return line;
}
} // namespace

ServiceTransport::ServiceTransport (platform::HttpsClient::Options options) : client (std::move (options)) {}

Response ServiceTransport::perform (const juce::URL& url, const juce::String& method, const juce::String& body,
                                    const juce::String& token, const std::shared_ptr<RequestControl>& control) const
{
    if (! QuillbeckAccount::allowedEndpoint (url, method) || (token.isNotEmpty() && ! QuillbeckAccount::validToken (token)))
        return Response::refused();

    if (control == nullptr || control->cancelled.load())
        return Response::failed();

    const auto admission = admit (url, method, token, *control);
    if (! admission)
        return Response::refused();

    Reception reception (*control);

    HttpsClient::Request request;
    request.url = url.toString (true).toStdString();
    request.method = method.toStdString();
    request.timeout = admission->timeout;
    request.headers.emplace_back ("X-Quillbeck-Client: native");
    request.headers.emplace_back (headerLine ("Accept: ", admission->accept));
    if (method == "POST")
    {
        request.headers.emplace_back ("Content-Type: application/json");
        request.sendBody = true;
        request.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    }
    if (token.isNotEmpty())
        request.headers.emplace_back (headerLine ("Authorization: Bearer ", token));
    request.onResponse = [&reception] (const HttpsClient::ResponseHead& head) { return reception.acceptHead (head); };
    request.onData = [&reception] (const char* data, size_t size) { return reception.acceptChunk (data, size); };

    const auto transfer = client.prepare (std::move (request));

    // A cancel that lands before the hook is in place finds the flag set here; one that lands later
    // finds the hook. Either way the transfer ends without waiting for its deadline.
    {
        const std::lock_guard lock (control->mutex);
        control->cancelHook = [t = transfer.get()] { t->cancel(); };
        if (control->cancelled.load())
            control->cancelHook();
    }

    const auto result = transfer->run();

    {
        const std::lock_guard lock (control->mutex);
        control->cancelHook = nullptr;
    }

    Response response;
    response.status = reception.status;
    response.retryAfterSeconds = reception.retryAfterSeconds;
    response.rejected = result.outcome == HttpsClient::Outcome::refused;
    response.networkFailed = result.outcome != HttpsClient::Outcome::completed;

    if (response.rejected || response.networkFailed)
        return response;

    if (control->binary && response.status == 200)
    {
        response.body = reception.takeBytes();
        return response;
    }

    // Error answers of binary requests are JSON too, collected as bytes.
    if (control->binary)
    {
        const auto bytes = reception.takeBytes();
        reception.text.append (bytes.getData(), bytes.getSize());
    }

    // Strict UTF-8 JSON: no lenient forms, and no integer silently wrapped past 64 bits.
    juce::var parsed;
    if (Json::parse (reception.text.data(), reception.text.size(), parsed).wasOk())
        response.json = parsed;
    response.rejected = ! isJsonObject (response.json);
    return response;
}

Response performRequest (const juce::URL& url, const juce::String& method, const juce::String& body,
                         const juce::String& token, std::shared_ptr<RequestControl> control)
{
    static const ServiceTransport transport;
    return transport.perform (url, method, body, token, control);
}

juce::Image decodeAvatar (const juce::MemoryBlock& bytes)
{
    const auto size = bytes.getSize();
    if (size < 16 || size > imageAnswerCeiling)
        return {};

    const auto* data = static_cast<const char*> (bytes.getData());
    if (std::memcmp (data, "RIFF", 4) != 0 || std::memcmp (data + 8, "WEBP", 4) != 0)
        return {};

    platform::webp::Info info;
    if (! platform::webp::readInfo (data, size, info) || info.width != avatarSide || info.height != avatarSide || info.frames != 1)
        return {};

    auto image = platform::webp::decodeFirstFrame (data, size);
    if (! image.isValid() || image.getWidth() != avatarSide || image.getHeight() != avatarSide)
        return {};
    return image;
}
} // namespace ombrel::account_detail
