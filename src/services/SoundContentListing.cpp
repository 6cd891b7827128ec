/*
 * Checks a signed listing envelope and turns its payload into a Manifest. verifyManifest checks
 * the envelope fields, decodes key, payload and signature under length limits and verifies the
 * Ed25519 signature before the payload is parsed at all. The payload must then be UTF-8 JSON of
 * schema 1 with a catalog version, an issue and expiry window and 1..64 pack objects. readPack
 * checks each pack against the application version parsed once, against the packs already
 * accepted, and against the single download path built from its id and version. The first failing
 * pack ends the check and its result is returned unchanged, so `out` is assigned only when every
 * pack passes.
 */
#include "SoundContent.h"

#include "ContentCrypto.h"
#include "QuillbeckAccount.h"
#include "ServiceConfig.h"
#include "model/Json.h"

#include <array>

namespace ombrel::sound_content_detail
{
namespace
{
using account_detail::boundedText;
using account_detail::isJsonObject;
using account_detail::parseDate;
using account_detail::safeIdentifier;

constexpr int longestCatalogVersion = 80;
constexpr int longestPackId = 80;
constexpr int longestPackVersion = 48;
constexpr int longestTitle = 120;
// Ed25519 signatures are 64 bytes and public keys 32.
constexpr size_t signatureBytes = 64;
constexpr size_t publicKeyBytes = 32;

using Version = std::array<int, 3>;

/** Reads "x.y.z", each part 1..6 ASCII digits. */
bool parseVersion (const juce::var& value, Version& out)
{
    if (! value.isString())
        return false;

    const auto text = value.toString();
    Version parts {};
    size_t part = 0;
    int digits = 0;

    // Digits accumulate into the current part, at most six per part so the value fits an int; a
    // dot closes the part. Example: "1.10.0" gives {1, 10, 0}; "01.2.3" gives {1, 2, 3}; "1..2"
    // fails on the empty part.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '.')
        {
            if (digits == 0 || ++part == parts.size())
                return false;
            digits = 0;
        }
        else if (c >= '0' && c <= '9' && digits < 6)
        {
            parts[part] = parts[part] * 10 + (int) (c - '0');
            ++digits;
        }
        else
        {
            return false;
        }
    }

    // Exactly three parts with a non-empty last one: "1.2" and "1.2.3." fail.
    if (part != parts.size() - 1 || digits == 0)
        return false;

    out = parts;
    return true;
}

bool isInteger (const juce::var& value)
{
    return value.isInt() || value.isInt64();
}

bool isLowerHexDigest (const juce::String& text)
{
    // Lower case only; an upper-case digest is refused.
    return text.length() == 64 && text.containsOnly ("0123456789abcdef");
}

juce::Result invalid()
{
    return juce::Result::fail (manifestInvalidMessage);
}

/** Reads one pack object. The update rule fails with its own text; any other rule with the generic one. */
juce::Result readPack (const juce::var& entry, const Version& application, const std::vector<Pack>& earlier, Pack& out)
{
    if (! isJsonObject (entry))
        return invalid();

    const auto& id = entry["id"];
    const auto& version = entry["version"];
    const auto& title = entry["title"];
    const auto& digest = entry["sha256"];
    const auto& minimumVersion = entry["minAppVersion"];
    const auto& bytes = entry["bytes"];
    const auto& downloadPath = entry["downloadPath"];

    // The id may not contain dots; the version may.
    if (! boundedText (id, longestPackId, false) || ! safeIdentifier (id.toString(), longestPackId, false))
        return invalid();
    if (! boundedText (version, longestPackVersion, false) || ! safeIdentifier (version.toString(), longestPackVersion, true))
        return invalid();
    if (! entry["format"].isString() || entry["format"].toString() != "QBPACK1")
        return invalid();
    if (! boundedText (title, longestTitle, false))
        return invalid();
    // `bytes` must be an integer; a float refuses.
    if (! digest.isString() || ! minimumVersion.isString() || ! isInteger (bytes))
        return invalid();

    const auto idText = id.toString();
    // Duplicate ids are caught against the packs accepted so far, at most 64.
    for (const auto& pack : earlier)
        if (pack.id == idText)
            return invalid();

    if (! isLowerHexDigest (digest.toString()))
        return invalid();

    // The same size range that decodeArchive enforces on the downloaded file.
    const auto size = static_cast<juce::int64> (bytes);
    if (size > largestPack || size < smallestPack)
        return invalid();

    Version required;
    if (! parseVersion (minimumVersion, required))
        return invalid();
    // Arrays compare part by part: required {1, 10, 0} against application {1, 9, 9} is newer, so
    // an update is demanded. Rules checked before this one still give the generic text, later ones
    // cannot override it.
    if (required > application)
        return juce::Result::fail (updateRequiredMessage);

    const auto versionText = version.toString();
    // The path is built, not taken from the listing: the listed path must match it exactly, and
    // the built one is what gets stored.
    const auto expectedPath = "/api/v1/native/content/packs/" + idText + "/download?version=" + versionText;
    if (! downloadPath.isString() || downloadPath.toString() != expectedPath)
        return invalid();
    // The full URL on the service origin must also pass the account's content-endpoint check.
    if (! QuillbeckAccount::allowedContentEndpoint (juce::URL (serviceOrigin() + expectedPath)))
        return invalid();

    // Field order follows the Pack declaration.
    out = { idText, versionText, title.toString(), digest.toString(), expectedPath, minimumVersion.toString(), size };
    return juce::Result::ok();
}
} // namespace

