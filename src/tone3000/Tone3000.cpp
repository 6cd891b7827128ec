/*
 * Validates and shapes the data exchanged with the TONE3000 service: the build-time origin and
 * client settings, viewer profile replies, OAuth 2.0 token replies, model listing requests and
 * entries, and the on-disk cache of downloaded models. Tone3000Viewer::parse and
 * Tone3000Session::accept refuse a whole reply at the first failed rule, and parse can name that
 * rule with a short code. Model lists are filtered entry by entry through one shared rule chain.
 * The anonymous helpers on ids, URLs and file names serve all these checks, so changing one
 * changes every caller. Diagnostics report types and a few recognised values in place of raw
 * fields.
 */
#include "Tone3000Http.h"
#include "Tone3000.h"
#include "Tone3000Panel.h"

#include "model/Json.h"
#include "model/JsonKinds.h"
#include "model/Product.h"
#include "platform/Sha256.h"

#include <cmath>

#if ! defined(KORVANE_TONE3000_ORIGIN) || ! defined(KORVANE_TONE3000_SECRET_PREFIX) \
    || ! defined(KORVANE_TONE3000_CLIENT_ID)
 #error "KORVANE_TONE3000_ORIGIN, KORVANE_TONE3000_SECRET_PREFIX and KORVANE_TONE3000_CLIENT_ID must be set by the build"
#endif

namespace ombrel
{
// Each setting is built once on first use and returned by reference for the rest of the program's
// life.
const juce::String& tone3000Origin()
{
    static const juce::String origin (KORVANE_TONE3000_ORIGIN);
    return origin;
}

const juce::String& tone3000WebHost()
{
    static const juce::String host (tone3000Origin().fromFirstOccurrenceOf ("://", false, false));
    return host;
}

const juce::String& tone3000BareDomain()
{
    // The host minus its first label: a.b.c gives b.c. modelSample accepts it as a known
    // authority.
    static const juce::String domain (tone3000WebHost().fromFirstOccurrenceOf (".", false, false));
    return domain;
}

const juce::String& tone3000ClientSecretPrefix()
{
    static const juce::String prefix (KORVANE_TONE3000_SECRET_PREFIX);
    return prefix;
}

const juce::String& tone3000BuiltInClientID()
{
    static const juce::String id (KORVANE_TONE3000_CLIENT_ID);
    return id;
}

namespace
{
// Upper bounds on reply and cache data: token length, token lifetime, the lead time before expiry
// at which a refresh is due (30 s), diagnostic samples kept, and the byte sizes of a cached model
// and of its sidecar.
constexpr int maxTokenLength = 16384;
constexpr double maxExpiresInSeconds = 31536000.0;   // one year of 365 days
constexpr double refreshMarginMs = 30000.0;
constexpr int maxDiagnosticSamples = 12;
constexpr juce::int64 maxCachedModelBytes = 64 * 1024 * 1024;
constexpr juce::int64 maxSidecarBytes = 4 * 1024 * 1024;

const char* const decimalDigits = "0123456789";
// Letters, digits, underscore, dot and hyphen; viewer usernames must use only these.
const char* const usernameAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-";

// Classifies a JSON value by type only, never by content; integers of either width both count as
// "integer".
juce::String diagnosticType (const juce::var& v)
{
    if (v.isVoid() || v.isUndefined())
        return "null_or_missing";
    if (v.isString())
        return "string";
    if (v.isBool())
        return "boolean";
    if (v.isInt() || v.isInt64())
        return "integer";
    if (v.isDouble())
        return "number";
    if (v.isArray())
        return "array";
    if (v.getDynamicObject() != nullptr)
        return "object";
    return "other";
}

bool printableAscii (const juce::String& text)
{
    // The range 33..126 leaves out space as well as control and non-ASCII characters.
    for (auto c : text)
        if (c < 33 || c > 126)
            return false;
    return true;
}

/** Tokens go into an HTTP header: printable ASCII only, so nothing can end the header line. */
bool headerSafe (const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= maxTokenLength && printableAscii (text);
}

/** Compares two decimal texts without leading zeros by value. */
bool decimalAtMostInt64Max (const juce::String& digits)
{
    // Digit strings of equal length compare lexicographically in numeric order, so
    // 9223372036854775808 (one over the limit) fails, while any 18-digit text passes on length
    // alone.
    static const juce::String int64Max ("9223372036854775807");
    return digits.length() < int64Max.length()
        || (digits.length() == int64Max.length() && digits.compare (int64Max) <= 0);
}

bool positiveDecimalViewerID (const juce::String& id)
{
    // A positive decimal of at most 19 digits with no leading zero, within int64: 42 passes, while
    // 042 and 0 fail.
    return id.length() >= 1 && id.length() <= 19 && id.containsOnly (decimalDigits) && id[0] != '0'
        && decimalAtMostInt64Max (id);
}

bool uuidViewerID (const juce::String& id)
{
    if (id.length() != 36)
        return false;

    // Hyphens exactly at positions 8, 13, 18 and 23, and hex digits of either case everywhere
    // else.
    for (int i = 0; i < 36; ++i)
    {
        const auto c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (c != '-')
                return false;
        }
        else if (juce::CharacterFunctions::getHexDigitValue (c) < 0)
            return false;
    }

