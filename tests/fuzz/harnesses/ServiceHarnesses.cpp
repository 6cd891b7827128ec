/*
 * Fuzz harnesses for the service-facing readers: each free function takes the fuzzer's raw bytes,
 * hands them to one group of readers (signed listings, pack archives, base64url, hex, Ed25519 and
 * UTF-8 helpers, account answers, release and tour answers) and checks with require what those
 * readers accept or refuse. The listing harness wraps its input in an envelope that it signs
 * itself with a process-wide SigningKey, so fuzzed payloads get past the signature and reach the
 * manifest rules. Where a reader has a matching writer, an accepted result is written and read
 * again to check the round trip.
 */
#include "Harness.h"

#include "model/Json.h"
#include "services/AppGuidance.h"
#include "services/ContentCrypto.h"
#include "services/QuillbeckAccount.h"
#include "services/ServiceConfig.h"
#include "services/SoundContent.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace korvane::fuzz
{
namespace
{
namespace detail = ombrel::sound_content_detail;
namespace crypto = ombrel::content_crypto;

// Wraps the fuzzer's bytes in the MemoryBlock type that the crypto and archive readers take.
juce::MemoryBlock bytesOf (const std::uint8_t* data, std::size_t size) { return { data, size }; }

/** A fixed key of the harness's own, so that the listing's payload is read past its signature. */
struct SigningKey
{
    // Derives the key from a seed computed from its index, so every run signs with the same key
    // and the same public key hex.
    SigningKey()
    {
        unsigned char seed[32] {};
        for (int i = 0; i < 32; ++i)
            seed[i] = static_cast<unsigned char> (i * 7 + 1);
        // For Ed25519, OpenSSL takes the 32-byte seed as the raw private key.
        key.reset (EVP_PKEY_new_raw_private_key (EVP_PKEY_ED25519, nullptr, seed, sizeof (seed)));
        require (key != nullptr, "the harness key is made");

        unsigned char raw[32] {};
        size_t rawSize = sizeof (raw);
        require (EVP_PKEY_get_raw_public_key (key.get(), raw, &rawSize) == 1, "the harness public key is read");
        // Group size 0 writes the hex with no separators between bytes, which is the form passed
        // on to verifyManifest.
        publicKeyHex = juce::String::toHexString (raw, (int) rawSize, 0);
    }

    // Signs the whole message in one call; an Ed25519 signature is always 64 bytes, and the
    // returned block holds the written length.
    juce::MemoryBlock sign (const juce::MemoryBlock& message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), EVP_MD_CTX_free);
        unsigned char signature[64] {};
        size_t length = sizeof (signature);
        // Ed25519 takes no separate digest, so the digest argument is null and the message is
        // signed in a single EVP_DigestSign call.
        require (EVP_DigestSignInit (context.get(), nullptr, nullptr, nullptr, key.get()) == 1
                     && EVP_DigestSign (context.get(), signature, &length, static_cast<const unsigned char*> (message.getData()),
                                        message.getSize()) == 1,
                 "the harness signs");
        return { signature, length };
    }

    // Freed by EVP_PKEY_free; the static signer in listing keeps the key until the process exits.
    std::unique_ptr<EVP_PKEY, decltype (&EVP_PKEY_free)> key { nullptr, EVP_PKEY_free };
    juce::String publicKeyHex;
};
} // namespace

// For most inputs verifyManifest refuses the payload, and then nothing is checked; only accepted
// manifests face the rules below.
void listing (const std::uint8_t* data, std::size_t size)
{
    // The input is the signed payload; the envelope around it is made and signed here.
    static const SigningKey signer;
    const auto payload = bytesOf (data, size);
    if (payload.isEmpty())
        return;

    // The var holds a reference count on the object, so the envelope lives as long as holder does
    // and needs no delete.
    auto* envelope = new juce::DynamicObject();
    juce::var holder (envelope);
    envelope->setProperty ("algorithm", "Ed25519");
    envelope->setProperty ("keyId", "fuzz");
    envelope->setProperty ("payload", crypto::encodeBase64Url (payload));
    envelope->setProperty ("signature", crypto::encodeBase64Url (signer.sign (payload)));

    detail::Manifest manifest;
    if (detail::verifyManifest (holder, signer.publicKeyHex, "fuzz", "1.0.0", 0, false, manifest).failed())
        return;

    // The pack count of an accepted manifest must lie between one and largestPackCount, with no
    // pack below smallestPack.
    require (! manifest.packs.empty() && manifest.packs.size() <= (size_t) detail::largestPackCount,
             "an accepted listing has 1 to 64 packs");
    for (const auto& entry : manifest.packs)
        require (entry.bytes >= detail::smallestPack, "every pack of a listing has a plausible size");

    // An installed listing is verified again from the envelope it keeps.
    detail::Manifest again;
    // A manifest keeps its envelope, and checking that envelope again with the same key must give
    // the same number of packs.
    require (detail::verifyManifest (manifest.envelope, signer.publicKeyHex, "fuzz", "1.0.0", 0, false, again).wasOk()
                 && again.packs.size() == manifest.packs.size(),
             "a kept listing verifies again");
}

// A refused archive must leave the output untouched, with no artwork and the first bank still
// void; an accepted archive is checked picture by picture.
void archive (const std::uint8_t* data, std::size_t size)
{
    detail::DecodedPack pack;
    if (detail::decodeArchive (bytesOf (data, size), pack, {}).failed())
    {
        require (pack.artwork.empty() && pack.banks[0].isVoid(), "a refused archive gives nothing");
        return;
    }

    for (const auto& [name, picture] : pack.artwork)
        require (name.endsWith ("_png") && ! picture.isEmpty(), "every picture has its name and bytes");
}