juce::Result verifyManifest (const juce::var& envelope, const juce::String& publicKeyHex, const juce::String& keyId,
                             const juce::String& appVersion, juce::int64 nowMs, bool checkTime, Manifest& out)
{
    // An empty expected key id refuses outright.
    if (! isJsonObject (envelope) || keyId.isEmpty())
        return invalid();

    const auto& algorithm = envelope["algorithm"];
    const auto& namedKey = envelope["keyId"];
    const auto& payloadText = envelope["payload"];
    const auto& signatureText = envelope["signature"];

    if (! algorithm.isString() || algorithm.toString() != "Ed25519" || ! namedKey.isString()
        || namedKey.toString() != keyId || ! payloadText.isString() || ! signatureText.isString())
        return invalid();

    juce::MemoryBlock key, payload, signature;
    // Each decoder is given a length limit, and the signature is verified over the decoded payload
    // bytes, so unsigned content never reaches the JSON parser.
    if (! content_crypto::decodeHex (publicKeyHex, key, publicKeyBytes)
        || ! content_crypto::decodeBase64Url (payloadText.toString(), payload, longestPayload)
        || ! content_crypto::decodeBase64Url (signatureText.toString(), signature, signatureBytes)
        || ! content_crypto::verifyEd25519 (key, payload, signature))
        return invalid();

    juce::var document;
    if (! survivesUtf8RoundTrip (payload.getData(), payload.getSize())
        || Json::parse (static_cast<const char*> (payload.getData()), payload.getSize(), document).failed()
        || ! isJsonObject (document))
        return invalid();

    const auto& schemaVersion = document["schemaVersion"];
    if (! isInteger (schemaVersion) || static_cast<juce::int64> (schemaVersion) != 1)
        return invalid();

    const auto& catalogVersion = document["catalogVersion"];
    if (! boundedText (catalogVersion, longestCatalogVersion, false))
        return invalid();

    const auto issuedAt = parseDate (document["issuedAt"]);
    const auto expiresAt = parseDate (document["expiresAt"]);
    // parseDate yielding 0 refuses, as does an expiry not after issue or a window over 8 days;
    // issued day 0 and expiring day 9 is refused.
    if (issuedAt == 0 || expiresAt == 0 || issuedAt >= expiresAt || expiresAt - issuedAt > longestListingValidityMs)
        return invalid();

    // The same expired text covers both sides: now at or past expiry, or an issue time more than
    // five minutes ahead; issuedAt = now + 4 minutes passes, now + 6 minutes fails.
    if (checkTime && (nowMs >= expiresAt || issuedAt - allowedClockAheadMs > nowMs))
        return juce::Result::fail (manifestExpiredMessage);

    Version application;
    // An unparseable application version refuses the listing with the generic text, after the time
    // check.
    if (! parseVersion (appVersion, application))
        return invalid();

    const auto* entries = document["packs"].getArray();
    // `packs` must be an array of 1..64 entries.
    if (entries == nullptr || entries->isEmpty() || entries->size() > largestPackCount)
        return invalid();

    std::vector<Pack> packs;
    packs.reserve ((size_t) entries->size());

    for (const auto& entry : *entries)
    {
        Pack pack;
        const auto result = readPack (entry, application, packs, pack);
        // The pack's own result, including the update-required text, is passed through.
        if (result.failed())
            return result;
        packs.push_back (std::move (pack));
    }

    out = { envelope, catalogVersion.toString(), std::move (packs) };
    return juce::Result::ok();
}
} // namespace ombrel::sound_content_detail