    // Also requires a version digit from 1 to 8 and a variant character of 8, 9, a or b.
    const auto version = id[14];
    const auto variant = juce::CharacterFunctions::toLowerCase (id[19]);
    return version >= '1' && version <= '8'
        && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

/** A tone or model id: 1 to 20 digits (leading zeros allowed) whose value is at least 1. Values
    beyond the signed 64-bit range are refused, as no such id can be held as a number. */
bool numericID (const juce::String& id)
{
    if (id.isEmpty() || id.length() > 20 || ! id.containsOnly (decimalDigits))
        return false;

    // Leading zeros are dropped before the range check: 0007 passes as 7, while 000 leaves nothing
    // and fails.
    const auto significant = id.trimCharactersAtStart ("0");
    return significant.isNotEmpty() && decimalAtMostInt64Max (significant);
}

/** The URL's text between the first "://" and the next "/" (query and fragment excluded). */
juce::String authorityOf (const juce::URL& url)
{
    // toString (false) leaves out the parameters; the authority keeps any user info and port,
    // which callers test for.
    const auto text = url.toString (false);
    const auto start = text.indexOf ("://");
    if (start < 0)
        return {};
    // With no slash, all the rest of the text is the authority.
    return text.substring (start + 3).upToFirstOccurrenceOf ("/", false, false);
}

/** The path after the authority split at every "/", empty segments kept; none without a path. */
juce::StringArray pathSegmentsOf (const juce::URL& url)
{
    const auto text = url.toString (false);
    const auto start = text.indexOf ("://");
    if (start < 0)
        return {};
    const auto rest = text.substring (start + 3);
    const auto slash = rest.indexOfChar ('/');
    // A URL with no slash after the authority has no segments, so validModelURL refuses it.
    if (slash < 0)
        return {};

    juce::StringArray segments;
    auto path = rest.substring (slash + 1);
    // Example: the path api/v1/models/7/ gives api, v1, models, 7 and an empty last segment.
    for (;;)
    {
        const auto next = path.indexOfChar ('/');
        if (next < 0)
        {
            segments.add (path);
            return segments;
        }
        segments.add (path.substring (0, next));
        path = path.substring (next + 1);
    }
}

bool hasFragment (const juce::URL& url) { return url.getAnchorString().isNotEmpty(); }

// Below 32 or DEL (127); unlike printableAscii, space and non-ASCII characters pass.
bool hasControlCharacter (const juce::String& text)
{
    for (auto c : text)
        if (c < 32 || c == 127)
            return true;
    return false;
}

/** The last segment of a model download URL: percent escapes only of printable characters, and
    once decoded a plain, non-blank file name that cannot climb out of a folder. */
bool safeDownloadFileName (const juce::String& segment)
{
    if (segment.isEmpty() || segment.length() > 2048)
        return false;

    juce::MemoryOutputStream bytes;
    const auto utf8 = segment.toStdString();
    // Decodes byte by byte over the UTF-8 form, copying plain bytes as they are.
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        if (utf8[i] != '%')
        {
            bytes.writeByte (utf8[i]);
            continue;
        }
        // A % needs two hex digits after it: a trailing %4 fails, and %41 decodes to A.
        const auto high = i + 2 < utf8.size() ? juce::CharacterFunctions::getHexDigitValue ((unsigned char) utf8[i + 1]) : -1;
        const auto low = i + 2 < utf8.size() ? juce::CharacterFunctions::getHexDigitValue ((unsigned char) utf8[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        const auto value = high * 16 + low;
        // Escapes that decode to control bytes are refused at once.
        if (value < 32 || value == 127)
            return false;
        bytes.writeByte ((char) value);
        i += 2;
    }

    const auto decoded = bytes.toUTF8();
    // Checked after decoding, so %2F, %5C and %25 fail like a literal slash, backslash or percent,
    // and the decoded name can hold no further escape.
    if (decoded == "." || decoded == ".." || decoded.containsAnyOf ("/\\%") || hasControlCharacter (decoded))
        return false;
    // Names made only of spaces are refused.
    return decoded.trim().isNotEmpty();
}

juce::String modelRejection (const juce::var& model, const juce::String& toneId, bool ir,
                             const juce::StringArray& acceptedIds)
{
    // Returns an empty string for an accepted model, or else the code of the first failing rule,
    // in this order.
    if (! jsonKind::isObject (model))
        return "not_object";

    const auto id = model["id"].toString();
    if (! numericID (id))
        return "invalid_id";
    // Only ids already accepted count here, so a rejected earlier copy does not block a later
    // valid one.
    if (acceptedIds.contains (id))
        return "duplicate_id";
    // tone_id must equal the requested tone as text, so an entry with 07 does not match the tone
    // 7.
    if (model["tone_id"].toString() != toneId)
        return "wrong_tone";
    if (! Tone3000Client::validModelURL (juce::URL (model["model_url"].toString()), id))
        return "download_url";

    const auto& architecture = model["architecture_version"];
    // An IR entry passes only when it has no architecture_version.
    if (ir)
        return architecture.isVoid() || architecture.isUndefined() ? juce::String() : juce::String ("not_ir");

    // A NAM entry needs the version as the string 1 or 2; a numeric 1 is refused as
    // architecture_type.
    if (! architecture.isString())
        return "architecture_type";
    if (architecture.toString() != "1" && architecture.toString() != "2")
        return "unsupported_architecture";
    return {};
}

juce::var modelSample (const juce::var& model, const juce::String& toneId, const juce::String& result)
{
    // Each sample records types and coarse categories. Raw values are copied only when they have a
    // known form: a numeric id, architecture 1, 2 or custom, the service's own authority, or known
    // path words.
    auto* sample = new juce::DynamicObject();
    sample->setProperty ("result", result);
    for (auto* field : { "id", "tone_id", "architecture_version", "model_url" })
        sample->setProperty (juce::String (field) + "_type", diagnosticType (model[field]));

    const auto id = model["id"].toString();
    sample->setProperty ("id", numericID (id) ? id : juce::String ("invalid"));
    sample->setProperty ("tone_matches", model["tone_id"].toString() == toneId);

    const auto architecture = model["architecture_version"].toString();
    sample->setProperty ("architecture_value",
                         architecture == "1" || architecture == "2" || architecture == "custom" ? architecture
                                                                                               : juce::String ("other_or_missing"));

    const juce::URL url (model["model_url"].toString());
    const auto authority = authorityOf (url);
    const auto& host = tone3000WebHost();
    const auto& bare = tone3000BareDomain();
    sample->setProperty ("url_https", url.getScheme() == "https");
    sample->setProperty ("url_has_credentials", authority.containsChar ('@'));
    sample->setProperty ("url_authority",
                         authority == host || authority == host + ":443" || authority == bare || authority == bare + ":443"
                             ? authority : juce::String ("other_or_missing"));

    const auto segments = pathSegmentsOf (url);
    juce::StringArray shape;
    // At most eight segments are described, each as a known word, <id> or <other>; the full count
    // is stored separately.
    for (int i = 0; i < juce::jmin (8, segments.size()); ++i)
    {
        const auto& s = segments[i];
        shape.add (s == "api" || s == "v1" || s == "models" || s == "download" ? s
                   : numericID (s) ? juce::String ("<id>") : juce::String ("<other>"));
    }
    sample->setProperty ("url_path_shape", shape.joinIntoString ("/"));
    sample->setProperty ("url_path_segments", segments.size());
    sample->setProperty ("url_has_query", url.getParameterNames().size() > 0);
    sample->setProperty ("url_valid", Tone3000Client::validModelURL (url, id));
    return sample;
}

juce::String idFormat (const juce::var& id)
{
    // Applies the same id rules as Tone3000Viewer::parse and returns them as a label for
    // responseShape.
    if (id.isInt() || id.isInt64())
        return static_cast<juce::int64> (id) >= 1 ? "positive_integer" : "invalid_integer";
    if (id.isString())
        return positiveDecimalViewerID (id.toString()) ? "positive_decimal_string"
             : uuidViewerID (id.toString())            ? "uuid_string"
                                                       : "unsupported_string";
    return "unsupported_type";
}
} // namespace

bool tone3000_detail::validNumericId (const juce::String& id)
{
    return numericID (id);
}

//==============================================================================
std::optional<Tone3000Viewer> Tone3000Viewer::parse (const juce::var& reply, juce::String* reason)
{
    // Cleared first, so a caller sees an empty reason on success.
    if (reason != nullptr)
        reason->clear();

    const auto reject = [reason] (const char* code) -> std::optional<Tone3000Viewer> {
        if (reason != nullptr)
            *reason = code;
        return std::nullopt;
    };

    if (! jsonKind::isObject (reply))
        return reject ("response_type");

    const auto& idValue = reply["id"];
    juce::String id;
    // A numeric id must be at least 1 and is stored in decimal; a string id must be a positive
    // decimal or a UUID.
    if (idValue.isInt() || idValue.isInt64())
    {
        const auto value = static_cast<juce::int64> (idValue);
        if (value < 1)
            return reject ("id_range");
        id = juce::String (value);
    }
    else if (! idValue.isString())
        return reject ("id_type");
    else
    {
        id = idValue.toString();
        if (! positiveDecimalViewerID (id) && ! uuidViewerID (id))
            return reject ("id_format");
    }

    if (! reply["username"].isString())
        return reject ("username_type");
    if (! reply["is_verified"].isBool())
        return reject ("verification_type");
    if (! reply["url"].isString())
        return reject ("profile_url_type");

    Tone3000Viewer viewer;
    // Lowercased so a UUID in capitals becomes its lowercase form; decimal ids are unchanged.
    viewer.id = id.toLowerCase();

    viewer.username = reply["username"].toString();
    // Usernames must be 1 to 80 characters, all from usernameAlphabet.
    if (viewer.username.isEmpty() || viewer.username.length() > 80 || ! viewer.username.containsOnly (usernameAlphabet))
        return reject ("username_format");

    const juce::URL profile (reply["url"].toString());
    // The profile must be exactly the origin followed by /username, over https, with no query or
    // fragment, so a URL naming another user fails.
    if (profile.getScheme() != "https" || profile.getDomain() != tone3000WebHost()
        || profile.toString (false) != tone3000Origin() + "/" + viewer.username
        || profile.getParameterNames().size() > 0 || hasFragment (profile))
        return reject ("profile_url_format");
    viewer.profileURL = profile.toString (false);

    viewer.verified = static_cast<bool> (reply["is_verified"]);

    const auto& displayName = reply["display_name"];
    if (! displayName.isVoid() && ! displayName.isUndefined() && ! displayName.isString())
        return reject ("display_name_type");
    // Trimmed and cut to 120 characters. A missing, null or blank name falls back to the username,
    // which then also goes through the control-character check.
    viewer.displayName = displayName.isString() ? displayName.toString().trim().substring (0, 120) : juce::String();
    if (viewer.displayName.isEmpty())
        viewer.displayName = viewer.username;
    if (hasControlCharacter (viewer.displayName))
        return reject ("display_name_format");

    // The bio is optional and cut to 1200 characters; a non-string bio is ignored, not refused.
    if (reply["bio"].isString())
        viewer.bio = reply["bio"].toString().substring (0, 1200);

    const auto& avatar = reply["avatar_url"];
    if (! avatar.isVoid() && ! avatar.isUndefined() && ! avatar.isString())
        return reject ("avatar_type");
    // An avatar of the wrong type refuses the reply, but a string that fails safeAvatarURL is only
    // dropped, leaving avatarURL empty.
    if (avatar.isString() && safeAvatarURL (juce::URL (avatar.toString())))
        viewer.avatarURL = avatar.toString();

    return viewer;
}

juce::String Tone3000Viewer::responseShape (const juce::var& reply)
{
    const bool isObject = jsonKind::isObject (reply);
    // For a non-object reply each field reads as missing, so the shape is still complete.
    const auto field = [&] (const char* key) { return isObject ? reply[key] : juce::var(); };

    juce::String shape ("response=" + diagnosticType (reply));
    for (auto* key : { "id", "username", "is_verified", "url", "display_name", "avatar_url" })
        shape << "; " << key << "=" << diagnosticType (field (key));
    return shape + "; id_format=" + idFormat (field ("id"));
}

bool Tone3000Viewer::safeAvatarURL (const juce::URL& url)
{
    // Accepts only https with no fragment and no user info in the authority.
    if (url.getScheme() != "https" || hasFragment (url))
        return false;

    const auto authority = authorityOf (url);
    if (authority.containsChar ('@'))
        return false;

    const auto host = url.getDomain().toLowerCase();
    // The host needs a dot and must not be all digits and dots (a dotted IPv4 address), end in a
    // listed local suffix, or use characters other than lowercase letters, digits, dots and
    // hyphens.
    if (host.length() > 253 || ! host.containsChar ('.') || host.containsOnly ("0123456789."))
        return false;
    if (host.endsWith (".local") || host.endsWith (".localhost") || host.endsWith (".internal"))
        return false;
    if (host.containsAnyOf ("[]:%/\\") || ! host.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789.-"))
        return false;

    // Any explicit port other than 443 fails here.
    return authority == host || authority == host + ":443";
}

juce::var Tone3000Viewer::publicProfile() const
{
    // Copies every field, including an empty avatar URL when none was accepted.
    auto* profile = new juce::DynamicObject();
    profile->setProperty ("id", id);
    profile->setProperty ("username", username);
    profile->setProperty ("display_name", displayName);
    profile->setProperty ("is_verified", verified);
    profile->setProperty ("avatar_url", avatarURL);
    profile->setProperty ("url", profileURL);
    profile->setProperty ("bio", bio);
    return profile;
}

//==============================================================================
bool Tone3000Session::accept (const juce::var& reply, double nowMs)
{
    // Any failure returns false and leaves the tokens and expiry as they were.
    if (! jsonKind::isObject (reply) || ! reply["access_token"].isString() || ! reply["refresh_token"].isString())
        return false;
    // The comparison ignores case, so Bearer and BEARER both pass.
    if (! reply["token_type"].toString().equalsIgnoreCase ("bearer"))
        return false;

    const auto& expiresIn = reply["expires_in"];
    if (! jsonKind::isNumber (expiresIn))
        return false;

    const auto access = reply["access_token"].toString();
    const auto refresh = reply["refresh_token"].toString();
    const auto seconds = static_cast<double> (expiresIn);
    // The lifetime must be finite, above zero and at most one year, and both tokens must pass
    // headerSafe.
    if (! headerSafe (access) || ! headerSafe (refresh) || ! std::isfinite (nowMs) || ! std::isfinite (seconds)
        || seconds <= 0.0 || seconds > maxExpiresInSeconds)
        return false;

    accessToken = access;
    refreshToken = refresh;
    // Example: expires_in 3600 at nowMs 1000 gives an expiry of 3601000.
    expiry = nowMs + seconds * 1000.0;
    return true;
}

bool Tone3000Session::needsRefresh (double nowMs) const
{
    // A refresh is due from 30 s before expiry: with expiry 3601000, nowMs 3571000 already needs
    // one. A non-finite clock or a missing access token also asks for one.
    return ! std::isfinite (nowMs) || accessToken.isEmpty() || expiry <= nowMs + refreshMarginMs;
}

//==============================================================================
bool Tone3000Panel::validPublicClientID (const juce::String& id)
{
    // Refuses ids that begin with the secret prefix in any case, as well as empty, longer than 512
    // or non-printable ones.
    return id.isNotEmpty() && id.length() <= 512 && ! id.startsWithIgnoreCase (tone3000ClientSecretPrefix())
        && printableAscii (id);
}

juce::Array<juce::URL> Tone3000Client::modelListingURLs (const juce::String& toneId, bool ir, int preferredCollection)
{
    // An invalid tone id yields no URLs at all.
    if (! numericID (toneId))
        return {};

    const auto listing = juce::URL (tone3000Origin() + "/api/v1/models")
                             .withParameter ("tone_id", toneId)
                             .withParameter ("page_size", "300");
    if (ir)
        return { listing };

    // NAM listings come as two requests, preferred architecture first: preferredCollection 1 gives
    // 1 then 2, and any other value gives 2 then 1.
    const int first = preferredCollection == 1 ? 1 : 2;
    return { listing.withParameter ("architecture", juce::String (first)),
             listing.withParameter ("architecture", juce::String (3 - first)) };
}

juce::Array<juce::var> Tone3000Client::compatibleModels (const juce::Array<juce::var>& models,
                                                        const juce::String& toneId, bool ir)
{
    juce::Array<juce::var> accepted;
    if (! numericID (toneId))
        return accepted;

    juce::StringArray acceptedIds;
    for (const auto& model : models)
    {
        // Uses the same rule chain and duplicate handling as modelSelectionDiagnostic, so both
        // agree on which models are kept.
        if (modelRejection (model, toneId, ir, acceptedIds).isEmpty())
        {
            accepted.add (model);
            acceptedIds.add (model["id"].toString());
        }
    }
    return accepted;
}

juce::var Tone3000Client::modelSelectionDiagnostic (const juce::Array<juce::var>& models,
                                                   const juce::String& toneId, bool ir)
{
    const bool validTone = numericID (toneId);
    juce::StringArray acceptedIds;
    auto* counts = new juce::DynamicObject();
    juce::Array<juce::var> samples;
    int acceptedCount = 0;

    for (const auto& model : models)
    {
        // With an invalid tone, every model is counted under invalid_tone_id.
        juce::String result = validTone ? modelRejection (model, toneId, ir, acceptedIds) : juce::String ("invalid_tone_id");
        if (result.isEmpty())
        {
            result = "accepted";
            acceptedIds.add (model["id"].toString());
            ++acceptedCount;
        }
        const juce::Identifier key (result);
        // A missing property reads as 0, so the first result of each kind stores 1.
        counts->setProperty (key, static_cast<int> (counts->getProperty (key)) + 1);
        // The samples are the first twelve models in order, whatever their result.
        if (samples.size() < maxDiagnosticSamples)
            samples.add (modelSample (model, toneId, result));
    }

    auto* diagnostic = new juce::DynamicObject();
    diagnostic->setProperty ("version", 1);
    diagnostic->setProperty ("tone_id", validTone ? toneId : juce::String ("invalid"));
    diagnostic->setProperty ("format", ir ? "ir" : "nam");
    diagnostic->setProperty ("candidate_count", models.size());
    diagnostic->setProperty ("accepted_count", acceptedCount);
    diagnostic->setProperty ("result_counts", counts);
    diagnostic->setProperty ("samples", samples);
    return diagnostic;
}

bool Tone3000Client::validModelURL (const juce::URL& url, const juce::String& modelId)
{
    if (url.getScheme() != "https" || hasFragment (url))
        return false;

    const auto authority = authorityOf (url);
    // Only the service's own host is accepted, bare or with :443.
    if (authority != tone3000WebHost() && authority != tone3000WebHost() + ":443")
        return false;

    const auto segments = pathSegmentsOf (url);
    // Accepted paths are api/v1/models/<id>, optionally followed by download and then by one
    // file-name segment.
    if (segments.size() < 4 || segments.size() > 6)
        return false;
    if (segments[0] != "api" || segments[1] != "v1" || segments[2] != "models" || ! numericID (segments[3]))
        return false;
    // An empty modelId skips the match against the id in the path.
    if (modelId.isNotEmpty() && segments[3] != modelId)
        return false;
    if (segments.size() >= 5 && segments[4] != "download")
        return false;
    return segments.size() < 6 || safeDownloadFileName (segments[5]);
}

juce::File Tone3000Client::cachedModel (const juce::File& folder, const juce::var& model, bool ir)
{
    const auto id = model["id"].toString();
    const auto& updatedAt = model["updated_at"];
    // Without a numeric id and a non-empty updated_at, there is nothing to match a cache entry
    // against.
    if (! numericID (id) || ! updatedAt.isString() || updatedAt.toString().isEmpty())
        return {};

    // A linked cache folder or a linked candidate could hand a file from anywhere to the audition.
    if (! folder.isDirectory() || folder.isSymbolicLink())
        return {};

    const juce::String extension (ir ? ".wav" : ".nam");
    const juce::String format (ir ? "ir" : "nam");
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto name = file.getFileName();
        // Candidates are named <id>-<anything> with the format's extension, e.g. 12-Plexi.nam.
        if (! name.startsWith (id + "-") || ! name.endsWith (extension) || file.isSymbolicLink())
            continue;

        const auto size = file.getSize();
        if (size < 1 || size > maxCachedModelBytes)
            continue;

        // withFileExtension replaces .nam or .wav, so 12-Plexi.nam pairs with
        // 12-Plexi.source.json.
        const auto sidecarFile = file.withFileExtension ("source.json");
        if (! sidecarFile.existsAsFile() || sidecarFile.getSize() > maxSidecarBytes)
            continue;

        juce::MemoryBlock sidecarBytes;
        juce::var sidecar;
        // The sidecar must name TONE3000, this model id and format, and the entry's updated_at, so
        // a model updated on the service misses the cache.
        if (! sidecarFile.loadFileAsData (sidecarBytes)
            || Json::parseStored (static_cast<const char*> (sidecarBytes.getData()), sidecarBytes.getSize(), sidecar).failed()
            || ! jsonKind::isObject (sidecar) || sidecar["provider"].toString() != "TONE3000"
            || sidecar["model_id"].toString() != id || sidecar["format"].toString() != format
            || sidecar["model_updated_at"].toString() != updatedAt.toString())
            continue;

        // Finally the file's SHA-256 must match the sidecar; the first candidate that passes every
        // check is returned.
        if (sidecar["sha256"].toString() == platform::Sha256::ofFile (file))
            return file;
    }
    // An empty File means there is no usable cached copy.
    return {};
}

juce::String Tone3000Client::modelFileName (const juce::String& name, bool ir)
{
    // Keeps the last path component after turning backslashes into slashes: a\b/c.nam gives c.nam,
    // and an empty result becomes Model.
    auto base = name.trim().replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
    if (base.isEmpty())
        base = "Model";

    base = juce::File::createLegalFileName (base).substring (0, 240);
    const juce::String extension (ir ? ".wav" : ".nam");
    // The extension is added unless it is already there in any case, so Amp.NAM stays as it is.
    return base.endsWithIgnoreCase (extension) ? base : base + extension;
}

juce::File Tone3000Client::cacheDirectory (ProductFlavor flavor)
{
    const auto& identity = productIdentity (flavor);
    // Each edition's storage name gives it its own ToneCache folder under the user's application
    // data.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (juce::String (identity.storageName.data(), identity.storageName.size()))
        .getChildFile ("ToneCache");
}
} // namespace ombrel
