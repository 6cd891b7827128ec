/*
 * Tests detail::verifyManifest, which checks a signed envelope holding a sound-content listing
 * and, on success, fills a Manifest with its packs. A single TestSigner is created for the whole
 * suite and signs payloads built by the fixture helpers. payloadWith and packWith make a valid
 * payload with exactly one change, and withEnvelope changes one field of an already signed
 * envelope. Most tests run a table of cases through verify and expect ok or one of four messages:
 * manifestInvalidMessage, manifestExpiredMessage, updateRequiredMessage, or success. Every time
 * check is measured against the fixed instant `now`, never the wall clock, so results do not
 * change from run to run.
 */
#include "services/QuillbeckAccount.h"
#include "services/ServiceConfig.h"
#include "services/SoundContent.h"
#include "SoundContentFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace soundListingTest
{
namespace detail = ombrel::sound_content_detail;
namespace crypto = ombrel::content_crypto;
using namespace korvane::test::sound_fixtures;

namespace
{
const juce::String testKeyId ("test-listing-key-00000001");
const juce::String appVersion ("0.10.24");
// Parsed once. Payloads are issued at this instant unless a case says otherwise, and verify uses
// it as the default check time.
const auto now = ombrel::account_detail::parseDate ("2026-03-01T12:00:00.000Z");
// Durations are in milliseconds, the same unit as parsed dates, so now + 5 * minute is five
// minutes later.
constexpr juce::int64 minute = 60000;
constexpr juce::int64 day = 86400000;

class SoundListing : public ::testing::Test
{
protected:
    // The signer is shared by every test. sign, signBytes and verify dereference it, so they only
    // work between SetUpTestSuite and TearDownTestSuite. A test that needs a different key builds
    // its own TestSigner.
    static void SetUpTestSuite() { signer = std::make_unique<TestSigner>(); }
    static void TearDownTestSuite() { signer.reset(); }

    static juce::var sign (const juce::var& payload) { return envelopeFor (payload, *signer, testKeyId); }
    // Signs the exact bytes given rather than a var. Tests use it to control byte-level content
    // such as a trailing space, invalid UTF-8 or a NUL.
    static juce::var signBytes (const juce::MemoryBlock& payload) { return envelopeFor (payload, *signer, testKeyId); }

    // The trust anchor is always the suite signer's public key and testKeyId. Callers can vary
    // only the check time, whether time is checked, and the application version.
    static juce::Result verify (const juce::var& envelope, detail::Manifest& out, juce::int64 at = now, bool checkTime = true,
                                const juce::String& version = appVersion)
    {
        return detail::verifyManifest (envelope, signer->publicKeyHex(), testKeyId, version, at, checkTime, out);
    }

    // Use this overload when only the result matters and the manifest can be discarded.
    static juce::Result verify (const juce::var& envelope, juce::int64 at = now, bool checkTime = true)
    {
        detail::Manifest out;
        return verify (envelope, out, at, checkTime);
    }

    static std::unique_ptr<TestSigner> signer;
};

std::unique_ptr<TestSigner> SoundListing::signer;

using Edit = std::function<void (juce::DynamicObject&)>;

/** A fresh valid payload with one change to the payload object. */
juce::var payloadWith (const Edit& edit)
{
    // payloadObject builds a new object on each call, so an edit made for one case cannot reach
    // another.
    auto payload = payloadObject (now);
    edit (*payload.getDynamicObject());
    return payload;
}

/** A fresh valid payload whose only pack has one change. */
juce::var packWith (const Edit& edit)
{
    // The edited pack becomes the payload's only pack.
    auto pack = packObject ("core");
    edit (*pack.getDynamicObject());
    return payloadObject (now, { pack });
}

// The key pointer is captured, not copied, so it must outlive the Edit. String literals do.
Edit set (const char* key, juce::var value)
{
    return [key, value] (juce::DynamicObject& o) { o.setProperty (key, value); };
}

Edit without (const char* key)
{
    return [key] (juce::DynamicObject& o) { o.removeProperty (key); };
}

// A juce::var that holds an object shares its DynamicObject when copied. Round-tripping through
// JSON text makes an independent copy, so changing one field leaves `good` untouched for the other
// cases.
juce::var withEnvelope (juce::var envelope, const char* key, juce::var value)
{
    auto copy = ombrel::Json::toText (envelope);
    juce::var fresh;
    ombrel::Json::parse (copy, fresh);
    fresh.getDynamicObject()->setProperty (key, value);
    return fresh;
}
} // namespace

TEST_F (SoundListing, VerifiesASignedListingIntoItsPacks)
{
    auto second = packObject ("extras", "2.1.0-beta.3");
    second.getDynamicObject()->setProperty ("title", "Extra sounds");
    second.getDynamicObject()->setProperty ("bytes", 22);
    second.getDynamicObject()->setProperty ("minAppVersion", "0.10.24");
    second.getDynamicObject()->setProperty ("note", "keys nobody asked for are ignored");
    // The second pack sets every optional field and also carries an unknown "note" key.
    // Verification must ignore that key instead of refusing the pack.
    const auto envelope = sign (payloadObject (now, { packObject ("core"), second }));

    detail::Manifest manifest;
    const auto result = verify (envelope, manifest);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ (manifest.catalogVersion, "2026.03");
    // Compares object pointers: the manifest keeps the received envelope object itself.
    EXPECT_TRUE (manifest.envelope.getDynamicObject() == envelope.getDynamicObject()) << "the envelope is kept as received";
    ASSERT_EQ (manifest.packs.size(), 2u);
    EXPECT_EQ (manifest.packs[0].id, "core");
    EXPECT_EQ (manifest.packs[0].version, "1.0.0");
    EXPECT_EQ (manifest.packs[0].bytes, 1048576);
    // downloadPath must name the pack's own id and version. A later case refuses a path that names
    // another version.
    EXPECT_EQ (manifest.packs[0].downloadPath, "/api/v1/native/content/packs/core/download?version=1.0.0");
    EXPECT_EQ (manifest.packs[1].id, "extras");
    EXPECT_EQ (manifest.packs[1].version, "2.1.0-beta.3");
    EXPECT_EQ (manifest.packs[1].title, "Extra sounds");
    EXPECT_EQ (manifest.packs[1].minAppVersion, "0.10.24");
    EXPECT_EQ (manifest.packs[1].bytes, 22);
    EXPECT_EQ (manifest.packs[1].sha256, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
}

TEST_F (SoundListing, RefusesEnvelopesThatAreNotExactlyAsSigned)
{
    // The trailing space makes the length not a multiple of 3, so standard Base64 of these bytes
    // ends in '=' padding. That is what makes the padded re-encoding differ from the envelope's
    // own payload text.
    const auto payload = bytesOf (ombrel::Json::toText (payloadObject (now)) + " "); // length not a multiple of 3
    ASSERT_NE (payload.getSize() % 3, 0u);
    const auto good = signBytes (payload);
    ASSERT_TRUE (verify (good).wasOk());

    const auto standardBase64 = [] (const juce::MemoryBlock& bytes) { return juce::Base64::toBase64 (bytes.getData(), bytes.getSize()); };
    // 88 characters means 22 groups of four in padded standard Base64. The "88-character padded
    // signature" case expects this form to be refused.
    const auto paddedSignature = standardBase64 (signer->sign (payload));
    ASSERT_EQ (paddedSignature.length(), 88);

    TestSigner stranger;
    auto tampered = payload;
    // The last byte is the added space. Replacing it with a line feed keeps the length and leaves
    // valid JSON, but changes the bytes that were signed.
    tampered[tampered.getSize() - 1] = '\n';

    // Every malformation, whether of envelope shape, encoding, key id, signature or payload bytes,
    // must give the same manifestInvalidMessage.
    const struct
    {
        juce::var envelope;
        const char* why;
    } refused[] = {
        { juce::var (juce::Array<juce::var> { good }), "an array, not an object" },
        { juce::var ("text"), "a string" },
        { withEnvelope (good, "algorithm", "ed25519"), "algorithm in lower case" },
        { withEnvelope (good, "algorithm", juce::var()), "no algorithm" },
        { withEnvelope (good, "keyId", "test-listing-key-00000002"), "another key id" },
        { withEnvelope (good, "keyId", 1), "a key id that is no string" },
        { withEnvelope (good, "payload", standardBase64 (payload)), "payload re-encoded with padding" },
        { withEnvelope (good, "payload", 12), "payload that is no string" },
        { withEnvelope (good, "payload", crypto::encodeBase64Url (tampered)), "payload changed after signing" },
        { withEnvelope (good, "signature", paddedSignature), "88-character padded signature" },
        { withEnvelope (good, "signature", crypto::encodeBase64Url (stranger.sign (payload))), "signed by another key" },
        { withEnvelope (good, "signature", juce::var()), "no signature" },
        { signBytes (bytesOf (std::string ("{\"schemaVersion\": 1, \"catalogVersion\": \"a\xff\"}"))), "payload not UTF-8" },
        { signBytes (bytesOf (std::string ("{\"schemaVersion\": 1}\0", 21))), "payload with a NUL byte" },
        { signBytes (bytesOf (std::string ("[1, 2]"))), "payload is an array" },
        { signBytes (bytesOf (std::string ("{\"schemaVersion\": 1,}"))), "payload is not strict JSON" },
    };

    for (const auto& c : refused)
    {
        const auto result = verify (c.envelope);
        EXPECT_EQ (result.getErrorMessage(), detail::manifestInvalidMessage) << c.why;
    }
}

// Besides the envelope, the caller's own inputs are validated: the key must be 64 hex characters,
// the expected key id must be non-empty, and the application version must have exactly three
// numeric parts.
TEST_F (SoundListing, RefusesKeysAndVersionsOfTheWrongForm)
{
    const auto envelope = sign (payloadObject (now));
    const auto key = signer->publicKeyHex();
    detail::Manifest out;

    const struct
    {
        juce::String key, keyId, version;
        const char* why;
    } refused[] = {
        { key.dropLastCharacters (1), testKeyId, appVersion, "63-character key" },
        { key.replaceSection (0, 1, "x"), testKeyId, appVersion, "key that is not hex" },
        { key, "", appVersion, "an empty expected key id" },
        { key, testKeyId, "0.10", "application version of two parts" },
        { key, testKeyId, "0.10.24.1", "application version of four parts" },
        { key, testKeyId, "0.1x.24", "application version with a letter" },
    };

    for (const auto& c : refused)
        EXPECT_EQ (detail::verifyManifest (envelope, c.key, c.keyId, c.version, now, true, out).getErrorMessage(),
                   detail::manifestInvalidMessage) << c.why;

    // An upper-case copy of the same key is accepted, so the hex key is read case-insensitively.
    EXPECT_TRUE (detail::verifyManifest (envelope, key.toUpperCase(), testKeyId, appVersion, now, true, out).wasOk());
}

// Each payload is validly signed, so any refusal comes only from content rules. The 81-character
// text is one past the 80-character limit on catalogVersion and pack id.
TEST_F (SoundListing, RefusesPayloadsThatBreakARule)
{
    const auto longText = juce::String::repeatedString ("a", 81);

    // 65 packs is one more than the largest count the listing accepts.
    juce::Array<juce::var> sixtyFive;
    for (int i = 0; i < 65; ++i)
        sixtyFive.add (packObject ("pack" + juce::String (i)));

    const struct
    {
        juce::var payload;
        const char* why;
    } refused[] = {
        { payloadWith (set ("schemaVersion", 1.0)), "schemaVersion 1.0" },
        { payloadWith (set ("schemaVersion", "1")), "schemaVersion as text" },
        { payloadWith (set ("schemaVersion", 2)), "schemaVersion 2" },
        { payloadWith (without ("schemaVersion")), "no schemaVersion" },
        { payloadWith (set ("catalogVersion", "")), "empty catalogVersion" },
        { payloadWith (set ("catalogVersion", longText)), "catalogVersion of 81 characters" },
        { payloadWith (set ("catalogVersion", "2026\n03")), "catalogVersion with a line feed" },
        { payloadWith (set ("issuedAt", "2026-03-01T12:00:00Z")), "issuedAt without milliseconds" },
        { payloadWith (set ("issuedAt", "2025-02-29T12:00:00.000Z")), "29 February of a common year" },
        { payloadWith (set ("expiresAt", dateText (now))), "expiresAt equal to issuedAt" },
        { payloadWith (set ("expiresAt", dateText (now - 1))), "expiresAt before issuedAt" },
        { payloadWith (set ("expiresAt", dateText (now + detail::longestListingValidityMs + 1))), "valid for 8 days and 1 ms" },
        { payloadWith (set ("packs", juce::Array<juce::var>())), "no packs" },
        { payloadWith (set ("packs", sixtyFive)), "65 packs" },
        { payloadWith (set ("packs", packObject ("core"))), "packs is an object" },
        { payloadObject (now, { "core" }), "a pack that is a string" },
        { payloadObject (now, { packObject ("core"), packObject ("core") }), "the same id twice" },
        { packWith (set ("id", "co.re")), "id with a dot" },
        { packWith (set ("id", longText)), "id of 81 characters" },
        { packWith (set ("id", "co re")), "id with a space" },
        { packWith (set ("id", "")), "empty id" },
        { packWith (set ("version", "1..0")), "version with two dots in a row" },
        { packWith (set ("version", juce::String::repeatedString ("1", 49))), "version of 49 characters" },
        { packWith (set ("version", 1)), "version that is a number" },
        { packWith (set ("format", "QBPACK2")), "another format" },
        { packWith (without ("format")), "no format" },
        { packWith (set ("title", "Core\tsounds")), "title with a tab" },
        { packWith (set ("title", juce::String::repeatedString ("t", 121))), "title of 121 characters" },
        { packWith (set ("sha256", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeF")), "sha256 with one capital" },
        { packWith (set ("sha256", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde")), "sha256 of 63 characters" },
        { packWith (set ("sha256", 12)), "sha256 that is a number" },
        { packWith (set ("bytes", detail::largestPack + 1)), "bytes 134217729" },
        { packWith (set ("bytes", detail::smallestPack - 1)), "bytes below the smallest archive" },
        { packWith (set ("bytes", -1)), "negative bytes" },
        { packWith (set ("bytes", 1048576.0)), "bytes with a fraction" },
        { packWith (set ("bytes", "1048576")), "bytes as text" },
        { packWith (set ("minAppVersion", "0.10")), "minAppVersion of two parts" },
        { packWith (set ("minAppVersion", "1234567.0.0")), "minAppVersion part of seven digits" },
        { packWith (set ("minAppVersion", "0.-1.0")), "minAppVersion with a sign" },
        { packWith (set ("minAppVersion", 1)), "minAppVersion that is a number" },
        { packWith (set ("downloadPath", "/api/v1/native/content/packs/core/download?version=1.0.1")), "downloadPath for another version" },
        { packWith (set ("downloadPath", "https://api.quillbeck.example/api/v1/native/content/packs/core/download?version=1.0.0")), "downloadPath as a full URL" },
        { packWith (without ("downloadPath")), "no downloadPath" },
    };

    // Signing each payload afresh keeps the signature valid, so only the broken rule can cause the
    // refusal.
    for (const auto& c : refused)
        EXPECT_EQ (verify (sign (c.payload)).getErrorMessage(), detail::manifestInvalidMessage) << c.why;
}

// The accepted counterparts of the refusals above: each value sits exactly on a limit. The cases
// also show that ids are compared case-sensitively and minAppVersion parts numerically. For
// example, 0.9.999999 is below 0.10.24 because 9 < 10.
TEST_F (SoundListing, AcceptsTheEdgesOfEachRange)
{
    const struct
    {
        juce::var payload;
        const char* why;
    } accepted[] = {
        { payloadObject (now, { packObject ("core"), packObject ("Core") }), "ids differing only in case" },
        { packWith (set ("bytes", detail::largestPack)), "bytes 134217728" },
        { packWith (set ("bytes", detail::smallestPack)), "bytes of the smallest archive" },
        { packWith (set ("minAppVersion", "0.10.24")), "minAppVersion equal to the application" },
        { packWith (set ("minAppVersion", "0.9.999999")), "minAppVersion compared as numbers, not text" },
        { packWith (set ("minAppVersion", "000000.000010.000024")), "six-digit parts with leading zeros" },
        { packWith (set ("title", juce::String::repeatedString ("t", 120))), "title of 120 characters" },
        { payloadObject (now, { packObject (juce::String::repeatedString ("i", 80)) }), "id of 80 characters" },
        { payloadWith (set ("expiresAt", dateText (now + detail::longestListingValidityMs))), "valid for exactly 8 days" },
        { payloadObject (ombrel::account_detail::parseDate ("2024-02-29T12:00:00.000Z")), "29 February of a leap year" },
        { payloadWith (set ("catalogVersion", juce::String::repeatedString ("c", 80))), "catalogVersion of 80 characters" },
    };

    for (const auto& c : accepted)
    {
        auto payload = c.payload;
        // Keep the listing current whatever issue date the case carries.
        const auto issued = ombrel::account_detail::parseDate (payload["issuedAt"]);
        // Most cases are issued at `now` and are checked at `now`. The leap-year case carries its
        // own issue date, so it is checked one minute after that date, which its validity window
        // accepts.
        const auto result = verify (sign (payload), issued == now ? now : issued + minute);
        EXPECT_TRUE (result.wasOk()) << c.why << ": " << result.getErrorMessage();
    }
}

TEST_F (SoundListing, TimeCheckUsesItsOwnMessageAndOnlyWhenAsked)
{
    // Expiry is set to issue plus the longest allowed validity. The cases below assume that span
    // is 8 * day.
    const auto validForEightDays = [] (juce::int64 issued)
    {
        auto payload = payloadObject (issued);
        payload.getDynamicObject()->setProperty ("expiresAt", dateText (issued + detail::longestListingValidityMs));
        return payload;
    };

    const struct
    {
        juce::int64 issuedAt;
        juce::int64 at;
        bool checkTime;
        bool accepted;
        const char* why;
    } cases[] = {
        { now, now, true, true, "fresh" },
        { now + 4 * minute, now, true, true, "issued 4 minutes ahead" },
        { now + 5 * minute, now, true, true, "issued exactly 5 minutes ahead" },
        { now + 5 * minute + 1, now, true, false, "issued 5 minutes and 1 ms ahead" },
        { now + 6 * minute, now, true, false, "issued 6 minutes ahead" },
        { now, now + 8 * day - 1, true, true, "1 ms before expiry" },
        { now, now + 8 * day, true, false, "fetched 8 days after issue" },
        { now, now + 8 * day, false, true, "read back from disk 8 days after issue" },
        { now + 6 * minute, now, false, true, "issued ahead, read back from disk" },
    };

    for (const auto& c : cases)
    {
        // From these cases, an issue time up to 5 minutes ahead is tolerated, and 5 minutes plus 1
        // ms is not. Expiry is exclusive: issued + 8 days - 1 ms passes, issued + 8 days fails.
        // Both time failures report manifestExpiredMessage, not manifestInvalidMessage. With
        // checkTime false, neither time rule applies.
        const auto result = verify (sign (validForEightDays (c.issuedAt)), c.at, c.checkTime);
        if (c.accepted)
            EXPECT_TRUE (result.wasOk()) << c.why << ": " << result.getErrorMessage();
        else
            EXPECT_EQ (result.getErrorMessage(), detail::manifestExpiredMessage) << c.why;
    }
}

// A pack whose minAppVersion is above the application version rejects the whole listing with
// updateRequiredMessage, even when other packs are good. Packs are checked in order, so whichever
// failing pack comes first decides the message.
TEST_F (SoundListing, APackForANewerApplicationFailsTheWholeListing)
{
    auto newer = packObject ("next");
    newer.getDynamicObject()->setProperty ("minAppVersion", "0.10.25");
    auto broken = packObject ("broken");
    broken.getDynamicObject()->setProperty ("format", "other");

    const struct
    {
        juce::Array<juce::var> packs;
        juce::String message;
        const char* why;
    } cases[] = {
        { { packObject ("core"), newer, packObject ("more") }, detail::updateRequiredMessage, "one patch level ahead, between good packs" },
        { { newer, broken }, detail::updateRequiredMessage, "the first failure decides" },
        { { broken, newer }, detail::manifestInvalidMessage, "the first failure decides" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (verify (sign (payloadObject (now, c.packs))).getErrorMessage(), c.message) << c.why;

    detail::Manifest out;
    // The same pack passes once the application version reaches or exceeds its minimum. Parts are
    // compared numerically, so 1.0.0 is above 0.10.25.
    EXPECT_TRUE (verify (sign (payloadObject (now, { newer })), out, now, true, "0.10.25").wasOk());
    EXPECT_TRUE (verify (sign (payloadObject (now, { newer })), out, now, true, "1.0.0").wasOk());
}

// out is written only on success. A duplicate id, and a check two days after issue, both fail and
// leave the earlier manifest unchanged.
TEST_F (SoundListing, LeavesTheOutputAloneOnFailure)
{
    detail::Manifest out;
    ASSERT_TRUE (verify (sign (payloadObject (now)), out).wasOk());

    EXPECT_TRUE (verify (sign (payloadObject (now, { packObject ("a"), packObject ("a") })), out).failed());
    EXPECT_TRUE (verify (sign (payloadObject (now)), out, now + 2 * day).failed());
    ASSERT_EQ (out.packs.size(), 1u);
    EXPECT_EQ (out.packs[0].id, "core");
    EXPECT_EQ (out.catalogVersion, "2026.03");
}

TEST_F (SoundListing, BuiltInKeyIsOfTheListingFormAndTrustsNoOtherSigner)
{
    const auto& key = ombrel::soundLibrarySigningKeyHex();
    const auto& keyId = ombrel::soundLibrarySigningKeyId();

    juce::MemoryBlock raw;
    // The built-in key must decode to exactly 32 bytes and be lower-case hex. Its id has the same
    // 25-character form as testKeyId.
    EXPECT_TRUE (crypto::decodeHex (key, raw, 32));
    EXPECT_EQ (key, key.toLowerCase());
    EXPECT_EQ (keyId.length(), 25);
    EXPECT_TRUE (keyId.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-"));

    // A listing signed by a key made here names the built-in key id and still fails: the anchor is
    // the compiled-in key, not whatever the listing brings.
    const auto envelope = envelopeFor (payloadObject (now), *signer, keyId);
    detail::Manifest out;
    // Naming the right key id does not help when the signature comes from another key. The failure
    // is the generic manifestInvalidMessage.
    EXPECT_EQ (detail::verifyManifest (envelope, key, keyId, appVersion, now, true, out).getErrorMessage(),
               detail::manifestInvalidMessage);
}

} // namespace soundListingTest