void encodings (const std::uint8_t* data, std::size_t size)
{
    // Invalid UTF-8 in the input is left to JUCE's conversion; every decoder below reads the same
    // text.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    juce::MemoryBlock decoded;

    // Any text the decoder accepts must be the exact encoding of its bytes, so a decoder that also
    // took padded or otherwise altered forms would fail here.
    if (crypto::decodeBase64Url (text, decoded, 4096))
        require (crypto::encodeBase64Url (decoded) == text, "only the canonical base64url form decodes");

    // The comparison ignores case: for example "AB" decodes to one byte, which re-encodes as "ab",
    // and that equals "AB" in lower case.
    if (crypto::decodeHex (text, decoded, (size_t) text.length() / 2))
        require (juce::String::toHexString (decoded.getData(), (int) decoded.getSize(), 0) == text.toLowerCase(),
                 "hexadecimal decodes to the bytes it spells");

    // Signature and message cut from the input, checked against the one key the application trusts: a
    // signature made by nobody never verifies. (A key taken from the input could be one of Ed25519's
    // low-order points, for which a zero signature verifies; no outside party chooses our key.)
    if (size > 64)
    {
        juce::MemoryBlock key;
        require (crypto::decodeHex (ombrel::soundLibrarySigningKeyHex(), key, 32), "the built-in key is 32 bytes of hex");
        // The input is cut into a 64-byte signature and a message; for example, 100 input bytes
        // give a 64-byte signature over a 36-byte message.
        require (! crypto::verifyEd25519 (key, bytesOf (data + 64, size - 64), bytesOf (data, 64)),
                 "a random signature does not verify");
    }

    // When the helper says the bytes survive, the JUCE string must hold exactly the same bytes,
    // equal in both count and content.
    if (detail::survivesUtf8RoundTrip (data, size))
        require (text.getNumBytesAsUTF8() == size && std::memcmp (text.toRawUTF8(), data, size) == 0,
                 "text said to survive a round trip does");
}

void serviceAnswers (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    juce::var answer;
    // Input that parses as JSON goes to the account readers; whatever the user and progress
    // parsers return is not checked, so they only have to run through.
    if (ombrel::Json::parse (reinterpret_cast<const char*> (data), size, answer).wasOk())
    {
        ombrel::QuillbeckAccountUser user;
        ombrel::QuillbeckAccountUser::parse (answer, user);

        ombrel::QuillbeckAccountProgress progress;
        ombrel::QuillbeckAccountProgress::parse (answer, "account-1", progress);

        ombrel::QuillbeckAccountSession session;
        // The fixed second argument makes the result depend on the input alone.
        if (ombrel::QuillbeckAccountSession::parseLogin (answer, 1'772'366'400'000, session))
        {
            // What a login gives is kept, and read back, as the stored record.
            ombrel::QuillbeckAccountSession stored;
            // Both the token and the whole stored record must come back unchanged after being
            // written and read again.
            require (ombrel::QuillbeckAccountSession::parseStored (session.toStoredJSON(), stored)
                         && stored.token == session.token && stored.toStoredJSON() == session.toStoredJSON(),
                     "a session survives being stored");
        }
    }

    ombrel::QuillbeckAccountSession stored;
    // The raw input is also read directly as a stored session, apart from the JSON path above.
    if (ombrel::QuillbeckAccountSession::parseStored (text, stored))
    {
        ombrel::QuillbeckAccountSession again;
        require (ombrel::QuillbeckAccountSession::parseStored (stored.toStoredJSON(), again)
                     && again.toStoredJSON() == stored.toStoredJSON(),
                 "a stored session survives being stored again");
    }
}

void guidanceAnswers (const std::uint8_t* data, std::size_t size)
{
    using ombrel::AppGuidance;
    // The transport hands on only answers that are JSON objects.
    const auto answer = parsed (data, size);
    // Arrays, strings and other non-object values are skipped, as the transport would never pass
    // them on.
    if (! answer.isObject())
        return;

    // The release check, for the installed version the answer names (so that seeds reach the rules) and another.
    for (const auto& installed : { answer["installedVersion"].toString(), juce::String ("0.1.0") })
    {
        ombrel::AppUpdateState state;
        // Answers refused for this installed version are skipped; only accepted release states are
        // checked.
        if (! AppGuidance::parseRelease (answer, installed, state))
            continue;

        require (state.installedVersion == installed && AppGuidance::validVersion (state.latestVersion) && state.message.isNotEmpty(),
                 "a release answer read names valid versions and says something");
        require (state.downloadUrl.isEmpty() || state.downloadUrl == ombrel::serviceOrigin() + AppGuidance::releaseDownloadPath(),
                 "a release link is only ever the fixed release address");
        require (! state.updateAvailable || state.downloadUrl.isNotEmpty(), "an available update has its link");
        juce::String previous;
        for (const auto& notes : state.notes)
        {
            // compareVersions returns 1 when its first argument is newer and -1 when older; for
            // example, with 0.1.0 installed, notes 0.2.0 then 0.1.1 pass, because 0.1.1 is older
            // than the 0.2.0 before it.
            require (AppGuidance::compareVersions (notes.version, installed) == 1
                         && (previous.isEmpty() || AppGuidance::compareVersions (notes.version, previous) == -1),
                     "release notes are newer than the installed version, newest first");
            previous = notes.version;
        }
    }

    juce::String status;
    // An accepted tour status must be one of the four listed values.
    if (AppGuidance::parseOnboarding (answer, status))
        require (juce::StringArray { "not_started", "started", "completed", "skipped" }.contains (status), "a tour status is one of four");
}
} // namespace korvane::fuzz
